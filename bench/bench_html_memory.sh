#!/usr/bin/env bash
# Peak resident memory and wall time of converting large HTML pages with the library's
# command-line host (examples/mirtavo_print) side by side with html2text, on the same
# generated page (bench/make_html_page.py), one run each. The ratio column is our peak over
# the page size.
# Usage: bench/bench_html_memory.sh [build-dir] [megabytes... default 8 40 80]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}"); shift || true
sizes=("$@"); [ ${#sizes[@]} -eq 0 ] && sizes=(8 40 80)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # label, page bytes, command...: wall seconds, peak resident memory, peak / page
  local label=$1 bytes=$2; shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  read -r seconds kbytes < "$work/time"
  awk -v l="$label" -v s="$seconds" -v k="$kbytes" -v b="$bytes" -v o="$(wc -c <"$work/out")" \
    'BEGIN { printf "  %-9s %7.2f s  peak %7.1f MiB  %5.2fx page  output %6.1f MB\n", l, s, k / 1024, k * 1024 / b, o / 1e6 }'
}

for mb in "${sizes[@]}"; do
  page="$work/page$mb.html"
  python3 bench/make_html_page.py "$page" "$mb"
  bytes=$(wc -c <"$page")
  awk -v b="$bytes" 'BEGIN { printf "page %.1f MB\n", b / 1e6 }'
  measure ours "$bytes" "$build/examples/mirtavo_print" "$page" "$build/src/libmirtavo64.so"
  measure html2text "$bytes" html2text -utf8 "$page"
  rm -f "$page"
done
