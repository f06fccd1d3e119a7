#!/usr/bin/env bash
# Builds QUILLBOX if needed and starts it on the sample volumes: A: and B:
# are the two sample diskettes, and index and print files go to
# examples/work (drive D:).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/quillbox" ] || [ -n "$(find "$root/src" -newer "$root/build/quillbox" -print -quit)" ]; then
  cmake --preset default -S "$root" >/dev/null
  cmake --build --preset default --target quillbox
fi
volumes="$root/examples/volumes"
[ -d "$volumes/a" ] || "$root/examples/make-sample-volumes.sh" "$volumes" >/dev/null
mkdir -p "$root/examples/work"
cd "$root/examples/work"
exec "$root/build/quillbox" --drive "A=$volumes/a" --drive "B=$volumes/b" --drive "D=$root/examples/work" "$@"
