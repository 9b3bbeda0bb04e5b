#!/usr/bin/env bash
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/, runs the
# suite, then runs every fuzz target briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
jobs=${JOBS:-$(nproc)}
echo "== Configuring the sanitized build in build-asan/ (cmake, clang)" >&2
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DMIRTAVO_SANITIZE=ON -DMIRTAVO_FUZZ=ON -DMIRTAVO_DEMO=OFF >/dev/null
echo "== Building with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (ninja, $jobs jobs)" >&2
ninja -C build-asan -j "$jobs"
# use_sigaltstack=0: clang 14's runtime can overrun its own alternate signal stack while a
# thread of a many-threaded host ends (a stack-buffer-overflow in the sigaltstack interceptor,
# with none of our code on the stack); without the alternate stack that cannot happen.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:use_sigaltstack=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== Running the test suite under the sanitizers (ctest, $jobs at once)" >&2
ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== Running each fuzz target for ${FUZZ_SECONDS}s over its seed corpus" >&2
bash scripts/fuzz.sh build-asan "$FUZZ_SECONDS"
