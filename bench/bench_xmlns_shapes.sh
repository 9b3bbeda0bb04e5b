#!/usr/bin/env bash
# Whole-process time, peak memory and text of presentations and workbooks whose root element
# carries many namespace bindings before as many entries, each entry naming its part by a
# prefixed relationship id (bench/make_xmlns_shapes.py): the prefix bound again and again, and
# many distinct prefixes. last-N.pptx binds r last, where a walk over the bindings would find it
# at once: the cost of reading that much XML by itself. With a second build, its library takes
# turns with this one's on each input (before and after); a run is stopped after LIMIT seconds.
# Usage: bench/bench_xmlns_shapes.sh [build-dir] [other-build-dir] [repeats, default "100000 300000"]
#        (LIMIT in the environment, default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; other="${2:-}"; repeats="${3:-100000 300000}"; limit="${LIMIT:-600}"
print=$(realpath "$build/examples/mirtavo_print")
libs=("$(realpath "$build/src/libmirtavo64.so")")
[ -z "$other" ] || libs+=("$(realpath "$other/src/libmirtavo64.so")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
/usr/bin/python3 bench/make_xmlns_shapes.py "$work" $repeats
cd "$work"

printf "%-28s %-6s %9s %10s %10s  %-32s %s\n" input build seconds "peak KB" "text bytes" "text md5" result
for input in $(ls ./*.pptx ./*.xlsx | sort -t- -k1,1 -k2n); do
  input=${input#./}
  for k in "${!libs[@]}"; do
    name=$([ "$k" = 0 ] && echo this || echo other)
    status=0
    timeout "$limit" /usr/bin/time -f "%e %M" -o time "$print" "$input" "${libs[k]}" >text 2>err || status=$?
    if [ "$status" = 124 ]; then
      printf "%-28s %-6s %9s %10s %10s  %-32s %s\n" "$input" "$name" ">$limit" - - - "stopped"
      continue
    fi
    read -r secs kb < <(tail -n 1 time)
    result=$(grep -o '@ErrCode:[0-9]*.*' err | head -c 60 || true)
    printf "%-28s %-6s %9.2f %10d %10d  %-32s %s\n" "$input" "$name" "$secs" "$kb" "$(wc -c < text)" \
      "$(md5sum < text | cut -c1-32)" "${result:-ok}"
  done
done
ls -l ./*.pptx ./*.xlsx | awk '{printf "%-28s %d bytes\n", $NF, $5}'
