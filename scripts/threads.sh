#!/usr/bin/env bash
# Builds the library and its tests with clang and ThreadSanitizer into build-tsan/ and runs the
# tests of calls made from many threads at once: each thread's own last error, in the test
# program and in a C host that loads the library.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if [ ! -f build-tsan/build.ninja ]; then
  echo "== Configuring the ThreadSanitizer build in build-tsan/ (cmake)" >&2
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMIRTAVO_TSAN=ON -DMIRTAVO_DEMO=OFF >/dev/null
fi
echo "== Building the library and its tests with ThreadSanitizer (ninja, $jobs jobs)" >&2
ninja -C build-tsan -j "$jobs" mirtavo_tests mirtavo_host_test mirtavo64 mirtavo64-http mirtavo64-pdf
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
echo "== Running the many-threaded tests under ThreadSanitizer" >&2
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(LastErrorPerThread\.|HostLoadsLibrary$)' \
  --no-tests=error
