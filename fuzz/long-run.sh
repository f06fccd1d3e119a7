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
targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  # As in CI: inputs may grow to 8 KB, or to the largest seed.
  max_len=8192
  largest=$(find "fuzz/corpus/$target" -type f -printf '%s\n' | sort -n | tail -n 1)
  if ((largest > max_len)); then max_len=$largest; fi
  "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" >"$work/$target.log" 2>&1 &
done
failed=0
wait || failed=1
for target in "${targets[@]}"; do
  log="$work/$target.log"
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$log"; then
    echo "$target: FAILED"
    tail -n 40 "$log"
    failed=1
    continue
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -n 1)
  echo "$target: $executions executions in ${seconds}s, $coverage, corpus $(ls "$work/$target" | wc -l) files"
done
exit "$failed"
