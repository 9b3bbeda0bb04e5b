#!/usr/bin/env bash
# Whole-process start-up of a host that loads the library at run time (examples/mirtavo_print)
# and converts one small document, side by side in one run with: the same host loading the
# loader's floor (a library linking only the C++ runtime and zlib), antiword on a small DOC,
# pdftotext on a small PDF. Build with -DMIRTAVO_BENCH=ON first.
# Usage: bench/bench_startup.sh [build-dir] [library, default the build's]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
lib=$(realpath "${2:-$build/src/libmirtavo64.so}")
print=$build/examples/mirtavo_print
floor=$build/bench/libmirtavo_floor.so
fixtures=$PWD/tests/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'hello\n' > "$work/six.txt"
doc=$fixtures/ole/hello.doc
pdf=$fixtures/pdf/latin.pdf

commands=(
  "$print $work/six.txt $floor"
  "$print $work/six.txt $lib"
  "$print $doc $lib"
  "antiword $doc"
  "$print $pdf $lib"
  "pdftotext -q -enc UTF-8 $pdf -"
)
if command -v hyperfine >/dev/null; then
  # -i: antiword 0.37 crashes on about a third of its runs on this document, after writing the
  # whole text, so those runs still time a full conversion.
  hyperfine -N -i --warmup 20 --runs "${RUNS:-300}" --export-json "$work/times.json" "${commands[@]}" >/dev/null
  # Medians, and each pair's ratio: ours over the floor, antiword, pdftotext.
  python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
median = [r["median"] * 1000 for r in results]
for r, m in zip(results, median):
    print(f"{m:8.2f} ms  {r['command']}")
for name, ours, peer in (("6-byte text / floor", 1, 0), ("DOC / antiword", 2, 3), ("PDF / pdftotext", 4, 5)):
    print(f"{name:22s} {median[ours] / median[peer]:.2f}")
PY
else
  for c in "${commands[@]}"; do  # mean of RUNS runs
    runs=${RUNS:-300}
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do $c >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    awk -v c="$c" -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%8.3f ms  %s\n", ns / n / 1e6, c }'
  done
fi
