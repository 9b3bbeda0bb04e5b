#!/usr/bin/env bash
# Whole-process time, peak memory and text size of workbook shapes whose work once followed
# something other than their own records (bench/make_xls_shapes.py): one large sheet and
# 20,000 one-cell sheets with the large one first and last (the two should cost about the
# same), one hyperlink over 16,384 x 256 empty cells with a 4,000-character address, and 50
# described hyperlinks over whole empty sheets. With a second build, its library takes turns
# with this one's on each input (before and after).
# Usage: bench/bench_xls_shapes.sh [build-dir] [other-build-dir] [small-sheets, default 20000]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; other="${2:-}"; small="${3:-20000}"
print=$(realpath "$build/examples/mirtavo_print")
libs=("$(realpath "$build/src/libmirtavo64.so")")
[ -z "$other" ] || libs+=("$(realpath "$other/src/libmirtavo64.so")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_xls_shapes.py "$work" "$small"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
cd "$work"

printf "%-16s %-8s %9s %10s %12s  %s\n" input build seconds "peak KB" "text bytes" result
for input in big-first.xls big-last.xls link-range.xls links-sheets.xls; do
  for k in "${!libs[@]}"; do
    name=$([ "$k" = 0 ] && echo this || echo other)
    /usr/bin/time -f "%e %M" -o time "$print" "$input" "${libs[k]}" >text 2>err || true
    read -r secs kb < <(tail -n 1 time)
    result=$(grep -o '@ErrCode:[0-9]*.*' err | head -c 60 || true)
    printf "%-16s %-8s %9.2f %10d %12d  %s\n" "$input" "$name" "$secs" "$kb" "$(wc -c < text)" "${result:-ok}"
  done
done
ls -l ./*.xls | awk '{printf "%-18s %d bytes\n", $NF, $5}'
