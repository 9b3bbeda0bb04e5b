#!/usr/bin/env bash
# Compares our HTML parser's trees with parse5's on the committed corpus, or on the files or
# folders given as arguments; with --soup N it also runs N random tag-soup pages. parse5 is
# installed with npm into tests/html5/node_modules (not tracked). Exit 0 when all agree.
set -euo pipefail
cd "$(dirname "$0")/.."
work=tests/html5
if [ ! -d "$work/node_modules/parse5" ]; then
  (cd "$work" && npm install --no-save --no-package-lock --silent parse5@7 >/dev/null)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -Isrc -o "$out/dump_tree" scripts/html5/dump_tree.cpp src/platform/html5/*.cpp
files=()
if [ "${1:-}" = "--soup" ]; then
  python3 scripts/html5/tag_soup.py "$out/soup" "$2" "${3:-$RANDOM}"
  files=("$out"/soup/*.html)
elif [ $# -gt 0 ]; then
  for a in "$@"; do
    if [ -d "$a" ]; then files+=("$a"/*.html); else files+=("$a"); fi
  done
else
  files=("$work"/corpus/*.html)
fi
printf '%s\n' "${files[@]}" > "$out/list"
xargs -a "$out/list" -d '\n' "$out/dump_tree" > "$out/ours"
xargs -a "$out/list" -d '\n' env PARSE5_HOME="$PWD/$work" node scripts/html5/parse5_dump.mjs > "$out/theirs"
python3 - "$out/theirs" "$out/ours" <<'PY'
import sys, difflib
def split(path):
    blocks, name = {}, None
    for line in open(path, encoding="utf-8", errors="replace").read().split("\n"):
        if line.startswith("#file "):
            name = line[6:]; blocks[name] = []
        elif name is not None:
            blocks[name].append(line)
    return blocks
theirs, ours = split(sys.argv[1]), split(sys.argv[2])
# parse5 still parses <select> as the standard did before 2025 (its "in select" modes keep
# nothing but options, optgroups and text inside); pages that hold a select are compared
# against hand-checked trees in tests/html5/standard instead.
def has_select(name):
    return "<select" in open(name, encoding="utf-8", errors="replace").read().lower()
older = [n for n in theirs if theirs[n] != ours.get(n) and has_select(n)]
bad = [n for n in theirs if theirs[n] != ours.get(n) and n not in older]
if older:
    print("%d files with a select differ as parse5 predates the current select parsing" % len(older))
for n in bad[:20]:
    print("DIFFERS:", n)
    print(open(n, encoding="utf-8", errors="replace").read()[:300])
    print("\n".join(list(difflib.unified_diff(theirs[n], ours.get(n, []), "parse5", "ours", lineterm=""))[:40]))
print("%d of %d files differ" % (len(bad), len(theirs)))
sys.exit(1 if bad else 0)
PY
