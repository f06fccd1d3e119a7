#!/usr/bin/env bash
# Runs every fuzz target for longer than CI does (default 300 seconds
# each, all at once), each on a copy of its seeds, and prints each target's
# executions and coverage. Usage: fuzz/long-run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
exec bash fuzz/run-fuzzers.sh -t "$seconds" "$@"
