#!/usr/bin/env bash
# Builds, then saves a picture of the demo window after a conversion (offscreen platform) to
# the file given, named from the folder the command was given in, demo-window.png there by
# default. Prints the picture's path alone on standard output; the steps and the build's
# progress go to standard error. For checking the layout and the fonts by eye.
set -euo pipefail
out="$(realpath -m "${1:-demo-window.png}")"  # before leaving the caller's folder
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
echo "== Saving a picture of the demo window to $out (offscreen)" >&2
cd build/tests/demo/work
QT_QPA_PLATFORM=offscreen MIRTAVO_DEMO_SCREENSHOT="$out" \
  ../mirtavo_demo_tests realLibraryConvertsThroughTheWindow >/dev/null
echo "$out"
