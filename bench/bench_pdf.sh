#!/usr/bin/env bash
# Whole-process time and peak memory of the library's PDF conversion (examples/mirtavo_print)
# beside pdftotext, on a large generated PDF (1,800 text pages, about 10.9 MB) and a small one
# (2 pages), in one run: the two commands alternate, RUNS times each, and the medians are given
# with the ratio pdftotext / ours (above 1: we are faster) and our peak over the text's size.
# A second build folder times that build's library too (before and after a change).
# Usage: bench/bench_pdf.sh [build-dir] [other build-dir] (RUNS=9 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
runs=${RUNS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os, sys
sys.path.insert(0, "bench")
sys.path.insert(0, os.path.join("tests", "fixtures", "pdf"))
import make_bench_inputs as inputs
folder = sys.argv[1]
font = {3: (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", None)}
line = lambda rng: " ".join(rng.choice(inputs.WORDS) for _ in range(14))
inputs.pdf_pages(os.path.join(folder, "large.pdf"), 1800, 60, line, font, inputs.latin_show)
inputs.pdf_pages(os.path.join(folder, "small.pdf"), 2, 60, line, font, inputs.latin_show)
PY

sample() {  # name, command...: appends "seconds kbytes" of one run to $work/name
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time" >> "$work/$name"
}

median() {  # file, column: the median of that column
  awk -v c="$2" '{ print $c }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cd "$work"
for pdf in large.pdf small.pdf; do
  text=$(pdftotext -q -enc UTF-8 "$pdf" - | wc -c)
  for ((i = 0; i < runs; i++)); do
    sample "ours.$pdf" "$build/examples/mirtavo_print" "$pdf" "$build/src/libmirtavo64.so"
    sample "peer.$pdf" pdftotext -q -enc UTF-8 "$pdf" -
    if [ -n "$other" ]; then sample "other.$pdf" "$other/examples/mirtavo_print" "$pdf" "$other/src/libmirtavo64.so"; fi
  done
  peer=$(median "peer.$pdf" 1)
  printf "%-9s %5.1f MB, text %5.1f MB, %d runs; pdftotext %.3f s, peak %.1f MiB\n" "$pdf" \
    "$(awk -v b="$(stat -c %s "$pdf")" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$text" 'BEGIN { print b / 1e6 }')" \
    "$runs" "$peer" "$(awk -v k="$(median "peer.$pdf" 2)" 'BEGIN { print k / 1024 }')"
  for side in ours other; do
    [ -f "$side.$pdf" ] || continue
    awk -v n="$side" -v s="$(median "$side.$pdf" 1)" -v p="$peer" -v k="$(median "$side.$pdf" 2)" -v t="$text" \
      'BEGIN { printf "  %-6s %.3f s  pdftotext/%s %.2fx  peak %.1f MiB = %.1fx text\n", n, s, n, p / s, k / 1024, k * 1024 / t }'
  done
done
