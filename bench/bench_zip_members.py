#!/usr/bin/env python3
"""A ZIP archive of 2,000 small documents of mixed formats converted whole, side by side with
`unzip -p` piped into the matching Debian peer for each member (pdftotext, docx2txt, xlsx2csv,
catdoc, w3m, cat; members the peers need as files go through a temporary file). One run each,
wall clock of the whole process. A second archive of 2,000 tiny text members measures what one
member costs us beyond its reader: the temporary file written, read and removed.
Usage: bench_zip_members.py [build-dir]"""
import json
import os
import subprocess
import sys
import tempfile
import time
import zipfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
ours = os.path.join(build, "examples", "mirtavo_print")
fixtures = os.path.join(root, "tests", "fixtures")

KINDS = [  # extension, sample, peer reading stdin (None: needs a file), peer reading a file
    (".docx", "ooxml/basic.docx", None, "docx2txt {} -"),
    (".pdf", "http/hello.pdf", "pdftotext - -", None),
    (".html", "http/page.html", "w3m -dump -T text/html", None),
    (".txt", None, "cat", None),
    (".doc", "ole/hello.doc", "catdoc", None),
    (".xlsx", "ooxml/basic.xlsx", None, "xlsx2csv {} || true"),  # it refuses the minimal sample after reading it
]
MEMBERS = 2000


def sample(relative):
    if relative is None:
        return b"plain words of a small text member\n" * 20
    with open(os.path.join(fixtures, relative), "rb") as f:
        return f.read()


def timed(cmd, **kw):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, **kw)
    return time.perf_counter() - start


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "temp"))
    with open(os.path.join(work, "baseconfig.json"), "w") as f:
        json.dump({"zipItemsCount": MEMBERS + 1, "tempPath": os.path.join(work, "temp") + "/"}, f)
    mixed = os.path.join(work, "mixed.zip")
    names = []
    with zipfile.ZipFile(mixed, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(MEMBERS):
            ext, relative, _, _ = KINDS[i % len(KINDS)]
            name = "docs/%04d%s" % (i, ext)
            z.writestr(name, sample(relative))
            names.append((name, KINDS[i % len(KINDS)]))
    tiny = os.path.join(work, "tiny.zip")
    with zipfile.ZipFile(tiny, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(MEMBERS):
            z.writestr("%04d.txt" % i, "word %d\n" % i)

    # The peers: one shell script, so the peer side pays no Python start-up per member.
    script = ["set -e", "t=$(mktemp -d)"]
    for name, (ext, _, stdin_peer, file_peer) in names:
        if stdin_peer:
            script.append("unzip -p %s '%s' | %s" % (mixed, name, stdin_peer))
        else:
            script.append("unzip -p %s '%s' > $t/m%s; %s" % (mixed, name, ext, file_peer.format("$t/m" + ext)))
    script.append("rm -rf $t")
    peer_script = os.path.join(work, "peers.sh")
    with open(peer_script, "w") as f:
        f.write("\n".join(script) + "\n")

    ours_s = timed([ours, mixed], cwd=work)
    peer_s = timed(["sh", peer_script], cwd=work)
    tiny_s = timed([ours, tiny], cwd=work)
    left = os.listdir(os.path.join(work, "temp"))
    print("mixed archive: %d members, %.1f MB" % (MEMBERS, os.path.getsize(mixed) / 1e6))
    print("ours %.3fs   unzip -p + peers %.3fs   ratio %.1fx" % (ours_s, peer_s, peer_s / ours_s))
    print("tiny text members: %.1f us per member, temporary file included" % (tiny_s / MEMBERS * 1e6))
    print("left in the temporary folder: %d" % len(left))
