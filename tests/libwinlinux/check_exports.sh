#!/usr/bin/env bash
# The shared library exports exactly the names of the C interface built so far.
set -euo pipefail
lib="$1"
expected=$(printf '%s\n' AddHttpTask AddTask AsyncMaxProcs AsyncStart AsyncState AsyncStop AsyncWait FreeString HttpToString HttpToTextFile LastErr Load LogTest ToString ToTextFile Unload Ver | sort)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | grep -v '^MIRTAVO64_2$' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported names differ"; diff <(echo "$expected") <(echo "$actual") || true; exit 1
fi
echo "1 passed, 0 failed"
