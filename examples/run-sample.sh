#!/usr/bin/env bash
# Builds QUILLBOX if needed and starts it on a fresh copy of the sample:
# examples/work is made anew on every run, with the two sample diskettes
# (volumes/a, volumes/b: drives A: and B:), the stack of sample disk images
# (volumes/images: E:, each ENTER at "Place disk in drive E:" puts the next
# one in) and the ready index SAMPLE.!21 of A: and B:. The index files of the
# tutorial and the print file QUILLBOX.PRN go to examples/work too (drive
# D:), so the sources stay as they are and the tutorial can be repeated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/quillbox"

if [ ! -f "$root/build/CMakeCache.txt" ]; then
  # What a fresh Debian or Ubuntu machine lacks for building the program
  # (the tests are not built here) and making the sample disk images:
  # installed when running as root, else named.
  if command -v dpkg-query >/dev/null; then
    missing=()
    for p in cmake ninja-build g++ pkgconf libncurses-dev libtsk-dev dosfstools mtools xorriso; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
      if [ "$(id -u)" -ne 0 ]; then
        echo "run-sample.sh: needs: sudo apt-get install ${missing[*]}" >&2
        exit 1
      fi
      echo "installing: ${missing[*]}"
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      apt-get install -y -qq "${missing[@]}"
    fi
  fi
  (cd "$root" && cmake --preset default -DBUILD_TESTING=OFF >/dev/null)
fi
(cd "$root" && cmake --build --preset default --target quillbox)

work="$root/examples/work"
rm -rf "$work"
mkdir -p "$work"
"$root/examples/make-sample-volumes.sh" "$work/volumes" >/dev/null
# The ready index holds B: as PAPERS94, the label the tutorial gives it;
# the diskette itself stays unlabelled, so that the tutorial asks for one.
printf 'PAPERS94\n' >"$work/volumes/b/.quillbox-label"
(cd "$work" && "$program" add SAMPLE "$work/volumes/a" "$work/volumes/b" >/dev/null)
rm "$work/volumes/b/.quillbox-label"

echo "QUILLBOX on the sample: index SAMPLE.!21, print file QUILLBOX.PRN, both in $work"
cd "$work"
exec "$program" --drive "A=$work/volumes/a" --drive "B=$work/volumes/b" --drive "E=$work/volumes/images/*" \
  --drive "D=$work" "$@"
