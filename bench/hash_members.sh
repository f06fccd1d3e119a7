#!/bin/sh
# The archive-member hashing benchmark: `quillbox add --hash --archives`
# over a ZIP (stored) and a .tar.gz each holding 4 members of 50 MB of
# random bytes, against `sha1sum` over the same bytes (the two archives and
# the member files) in the same run, ROUNDS times; then a re-read of the
# unchanged volume, which hashes nothing again, against `add --archives`
# (the listing alone). Prints each round's times and the median ratios.
# Usage: bench/hash_members.sh [ROUNDS] [DIR]   (5 rounds; the files under
# DIR, by default the system's temporary directory; removed at the end)
set -e
rounds=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target quillbox >/dev/null
quillbox="$root/build-bench/quillbox"
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/quillbox-members-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/members" "$work/disk"
i=1
while [ $i -le 4 ]; do head -c 50000000 /dev/urandom > "$work/members/m$i.bin"; i=$((i + 1)); done
(cd "$work/members" && zip -q -0 "$work/disk/set.zip" m*.bin && tar czf "$work/disk/set.tgz" m*.bin)
echo BENCH > "$work/disk/.quillbox-label"
cat "$work"/members/* "$work"/disk/* > /dev/null

now() { date +%s.%N; }
median() { echo $1 | tr ' ' '\n' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
first="" again=""
r=1
while [ $r -le "$rounds" ]; do
  rm -f "$work"/BENCH.* "$work"/LISTED.*
  t0=$(now)
  sha1sum "$work"/members/* "$work"/members/* "$work"/disk/set.* > /dev/null
  t1=$(now)
  (cd "$work" && "$quillbox" add --hash --archives BENCH disk > /dev/null)
  t2=$(now)
  (cd "$work" && "$quillbox" add --archives LISTED disk > /dev/null)
  t3=$(now)
  (cd "$work" && "$quillbox" add --hash --archives BENCH disk > /dev/null)
  t4=$(now)
  line=$(echo "$t0 $t1 $t2 $t3 $t4" |
         awk '{s = $2 - $1; h = $3 - $2; l = $4 - $3; a = $5 - $4;
               printf "%.3f %.3f %.3f %.3f %.3f %.3f", s, h, h / s, l, a, a / l}')
  set -- $line
  echo "round $r: sha1sum $1 s, add --hash --archives $2 s ($3 x); listing $4 s, re-read $5 s ($6 x)"
  first="$first $3"
  again="$again $6"
  r=$((r + 1))
done
echo "median ratio add --hash --archives / sha1sum: $(median "$first") x"
echo "median ratio re-read of the unchanged volume / listing alone: $(median "$again") x"
