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

measure() {  # prints "wall-seconds user-seconds system-seconds peak-kB" of one run
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

for input in big.eml big.mht; do
  # On a shared machine wall time follows the load; processor time (user + system) is the measure.
  read -r ours_w ours_u ours_s ours_kb < <(measure "$print" "$input")
  read -r peer_w peer_u peer_s peer_kb < <(measure python3 "$peer" "$input")
  awk -v n="$input" -v ow="$ours_w" -v pw="$peer_w" -v o="$(awk -v u="$ours_u" -v s="$ours_s" 'BEGIN{print u+s}')" \
      -v p="$(awk -v u="$peer_u" -v s="$peer_s" 'BEGIN{print u+s}')" -v om="$ours_kb" -v pm="$peer_kb" \
      -v sz="$(stat -c %s "$input")" \
    'BEGIN { printf "%-8s %5.1f MB  ours %6.2fs cpu %6.2fs wall %5.0f MB  peer %6.2fs cpu %6.2fs wall %5.0f MB  peer/ours cpu %.1fx\n",
             n, sz / 1048576, o, ow, om / 1024, p, pw, pm / 1024, (o > 0 ? p / o : 0) }'
done
