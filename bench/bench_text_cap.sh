#!/usr/bin/env bash
# Containers whose members together pass the text cap (bench/make_text_cap_shapes.py): a long
# presentation on its own, a ZIP of five copies, a mail with one copy and a mail with two. For
# each, the whole process's wall time and peak memory (from /usr/bin/time), its exit status, the
# size of its text and the head of its message; then the same under an address-space limit of
# 4 GiB (ulimit -v 4194304). OLD_BUILD=<another build folder> adds that build's rows (an earlier
# library, same host program). One run each: the shapes take tens of seconds and up to gigabytes,
# so they run one at a time. The inputs are generated here, never committed.
# Usage: bench/bench_text_cap.sh [build-dir] [TEXT bytes of one presentation, default 900000000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
text=${2:-900000000}
old=${OLD_BUILD:+$(realpath "$OLD_BUILD")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
python3 bench/make_text_cap_shapes.py "$work" "$text"
printf '%-5s %-10s %-6s %8s %9s %6s %11s  %s\n' who shape limit wall-s peak-MiB status text-B message

row() {  # who, build, shape, limit ("-" for none)
  local who=$1 dir=$2 shape=$3 limit=$4 status=0
  (
    cd "$work"
    [ "$limit" = - ] || ulimit -v "$limit"
    exec /usr/bin/time -f '%e %M' -o "$work/time" \
      "$dir/examples/mirtavo_print" "$work/$shape" "$dir/src/libmirtavo64.so" >"$work/out" 2>"$work/err"
  ) || status=$?
  read -r wall peak < <(tail -n 1 "$work/time") || true
  printf '%-5s %-10s %-6s %8s %9s %6s %11s  %s\n' "$who" "$shape" "$limit" "$wall" "$((peak / 1024))" "$status" \
    "$(wc -c <"$work/out")" "$(grep -v '^Command exited' "$work/err" | head -c 90 | tr '\n' ' ')"
}

for shape in long.pptx five.zip one.eml two.eml; do
  for limit in - 4194304; do
    row new "$build" "$shape" "$limit"
    [ -z "$old" ] || row old "$old" "$shape" "$limit"
  done
done
