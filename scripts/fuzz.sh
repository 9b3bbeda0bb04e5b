#!/usr/bin/env bash
# Runs every fuzz target of a build for a few seconds. fuzz_NAME seeds from fuzz/corpus/NAME/
# when that folder exists. Usage: fuzz.sh <build-dir> <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"; seconds="$2"
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); short=${name#fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$short" ] && seeds+=("fuzz/corpus/$short")
  echo "== $name (${seconds}s)"
  if ! (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${seeds[@]/#/$OLDPWD/}" >"$work/log" 2>&1); then
    tail -n 60 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status
