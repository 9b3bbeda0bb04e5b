#!/usr/bin/env python3
"""Writes small containers whose text runs near the 1,073,741,823-byte text cap, into a folder:
long.pptx (one slide named by many entries of the slide list, each entry writing the slide's
text again), five.zip (five copies of it as members), one.eml (a mail with it as its one
attachment) and two.eml (with two copies). TEXT bounds the text long.pptx converts to on its
own (default 900,000,000 bytes). Usage: make_text_cap_shapes.py FOLDER [TEXT]"""
import io
import os
import sys
import zipfile
from email import encoders
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

out = sys.argv[1]
target = int(sys.argv[2]) if len(sys.argv) > 2 else 900_000_000
os.makedirs(out, exist_ok=True)

P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
RUN = ("lorem ipsum dolor sit amet " * 100).strip()  # one text run of the slide


def entry_text(i):
    # The slide's run and its blank, the line feed of its text body, then the entry's own line.
    return len(RUN) + 2 + len("-----Slide_%d-----\n\n" % i)


# As many entries as fit the target.
entries, total = 0, 0
while total + entry_text(entries + 1) <= target:
    entries += 1
    total += entry_text(entries)

slide = (f'<p:sld {P} {A}><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>{RUN}</a:t></a:r></a:p>'
         '</p:txBody></p:sp></p:spTree></p:cSld></p:sld>')
presentation = (f'<p:presentation {P} {R}><p:sldIdLst>' + '<p:sldId id="256" r:id="rId1"/>' * entries +
                '</p:sldIdLst></p:presentation>')
rels = f'<Relationships {RELS}><Relationship Id="rId1" Target="slides/slide1.xml"/></Relationships>'

pptx = io.BytesIO()
with zipfile.ZipFile(pptx, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("ppt/presentation.xml", presentation)
    z.writestr("ppt/_rels/presentation.xml.rels", rels)
    z.writestr("ppt/slides/slide1.xml", slide)
pptx = pptx.getvalue()
with open(os.path.join(out, "long.pptx"), "wb") as f:
    f.write(pptx)

with zipfile.ZipFile(os.path.join(out, "five.zip"), "w", zipfile.ZIP_STORED) as z:
    for i in range(5):
        z.writestr("copy%d.pptx" % i, pptx)


def mail(name, copies):
    msg = MIMEMultipart("mixed")
    msg["Subject"] = "long deck"
    msg["From"] = "sender@example.com"
    msg["To"] = "reader@example.com"
    msg["Date"] = "Tue, 03 Mar 2020 10:15:30 +0800"
    msg.attach(MIMEText("the deck is attached\n", "plain", "utf-8"))
    for i in range(copies):
        part = MIMEBase("application", "vnd.openxmlformats-officedocument.presentationml.presentation")
        part.set_payload(pptx)
        encoders.encode_base64(part)
        part.add_header("Content-Disposition", "attachment", filename="long%d.pptx" % i)
        msg.attach(part)
    with open(os.path.join(out, name), "wb") as f:
        f.write(msg.as_bytes().replace(b"\n", b"\r\n"))


mail("one.eml", 1)
mail("two.eml", 2)

print("long.pptx: %d entries, %d text bytes, %d bytes" % (entries, total, len(pptx)))
for name in ("five.zip", "one.eml", "two.eml"):
    print("%s: %d bytes" % (name, os.path.getsize(os.path.join(out, name))))
