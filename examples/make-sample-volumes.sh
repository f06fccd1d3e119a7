#!/usr/bin/env bash
# Makes two small sample volumes with fixed dates: DIR/a (labelled
# GAMES_1993) and DIR/b (no label yet, so adding it asks for one); and a
# folder of disk images, DIR/images: two floppy images (disk1.img labelled
# CLIPART_95, disk2.img without a label) and a CD image (disk3.iso,
# SAMPLE_CD), made with mkfs.fat and mcopy (dosfstools, mtools) and
# xorriso where those are installed.
# Usage: examples/make-sample-volumes.sh DIR
set -euo pipefail
# mkfs.fat lives in /usr/sbin, which Debian keeps off an ordinary user's
# PATH.
PATH="$PATH:/usr/sbin:/sbin"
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

missing=()
for tool in mkfs.fat mcopy xorriso; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "no sample images: missing ${missing[*]} (apt-get install dosfstools mtools xorriso)" >&2
  exit 0
fi
images="$dir/images"
rm -rf "$images" "$dir/image-files"
mkdir -p "$images"
files="$dir/image-files"
put "$files/disk1/CATS.PCX"         "1995-03-01 10:00" 23456
put "$files/disk1/DOGS.PCX"         "1995-03-01 10:02" 34567
put "$files/disk1/BORDERS/LINE.PCX" "1995-02-11 16:30" 4096
put "$files/disk1/INDEX.TXT"        "1995-03-02 09:00" 800
put "$files/disk2/SETUP.EXE"        "1996-08-20 12:00" 51200
put "$files/disk2/DATA/LEVEL1.DAT"  "1996-08-19 20:15" 10240
put "$files/disk2/DATA/LEVEL2.DAT"  "1996-08-19 20:16" 12288
put "$files/cd/README.TXT"          "1998-11-30 08:00" 2200
put "$files/cd/DRIVERS/CDROM.SYS"   "1997-05-05 05:05" 18432
put "$files/cd/PHOTOS/BEACH.JPG"    "1998-07-14 14:14" 150000
put "$files/cd/PHOTOS/HILLS.JPG"    "1998-07-15 15:15" 120000
for d in "$files"/*/ "$files"/*/*/; do touch -d "1999-01-01 00:00" "$d"; done
export MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=915148800
mkfs.fat -C --invariant -i 19950301 -n CLIPART_95 "$images/disk1.img" 1440 >/dev/null
mkfs.fat -C --invariant -i 19960820 "$images/disk2.img" 1440 >/dev/null
mcopy -s -m -i "$images/disk1.img" "$files"/disk1/* ::/
mcopy -s -m -i "$images/disk2.img" "$files"/disk2/* ::/
xorriso -as mkisofs -quiet -V SAMPLE_CD --modification-date=1999010100000000 \
  -o "$images/disk3.iso" "$files/cd" 2>/dev/null
rm -rf "$files"
echo "sample disk images in $images"
