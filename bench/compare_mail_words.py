#!/usr/bin/env python3
"""Words the peer (bench/mail_peer.py, Python's email package) finds in each message and the
library (examples/mirtavo_print) loses. Usage: compare_mail_words.py PRINT FILE..."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mail_peer.py")


def words(text):
    return set(w.lower() for w in re.findall(r"\w{3,}", text))


def main(printer, files):
    work = tempfile.mkdtemp()
    os.makedirs(os.path.join(work, "temp"))
    total_lost = 0
    try:
        for path in files:
            ext = ".mht" if path.endswith((".mht", ".mhtml")) else ".eml"
            copy = os.path.join(work, "m" + ext)
            shutil.copyfile(path, copy)
            ours = subprocess.run([printer, copy], cwd=work, capture_output=True).stdout.decode("utf-8", "replace")
            peer = subprocess.run([sys.executable, PEER, copy], capture_output=True).stdout.decode("utf-8", "replace")
            lost = sorted(words(peer) - words(ours))
            total_lost += len(lost)
            status = "ok" if not lost else "lost %d: %s" % (len(lost), " ".join(lost[:15]))
            print("%-14s %s%s" % (os.path.basename(path), status, "  [" + ours[:40].replace("\n", " ") + "]" if ours.startswith("@ErrCode") else ""))
    finally:
        shutil.rmtree(work)
    print("words lost in all:", total_lost)


if __name__ == "__main__":
    main(os.path.realpath(sys.argv[1]), sys.argv[2:])
