#!/usr/bin/env bash
# Every value-parameterized test shows a readable value: without a printer for its case, the
# test's listed name (and so its name in ctest) carries the case's raw bytes, which differ from
# one build to the next. Usage: readable_test_names.sh <gtest program>
set -euo pipefail
raw=$("$1" --gtest_list_tests | grep 'GetParam() = [0-9]*-byte object' || true)
[ -z "$raw" ] || { echo "cases listed as raw bytes (give the case a PrintTo):"; echo "$raw"; exit 1; }
