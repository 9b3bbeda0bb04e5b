#!/usr/bin/env python3
"""Writes random tag-soup pages for the differential run: tag_soup.py OUT_DIR COUNT [SEED]."""
import os
import random
import sys

TAGS = ("a b i u s em strong font nobr big small code tt strike p div span li ul ol dl dt dd "
        "table caption colgroup col tbody thead tfoot tr td th form input select option optgroup "
        "textarea button template svg math mi mo mtext annotation-xml foreignObject desc title "
        "path g script style noscript xmp iframe plaintext pre listing h1 h2 h3 address center "
        "applet object marquee hr br img image frameset frame noframes head body html br ruby rt "
        "rp rb rtc select keygen blockquote section nav aside header footer main figure "
        "dialog details summary area wbr embed param source track base link meta malignmark "
        "mglyph foo bar").split()
ATTRS = ["", " class=x", " id=y", ' href="?a=1&amp;b&copy=2"', " type=hidden", " color=red",
         " encoding=text/html", " xlink:href=z", " definitionurl=q", " viewbox='0 0 1 1'"]
TEXT = ["x", " ", "  \n", "&amp;", "&notit;", "&#x41;", "y z", "&lt", "\x00", "<!--c-->",
        "<![CDATA[d]]>", "</", "<", "&"]


def page(rng):
    out = []
    if rng.random() < 0.3:
        out.append("<!DOCTYPE html>")
    for _ in range(rng.randint(1, 40)):
        r = rng.random()
        tag = rng.choice(TAGS)
        if r < 0.45:
            out.append("<%s%s%s>" % (tag, rng.choice(ATTRS), "/" if rng.random() < 0.05 else ""))
        elif r < 0.75:
            out.append("</%s>" % tag)
        else:
            out.append(rng.choice(TEXT))
    return "".join(out)


def main():
    out_dir, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(out_dir, exist_ok=True)
    for i in range(count):
        with open(os.path.join(out_dir, "soup%05d.html" % i), "w", encoding="utf-8") as f:
            f.write(page(rng))


if __name__ == "__main__":
    main()
