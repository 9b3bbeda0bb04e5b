#!/usr/bin/env bash
# Runs every fuzz target of a build for a few seconds, several at once (JOBS, default: all
# cores). fuzz_NAME seeds from fuzz/corpus/NAME/ when that folder exists. A failing target's
# log tail is printed. Usage: fuzz.sh <build-dir> <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"; seconds="$2"
root=$PWD
# Without the sanitizer's alternate signal stack (see sanitize.sh); options the caller sets
# come later and win.
export ASAN_OPTIONS="use_sigaltstack=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

run_one() {  # <target>: exit status of the fuzz run; prints a summary line (and the log on failure)
  local target=$1 name short work status=0
  name=$(basename "$target"); short=${name#fuzz_}
  work=$(mktemp -d)
  local seeds=()
  [ -d "$root/fuzz/corpus/$short" ] && seeds+=("$root/fuzz/corpus/$short")
  if (cd "$work" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${seeds[@]}" >"$work/log" 2>&1); then
    echo "== $name (${seconds}s): ok"
  else
    status=1
    echo "== $name (${seconds}s): FAILED"; tail -n 60 "$work/log"
  fi
  rm -rf "$work"
  return $status
}
export -f run_one
export root seconds

case $build in /*) ;; *) build=$root/$build ;; esac
targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -d '\n' -n 1 -P "${JOBS:-$(nproc)}" bash -c 'run_one "$0"'
