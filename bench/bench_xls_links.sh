#!/usr/bin/env bash
# Whole-process time, peak memory and text size of hyperlinked workbooks
# (bench/make_xls_links.py): a link on every cell of 600 full rows, four such sheets of 130
# rows, an export of 65,536 rows with links on its last 10 columns, 20,000 rows with one link
# each laid out as LibreOffice saves them, 4,000 MULBLANK records under one link over A1:IV4000,
# and 25,600 cells of a date format with an 8,000-character literal. Each build's library takes
# its turn on each input, RUNS times (default 5); the medians are printed, with each build's
# ratio to the first other build.
# Usage: bench/bench_xls_links.sh [build-dir] [other-build-dir...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
runs="${RUNS:-5}"
print=$(realpath "$build/examples/mirtavo_print")
libs=("$(realpath "$build/src/libmirtavo64.so")")
for other in "$@"; do libs+=("$(realpath "$other/src/libmirtavo64.so")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_xls_links.py "$work"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
cd "$work"

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf "%-20s %-7s %9s %10s %12s  %s\n" input build seconds "peak KB" "text bytes" result
for input in cells-linked.xls sheets-linked.xls export-linked.xls office-links.xls mulblank-link.xls long-format.xls; do
  for ((r = 0; r < runs; r++)); do
    for k in "${!libs[@]}"; do
      /usr/bin/time -f "%e %M" -o time "$print" "$input" "${libs[k]}" >"text$k" 2>"err$k" || true
      tail -n 1 time >>"times$k"
    done
  done
  for k in "${!libs[@]}"; do
    secs[k]=$(cut -d' ' -f1 "times$k" | median)
    kb[k]=$(cut -d' ' -f2 "times$k" | median)
    rm -f "times$k"
  done
  for k in "${!libs[@]}"; do
    name=$([ "$k" = 0 ] && echo this || echo "other$k")
    result=$(grep -o '@ErrCode:[0-9]*.*' "err$k" | head -c 50 || true)
    ratio=""
    [ "${#libs[@]}" -gt 1 ] && [ "$k" != 1 ] &&
      ratio=$(awk -v a="${secs[k]}" -v b="${secs[1]}" -v c="${kb[k]}" -v d="${kb[1]}" \
        'BEGIN {if (b > 0 && d > 0) printf "  x%.2f time, x%.2f peak vs other1", a / b, c / d}')
    printf "%-20s %-7s %9.2f %10d %12d  %s%s\n" "$input" "$name" "${secs[k]}" "${kb[k]}" "$(wc -c <"text$k")" \
      "${result:-ok}" "$ratio"
  done
done
ls -l ./*.xls | awk '{printf "%-20s %d bytes\n", $NF, $5}'
