#!/usr/bin/env bash
# Whole-process time and peak memory of the library's workbook conversion
# (examples/mirtavo_print) against xls2csv (catdoc) and LibreOffice's csv export, on one large
# workbook (60,000 rows x 5 columns, 300,000 cells, about 180,000 distinct shared strings).
# Usage: bench/bench_xls.sh [build-dir] [rows, default 60000]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; rows="${2:-60000}"
print=$(realpath "$build/examples/mirtavo_print")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/fixtures/xls/make_fixtures.py --big "$work/big.xls" "$rows"
echo "{\"maxSizeOfFileText\": 1073741823}" > "$work/baseconfig.json"
ls -l "$work/big.xls"

measure() {  # name, command...: wall seconds and peak resident kilobytes of one run
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r secs kb < "$work/time"
  printf "%-10s %7.2fs  %8d KB\n" "$name" "$secs" "$kb"
}

cd "$work"
measure ours "$print" big.xls
measure xls2csv xls2csv -q0 -d utf-8 big.xls
measure soffice soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to csv --outdir "$work/out" big.xls
