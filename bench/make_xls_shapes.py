#!/usr/bin/python3
"""Writes the workbooks of bench/bench_xls_shapes.sh into a folder.

big-first.xls, big-last.xls (python3-xlwt): one sheet of 65,536 rows and 20,000 sheets of one
cell, the large sheet first or last; both give the same text.
link-range.xls: one sheet with no cell and one hyperlink record over 16,384 rows x 256 columns
whose address has 4,000 characters and which has no description.
links-sheets.xls: 50 sheets with no cell, each with one described hyperlink over the whole
sheet.
The hyperlink workbooks are written record by record (xlwt writes no hyperlink records) and
put in a compound file by xlwt's own writer.

Usage: make_xls_shapes.py OUT-DIR [small-sheets, default 20000]
"""
import os
import struct
import sys

import xlwt
from xlwt.CompoundDoc import XlsDoc

URL_MONIKER = bytes([0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B])
STD_LINK = bytes([0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                  0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B])


def sheets_book(path, small, big_first):
    book = xlwt.Workbook(encoding="utf-8")

    def big():
        sheet = book.add_sheet("Big")
        for r in range(65536):
            sheet.write(r, 0, r)

    if big_first:
        big()
    for k in range(small):
        book.add_sheet(f"s{k}").write(0, 0, k)
    if not big_first:
        big()
    book.save(path)


def record(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def bof(kind):
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0, 1997, 0, 6))


EOF = record(0x000A, b"")


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def hyperlink(rows, cols, url, description=""):
    flags = 0x01 | 0x02 | (0x14 if description else 0)
    body = struct.pack("<HHHH", rows[0], rows[1], cols[0], cols[1]) + STD_LINK + struct.pack("<II", 2, flags)
    if description:
        body += struct.pack("<I", len(description) + 1) + utf16z(description)
    body += URL_MONIKER + struct.pack("<I", (len(url) + 1) * 2) + utf16z(url)
    return record(0x01B8, body)


def raw_book(path, sheets, globals_=b""):
    """A BIFF8 workbook of (name, records) sheets, the records between each sheet's BOF and EOF;
    `globals_` go before the sheet list."""
    def boundsheet(name, pos):
        return record(0x0085, struct.pack("<IBBB", pos, 0, 0, len(name)) + b"\0" + name.encode("latin-1"))

    head = bof(5) + globals_
    size = len(head) + len(EOF) + sum(len(boundsheet(n, 0)) for n, _ in sheets)
    out, pos = head, size
    for name, records in sheets:
        out += boundsheet(name, pos)
        pos += len(bof(0x10)) + len(records) + len(EOF)
    out += EOF
    for _, records in sheets:
        out += bof(0x10) + records + EOF
    XlsDoc().save(path, out)


def main():
    out = sys.argv[1]
    small = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    sheets_book(os.path.join(out, "big-first.xls"), small, True)
    sheets_book(os.path.join(out, "big-last.xls"), small, False)
    raw_book(os.path.join(out, "link-range.xls"),
             [("Range", hyperlink((0, 16383), (0, 255), "http://example.org/" + "x" * 3981))])
    raw_book(os.path.join(out, "links-sheets.xls"),
             [(f"L{k}", hyperlink((0, 65535), (0, 255), f"http://example.org/{k}", f"Link {k}")) for k in range(50)])


if __name__ == "__main__":
    main()
