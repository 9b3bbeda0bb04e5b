#!/usr/bin/env bash
# Peak memory and time of a host that calls ToString (examples/mirtavo_print) on large
# documents: this build's library and, when given, another build's library (for instance one
# that still copies the text at the C boundary), alternating, on the same inputs in one run.
# Further arguments are more documents to measure (LibreOffice-made DOC, XLS, RTF, ...).
# Usage: bench/bench_handover.sh [build-dir] [other libmirtavo64.so] [runs, default 3] [documents]
set -euo pipefail
build="${1:-build}"; other="${2:-}"; runs="${3:-3}"
shift $(( $# < 3 ? $# : 3 ))
extra=()
for doc in "$@"; do extra+=("$(realpath "$doc")"); done
cd "$(dirname "$0")/.."
print=$(realpath "$build/examples/mirtavo_print")
ours=$(realpath "$build/src/libmirtavo64.so")
[ -n "$other" ] && other=$(realpath "$other")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_xlsx_rows.py "$work" 800000
python3 bench/make_large_docs.py "$work"
python3 bench/make_bench_inputs.py "$work" 100
python3 - "$work/large.html" <<'EOF'
import sys
rows = ''.join(f'<tr><td>row {i}</td><td>caf\u00e9 {i * 7}</td></tr>' for i in range(20000))
paras = ''.join(f'<p>Paragraph {i} with <b>some</b> words and a <a href="#{i}">link</a>.</p>' for i in range(200000))
open(sys.argv[1], 'w', encoding='utf-8').write(f'<html><body><table>{rows}</table>{paras}</body></html>')
EOF
echo '{"maxSizeOfFileText": 1073741823}' > "$work/baseconfig.json"
cd "$work"

# One run: elapsed seconds and peak resident kilobytes.
measure() {  # library, document
  /usr/bin/time -f "%e %M" -o "$work/time.out" "$print" "$2" "$1" >/dev/null 2>&1 || true
  cat "$work/time.out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf "%-16s %10s %14s %14s" document "text MiB" "time s" "peak MiB"
[ -n "$other" ] && printf " %14s %14s" "other time s" "other peak"
printf "\n"
for doc in rows800000.xlsx large.docx large.odt large.xlsx utf8.txt utf16le.txt gbk.txt latin_600.pdf large.html \
    ${extra[@]+"${extra[@]}"}; do
  text=$("$print" "$doc" "$ours" | wc -c)
  : >"$work/ours"; : >"$work/other"
  for _ in $(seq "$runs"); do
    measure "$ours" "$doc" >>"$work/ours"
    [ -n "$other" ] && measure "$other" "$doc" >>"$work/other"
  done
  printf "%-16s %10.1f %14s %14.1f" "$(basename "$doc")" "$(echo "$text / 1048576" | bc -l)" \
    "$(cut -d' ' -f1 "$work/ours" | median)" "$(echo "$(cut -d' ' -f2 "$work/ours" | median) / 1024" | bc -l)"
  if [ -n "$other" ]; then
    printf " %14s %14.1f" "$(cut -d' ' -f1 "$work/other" | median)" \
      "$(echo "$(cut -d' ' -f2 "$work/other" | median) / 1024" | bc -l)"
  fi
  printf "\n"
done
