#!/usr/bin/env bash
# Export and add as whole commands, each against its reference started the
# same way (a process of its own, output to /dev/null) right after it in
# every round:
#   export --format csv|json|ncdu of 32,700 records  against  cat of the same bytes
#   add of 30,000 files into a new index              against  find -printf over the tree
#   add of one file into a new index (fixed cost)     against  find -printf over it
# and the peak memory of the add of 30,000 files and of each export. Prints
# the median of the rounds' times and of their ratios (ROUNDS, 7 unless
# given).
#
#   bench/export_add.sh [QUILLBOX] [ROUNDS] [BASELINE]
#
# QUILLBOX defaults to build/quillbox. With BASELINE (another build of the
# program), the exported index is made by it, every export of both is
# compared with cmp first (the ncdu export's time stamp aside) and the run
# stops when one differs; its times are shown beside QUILLBOX's in the same
# rounds. The exports read a name index stamped by a find; the rows
# "checked" export a copy of the index and companion without one. With
# INSTRUCTIONS=1 the instructions of each command are counted once under
# callgrind (valgrind), which a shared machine's noise does not move.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbox=$(realpath "${1:-$root/build/quillbox}")
rounds=${2:-7}
baseline=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 30,000 empty files in 1,500 directories (30 of 50 subdirectories), a
# second volume of 2,700 in 135, and a tree of one file.
mkdir -p "$work/one"
: >"$work/one/A.TXT"
for d in $(seq -w 1 30); do
  for s in $(seq -w 1 50); do
    mkdir -p "$work/tree/D$d/S$s"
    (cd "$work/tree/D$d/S$s" && touch F{01..20}.TXT)
  done
done
for d in $(seq -w 1 135); do
  mkdir -p "$work/tree2/E$d"
  (cd "$work/tree2/E$d" && touch G{01..20}.DAT)
done
cd "$work"
# The baseline makes the index, so that an earlier build reads it too (a
# later one reads the formats before its own).
"${baseline:-$quillbox}" add EXPORT tree tree2 >/dev/null
# The files beside it as a first find leaves them once they settled: the
# name index stamped for the index and its companion, which tells export
# which sections of the companion apply. CHECKED is the same index and
# companion without a name index: every section is checked against the
# records' fingerprints.
sleep 3
"$quillbox" find NO-SUCH-NAME EXPORT >/dev/null || true
cp EXPORT.'!21' CHECKED.'!21'
cp EXPORT.'!HN' CHECKED.'!HN'
formats=(csv json ncdu)
# The ncdu export names the time it was made.
stamped() { sed -e '1s/"timestamp":[0-9]*/"timestamp":0/'; }
for format in "${formats[@]}"; do
  "$quillbox" export --format "$format" EXPORT >"ref.$format"
  if [ -n "$baseline" ]; then
    "$baseline" export --format "$format" EXPORT | stamped >"baseline.$format"
    stamped <"ref.$format" | cmp - "baseline.$format"
  fi
  # Without the name index, the same bytes (the root named after the copy).
  "$quillbox" export --format "$format" CHECKED | stamped |
    sed -e '2s/^\[{"name":"CHECKED.!21"}/[{"name":"EXPORT.!21"}/' | cmp - <(stamped <"ref.$format")
done
[ -n "$baseline" ] && echo "every export byte for byte as the baseline's"
echo "every export the same with and without the name index"

# Microseconds a command takes, its output to /dev/null.
took() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
declare -A times
keep() { times[$1]+="$2 "; }
add_new() { rm -f "$work"/ADD.*; took "$@" add ADD "$tree"; }
for round in $(seq 1 "$rounds"); do
  for format in "${formats[@]}"; do
    keep "export $format" "$(took "$quillbox" export --format "$format" EXPORT)"
    [ -n "$baseline" ] && keep "baseline export $format" \
      "$(took "$baseline" export --format "$format" EXPORT)"
    keep "cat $format" "$(took cat "ref.$format")"
    keep "export $format, checked" "$(took "$quillbox" export --format "$format" CHECKED)"
  done
  # Every other round the other way round: the first of a row's runs
  # after the exports would otherwise always be the one to meet the
  # caches they left.
  for tree in tree one; do
    reference() { keep "find $tree" "$(took find "$tree" -printf '%s %T@ %p\n')"; }
    if ((round % 2 == 0)); then
      reference
      [ -n "$baseline" ] && keep "baseline add $tree" "$(add_new "$baseline")"
      keep "add $tree" "$(add_new "$quillbox")"
    else
      keep "add $tree" "$(add_new "$quillbox")"
      [ -n "$baseline" ] && keep "baseline add $tree" "$(add_new "$baseline")"
      reference
    fi
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
# The median of the rounds' ratios of two rows.
ratio() {
  paste <(tr ' ' '\n' <<<"${times[$1]}" | grep .) <(tr ' ' '\n' <<<"${times[$2]}" | grep .) |
    awk '{print $1 / $2}' | median
}
ms() { awk '{printf "%.2f", $1 / 1000}' <<<"$(median <<<"${times[$1]}")"; }
row() {
  printf '%-34s %8s ms  %-14s %8s ms  %5.2f x  (target <= %s x)\n' "$1" "$(ms "$1")" "$2" \
    "$(ms "$2")" "$(ratio "$1" "$2")" "$3"
  if [ -n "$baseline" ]; then
    printf '%-34s %8s ms  %-14s %8s ms  %5.2f x\n' "baseline $1" "$(ms "baseline $1")" "$2" \
      "$(ms "$2")" "$(ratio "baseline $1" "$2")"
  fi
}
echo "medians of $rounds rounds:"
for format in "${formats[@]}"; do row "export $format" "cat $format" 3; done
for format in "${formats[@]}"; do
  printf '%-34s %8s ms  %-14s %8s ms  %5.2f x\n' "export $format, checked" \
    "$(ms "export $format, checked")" "cat $format" "$(ms "cat $format")" \
    "$(ratio "export $format, checked" "cat $format")"
done
row "add tree" "find tree" 1.3
row "add one" "find one" 2

# Peak memory (maximum resident set), of this build and the baseline.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
for program in "$quillbox" ${baseline:+"$baseline"}; do
  rm -f ADD.*
  line="peak memory, KB: add of 30,000 files $(peak "$program" add ADD tree)"
  for format in "${formats[@]}"; do
    line+=", export $format $(peak "$program" export --format "$format" EXPORT)"
  done
  line+=", export ncdu checked $(peak "$program" export --format ncdu CHECKED)"
  echo "$line  ($program)"
done

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : //p'
  }
  for program in "$quillbox" ${baseline:+"$baseline"}; do
    line="instructions:"
    for format in "${formats[@]}"; do
      line+=" export $format $(count "$program" export --format "$format" EXPORT),"
    done
    line+=" export csv checked $(count "$program" export --format csv CHECKED),"
    rm -f ADD.*
    line+=" add of 30,000 $(count "$program" add ADD tree),"
    rm -f ADD.*
    line+=" add of one $(count "$program" add ADD one)"
    echo "$line  ($program)"
  done
  echo "instructions: cat csv $(count cat ref.csv), find tree $(count find tree -printf '%s %T@ %p\n'), find one $(count find one -printf '%s %T@ %p\n')"
fi
