#!/usr/bin/env bash
# Regenerates the committed character tables from the system's ICU (libicu-dev). CI does not
# run this: the tests compare the committed tables with ICU instead.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -Isrc -Itests scripts/gen_unicode_tables.cpp -o "$work/gen" $(pkg-config --cflags --libs icu-uc)
"$work/gen" .
