#!/usr/bin/env python3
"""Compiled help files converted whole, side by side with extract_chmLib (libchm-bin) followed
by `w3m -dump` for every page, one run each, wall clock of the whole process. Two inputs, both
compiled here with chmcmd (fp-utils): a help file of about 20 MB of generated pages, and one
made of the HTML pages found under /usr/share/doc, whose words are compared page by page with
the peer's (every word the peer finds and we do not is counted).
Usage: bench_chm.py [build-dir]"""
import collections
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
ours = os.path.join(build, "examples", "mirtavo_print")
SEPARATOR = re.compile(r"----------Page\d+----------\n")
WORD = re.compile(r"\w+")


def generated_pages(folder, target_bytes):
    rng = random.Random(7)
    vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 11)))
                  for _ in range(20000)]
    written, n = 0, 0
    while written < target_bytes:
        parts = ["<html><head><title>Page %d</title></head><body><h1>Topic %d</h1>" % (n, n)]
        for _ in range(rng.randint(10, 30)):
            words = " ".join(rng.choice(vocabulary) for _ in range(rng.randint(20, 80)))
            kind = rng.random()
            if kind < 0.7:
                parts.append("<p>%s</p>" % words)
            elif kind < 0.85:
                parts.append("<ul>%s</ul>" % "".join("<li>%s</li>" % w for w in words.split()[:8]))
            else:
                cells = words.split()[:12]
                parts.append("<table>%s</table>" % "".join(
                    "<tr>%s</tr>" % "".join("<td>%s</td>" % c for c in cells[i:i + 3]) for i in range(0, len(cells), 3)))
        parts.append("</body></html>\n")
        page = "".join(parts)
        sub = os.path.join(folder, "html", "part%02d" % (n % 40))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "p%05d.htm" % n), "w") as f:
            f.write(page)
        written += len(page)
        n += 1


def doc_pages(folder):
    count = 0
    for dirpath, _, files in os.walk("/usr/share/doc"):
        for name in sorted(files):
            if name.endswith((".html", ".htm")) and not os.path.islink(os.path.join(dirpath, name)):
                os.makedirs(os.path.join(folder, "html"), exist_ok=True)
                shutil.copy(os.path.join(dirpath, name), os.path.join(folder, "html", "d%04d.htm" % count))
                count += 1
    return count


def compile_chm(folder, name):
    files = sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)
    with open(os.path.join(folder, name + ".hhp"), "w") as f:
        f.write("[OPTIONS]\nCompiled file=%s.chm\nTitle=%s\n\n[FILES]\n%s\n" % (name, name, "\n".join(files)))
    subprocess.run(["chmcmd", name + ".hhp"], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return os.path.join(folder, name + ".chm")


def run_ours(chm, work):
    start = time.perf_counter()
    out = subprocess.run([ours, chm], cwd=work, capture_output=True, check=True).stdout
    return time.perf_counter() - start, out.decode("utf-8", "replace")


def run_peer(chm, work):
    out_dir = os.path.join(work, "peer-out")
    shutil.rmtree(out_dir, ignore_errors=True)
    script = ('set -e; extract_chmLib "%s" "%s" >/dev/null; '
              'find "%s/html" -type f \\( -iname "*.htm" -o -iname "*.html" \\) | LC_ALL=C sort | '
              'while read -r p; do w3m -dump -T text/html "$p"; echo "@@PAGE@@"; done') % (chm, out_dir, out_dir)
    start = time.perf_counter()
    out = subprocess.run(["sh", "-c", script], capture_output=True, check=True).stdout
    return time.perf_counter() - start, out.decode("utf-8", "replace")


def lost_words(ours_text, peer_text):
    our_pages = SEPARATOR.split(ours_text)[:-1]
    peer_pages = peer_text.split("@@PAGE@@\n")[:-1]
    lost, total, examples = 0, 0, collections.Counter()
    for mine, theirs in zip(our_pages, peer_pages):
        have = collections.Counter(WORD.findall(mine))
        want = collections.Counter(WORD.findall(theirs))
        total += sum(want.values())
        for word, n in want.items():
            if n > have[word]:
                lost += n - have[word]
                examples[word] += n - have[word]
    return len(our_pages), len(peer_pages), lost, total, examples.most_common(15)


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "temp"))
    with open(os.path.join(work, "baseconfig.json"), "w") as f:
        json.dump({"tempPath": os.path.join(work, "temp") + "/"}, f)

    big_src = os.path.join(work, "big")
    generated_pages(big_src, 80_000_000)
    big = compile_chm(big_src, "big")
    ours_s, _ = run_ours(big, work)
    peer_s, _ = run_peer(big, work)
    print("generated help file %.1f MB: ours %.2fs   extract_chmLib + w3m %.2fs   ratio %.1fx"
          % (os.path.getsize(big) / 1e6, ours_s, peer_s, peer_s / ours_s))

    docs_src = os.path.join(work, "docs")
    if doc_pages(docs_src):
        docs = compile_chm(docs_src, "docs")
        _, ours_text = run_ours(docs, work)
        _, peer_text = run_peer(docs, work)
        pages, peer_pages, lost, total, examples = lost_words(ours_text, peer_text)
        print("doc pages: ours %d pages, peer %d; words the peer finds and we lose: %d of %d" % (pages, peer_pages, lost, total))
        print("most lost: %s" % examples)
    print("left in the temporary folder: %d" % len(os.listdir(os.path.join(work, "temp"))))
