#!/bin/sh
# The content-hash benchmark: `quillbox add --hash` over about 1 GB of
# files (CRC-32, MD5 and SHA-1 in one reading) against `sha1sum` over the
# same files, in the same run, ROUNDS times one after the other; prints
# each round's times and ratio and the median ratio (target <= 1.2 x).
# Usage: bench/hash.sh [ROUNDS] [DIR]   (5 rounds; the tree under DIR, by
# default the system's temporary directory; it is removed at the end)
set -e
rounds=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target quillbox >/dev/null
quillbox="$root/build-bench/quillbox"
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/quillbox-hash-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 56 files of 16 MB, 1,000 of 100 KB and 200 of 1 KB in 20 directories:
# 1,000.6 MB, of random bytes.
mkdir -p "$work/tree"
echo BENCH > "$work/tree/.quillbox-label"
i=0
while [ $i -lt 20 ]; do mkdir -p "$work/tree/d$i"; i=$((i + 1)); done
i=0
while [ $i -lt 56 ]; do
  head -c 16777216 /dev/urandom > "$work/tree/d$((i % 20))/big$i.bin"; i=$((i + 1))
done
i=0
while [ $i -lt 1000 ]; do
  head -c 102400 /dev/urandom > "$work/tree/d$((i % 20))/mid$i.bin"; i=$((i + 1))
done
i=0
while [ $i -lt 200 ]; do
  head -c 1024 /dev/urandom > "$work/tree/d$((i % 20))/small$i.txt"; i=$((i + 1))
done
bytes=$(find "$work/tree" -type f ! -name .quillbox-label -printf '%s\n' | awk '{s += $1} END {print s}')
echo "tree: $(find "$work/tree" -type f ! -name .quillbox-label | wc -l) files, $bytes bytes"

now() { date +%s.%N; }
# Both read the files from the page cache: one reading first brings them in.
cat "$work"/tree/*/* > /dev/null
ratios=""
r=1
while [ $r -le "$rounds" ]; do
  start=$(now)
  (cd "$work/tree" && find . -type f ! -name .quillbox-label -exec sha1sum {} + > /dev/null)
  middle=$(now)
  rm -f "$work"/BENCH.*
  (cd "$work" && "$quillbox" add --hash BENCH tree > /dev/null)
  end=$(now)
  line=$(echo "$start $middle $end" | awk '{s = $2 - $1; q = $3 - $2; printf "%.3f %.3f %.3f", s, q, q / s}')
  set -- $line
  echo "round $r: sha1sum $1 s, add --hash $2 s, ratio $3 x"
  ratios="$ratios $3"
  r=$((r + 1))
done
median=$(echo $ratios | tr ' ' '\n' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
verdict=$(echo "$median" | awk '{print ($1 <= 1.2) ? "met" : "NOT met"}')
echo "median ratio add --hash / sha1sum: $median x (target <= 1.2 x: $verdict)"
