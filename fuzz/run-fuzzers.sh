#!/usr/bin/env bash
# Runs fuzz targets all at once, each on a copy of its seeds, and waits for
# each one by its own process id: a target fails when it exits non-zero
# (even one that dies without a word) or when its log holds a sanitizer or
# libFuzzer report (even where the process got to exit 0). Prints one line
# per target, and for a failed one the end of its log and its artifacts,
# which are kept with the logs.
#
# Usage: fuzz/run-fuzzers.sh [-t seconds] [-b build-folder] [-c corpus-folder] [target...]
#   -t  how long each target runs (default 60)
#   -b  where the built targets are (default build-fuzz of this checkout)
#   -c  the seed corpora, one folder per target (default fuzz/corpus of this checkout)
# Without targets, every folder of the corpus folder names one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=60
build=$root/build-fuzz
corpora=$root/fuzz/corpus
while getopts "t:b:c:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    c) corpora=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-b build-folder] [-c corpus-folder] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in "$corpora"/*/; do
    [ -d "$seeds" ] && targets+=("$(basename "$seeds")")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets: $corpora holds no seed folders" >&2
  exit 2
fi

work=$(mktemp -d)
declare -A pid=()
stop_all() {
  for target in "${!pid[@]}"; do kill "${pid[$target]}" 2>/dev/null || true; done
}
trap 'stop_all; rm -rf "$work"; exit 130' INT TERM

for target in "${targets[@]}"; do
  seeds="$corpora/$target"
  log="$work/$target.log"
  if [ ! -d "$seeds" ]; then
    echo "no seed folder $seeds" >"$log"
    continue
  fi
  # The run grows a copy of the seeds, so the repository stays as it is.
  cp -r "$seeds" "$work/$target"
  # Inputs may grow to 8 KB, or to the largest seed where one is larger (a
  # disk image holds its directories past the first 8 KB).
  max_len=8192
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -n 1)
  if ((${largest:-0} > max_len)); then max_len=$largest; fi
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" >"$log" 2>&1 &
  pid[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  log="$work/$target.log"
  status=0
  if [ -n "${pid[$target]:-}" ]; then
    wait "${pid[$target]}" || status=$?
  else
    status=127
  fi
  if ((status != 0)) || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$log"; then
    echo "$target: FAILED (exit $status)"
    tail -n 60 "$log"
    ls "$work" | grep -E "^$target-(crash|leak|timeout|oom|slow-unit)" | sed "s|^|  artifact: $work/|" || true
    failed=1
    continue
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -n 1 || true)
  echo "$target: ${executions:-?} executions in ${seconds}s, ${per_second:-?} per second, ${coverage:-no coverage line}, corpus $(ls "$work/$target" | wc -l) files"
done
trap - INT TERM

if ((failed)); then
  echo "fuzzing found a fault (logs and artifacts kept in $work)"
  exit 1
fi
rm -rf "$work"
echo "fuzzing: ${#targets[@]} fuzzers ran clean"
