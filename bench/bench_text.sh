#!/usr/bin/env bash
# Whole-process time of the library's conversion (examples/mirtavo_print) against pdftotext for
# multi-page PDFs and against iconv for large text files, on the same inputs in one run.
# Usage: bench/bench_text.sh [build-dir] [megabytes of text, default 100]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; megabytes="${2:-100}"
print="$build/examples/mirtavo_print"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_bench_inputs.py "$work" "$megabytes"
# The text-size check of the conversion entry must admit the inputs.
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"

best() {  # best wall time of three runs, in seconds
  local t b=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}

row() {  # name, ours, peer
  awk -v n="$1" -v o="$2" -v p="$3" 'BEGIN { printf "%-14s ours %7.3fs  peer %7.3fs  ratio %.2f\n", n, o, p, o / p }'
}

abs_print=$(realpath "$print")
cd "$work"
for pdf in latin_600.pdf cjk_300.pdf; do
  row "$pdf" "$(best "$abs_print" "$pdf")" "$(best pdftotext -q -enc UTF-8 "$pdf" -)"
done
row utf8.txt "$(best "$abs_print" utf8.txt)" "$(best iconv -f UTF-8 -t UTF-8 utf8.txt)"
row utf16le.txt "$(best "$abs_print" utf16le.txt)" "$(best iconv -f UTF-16LE -t UTF-8 utf16le.txt)"
row gbk.txt "$(best "$abs_print" gbk.txt)" "$(best iconv -f GBK -t UTF-8 gbk.txt)"
row cp1252.txt "$(best "$abs_print" cp1252.txt)" "$(best iconv -f CP1252 -t UTF-8 cp1252.txt)"

# The library's own part, without the copy across the C boundary and the printing.
bench_bin="$OLDPWD/${BENCH_BUILD:-build-bench}/bench/bench_charset"
if [ -x "$bench_bin" ]; then
  echo "-- LoadEncodingStr alone (bench_charset), iconv as above:"
  MIRTAVO_BENCH_INPUTS="$work" "$bench_bin" --benchmark_filter=LoadTextFile 2>/dev/null | grep LoadTextFile
fi
