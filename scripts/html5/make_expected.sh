#!/usr/bin/env bash
# Writes tests/html5/expected/<name>.txt, parse5's tree for each tests/html5/corpus/<name>.html,
# for the test suite to compare against without npm. Run once after adding corpus files.
# (tests/html5/standard/ holds hand-checked cases where parse5 departs from the standard.)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=tests/html5
if [ ! -d "$work/node_modules/parse5" ]; then
  (cd "$work" && npm install --no-save --no-package-lock --silent parse5@7 >/dev/null)
fi
mkdir -p "$work/expected"
for f in "$work"/corpus/*.html; do
  name=$(basename "$f" .html)
  PARSE5_HOME="$PWD/$work" node scripts/html5/parse5_dump.mjs "$f" | tail -n +2 > "$work/expected/$name.txt"
done
