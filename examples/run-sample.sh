#!/usr/bin/env bash
# Builds QUILLBOX if needed and starts it on a fresh copy of the sample:
# the work folder is made anew on every run, with the two sample diskettes
# (volumes/a, volumes/b: drives A: and B:), the stack of sample disk images
# (volumes/images: E:, each ENTER at "Place disk in drive E:" puts the next
# one in) and the ready index SAMPLE.!21 of A: and B:. The index files of the
# tutorial and the print file QUILLBOX.PRN go to the work folder too (drive
# D:), so the sources stay as they are and the tutorial can be repeated.
#
# In a source tree the work folder is examples/work and the program is
# build/quillbox, built here when it is not yet. Installed (this script in
# share/doc/quillbox/examples), it runs the installed program, and the work
# folder is $XDG_CACHE_HOME/quillbox/sample (~/.cache/quillbox/sample).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ -f "$root/CMakePresets.json" ]; then
  program="$root/build/quillbox"
  work="$root/examples/work"
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    # What a fresh Debian or Ubuntu machine lacks for building the program
    # (the tests are not built here) and making the sample disk images:
    # installed when running as root, else named.
    if command -v dpkg-query >/dev/null; then
      missing=()
      for p in cmake ninja-build g++ pkgconf libncurses-dev libtsk-dev libarchive-dev libdsk4-dev \
               libcdio-dev libssl-dev zlib1g-dev libexpat1-dev dosfstools mtools xorriso; do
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
else
  # Installed: share/doc/quillbox/examples lies three folders below the
  # prefix that holds bin/quillbox.
  program="$(cd "$root/../../.." && pwd)/bin/quillbox"
  if [ ! -x "$program" ]; then
    program=$(command -v quillbox) || {
      echo "run-sample.sh: quillbox is not installed beside this script nor on the PATH" >&2
      exit 1
    }
  fi
  work="${XDG_CACHE_HOME:-$HOME/.cache}/quillbox/sample"
fi

rm -rf "$work"
mkdir -p "$work"
# What the sample maker says on its error stream (why there are no sample
# images) is shown, and shown again once the program has ended.
notes=$("$here/make-sample-volumes.sh" "$work/volumes" 2>&1 >/dev/null) || {
  echo "$notes" >&2
  exit 1
}
[ -z "$notes" ] || echo "run-sample.sh: $notes" >&2
# The ready index holds B: as PAPERS94, the label the tutorial gives it;
# the diskette itself stays unlabelled, so that the tutorial asks for one.
printf 'PAPERS94\n' >"$work/volumes/b/.quillbox-label"
(cd "$work" && "$program" add SAMPLE "$work/volumes/a" "$work/volumes/b" >/dev/null)
rm "$work/volumes/b/.quillbox-label"

echo "QUILLBOX on the sample: index SAMPLE.!21, print file QUILLBOX.PRN, both in $work"
cd "$work"
drives=(--drive "A=$work/volumes/a" --drive "B=$work/volumes/b" --drive "E=$work/volumes/images/*"
        --drive "D=$work")
if [ -z "$notes" ]; then exec "$program" "${drives[@]}" "$@"; fi
status=0
"$program" "${drives[@]}" "$@" || status=$?
echo "run-sample.sh: $notes" >&2
exit "$status"
