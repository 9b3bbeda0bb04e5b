#!/usr/bin/env bash
# Whole-process time and peak memory of the library's RTF conversion (examples/mirtavo_print)
# against unrtf --text, on the same generated ~50 MB RTF (mostly text, some pictures in hex and
# binary form), one run each. unrtf writes the pictures it meets into its working folder, which
# is a scratch folder here.
# Usage: bench/bench_rtf.sh [build-dir] [megabytes, default 50]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}"); megabytes="${2:-50}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/large.rtf" "$megabytes" <<'PY'
import os, random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
rng = random.Random(14)
words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua caf\\'e9 na\\'efve \\u8364? \\u20013?\\u25991? \\ldblquote quoted\\rdblquote").split(" ")
picture_hex = rng.randbytes(16 * 1024).hex()
with open(path, "wb") as f:
    f.write(b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}\n"
            b"{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator bench;}{\\info{\\title Large}}\n")
    n = 0
    while f.tell() < megabytes * 1000 * 1000:
        n += 1
        body = " ".join(rng.choice(words) for _ in range(60))
        f.write(("\\pard\\plain\\f%d\\fs24 {\\b Paragraph %d.} %s\\par\n" % (n % 2, n, body)).encode())
        if n % 400 == 0:
            f.write(("{\\*\\shppict{\\pict\\pngblip\\picw64\\pich64 %s}}\n" % picture_hex).encode())
        if n % 1000 == 0:
            blob = rng.randbytes(8 * 1024)
            f.write(b"{\\pict\\pngblip\\bin%d " % len(blob) + blob + b"}\n")
    f.write(b"}\n")
PY
ls -l "$work/large.rtf" | awk '{ printf "input %.1f MB\n", $5 / 1e6 }'

measure() {  # label, command...: wall seconds and peak resident memory
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r seconds kbytes < "$work/time"
  printf "%-8s %7.2f s  peak %6.1f MB\n" "$label" "$seconds" "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')"
  echo "$seconds" > "$work/$label.s"
}

cd "$work"
measure ours "$build/examples/mirtavo_print" large.rtf "$build/src/libmirtavo64.so"
measure unrtf unrtf --text large.rtf
awk -v o="$(cat ours.s)" -v p="$(cat unrtf.s)" 'BEGIN { printf "ratio    unrtf / ours = %.1fx\n", p / o }'
