#!/usr/bin/env bash
# Whole-process time and peak memory of the library's conversion (examples/mirtavo_print) of a
# 50 MB mail with 20 attachments and a 22 MB web archive, against Python's email package
# (bench/mail_peer.py) on the same inputs in one run: the commands take turns, RUNS times each,
# and the medians are printed with our peak beside the size of our text. Given a second build
# (for example one of the landed main branch), its library runs in the same turns, for a before
# and after. Usage: bench/bench_mail.sh [build-dir] [runs] [baseline-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; runs="${2:-5}"; baseline="${3:-}"
print=$(realpath "$build/examples/mirtavo_print")
library=$(realpath "$build/src/libmirtavo64.so")
base_library=""
[ -n "$baseline" ] && base_library=$(realpath "$baseline/src/libmirtavo64.so")
peer=$(realpath bench/mail_peer.py)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_mail_inputs.py "$work"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
mkdir -p "$work/temp"
cd "$work"

measure() {  # label, command...: appends "wall cpu peak-kB" of one run to label.runs
  local label="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/$label.out" 2>/dev/null || true
  awk '{ print $1, $2 + $3, $4 }' "$work/time" >> "$work/$label.runs"
}

median() {  # label, column: the median of that column over the runs
  sort -g -k"$2","$2" "$work/$1.runs" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

for input in big.eml big.mht; do
  rm -f "$work"/*.runs
  for ((i = 0; i < runs; i++)); do
    # On a shared machine the times follow the load; taking turns spreads it over every command.
    measure ours "$print" "$input" "$library"
    measure peer python3 "$peer" "$input"
    [ -n "$base_library" ] && measure base "$print" "$input" "$base_library"
  done
  awk -v n="$input" -v sz="$(stat -c %s "$input")" -v text="$(stat -c %s ours.out)" \
      -v ow="$(median ours 1)" -v oc="$(median ours 2)" -v om="$(median ours 3)" \
      -v pw="$(median peer 1)" -v pc="$(median peer 2)" -v pm="$(median peer 3)" \
    'BEGIN {
       printf "%-8s %5.1f MB, our text %5.1f MB; medians of %d runs\n", n, sz / 1048576, text / 1048576, '"$runs"'
       printf "  ours %6.2fs wall %6.2fs cpu %6.1f MB peak (%.1fx the text)\n", ow, oc, om / 1024, om * 1024 / text
       printf "  peer %6.2fs wall %6.2fs cpu %6.1f MB peak   peer/ours wall %.2fx cpu %.2fx\n", pw, pc, pm / 1024,
              (ow > 0 ? pw / ow : 0), (oc > 0 ? pc / oc : 0) }'
  if [ -n "$base_library" ]; then
    cmp -s ours.out base.out && same="same text" || same="TEXTS DIFFER"
    awk -v ow="$(median ours 1)" -v oc="$(median ours 2)" -v bw="$(median base 1)" -v bc="$(median base 2)" \
        -v bm="$(median base 3)" -v pw="$(median peer 1)" -v same="$same" \
      'BEGIN { printf "  base %6.2fs wall %6.2fs cpu %6.1f MB peak   peer/base wall %.2fx; base/ours wall %.2fx cpu %.2fx; %s\n",
               bw, bc, bm / 1024, (bw > 0 ? pw / bw : 0), (ow > 0 ? bw / ow : 0), (oc > 0 ? bc / oc : 0), same }'
  fi
done
