#!/usr/bin/env bash
# Makes two small sample volumes with fixed dates: DIR/a (labelled
# GAMES_1993) and DIR/b (no label yet, so adding it asks for one).
# Usage: examples/make-sample-volumes.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
rm -rf "$dir/a" "$dir/b"
mkdir -p "$dir/a/GAMES/DOOM" "$dir/a/UTIL" "$dir/b/DOCS/LETTERS" "$dir/b/SRC"

put() {  # put FILE DATE SIZE
  mkdir -p "$(dirname "$1")"
  head -c "$3" /dev/zero | tr '\0' 'x' > "$1"
  touch -d "$2" "$1"
}

put "$dir/a/README.TXT"          "1993-12-21 10:00" 1440
put "$dir/a/AUTOEXEC.BAT"        "1993-01-05 09:30" 212
put "$dir/a/GAMES/TETRIS.EXE"    "1992-06-14 18:00" 65536
put "$dir/a/GAMES/DOOM/DOOM.EXE" "1993-12-10 23:59" 709905
put "$dir/a/GAMES/DOOM/DOOM1.WAD" "1993-12-10 23:59" 4196020
put "$dir/a/UTIL/PKZIP.EXE"      "1993-02-01 12:00" 42166
put "$dir/a/UTIL/LIST.COM"       "1991-07-04 08:15" 8736
printf 'GAMES_1993\n' > "$dir/a/.quillbox-label"

put "$dir/b/README.TXT"          "1994-01-05 11:11" 512
put "$dir/b/DOCS/MANUAL.DOC"     "1994-03-09 14:20" 120320
put "$dir/b/DOCS/LETTERS/MOM.TXT" "1994-05-01 07:00" 2048
put "$dir/b/DOCS/LETTERS/BANK.TXT" "1994-05-02 07:00" 1536
put "$dir/b/SRC/MAIN.C"          "1994-02-28 16:45" 9120
put "$dir/b/SRC/MAKEFILE"        "1994-02-28 16:46" 640
echo "sample volumes in $dir/a and $dir/b"
