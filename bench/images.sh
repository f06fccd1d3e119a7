#!/usr/bin/env bash
# Whole-command pairs for disk images: `quillbox add` of an image against
# the tool that lists the same image, each started the same way (a fresh
# process, output to /dev/null), interleaved in every round; prints the
# median of each over ROUNDS rounds (9 unless given) and their ratio.
#
#   bench/images.sh [QUILLBOX] [ROUNDS] [BASELINE]
#
# With BASELINE (another build of the program), each of its rows is run
# in the same rounds, right after QUILLBOX's, and shown beside it.
# Rows: a FAT16 image of 5,000 files (50 folders) against `mdir -/ -a`; an
# ext4 image of 20,000 files (100 folders) against `fls -r`; 100 FAT12
# floppies of 73 files added in one command, the cost of each image beyond
# the first ((add of 100 - add of 1) / 99) against `mdir -/ -a` of one; and
# `add` of an empty folder, the fixed cost of every add (its save).
# QUILLBOX defaults to build/quillbox. Needs dosfstools, mtools, e2fsprogs
# and sleuthkit (fls).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbox=$(realpath "${1:-$root/build/quillbox}")
rounds=${2:-9}
baseline=${3:+$(realpath "$3")}
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mdir mlabel mke2fs fls; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/fat" "$work/ext" "$work/floppy/GAMES/SAVES" "$work/floppy/DOCS" "$work/empty"
for d in $(seq 1 50); do
  mkdir "$work/fat/DIR$d"
  for f in $(seq 1 100); do echo "file $d $f" >"$work/fat/DIR$d/F$f.TXT"; done
done
mkfs.fat -C -F 16 "$work/fat16.img" 65536 >/dev/null
mcopy -s -m -i "$work/fat16.img" "$work/fat"/* ::/
for d in $(seq 1 100); do
  mkdir "$work/ext/d$d"
  for f in $(seq 1 200); do echo "x" >"$work/ext/d$d/file_$f.txt"; done
done
mke2fs -q -t ext4 -d "$work/ext" "$work/ext4.img" 200M
for i in $(seq 1 40); do head -c $((i * 700)) /dev/urandom >"$work/floppy/GAMES/FILE$i.DAT"; done
for i in $(seq 1 20); do echo "note $i" >"$work/floppy/DOCS/NOTE$i.TXT"; done
for i in $(seq 1 10); do head -c 5000 /dev/urandom >"$work/floppy/GAMES/SAVES/SAVE$i.SAV"; done
mkfs.fat -C -F 12 "$work/base.img" 1440 >/dev/null
mcopy -s -i "$work/base.img" "$work/floppy"/* ::/
for n in $(seq -w 1 100); do
  cp "$work/base.img" "$work/D$n.IMG"
  mlabel -i "$work/D$n.IMG" ::"DISK$n"
done

cd "$work"
# The time in ms of one run of a command, a fresh index each time; the
# clock is read without starting a process.
run_ms() {
  rm -f BENCH.*
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  local end=${EPOCHREALTIME/./}
  echo "$(((end - start) / 1000)).$(printf '%03d' $(((end - start) % 1000)))"
}
declare -A samples
sample() { samples[$1]+="$2 "; }
# The program's rows of a round, under a prefix ("" or "baseline ").
program_rows() {
  sample "${1}fat" "$(run_ms "$2" add BENCH fat16.img)"
  sample "${1}ext" "$(run_ms "$2" add BENCH ext4.img)"
  sample "${1}floppies" "$(run_ms "$2" add BENCH D*.IMG)"
  sample "${1}floppy" "$(run_ms "$2" add BENCH D001.IMG)"
  sample "${1}empty" "$(run_ms "$2" add BENCH empty)"
}
for round in $(seq 1 "$rounds"); do
  program_rows "" "$quillbox"
  [ -n "$baseline" ] && program_rows "baseline " "$baseline"
  sample mdir "$(run_ms mdir -/ -a -i fat16.img ::)"
  sample fls "$(run_ms fls -r ext4.img)"
  sample mdir_floppy "$(run_ms mdir -/ -a -i D001.IMG ::)"
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
mdir_ms=$(median "${samples[mdir]}")
fls_ms=$(median "${samples[fls]}")
mdir_floppy=$(median "${samples[mdir_floppy]}")
report() {
  local fat ext each empty
  fat=$(median "${samples[${1}fat]}")
  ext=$(median "${samples[${1}ext]}")
  each=$(echo "scale=3; ($(median "${samples[${1}floppies]}") - $(median "${samples[${1}floppy]}")) / 99" | bc)
  empty=$(median "${samples[${1}empty]}")
  [ -n "$1" ] && echo "$1($2):"
  printf 'FAT16, 5,000 files:  quillbox add %7.2f ms  mdir -/ -a %7.2f ms  ratio %.2f (target 1.5)\n' \
    "$fat" "$mdir_ms" "$(echo "$fat / $mdir_ms" | bc -l)"
  printf 'ext4, 20,000 files:  quillbox add %7.2f ms  fls -r     %7.2f ms  ratio %.2f (target 1.3)\n' \
    "$ext" "$fls_ms" "$(echo "$ext / $fls_ms" | bc -l)"
  printf 'each further floppy: quillbox add %7.2f ms  mdir -/ -a %7.2f ms  (target 0.5 ms beyond the reading)\n' \
    "$each" "$mdir_floppy"
  printf 'add of an empty folder (fixed cost): %.2f ms; beyond it, FAT16 %.2f ms (%.2f x mdir),' \
    "$empty" "$(echo "$fat - $empty" | bc)" "$(echo "($fat - $empty) / $mdir_ms" | bc -l)"
  printf ' ext4 %.2f ms (%.2f x fls)\n' "$(echo "$ext - $empty" | bc)" \
    "$(echo "($ext - $empty) / $fls_ms" | bc -l)"
}
report "" "$quillbox"
[ -n "$baseline" ] && report "baseline " "$baseline"
