#!/usr/bin/env bash
# Whole-process time and peak memory of conversions (examples/mirtavo_print) on hostile sources:
# RTF whose groups change the font or "uc" at every level ("{\f1{\f{\f1{\f..." and
# "{\uc1{\uc2..."), a link to /dev/zero named as text and as RTF, and a text file that another
# process keeps growing while it is converted (sparse, so it takes no disk). Each run is cut
# after a number of seconds, so a build that reads such sources without end still finishes.
# Usage: bench/bench_sources.sh [build-dir] [RTF megabytes, default 20] [seconds per run, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}"); megabytes="${2:-20}"; seconds="${3:-20}"
work=$(mktemp -d)
grower=""
trap '[ -z "$grower" ] || kill "$grower" 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$work" "$megabytes" <<'PY'
import sys
work, megabytes = sys.argv[1], int(sys.argv[2])
for name, unit in (("fonts.rtf", b"{\\f1{\\f"), ("uc.rtf", b"{\\uc1{\\uc2")):
    with open(f"{work}/{name}", "wb") as f:
        f.write(b"{\\rtf1 " + unit * (megabytes * 1000 * 1000 // len(unit)) + b"}")
PY
ln -s /dev/zero "$work/zero.txt"
ln -s /dev/zero "$work/zero.rtf"

measure() {  # label, document: wall seconds, peak resident memory and the result's first line
  local label=$1 document=$2
  ( cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time" timeout "$seconds" \
      "$build/examples/mirtavo_print" "$document" "$build/src/libmirtavo64.so" >"$work/out" 2>"$work/err" ) || true
  local seconds_taken kbytes result
  read -r seconds_taken kbytes < <(tail -1 "$work/time")
  result=$(head -c 70 "$work/err" | head -1)
  [ -n "$result" ] || result="code 0, $(wc -c < "$work/out") bytes printed"
  grep -q "status 124" "$work/time" && result="stopped after ${seconds} s"
  printf "%-12s %7.2f s  peak %7.1f MB  %s\n" "$label" "$seconds_taken" "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$result"
}

ls -l "$work/fonts.rtf" | awk '{ printf "RTF inputs %.1f MB each\n", $5 / 1e6 }'
measure rtf-fonts "$work/fonts.rtf"
measure rtf-uc "$work/uc.rtf"
measure zero.txt "$work/zero.txt"
measure zero.rtf "$work/zero.rtf"
# The file starts with 150 MiB of windows-1252 text, under the size limit, which the reader
# decodes while it reads; once a process has the file open (the size check is behind it), it
# gains 64 MiB every 10 ms, up to 64 GiB.
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"caf\xe9 " * (150 * 1048576 // 5))' "$work/growing.txt"
( until { ls -l /proc/[0-9]*/fd 2>/dev/null || true; } | grep -q "$work/growing.txt"; do :; done
  for _ in $(seq 1024); do truncate -s +64M "$work/growing.txt"; sleep 0.01; done ) &
grower=$!
measure growing.txt "$work/growing.txt"
kill "$grower" 2>/dev/null || true
wait "$grower" 2>/dev/null || true
grower=""
