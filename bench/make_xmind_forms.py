#!/usr/bin/env python3
"""Writes one generated XMind map in both of its forms, so that the two roads of the reader can be
set side by side: titled.xml.xmind holds the map as content.xml (older versions), titled.json.xmind
the same map as content.json (current versions); both give the same text. empty.json.xmind and
empty.xml.xmind hold a map of untitled topics, all children of the root, in the two forms.
Usage: make_xmind_forms.py OUTPUT_FOLDER [topics] [empty topics]"""
import json
import os
import random
import sys
import zipfile

out = sys.argv[1]
topics = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 20
empty = int(sys.argv[3]) if len(sys.argv) > 3 else 4_000_000
os.makedirs(out, exist_ok=True)
random.seed(11)
WORDS = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor \u6587\u672c \u9875\u9762 R&D'.split()


def shape(count):
    """Parents of topics 1..count-1 in breadth-first order, 2 to 6 children each, topic 0 the root."""
    children = [[] for _ in range(count)]
    parent, made = 0, 1
    while made < count:
        for _ in range(random.randint(2, 6)):
            if made == count:
                break
            children[parent].append(made)
            made += 1
        parent += 1
    return children


def xml_escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;')


def write(name, member, data):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('META-INF/manifest.xml', '<manifest/>')
        z.writestr(member, data)


def forms(stem, children, titles):
    """Writes the map as content.xml and as content.json, depth first without recursion; a
    title of None leaves the topic untitled."""
    xml, js = [], []
    xml.append('<?xml version="1.0" encoding="UTF-8" standalone="no"?><xmap-content '
               'xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0"><sheet id="s1"><title>Sheet 1</title>')
    js.append('[{"id":"s1","class":"sheet","title":"Sheet 1","rootTopic":')
    stack = [('open', 0, True)]
    while stack:
        kind, t, first = stack.pop()
        if kind == 'close':
            if children[t]:
                xml.append('</topics></children>')
                js.append(']}')
            xml.append('</topic>')
            js.append('}')
            continue
        if not first:
            js.append(',')
        xml.append(f'<topic id="t{t:07x}">')
        js.append(f'{{"id":"t{t:07x}","class":"topic"')
        if titles[t] is not None:
            xml.append(f'<title>{xml_escape(titles[t])}</title>')
            js.append(',"title":' + json.dumps(titles[t], ensure_ascii=False))
        if children[t]:
            xml.append('<children><topics type="attached">')
            js.append(',"children":{"attached":[')
        stack.append(('close', t, True))
        kids = children[t]
        for i in range(len(kids) - 1, -1, -1):
            stack.append(('open', kids[i], i == 0))
    xml.append('</sheet></xmap-content>')
    js.append('}]')
    xml_bytes, js_bytes = ''.join(xml).encode('utf-8'), ''.join(js).encode('utf-8')
    write(f'{stem}.xml.xmind', 'content.xml', xml_bytes)
    write(f'{stem}.json.xmind', 'content.json', js_bytes)
    print(f'{stem}: {len(titles)} topics, content.xml {len(xml_bytes) / 1e6:.1f} MB, '
          f'content.json {len(js_bytes) / 1e6:.1f} MB')


children = shape(topics)
titles = [' '.join(random.choice(WORDS) for _ in range(random.randint(1, 4))) for _ in range(topics)]
forms('titled', children, titles)

# Untitled topics in their shortest forms, all under the root: "{}" and "<topic/>".
js = '[{"rootTopic":{"children":{"attached":[' + ','.join(['{}'] * empty) + ']}}}]'
write('empty.json.xmind', 'content.json', js.encode())
xml = ('<xmap-content><sheet><topic><children><topics type="attached">' + '<topic/>' * empty +
       '</topics></children></topic></sheet></xmap-content>')
write('empty.xml.xmind', 'content.xml', xml.encode())
print(f'empty: {empty} untitled topics, content.json {len(js) / 1e6:.1f} MB '
      f'({os.path.getsize(os.path.join(out, "empty.json.xmind")) / 1e3:.1f} KB zipped), '
      f'content.xml {len(xml) / 1e6:.1f} MB')
