#!/usr/bin/env bash
# Compares the words of our HTML conversion with those of `w3m -dump` for each page given.
# The layouts differ on purpose (stars, bars, drawn tables, hidden link targets), so only the
# sequence of words is compared: letters and digits, in order. A page whose words differ is
# listed with the first lines of the word diff. Words of a table cell that spans several words
# are expected to come out in another order (each word of ours stands on a line of its own).
# Not part of CI; needs w3m.
# Usage: compare_html_w3m.sh <build-dir> page.html...
set -euo pipefail
build="$1"; shift
host="$build/examples/mirtavo_print"; lib="$build/src/libmirtavo64.so"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
words() { grep -oE '[[:alnum:]]+' | tr '[:upper:]' '[:lower:]'; }
status=0
for page in "$@"; do
  "$host" "$page" "$lib" | words >"$work/ours"
  w3m -dump -O UTF-8 -T text/html "$page" | words >"$work/w3m"
  total=$(wc -l <"$work/w3m")
  if diff -q "$work/ours" "$work/w3m" >/dev/null; then
    echo "same  $page ($total words)"
  else
    changed=$(diff "$work/ours" "$work/w3m" | grep -c '^[<>]' || true)
    echo "DIFF  $page ($total words, $changed lines of word diff)"
    { diff "$work/ours" "$work/w3m" || true; } | head -n 12 | sed 's/^/      /'
    status=1
  fi
done
exit $status
