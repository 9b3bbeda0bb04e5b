#!/usr/bin/env bash
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/, runs the
# suite, then runs every fuzz target briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DMIRTAVO_SANITIZE=ON -DMIRTAVO_FUZZ=ON -DMIRTAVO_DEMO=OFF >/dev/null
ninja -C build-asan -j "${JOBS:-$(nproc)}"
# use_sigaltstack=0: clang 14's runtime can overrun its own alternate signal stack while a
# thread of a many-threaded host ends (a stack-buffer-overflow in the sigaltstack interceptor,
# with none of our code on the stack); without the alternate stack that cannot happen.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:use_sigaltstack=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "${JOBS:-$(nproc)}"
bash scripts/fuzz.sh build-asan "$FUZZ_SECONDS"
