#!/usr/bin/env bash
# A ZIP archive whose COUNT directory entries (default 5) all point at one deflated text member
# of MIB MiB (default 200): its text bytes, exit status, wall time and peak memory (from
# /usr/bin/time), and the most the temporary folder held while it ran, beside `unzip -t` on
# the same archive. OLD_LIB=<path of another libmirtavo64.so> adds that library's row (an
# earlier build). The archive is generated here, never committed. Not part of CI; needs unzip.
# Usage: bench/bench_zip_overlap.sh [build-dir] [MIB default 200] [COUNT default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
mib=${2:-200}; count=${3:-5}
host="$build/examples/mirtavo_print"; lib="$build/src/libmirtavo64.so"
old=${OLD_LIB:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/temp"
printf '{"tempPath": "%s/temp/"}\n' "$work" >"$work/baseconfig.json"

python3 - "$work/overlap.zip" "$mib" "$count" <<'PY'
import struct, sys, zlib
path, mib, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
line = b"the same few words again and again\n"
size = mib << 20
deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
crc, data, left = 0, [], size
block = line * ((1 << 20) // len(line) + 1)
while left:
    piece = block[:min(left, len(block))]
    crc = zlib.crc32(piece, crc)
    data.append(deflate.compress(piece))
    left -= len(piece)
data.append(deflate.flush())
data = b"".join(data)
name = b"a.txt"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(data), size, len(name), 0) + name
central = b""
for i in range(count):
    entry = b"%c.txt" % (ord("a") + i)
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(data), size,
                           len(entry), 0, 0, 0, 0, 0, 0) + entry
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local) + len(data), 0)
with open(path, "wb") as f:
    f.write(local + data + central + end)
PY
echo "archive: $count entries over one member of $mib MiB, $(wc -c <"$work/overlap.zip") bytes"
printf '%-6s %12s %6s %9s %9s %12s  %s\n' who text-B status wall-s peak-MB temp-max-B note

# Runs a command in the work folder with its output counted; the temporary folder is watched
# while it runs.
row() {
  local who=$1; shift
  local status=0 most=0 now pid
  (cd "$work" && exec /usr/bin/time -f '%e %M' -o "$work/time" timeout 300 "$@" >"$work/out" 2>"$work/err") &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(du -sb "$work/temp" 2>/dev/null | cut -f1 || echo 0)
    [ "$now" -le "$most" ] || most=$now
    sleep 0.05
  done
  wait "$pid" || status=$?
  read -r wall peak < <(tail -n 1 "$work/time") || true
  printf '%-6s %12s %6s %9s %9s %12s  %s\n' "$who" "$(wc -c <"$work/out")" "$status" "$wall" \
    "$((peak / 1024))" "$most" "$(head -c 80 "$work/err" | tr '\n' ' ')"
}
row ours "$host" "$work/overlap.zip" "$lib"
[ -z "$old" ] || row old "$host" "$work/overlap.zip" "$old"
row unzip unzip -t "$work/overlap.zip"
