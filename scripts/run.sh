#!/usr/bin/env bash
# The main job: installs what is needed, builds, and prints the text of a document
# (the sample document when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
exec build/examples/mirtavo_print "$@"
