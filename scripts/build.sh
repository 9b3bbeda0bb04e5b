#!/usr/bin/env bash
# Configures and builds into build/ (RelWithDebInfo). Extra arguments go to cmake.
# cmake runs only for a new build folder or when arguments are given: afterwards ninja runs it
# again by itself whenever a CMakeLists.txt (or the list of test sources) changes, so a build
# with nothing to do is ninja's no-op alone. ninja's progress goes to standard output: one
# updating line on a terminal, a line per step elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if [ $# -gt 0 ] || [ ! -f build/build.ninja ]; then
  echo "== Configuring the build in build/ (cmake)" >&2
  cmake -S . -B build -G Ninja "$@" >/dev/null
fi
echo "== Building the library, its programs and its tests in build/ (ninja, $jobs jobs)" >&2
ninja -C build -j "$jobs"
