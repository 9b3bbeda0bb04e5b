#!/usr/bin/env python3
"""The OFD peer of the comparison: walks an unzipped OFD folder with ElementTree the way the
reader does (header, page list, text objects joined by position). Usage: ofd_peer.py FOLDER"""
import os
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]


def local(tag):
    return tag.rsplit('}', 1)[-1]


def child_text(root, path):
    node = root
    for name in path:
        node = next((c for c in node if local(c.tag) == name), None)
        if node is None:
            return ''
    return node.text or ''


def floats(text):
    out = []
    for f in text.split(' '):
        try:
            out.append(float(f))
        except ValueError:
            out.append(0.0)
    return out


def delta(text):
    fields, total, i = text.split(' '), 0.0, 0
    while i < len(fields):
        if fields[i] == 'g':
            if i + 2 >= len(fields):
                return 0.0
            try:
                total += int(fields[i + 1]) * float(fields[i + 2])
            except ValueError:
                pass
            i += 3
        else:
            total += floats(fields[i])[0]
            i += 1
    return total


ofd = ET.parse(os.path.join(folder, 'OFD.xml')).getroot()
out = [f"Title: {child_text(ofd, ['DocBody', 'DocInfo', 'Title'])}\n",
       f"Author: {child_text(ofd, ['DocBody', 'DocInfo', 'Author'])}\n",
       f"Date: {child_text(ofd, ['DocBody', 'DocInfo', 'CreationDate'])}\n\n"]
doc_root = child_text(ofd, ['DocBody', 'DocRoot'])
doc = ET.parse(os.path.join(folder, doc_root)).getroot()
base = os.path.dirname(doc_root)
page_list = [p for ps in doc if local(ps.tag) == 'Pages' for p in ps if local(p.tag) == 'Page']
for i, page in enumerate(page_list):
    out.append(f'----------Page{i}----------\n')
    px = py = pd = 0.0
    for event, el in ET.iterparse(os.path.join(folder, base, page.get('BaseLoc')), events=('end',)):
        name = local(el.tag)
        if name == 'ImageObject':
            out.append('\n\n')
        elif name == 'TextObject':
            b = floats(el.get('Boundary', ''))
            x, y, h = (b[0], b[1], b[3]) if len(b) >= 4 else (0.0, 0.0, 0.0)
            codes = [c for c in el if local(c.tag) == 'TextCode']
            if (x < px and y > py) or y - py >= h:
                out.append('\n    ')
            elif x < px or y < py:
                out.append(' ')
            d = delta(codes[0].get('DeltaX', '')) if codes else 0.0
            if codes:
                text = [''.join(c.itertext()) for c in codes]
                if pd > 0 and (d > 0 or (d <= 0.01 and len(text[0].encode()) == 1)):
                    out.append(' ')
                out.extend(text)
            px, py, pd = x, y, d
            el.clear()
    out.append('\n\n')
sys.stdout.write(''.join(out))
