#!/usr/bin/env bash
# Starts the real program under a virtual X server and has it save its main
# window as a PNG once it is idle. Usage: screenshot.sh <program> <resources> <png> [file to open]
set -euo pipefail
program=$1 resources=$2 png=$3
shift 3
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing (Debian package xvfb): screenshot skipped"
  exit 77
fi
# The program runs from a copy of its folder, with its user's settings and
# registers beside it, never in the home folder.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/share"
cp -r "$resources"/. "$folder"/
cp "$program" "$folder"/
mkdir -p "$(dirname "$png")"
# The X platform's D-Bus client keeps a buffer to the end; our own leaks still count.
printf 'leak:libdbus-1.so\n' > "$folder/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$folder/lsan.supp"
# Taken beside the program and moved into place, so that two runs at once
# never see each other's picture.
KV_SCREENSHOT="$folder/shot.png" QT_QPA_PLATFORM=xcb timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$folder/$(basename "$program")" "$@" | tee "$folder/out.txt"
test -s "$folder/shot.png"
mv -f "$folder/shot.png" "$png"
# A file given must be in the picture, not still on its way in.
if [ $# -gt 0 ] && grep -q "screenshot: 0 map files" "$folder/out.txt"; then
  echo "the map was not open when the picture was taken" >&2
  exit 1
fi
echo "main window saved as $png"
