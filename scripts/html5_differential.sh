#!/usr/bin/env bash
# Compares our HTML parser's trees with parse5's on the committed corpus (and on files given
# as arguments). parse5 is installed with npm into tests/html5/node_modules (not tracked).
# Exit status 0 when every tree agrees.
set -euo pipefail
cd "$(dirname "$0")/.."
work=tests/html5
if [ ! -d "$work/node_modules/parse5" ]; then
  (cd "$work" && npm install --no-save --silent parse5@7 >/dev/null)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -Isrc -o "$out/dump_tree" scripts/html5/dump_tree.cpp src/platform/html5/*.cpp
if [ $# -gt 0 ]; then files=("$@"); else files=(tests/html5/corpus/*.html); fi
fail=0
for f in "${files[@]}"; do
  "$out/dump_tree" "$f" > "$out/ours"
  PARSE5_HOME="$PWD/$work" node scripts/html5/parse5_dump.mjs "$f" > "$out/theirs"
  if ! diff -u "$out/theirs" "$out/ours" > "$out/diff"; then
    echo "DIFFERS: $f"
    cat "$out/diff" | head -40
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "all ${#files[@]} files agree"
exit $fail
