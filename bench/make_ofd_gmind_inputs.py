#!/usr/bin/env python3
"""Writes the inputs of the OFD and mind-map comparison: a 500-page OFD package of positioned
text objects, a GMind package whose JSON map is about 50 MB and an XMind package whose XML map
is about half that. Usage: make_ofd_gmind_inputs.py OUTPUT_FOLDER [pages] [megabytes]"""
import json
import os
import random
import sys
import zipfile

out = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 500
megabytes = int(sys.argv[3]) if len(sys.argv) > 3 else 50
os.makedirs(out, exist_ok=True)
random.seed(7)
NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'
WORDS = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor '
         '\u6587\u672c \u9875\u9762 \u6d4b\u8bd5 R&amp;D').split()


def ofd_page(n):
    objects = []
    for line in range(45):
        y = 20 + line * 6
        x = 20
        for run in range(4):  # a line is set as a few runs, each with its advances
            words = ' '.join(random.choice(WORDS) for _ in range(random.randint(1, 4)))
            advances = ' '.join(['2.35'] * 3) + ' g 4 2.1'
            objects.append(f'<ofd:TextObject ID="{n}{line}{run}" Boundary="{x} {y} 40 5.2" Font="3" Size="3.5">'
                           f'<ofd:FillColor Value="0 0 0"/><ofd:TextCode X="0" Y="4.1" DeltaX="{advances}">{words}'
                           '</ofd:TextCode></ofd:TextObject>')
            x += 42
        if line % 15 == 0:
            objects.append(f'<ofd:ImageObject ID="{n}{line}9" Boundary="20 {y} 50 30" ResourceID="9"/>')
    return (f'<?xml version="1.0" encoding="UTF-8"?><ofd:Page {NS}><ofd:Area><ofd:PhysicalBox>0 0 210 297'
            f'</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID="1">{"".join(objects)}</ofd:Layer>'
            '</ofd:Content></ofd:Page>')


with zipfile.ZipFile(os.path.join(out, 'large.ofd'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('OFD.xml', f'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD {NS} Version="1.0"><ofd:DocBody>'
                          '<ofd:DocInfo><ofd:Title>Benchmark</ofd:Title><ofd:Author>bench</ofd:Author>'
                          '<ofd:CreationDate>2024-01-02</ofd:CreationDate></ofd:DocInfo>'
                          '<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>')
    entries = ''.join(f'<ofd:Page ID="{i}" BaseLoc="Pages/Page_{i}/Content.xml"/>' for i in range(pages))
    z.writestr('Doc_0/Document.xml', f'<?xml version="1.0" encoding="UTF-8"?><ofd:Document {NS}>'
                                     f'<ofd:Pages>{entries}</ofd:Pages></ofd:Document>')
    for i in range(pages):
        z.writestr(f'Doc_0/Pages/Page_{i}/Content.xml', ofd_page(i))

# A GMind map: nodes with their data and children, breadth first until the size is reached.
serial = [0]


def node():
    serial[0] += 1
    text = ' '.join(random.choice(WORDS) for _ in range(random.randint(1, 5))).replace('&amp;', '&')
    return {'data': {'id': f'c{serial[0]:08x}', 'created': 1600000000000 + serial[0], 'text': text,
                     'priority': random.randint(1, 9), 'expandState': 'expand'}, 'children': []}


root = node()
queue, index, size = [root], 0, 0
while size < megabytes * 1_000_000:
    parent = queue[index]
    index += 1
    for _ in range(random.randint(2, 6)):
        child = node()
        parent['children'].append(child)
        queue.append(child)
        size += 150
doc = json.dumps({'root': root, 'template': 'default', 'theme': 'fresh-blue', 'version': '1.4.43'},
                 ensure_ascii=False).encode('utf-8')
with zipfile.ZipFile(os.path.join(out, 'large.gmind'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('content.json', doc)

# An XMind map of the same kind of nodes in XML: a sheet whose topics nest three levels deep.
def topic(depth):
    serial[0] += 1
    text = ' '.join(random.choice(WORDS) for _ in range(random.randint(1, 5)))
    head = f'<topic id="t{serial[0]:08x}" timestamp="{1600000000000 + serial[0]}"><title>{text}</title>'
    if depth == 0:
        return head + '</topic>'
    kids = ''.join(topic(depth - 1) for _ in range(random.randint(2, 6)))
    return head + f'<children><topics type="attached">{kids}</topics></children></topic>'


parts, xml_size = [], 0
while xml_size < megabytes * 500_000:
    parts.append(topic(3))
    xml_size += len(parts[-1])
xml = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?><xmap-content '
       'xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0"><sheet id="s1"><topic id="root"><title>Map</title>'
       f'<children><topics type="attached">{"".join(parts)}</topics></children></topic><title>Sheet 1</title>'
       '</sheet></xmap-content>').encode('utf-8')
with zipfile.ZipFile(os.path.join(out, 'large.xmind'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('content.xml', xml)
print(f'large.ofd: {pages} pages; large.gmind: content.json {len(doc) / 1e6:.1f} MB; '
      f'large.xmind: content.xml {len(xml) / 1e6:.1f} MB')
