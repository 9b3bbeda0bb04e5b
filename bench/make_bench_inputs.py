#!/usr/bin/env python3
"""Writes the benchmark inputs into a folder: multi-page PDFs (text-heavy Latin, Chinese in a
CID font through the system's CMaps) and 100 MB text files in UTF-8, UTF-16LE, GBK (declared
by a meta line) and windows-1252 (sniffed). Usage: make_bench_inputs.py <folder> [megabytes]"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "pdf"))
import make_pdfs  # noqa: E402

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00fcber stra\u00dfe").split()
HANZI = "\u4f60\u597d\u4e16\u754c\u4e2d\u6587\u6587\u672c\u63d0\u53d6\u6d4b\u8bd5\u9875\u9762\u5b57\u4f53\u7f16\u7801"


def pdf_pages(path, pages, lines, make_line, font_objects, show):
    rng = random.Random(7)
    objects = {1: (b"<< /Type /Catalog /Pages 2 0 R >>", None)}
    objects.update(font_objects)
    kids = []
    for i in range(pages):
        page, content = 10 + 2 * i, 11 + 2 * i
        kids.append(b"%d 0 R" % page)
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                         b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content, None)
        ops = [b"BT /F1 10 Tf 12 TL 40 760 Td"]
        for _ in range(lines):
            ops.append(show(make_line(rng)) + b" Tj T*")
        ops.append(b"ET")
        objects[content] = (b"<< /Length %LEN% >>", b"\n".join(ops))
    objects[2] = (b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages, None)
    make_pdfs.write_pdf(path, objects)


def latin_show(text):
    return b"(" + text.encode("cp1252").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def main():
    folder = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(folder, exist_ok=True)

    latin_font = {3: (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", None)}
    pdf_pages(os.path.join(folder, "latin_600.pdf"), 600, 60,
              lambda rng: " ".join(rng.choice(WORDS) for _ in range(14)), latin_font, latin_show)

    cjk_font = {
        3: (b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
            b"/DescendantFonts [4 0 R] >>", None),
        4: (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 5 0 R >>", None),
        5: (b"<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [0 -200 1000 900] "
            b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 80 >>", None),
    }
    pdf_pages(os.path.join(folder, "cjk_300.pdf"), 300, 60,
              lambda rng: "".join(rng.choice(HANZI) for _ in range(40)), cjk_font,
              lambda text: b"<" + text.encode("utf-16-be").hex().encode() + b">")

    rng = random.Random(11)
    paragraph_latin = "\n".join(" ".join(rng.choice(WORDS) for _ in range(12)) for _ in range(2000)) + "\n"
    paragraph_cjk = "\n".join("".join(rng.choice(HANZI) for _ in range(30)) + " abc" for _ in range(2000)) + "\n"
    size = megabytes << 20

    def repeat(unit, limit):
        return unit * max(1, limit // len(unit))

    with open(os.path.join(folder, "utf8.txt"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + repeat(paragraph_latin.encode("utf-8"), size))
    with open(os.path.join(folder, "utf16le.txt"), "wb") as f:
        f.write(b"\xff\xfe" + repeat(paragraph_latin.encode("utf-16-le"), size))
    with open(os.path.join(folder, "gbk.txt"), "wb") as f:
        f.write(b'<meta charset="gbk">\n' + repeat(paragraph_cjk.encode("gbk"), size))
    with open(os.path.join(folder, "cp1252.txt"), "wb") as f:
        f.write(b"\xe9" + repeat(paragraph_latin.encode("cp1252"), size))


if __name__ == "__main__":
    main()
