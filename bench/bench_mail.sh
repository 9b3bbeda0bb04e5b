#!/usr/bin/env bash
# Whole-process time and peak memory of the library's conversion (examples/mirtavo_print) of a
# 50 MB mail with 20 attachments and a 20 MB web archive, against Python's email package
# (bench/mail_peer.py) on the same inputs in one run. Usage: bench/bench_mail.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
print=$(realpath "$build/examples/mirtavo_print")
peer=$(realpath bench/mail_peer.py)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_mail_inputs.py "$work"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
mkdir -p "$work/temp"
cd "$work"

measure() {  # prints "seconds peak-kB" of one run
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

for input in big.eml big.mht; do
  read -r ours_s ours_kb < <(measure "$print" "$input")
  read -r peer_s peer_kb < <(measure python3 "$peer" "$input")
  awk -v n="$input" -v o="$ours_s" -v p="$peer_s" -v om="$ours_kb" -v pm="$peer_kb" -v sz="$(stat -c %s "$input")" \
    'BEGIN { printf "%-8s %5.1f MB  ours %6.2fs %6.0f MB  peer %6.2fs %6.0f MB  peer/ours %.1fx\n",
             n, sz / 1048576, o, om / 1024, p, pm / 1024, (o > 0 ? p / o : 0) }'
done
