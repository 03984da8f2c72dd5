#!/usr/bin/env bash
# A generated exchange file with planted faults is imported into a project
# folder, and the real program opens the project's map under a virtual X
# server and saves its main window as a PNG: the map with its error markers.
# Usage: mapscreenshot.sh <program> <resources> <png>
set -euo pipefail
program=$1 resources=$2 png=$3
bin=$(dirname "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The user's settings and registers stay out of the home folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
# Overlapping duplicates (107) and a wrong declared area (110) leave markers.
"$bin/zemgen" --version 212 --compartments 6 --sub 8 --plant 107,110 "$work/les.zem" >/dev/null
# The driver writes into its program folder: a copy of its own, as the program's.
mkdir "$work/program"
cp -r "$resources"/. "$work/program"/
ln "$bin/kvtool" "$work/program/kvtool" 2>/dev/null || cp "$bin/kvtool" "$work/program/kvtool"
folder=$("$work/program/kvtool" import "$work/les.zem" "$work/data" --replace 2>/dev/null)
test -s "$folder/les.A"
# Not exec: the trap must still remove the work folder.
"$(dirname "$0")/screenshot.sh" "$program" "$resources" "$png" "$folder/les.A"
