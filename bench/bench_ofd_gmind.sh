#!/usr/bin/env bash
# Whole-process time (wall and CPU) and peak memory, one run each on the same inputs: a 500-page OFD package
# (ours against unzip + an ElementTree walk, bench/ofd_peer.py) and a GMind map of about 50 MB
# of JSON (ours against unzip -p + python3 json.load and a walk), and an XMind map of about 25 MB
# of XML (ours against unzip -p + an ElementTree walk of its topics).
# Usage: bench/bench_ofd_gmind.sh [build-dir] [pages] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; pages="${2:-500}"; megabytes="${3:-50}"
print=$(realpath "$build/examples/mirtavo_print")
bench=$(realpath bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_ofd_gmind_inputs.py "$work" "$pages" "$megabytes"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
cd "$work"

measure() {  # label, command...: wall seconds, CPU seconds and peak resident kilobytes of one run
  local label="$1"; shift
  /usr/bin/time -v -o "$work/$label.time" "$@" > "$work/$label.out" 2>/dev/null
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; wall = s }
    /User time|System time/ { cpu += $2 }
    /Maximum resident set size/ { rss = $2 }
    END { print wall, cpu, rss }' "$work/$label.time"
}

row() {  # name, "ours: wall cpu rss", "peer: wall cpu rss"
  read -r ow oc orss <<< "$2"; read -r pw pc prss <<< "$3"
  awk -v n="$1" -v ow="$ow" -v oc="$oc" -v orss="$orss" -v pw="$pw" -v pc="$pc" -v prss="$prss" 'BEGIN {
    printf "%-6s ours %6.2fs wall %6.2fs cpu %7.1f MB   peer %6.2fs wall %6.2fs cpu %7.1f MB   peer/ours wall %.1fx cpu %.1fx\n",
           n, ow, oc, orss / 1024, pw, pc, prss / 1024, (ow > 0 ? pw / ow : 0), (oc > 0 ? pc / oc : 0) }'
}

agree() {  # ours, peer: whether the texts agree, our trailing line end aside
  if cmp -s <(head -c -1 "$1") "$2" || cmp -s "$1" "$2"; then
    echo "       texts agree"
  else
    echo "       texts differ"
  fi
}

ofd_ours=$(measure ofd_ours "$print" large.ofd)
ofd_peer=$(measure ofd_peer sh -c 'rm -rf x && unzip -q large.ofd -d x && python3 "$0"/ofd_peer.py x' "$bench")
row OFD "$ofd_ours" "$ofd_peer"
agree ofd_ours.out ofd_peer.out  # the peer implements the same joining rules

walk='import json, sys
def walk(v, out):
    stack = [(v, None)]
    while stack:
        v, key = stack.pop()
        if isinstance(v, dict):
            if key is not None and key == ("m", "data"): out.append("\n\r")
            for k, x in reversed(list(v.items())): stack.append((x, ("m", k)))
        elif isinstance(v, list):
            for x in reversed(v):
                if not isinstance(x, list): stack.append((x, ("a", None)))
        elif isinstance(v, str) and key is not None:
            name = key[1] if key[0] == "m" else v
            if name == "text": out.append(v + " ")
            elif name == "data": out.append("\n\r")
out = []
walk(json.load(sys.stdin), out)
sys.stdout.write("".join(out))'
gmind_ours=$(measure gmind_ours "$print" large.gmind)
gmind_peer=$(measure gmind_peer sh -c 'unzip -p large.gmind content.json | python3 -c "$0"' "$walk")
row GMind "$gmind_ours" "$gmind_peer"
member=$(unzip -l large.gmind content.json | awk 'NR == 4 { print $1 }')
awk -v m="$member" -v r="$(echo "$gmind_ours" | cut -d' ' -f3)" \
  'BEGIN { printf "       member %.1f MB, our peak %.1fx the member\n", m / 1e6, r * 1024 / m }'

# The XML peer writes what our walker writes: from the first sheet on, each topic starts with
# "\n\r" and each title gives its own text and a space.
xwalk='import sys, xml.etree.ElementTree as ET
out, body = [], False
for event, el in ET.iterparse(sys.stdin.buffer, events=("start", "end")):
    name = el.tag.rsplit("}", 1)[-1]
    if event == "start":
        body = body or name == "sheet"
        if body and name == "topic": out.append("\n\r")
    elif body and name == "title":
        out.append((el.text or "") + " ")
    if event == "end": el.clear()
sys.stdout.write("".join(out))'
xmind_ours=$(measure xmind_ours "$print" large.xmind)
xmind_peer=$(measure xmind_peer sh -c 'unzip -p large.xmind content.xml | python3 -c "$0"' "$xwalk")
row XMind "$xmind_ours" "$xmind_peer"
agree xmind_ours.out xmind_peer.out
member=$(unzip -l large.xmind content.xml | awk 'NR == 4 { print $1 }')
awk -v m="$member" -v r="$(echo "$xmind_ours" | cut -d' ' -f3)" \
  'BEGIN { printf "       member %.1f MB, our peak %.1fx the member\n", m / 1e6, r * 1024 / m }'
