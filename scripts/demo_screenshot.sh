#!/usr/bin/env bash
# Builds, then saves a picture of the demo window after a conversion (offscreen platform) to
# the file given, demo-window.png by default. For checking the layout and the fonts by eye.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-demo-window.png}")"
bash scripts/build.sh
cd build/tests/demo/work
QT_QPA_PLATFORM=offscreen MIRTAVO_DEMO_SCREENSHOT="$out" \
  ../mirtavo_demo_tests realLibraryConvertsThroughTheWindow >/dev/null
echo "$out"
