#!/usr/bin/env bash
# Whole-process time and peak memory of the library's workbook conversion
# (examples/mirtavo_print) against xls2csv (catdoc) and LibreOffice's csv export, on one large
# workbook (by default 128,000 rows x 5 columns in sheets of 60,000 rows, 640,000 cells, about
# 230,000 distinct shared strings, 16.9 MB), with the size of our text beside our peak.
# Usage: bench/bench_xls.sh [build-dir] [rows, default 128000]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; rows="${2:-128000}"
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
printf "text       %d bytes\n" "$("$print" big.xls | wc -c)"
measure ours "$print" big.xls
measure xls2csv xls2csv -q0 -d utf-8 big.xls
measure soffice soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to csv --outdir "$work/out" big.xls
