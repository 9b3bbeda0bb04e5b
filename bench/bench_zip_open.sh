#!/usr/bin/env bash
# What opening a ZIP package costs: three generated packages (never committed) converted as a
# whole process by examples/mirtavo_print, median wall seconds over RUNS runs, and the bytes and
# read calls of one open in process (bench/bench_zip_open over /proc/self/io).
#   pictures.docx  2,000 paragraphs and 300 pictures of 300 KB (deflated random bytes)
#   large.zip      2,001 stored text members of 256 KiB (524 MB); the default 5 are converted
#   small.zip      20,000 small deflated text members
# OLD_LIB=<another libmirtavo64.so> adds that library's row and the ratio ours/old, the two run
# in turn. COLD=1 empties the page cache before every run (needs root).
# Usage: bench/bench_zip_open.sh [build-dir] [RUNS default 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}"); runs=${2:-7}
host="$build/examples/mirtavo_print"; lib="$build/src/libmirtavo64.so"
old=${OLD_LIB:-}; cold=${COLD:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/temp"
printf '{"tempPath": "%s/temp/"}\n' "$work" >"$work/baseconfig.json"

python3 - "$work" <<'PY'
import os, random, sys, zipfile
work = sys.argv[1]
rng = random.Random(7)

paragraphs = "".join("<w:p><w:r><w:t>Paragraph %d of a document with many pictures in it.</w:t></w:r></w:p>" % i
                     for i in range(2000))
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/package/2006/relationships"
with zipfile.ZipFile(os.path.join(work, "pictures.docx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
               '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
               'wordprocessingml.document.main+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" Type="http://'
               'schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
               '</Relationships>' % R)
    z.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="%s"><w:body>%s</w:body></w:document>'
               % (W, paragraphs))
    z.writestr("word/_rels/document.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s">%s</Relationships>' % (
        R, "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/image" Target="media/image%d.png"/>' % (i + 2, i + 1) for i in range(300))))
    for i in range(300):
        z.writestr("word/media/image%d.png" % (i + 1), rng.randbytes(300 * 1000))

line = b"a line of text in a large stored member of the archive\n"
member = (line * (256 * 1024 // len(line) + 1))[:256 * 1024]
with zipfile.ZipFile(os.path.join(work, "large.zip"), "w", zipfile.ZIP_STORED) as z:
    for i in range(2001):
        z.writestr("large/%04d.txt" % i, member)

with zipfile.ZipFile(os.path.join(work, "small.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(20000):
        z.writestr("small/%05d.txt" % i, "word %d of a small member\n" % i)
PY
ls -l "$work"/*.docx "$work"/*.zip | awk '{ printf "%-14s %12d bytes\n", $NF, $5 }' | sed "s|$work/||"

echo "== one open, in process"
"$build/bench/bench_zip_open" --benchmark_counters_tabular=true "$work/pictures.docx" "$work/large.zip" "$work/small.zip"

# Wall seconds of one conversion as a whole process.
wall() {
  [ "$cold" != 1 ] || { sync; echo 3 >/proc/sys/vm/drop_caches; }
  (cd "$work" && /usr/bin/time -f '%e' -o "$work/time" "$host" "$1" "$2" >/dev/null 2>&1) || true
  tail -n 1 "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== whole process, median of $runs runs$([ "$cold" = 1 ] && echo ', page cache emptied before each')"
printf '%-14s %9s %9s %7s\n' archive ours-s old-s ratio
for name in pictures.docx large.zip small.zip; do
  : >"$work/ours"; : >"$work/old"
  wall "$work/$name" "$lib" >/dev/null  # warm-up
  for _ in $(seq "$runs"); do
    wall "$work/$name" "$lib" >>"$work/ours"
    [ -z "$old" ] || wall "$work/$name" "$old" >>"$work/old"
  done
  ours_s=$(median <"$work/ours")
  if [ -n "$old" ]; then
    old_s=$(median <"$work/old")
    printf '%-14s %9s %9s %7s\n' "$name" "$ours_s" "$old_s" "$(awk -v a="$ours_s" -v b="$old_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  else
    printf '%-14s %9s %9s %7s\n' "$name" "$ours_s" - -
  fi
done
