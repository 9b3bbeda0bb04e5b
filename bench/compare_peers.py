#!/usr/bin/env python3
"""Whole conversions side by side with the Debian peers, on the same large documents in one
run: DOCX against docx2txt, ODT against odt2txt, XLSX against xlsx2csv. Our side goes through
the C interface (examples/mirtavo_print). Best of three wall-clock runs, output discarded.
Usage: compare_peers.py [build-dir]"""
import os
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build'))
ours = [os.path.join(build, 'examples', 'mirtavo_print')]
lib = os.path.join(build, 'src', 'libmirtavo64.so')


def best(cmd, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return min(times)


with tempfile.TemporaryDirectory() as work:
    subprocess.run([sys.executable, os.path.join(root, 'bench', 'make_large_docs.py'), work], check=True)
    cases = [
        ('DOCX', 'large.docx', ['docx2txt', os.path.join(work, 'large.docx'), '-']),
        ('ODT', 'large.odt', ['odt2txt', os.path.join(work, 'large.odt')]),
        ('XLSX', 'large.xlsx', ['xlsx2csv', os.path.join(work, 'large.xlsx')]),
    ]
    for label, name, peer in cases:
        path = os.path.join(work, name)
        ours_s = best(ours + [path, lib])
        peer_s = best(peer)
        print(f'{label:5} {os.path.getsize(path) / 1e6:6.1f} MB  ours {ours_s:.3f}s  {peer[0]} {peer_s:.3f}s  '
              f'ratio {peer_s / ours_s:.1f}x')
