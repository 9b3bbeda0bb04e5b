#!/usr/bin/env bash
# One generated XMind map read from each of its two forms (content.xml and content.json), whole
# process wall time and peak memory, one run each: a titled map of 1,048,576 topics and a map of
# 4,000,000 untitled topics (bench/make_xmind_forms.py). The JSON form should cost at most 2x
# what the XML form costs, and give the same text.
# Usage: bench/bench_xmind_forms.sh [build-dir] [topics] [untitled topics]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; topics="${2:-1048576}"; empty="${3:-4000000}"
print=$(realpath "$build/examples/mirtavo_print")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_xmind_forms.py "$work" "$topics" "$empty"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
cd "$work"

measure() {  # file: wall seconds and peak resident kilobytes of one run
  /usr/bin/time -v -o "$1.time" "$print" "$1" > "$1.out" 2>/dev/null
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; wall = s }
    /Maximum resident set size/ { rss = $2 }
    END { print wall, rss }' "$1.time"
}

for map in titled empty; do
  read -r xw xr <<< "$(measure "$map.xml.xmind")"
  read -r jw jr <<< "$(measure "$map.json.xmind")"
  awk -v n="$map" -v xw="$xw" -v xr="$xr" -v jw="$jw" -v jr="$jr" 'BEGIN {
    printf "%-7s xml %6.2fs %7.1f MB   json %6.2fs %7.1f MB   json/xml time %.2fx peak %.2fx\n",
           n, xw, xr / 1024, jw, jr / 1024, (xw > 0 ? jw / xw : 0), (xr > 0 ? jr / xr : 0) }'
  if cmp -s "$map.xml.xmind.out" "$map.json.xmind.out"; then echo "        texts agree"; else echo "        texts differ"; fi
done
