#!/usr/bin/env bash
# Reading archives: a tree of 300 ZIP archives of 50 members each,
# catalogued by `quillbox add --archives` against `zipinfo -1` run on each
# archive, in the same run, round after round; prints the median of the
# rounds' ratios. Usage: bench/archives.sh [ROUNDS] (5 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target quillbox >/dev/null
quillbox="$root/build-bench/quillbox"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The members: 50 small files of varied names and sizes, in two folders.
mkdir -p "$work/members/docs" "$work/members/src" "$work/tree" "$work/index"
for k in $(seq 1 50); do
  folder=$([ $((k % 2)) = 0 ] && echo docs || echo src)
  head -c $((k * 97)) /dev/urandom > "$work/members/$folder/member file $k.txt"
done
for a in $(seq 1 300); do
  dir="$work/tree/set$((a % 10))"
  mkdir -p "$dir"
  (cd "$work/members" && zip -q -r "$dir/archive$a.zip" docs src)
done
echo BENCH > "$work/tree/.quillbox-label"
echo "tree: $(find "$work/tree" -name '*.zip' | wc -l) archives of 50 members"

now() { date +%s%N; }
ratios=()
for r in $(seq 1 "$rounds"); do
  start=$(now)
  find "$work/tree" -name '*.zip' -exec zipinfo -1 {} \; > /dev/null
  zipinfo_ns=$(( $(now) - start ))
  rm -f "$work/index/"*
  start=$(now)
  (cd "$work/index" && "$quillbox" add --archives BENCH "$work/tree" > "$work/add.out")
  add_ns=$(( $(now) - start ))
  ratio=$(awk -v a="$add_ns" -v z="$zipinfo_ns" 'BEGIN { printf "%.3f", a / z }')
  ratios+=("$ratio")
  printf 'round %d: add --archives %.1f ms, zipinfo -1 on each %.1f ms, ratio %s\n' \
    "$r" "$(awk -v n="$add_ns" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$zipinfo_ns" 'BEGIN { print n / 1e6 }')" "$ratio"
done
echo "the add read: $(cut -f 3,4 "$work/add.out")"
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "add --archives / zipinfo -1: median ratio $median"
