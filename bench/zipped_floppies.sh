#!/usr/bin/env bash
# A stack of 100 zipped 1.44 MB floppy images read through one drive by
# `quillbox add`, against the reference of each image unpacked with
# `unzip -p` into a file and listed with `mdir -/ -a`. Prints the time per
# image of each and their ratio (the median of ROUNDS rounds, 5 unless
# given).
#
#   bench/zipped_floppies.sh [QUILLBOX] [ROUNDS]
#
# QUILLBOX defaults to build/quillbox. Needs dosfstools, mtools, zip, unzip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbox=$(realpath "${1:-$root/build/quillbox}")
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One floppy of a few folders and files, copied under 100 labels.
mkdir -p "$work/tree/GAMES/SAVES" "$work/tree/DOCS" "$work/zips"
for i in $(seq 1 40); do head -c $((i * 700)) /dev/urandom >"$work/tree/GAMES/FILE$i.DAT"; done
for i in $(seq 1 20); do echo "note $i" >"$work/tree/DOCS/NOTE$i.TXT"; done
for i in $(seq 1 10); do head -c 5000 /dev/urandom >"$work/tree/GAMES/SAVES/SAVE$i.SAV"; done
mkfs.fat -C -F 12 "$work/base.img" 1440 >/dev/null
mcopy -s -i "$work/base.img" "$work/tree/"* ::/
for n in $(seq -w 1 100); do
  cp "$work/base.img" "$work/DISK$n.IMG"
  mlabel -i "$work/DISK$n.IMG" ::"DISK$n"
  (cd "$work" && zip -q -j "zips/disk$n.zip" "DISK$n.IMG")
  rm "$work/DISK$n.IMG"
done

now() { date +%s.%N; }
ours=()
reference=()
for round in $(seq 1 "$rounds"); do
  rm -f "$work"/BENCH.*
  start=$(now)
  (cd "$work" && "$quillbox" add BENCH zips/*.zip >/dev/null)
  ours+=("$(echo "($(now) - $start) / 100" | bc -l)")
  start=$(now)
  for zip in "$work"/zips/*.zip; do
    unzip -p "$zip" >"$work/unpacked.img"
    mdir -/ -a -i "$work/unpacked.img" :: >/dev/null
  done
  reference+=("$(echo "($(now) - $start) / 100" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ours_ms=$(echo "$(median "${ours[@]}") * 1000" | bc -l)
reference_ms=$(echo "$(median "${reference[@]}") * 1000" | bc -l)
printf 'per image: quillbox add %.2f ms, unzip -p + mdir %.2f ms, ratio %.2f\n' \
  "$ours_ms" "$reference_ms" "$(echo "$ours_ms / $reference_ms" | bc -l)"
