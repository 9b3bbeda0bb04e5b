#!/usr/bin/env bash
# Text size and wall time of converting pages of nested layout tables, side by side with
# `w3m -dump` and html2text on the same page in one run. Pages come from
# bench/make_table_pages.py (nested, depth 1 to MAX, CELLS cells a row, COPIES blocks a page);
# each command runs RUNS times (default 5) and the median whole-process time is shown. Ratios
# are ours over the peer.
# With --pages, every .htm/.html file under the folders given is converted once by us and by
# w3m instead, and the ratio of our text bytes to w3m's is listed with its median and worst.
# With --captions, one page of DEPTH tables each held by the caption of the table around it
# (make_table_pages.py caption, rows of ROWCHARS characters) is converted by us and by w3m, with
# the text bytes, the median wall time and the peak memory (/usr/bin/time) of each.
# With --shapes, the pages whose tables once multiplied their text (one cell of words beside
# empty cells, 10,000 and 16,000 of each; 1,500 tables each in a template standing in the table
# around it; 20 such levels each with a row of 1,000 words beside 1,000 empty cells; 2,000
# caption levels; nested layout tables 8 deep) are converted as pages, as the HTML body of a
# mail and as a web archive, with the text bytes, the median wall time, the peak memory and the
# ratio of the text bytes to w3m's for the page.
# OLD_LIB=<path of another libmirtavo64.so> adds that library's figures (an earlier build) to
# all four; its runs stop after 120 s (with --shapes it runs once, under 4 GB of address space).
# Not part of CI; needs w3m and html2text.
# Usage: bench/bench_html_nested.sh [build-dir] [MAX default 8] [CELLS default 3] [COPIES default 50]
#        bench/bench_html_nested.sh --pages [build-dir] FOLDER...
#        bench/bench_html_nested.sh --captions [build-dir] [DEPTH default 2000] [ROWCHARS default 500]
#        bench/bench_html_nested.sh --shapes [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
pages_mode=0
captions_mode=0
shapes_mode=0
if [ "${1:-}" = "--pages" ]; then pages_mode=1; shift; fi
if [ "${1:-}" = "--captions" ]; then captions_mode=1; shift; fi
if [ "${1:-}" = "--shapes" ]; then shapes_mode=1; shift; fi
build=$(realpath "${1:-build}"); shift || true
host="$build/examples/mirtavo_print"; lib="$build/src/libmirtavo64.so"
old=${OLD_LIB:-}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command RUNS times with its output to $work/out and the last exit status to
# $work/status; prints the median wall seconds.
timed() {
  local times=() i start status
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    status=0
    timeout 120 "$@" >"$work/out" 2>"$work/err" || status=$?
    times+=("$(echo "$EPOCHREALTIME - $start" | bc -l)")
  done
  echo "$status" >"$work/status"
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'
}
bytes() { wc -c <"$work/out"; }
w3m_dump=(w3m -dump -O UTF-8 -T text/html)

# Peak resident memory of one run, in MB.
peak() {
  /usr/bin/time -f '%M' -o "$work/peak" timeout 120 "$@" >/dev/null 2>&1 || true
  echo $(($(tail -n 1 "$work/peak") / 1024))
}

if [ $captions_mode -eq 1 ]; then
  depth=${1:-2000}; rowchars=${2:-500}
  page="$work/captions.html"
  python3 bench/make_table_pages.py caption "$page" "$depth" "$rowchars"
  echo "page: $depth caption levels, rows of $rowchars characters, $(wc -c <"$page") bytes"
  printf '%-5s %11s %9s %8s  %s\n' who text-B wall-s peak-MB note
  row() {
    local who=$1; shift
    local t b note=""
    t=$(timed "$@"); b=$(bytes)
    case "$(cat "$work/status")" in
      0) ;;
      124) note="stopped after 120 s" ;;
      *) note="failed: $(head -c 90 "$work/err")" ;;
    esac
    printf '%-5s %11s %9s %8s  %s\n' "$who" "$b" "$t" "$(peak "$@")" "$note"
  }
  row ours "$host" "$page" "$lib"
  [ -z "$old" ] || row old "$host" "$page" "$old"
  row w3m "${w3m_dump[@]}" "$page"
  exit 0
fi

if [ $shapes_mode -eq 1 ]; then
  make=(python3 bench/make_table_pages.py)
  "${make[@]}" wide "$work/wide10k.html" 10000 10000
  "${make[@]}" wide "$work/wide16k.html" 16000 16000
  "${make[@]}" template "$work/template1500.html" 1500 500
  "${make[@]}" wide-template "$work/widetemplate20.html" 20 1000 1000
  "${make[@]}" caption "$work/caption2000.html" 2000 500
  "${make[@]}" nested "$work/nested8.html" 8 3 50
  printf '%-16s %-5s %-5s %8s %11s %9s %8s %8s  %s\n' page form who page-B text-B wall-s peak-MB B/w3m note
  # A run under 4 GB of address space, as the earlier build's may ask for gigabytes.
  limited=(bash -c 'ulimit -v 4194304; exec "$@"' limited)
  row() {  # row PAGE FORM WHO W3M_BYTES LIBRARY
    local name=$1 form=$2 who=$3 peer=$4 library=$5
    local file="$work/$name.$form" t b note=""
    t=$(timed "${limited[@]}" "$host" "$file" "$library"); b=$(bytes)
    case "$(cat "$work/status")" in
      0) ;;
      124) note="stopped after 120 s" ;;
      *) note="failed: $(head -c 60 "$work/err" | tr '\n' ' ')" ;;
    esac
    printf '%-16s %-5s %-5s %8s %11s %9s %8s %8.2f  %s\n' "$name" "$form" "$who" "$(wc -c <"$file")" "$b" "$t" \
      "$(peak "${limited[@]}" "$host" "$file" "$library")" "$(echo "$b / $peer" | bc -l)" "$note"
  }
  for name in wide10k wide16k template1500 widetemplate20 caption2000 nested8; do
    html="$work/$name.html"
    "${make[@]}" mail "$html" "$work/$name.eml"
    "${make[@]}" archive "$html" "$work/$name.mht"
    t=$(timed "${w3m_dump[@]}" "$html"); peer=$(bytes)
    printf '%-16s %-5s %-5s %8s %11s %9s %8s %8.2f\n' "$name" html w3m "$(wc -c <"$html")" "$peer" "$t" \
      "$(peak "${w3m_dump[@]}" "$html")" 1
    for form in html eml mht; do
      row "$name" "$form" ours "$peer" "$lib"
      [ -z "$old" ] || runs=1 row "$name" "$form" old "$peer" "$old"
    done
  done
  exit 0
fi

if [ $pages_mode -eq 1 ]; then
  runs=1
  find "$@" -type f \( -iname '*.htm' -o -iname '*.html' \) | sort >"$work/list"
  : >"$work/ratios"
  while IFS= read -r page; do
    timed "${w3m_dump[@]}" "$page" >/dev/null; peer=$(bytes)
    [ "$peer" -gt 0 ] || continue
    timed "$host" "$page" "$lib" >/dev/null; mine=$(bytes)
    line="$mine $peer"
    if [ -n "$old" ]; then timed "$host" "$page" "$old" >/dev/null; line="$line $(bytes)"; fi
    echo "$line $page" >>"$work/ratios"
  done <"$work/list"
  python3 - "$work/ratios" "$old" <<'PY'
import statistics, sys
rows = [line.split(" ", 3 if sys.argv[2] else 2) for line in open(sys.argv[1]) if line.strip()]
def report(label, column):
    ratios = sorted((int(r[column]) / int(r[1]), r[-1].strip()) for r in rows)
    print("%-4s ours/w3m bytes over %d pages: median %.2f, worst %.2f (%s)"
          % (label, len(ratios), statistics.median(x for x, _ in ratios), ratios[-1][0], ratios[-1][1]))
    total = sum(int(r[column]) for r in rows)
    print("     all pages: ours %d bytes, w3m %d bytes" % (total, sum(int(r[1]) for r in rows)))
report("new", 0)
if sys.argv[2]:
    report("old", 2)
PY
  exit 0
fi

max=${1:-8}; cells=${2:-3}; copies=${3:-50}
printf '%-5s %7s %6s | %9s %8s | %9s %8s | %9s %8s | %8s %8s %8s %8s\n' depth page words \
  ours-B ours-s w3m-B w3m-s h2t-B h2t-s B/w3m s/w3m B/h2t s/h2t
for ((depth = 1; depth <= max; depth++)); do
  page="$work/nested$depth.html"
  python3 bench/make_table_pages.py nested "$page" "$depth" "$cells" "$copies"
  words=$("${w3m_dump[@]}" "$page" | wc -w)
  t_w3m=$(timed "${w3m_dump[@]}" "$page"); b_w3m=$(bytes)
  t_h2t=$(timed html2text -utf8 "$page"); b_h2t=$(bytes)
  t_ours=$(timed "$host" "$page" "$lib"); b_ours=$(bytes)
  printf '%-5s %7s %6s | %9s %8s | %9s %8s | %9s %8s | %8.2f %8.2f %8.2f %8.2f\n' "$depth" \
    "$(wc -c <"$page")" "$words" "$b_ours" "$t_ours" "$b_w3m" "$t_w3m" "$b_h2t" "$t_h2t" \
    "$(echo "$b_ours / $b_w3m" | bc -l)" "$(echo "$t_ours / $t_w3m" | bc -l)" \
    "$(echo "$b_ours / $b_h2t" | bc -l)" "$(echo "$t_ours / $t_h2t" | bc -l)"
  if [ -n "$old" ]; then
    t_old=$(timed "$host" "$page" "$old"); b_old=$(bytes)
    if [ "$(cat "$work/status")" = 0 ]; then
      note=$(printf 'earlier build: %.2f x w3m bytes' "$(echo "$b_old / $b_w3m" | bc -l)")
    elif [ "$(cat "$work/status")" = 124 ]; then
      note="earlier build: stopped after 120 s"
    else
      note="earlier build failed: $(head -c 90 "$work/err")"
    fi
    printf '%-5s %7s %6s | %9s %8s   (%s)\n' "old" "" "" "$b_old" "$t_old" "$note"
  fi
done
