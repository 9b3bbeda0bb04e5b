#!/usr/bin/env python3
"""Writes the mail benchmark inputs into a folder: big.eml (about 50 MB: a plain and an HTML
body, 20 attachments, half text documents and half binary, base64) and big.mht (about 20 MB: a
web archive of quoted-printable pages, style sheets and base64 images).
Usage: make_mail_inputs.py <folder>"""
import os
import random
import sys
from email import encoders
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u4e2d\u6587 \u6d4b\u8bd5").split()


def text(rng, size):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(12))
        out.append(line)
        n += len(line.encode("utf-8")) + 1
    return "\n".join(out) + "\n"


def eml(folder, rng):
    msg = MIMEMultipart("mixed")
    msg["Subject"] = "=?utf-8?B?5rWL6K+V?= benchmark"
    msg["From"] = "Bench <bench@example.com>"
    msg["To"] = ", ".join("user%d@example.com" % i for i in range(20))
    msg["Date"] = "Tue, 03 Mar 2020 10:15:30 +0800"
    body = MIMEMultipart("alternative")
    body.attach(MIMEText(text(rng, 200_000), "plain", "utf-8"))
    body.attach(MIMEText("<html><body>%s</body></html>" % text(rng, 200_000).replace("\n", "<br>"), "html", "utf-8"))
    msg.attach(body)
    for i in range(20):
        if i % 2 == 0:
            part = MIMEText(text(rng, 2_000_000), "plain", "utf-8")
            part.add_header("Content-Disposition", "attachment", filename="notes%02d.txt" % i)
        else:
            part = MIMEBase("application", "octet-stream")
            part.set_payload(rng.randbytes(1_500_000))
            encoders.encode_base64(part)
            part.add_header("Content-Disposition", "attachment", filename="blob%02d.dat" % i)
        msg.attach(part)
    with open(os.path.join(folder, "big.eml"), "wb") as f:
        f.write(msg.as_bytes().replace(b"\n", b"\r\n"))


def mht(folder, rng):
    root = MIMEMultipart("related")
    root["Subject"] = "Saved pages"
    for i in range(40):
        page = MIMEText("<html><body><h1>Page %d</h1><p>%s</p></body></html>" % (i, text(rng, 250_000)), "html", "utf-8")
        del page["Content-Transfer-Encoding"]
        encoders.encode_quopri(page)
        page["Content-Location"] = "https://example.com/page%d.html" % i
        root.attach(page)
        css = MIMEText("body { color: red }\n" * 500, "plain", "utf-8")
        css.replace_header("Content-Type", "text/css")
        root.attach(css)
        img = MIMEBase("image", "png")
        img.set_payload(rng.randbytes(150_000))
        encoders.encode_base64(img)
        root.attach(img)
    with open(os.path.join(folder, "big.mht"), "wb") as f:
        f.write(root.as_bytes().replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    rng = random.Random(11)
    eml(sys.argv[1], rng)
    mht(sys.argv[1], rng)
