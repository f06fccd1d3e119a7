#!/usr/bin/env bash
# Builds QUILLBOX if needed and starts it on the sample volumes: A: and B:
# are the two sample diskettes, E: holds the stack of sample disk images
# (each ENTER at "Place disk in drive E:" puts the next one in), and index
# and print files go to examples/work (drive D:).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/quillbox" ] || [ -n "$(find "$root/src" -newer "$root/build/quillbox" -print -quit)" ]; then
  # What a fresh Debian or Ubuntu machine lacks for the build: installed
  # when running as root, else named.
  if command -v dpkg-query >/dev/null; then
    missing=()
    for p in cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev pkgconf libtsk-dev \
      dosfstools mtools xorriso; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
      if [ "$(id -u)" -ne 0 ]; then
        echo "run-sample.sh: the build needs: sudo apt-get install ${missing[*]}" >&2
        exit 1
      fi
      echo "installing: ${missing[*]}"
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      apt-get install -y -qq "${missing[@]}"
    fi
  fi
  cmake --preset default -S "$root" >/dev/null
  cmake --build --preset default --target quillbox
fi
volumes="$root/examples/volumes"
[ -d "$volumes/a" ] && [ -d "$volumes/images" ] || "$root/examples/make-sample-volumes.sh" "$volumes" >/dev/null
mkdir -p "$root/examples/work"
cd "$root/examples/work"
exec "$root/build/quillbox" --drive "A=$volumes/a" --drive "B=$volumes/b" --drive "E=$volumes/images/*" \
  --drive "D=$root/examples/work" "$@"
