#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite, saying each step as it begins.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
jobs=${JOBS:-$(nproc)}
echo "== Running the test suite (ctest, $jobs at once)" >&2
ctest --test-dir build --output-on-failure -j "$jobs"
