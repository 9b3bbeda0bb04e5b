#!/usr/bin/env bash
# Configures and builds into build/ (RelWithDebInfo). Arguments go to cmake; those after "--" name
# the ninja targets to build (none: everything, the library, its programs and its tests).
# cmake runs only for a new build folder or when arguments are given: afterwards ninja runs it
# again by itself whenever a CMakeLists.txt (or the list of test sources) changes, so a build
# with nothing to do is ninja's no-op alone. ninja's progress goes to standard output: one
# updating line on a terminal, a line per step elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
settings=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
  settings+=("$1"); shift
done
if [ ${#settings[@]} -gt 0 ] || [ ! -f build/build.ninja ]; then
  echo "== Configuring the build in build/ (cmake)" >&2
  cmake -S . -B build -G Ninja "${settings[@]}" >/dev/null
fi
if [ ${#targets[@]} -gt 0 ]; then
  echo "== Building ${targets[*]} in build/ (ninja, $jobs jobs)" >&2
else
  echo "== Building the library, its programs and its tests in build/ (ninja, $jobs jobs)" >&2
fi
ninja -C build -j "$jobs" "${targets[@]}"
