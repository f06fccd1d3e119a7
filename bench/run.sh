#!/bin/sh
# Builds the benchmark in Release and runs it; arguments go to quillbox_bench.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target quillbox_bench quillbox_walker quillbox
exec "$root/build-bench/quillbox_bench" "$@"
