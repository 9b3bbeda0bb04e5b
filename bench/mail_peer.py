#!/usr/bin/env python3
"""The peer of the mail benchmark: Python's email package reads a message or web archive and
prints the subject, the addresses, the text bodies (HTML with its tags stripped) and the names
and decoded text of attachments. Usage: mail_peer.py FILE"""
import sys
from email import policy
from email.parser import BytesParser
from html.parser import HTMLParser


class Strip(HTMLParser):
    def __init__(self):
        super().__init__()
        self.out = []

    def handle_data(self, data):
        self.out.append(data)


def main(path):
    with open(path, "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    out = sys.stdout
    for key in ("Subject", "From", "To", "Cc"):
        if msg[key] is not None:
            out.write("%s=%s\n" % (key, msg[key]))
    for part in msg.walk():
        if part.is_multipart():
            continue
        kind = part.get_content_type()
        name = part.get_filename()
        if name:
            out.write("+++++++++++++++++%s+++++++++++++++++\n" % name)
            data = part.get_payload(decode=True)
            if kind.startswith("text/"):
                out.write(data.decode(part.get_content_charset() or "utf-8", "replace"))
        elif kind == "text/plain":
            out.write(part.get_content())
        elif kind == "text/html":
            strip = Strip()
            strip.feed(part.get_content())
            out.write("".join(strip.out))


if __name__ == "__main__":
    main(sys.argv[1])
