#!/usr/bin/python3
"""Writes the hyperlinked workbooks of bench/bench_xls_links.sh into a folder, record by record.

cells-linked.xls: one sheet of 600 rows x 256 NUMBER cells, a hyperlink on every cell.
sheets-linked.xls: four such sheets of 130 rows each.
export-linked.xls: 65,536 rows x 30 NUMBER cells, hyperlinks on the last 10 columns.
office-links.xls: 20,000 rows laid out as LibreOffice saves them (ROW blocks, shared strings,
MULRK and NUMBER cells, one described hyperlink per row on a text cell, the hyperlinks after
the cells).
mulblank-link.xls: 4,000 MULBLANK records of one entry each that claim columns A to IV, and one
link with a 500-character address over A1:IV4000.
long-format.xls: a date format of 8,000 characters, mostly a quoted literal, used by 25,600
number cells (100 MULRK records).

Usage: make_xls_links.py OUT-DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_xls_shapes import hyperlink, raw_book, record  # noqa: E402


def number(row, col, value, xf=0):
    return record(0x0203, struct.pack("<HHHd", row, col, xf, value))


def linked_cells(rows, cols, first_linked=0, first_row=0):
    """Cells, then one hyperlink per cell of the columns from first_linked, as Excel orders them."""
    cells = bytearray()
    links = bytearray()
    for r in range(first_row, first_row + rows):
        for c in range(cols):
            cells += number(r, c, r * cols + c + 0.5)
            if c >= first_linked:
                links += hyperlink((r, r), (c, c), f"http://example.org/{r}/{c}")
    return bytes(cells + links)


def string8(text):
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def sst_records(strings):
    """An SST record and the CONTINUE records it needs; strings start whole in a record."""
    limit = 8224
    out = []
    body = bytearray(struct.pack("<II", len(strings), len(strings)))
    for s in strings:
        piece = string8(s)
        if len(body) + len(piece) > limit:
            out.append(body)
            body = bytearray()
        body += piece
    out.append(body)
    return record(0x00FC, bytes(out[0])) + b"".join(record(0x003C, bytes(b)) for b in out[1:])


def office_links(path, rows):
    """Rows of a text, two numbers (one MULRK), a linked text and a note, as LibreOffice writes them."""
    strings, index = [], {}

    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    def rk_int(v):
        return (v << 2) | 2

    body = bytearray()
    links = bytearray()
    for block in range(0, rows, 32):
        last = min(block + 32, rows)
        for r in range(block, last):
            body += record(0x0208, struct.pack("<HHHHHHI", r, 0, 5, 0x100, 0, 0, 0x0F0100))
        for r in range(block, last):
            body += record(0x00FD, struct.pack("<HHHI", r, 0, 15, sst(f"Item {r}")))
            if r % 2 == 0:
                body += record(0x00BD, struct.pack("<HHHIHIH", r, 1, 15, rk_int(r * 3), 15, rk_int(r // 8), 2))
            else:
                body += number(r, 1, r * 3, 15) + number(r, 2, r / 8, 15)
            body += record(0x00FD, struct.pack("<HHHI", r, 3, 15, sst(f"Page {r}")))
            body += record(0x00FD, struct.pack("<HHHI", r, 4, 15, sst(f"note {r % 97}")))
            links += hyperlink((r, r), (3, 3), f"https://example.org/items/{r}", f"Page {r}")
        body += record(0x00D7, struct.pack("<I", 0) + b"\0\0" * (last - block))
    xfs = b"".join(record(0x00E0, struct.pack("<HHH", 0, 0, 0) + bytes(14)) for _ in range(16))
    raw_book(path, [("Links", bytes(body + links))], xfs + sst_records(strings))


def mulblank_link(path):
    cells = b"".join(record(0x00BE, struct.pack("<HHHH", r, 0, 0, 255)) for r in range(4000))
    link = hyperlink((0, 3999), (0, 255), "http://example.org/" + "x" * 481)
    raw_book(path, [("Blanks", cells + link)])


def long_format(path):
    code = 'yyyy"' + "L" * 7994 + '"'
    fmt = record(0x041E, struct.pack("<HHB", 164, len(code), 0) + code.encode("latin-1"))
    xfs = record(0x00E0, struct.pack("<HHH", 0, 0, 0) + bytes(14)) + record(0x00E0, struct.pack("<HHH", 0, 164, 0) + bytes(14))
    cells = b"".join(record(0x00BD, struct.pack("<HH", r, 0) + struct.pack("<HI", 1, ((44270 + r) << 2) | 2) * 256
                            + struct.pack("<H", 255)) for r in range(100))
    raw_book(path, [("Dates", cells)], fmt + xfs)


def main():
    out = sys.argv[1]
    raw_book(os.path.join(out, "cells-linked.xls"), [("Cells", linked_cells(600, 256))])
    raw_book(os.path.join(out, "sheets-linked.xls"), [(f"S{k}", linked_cells(130, 256)) for k in range(4)])
    raw_book(os.path.join(out, "export-linked.xls"), [("Export", linked_cells(65536, 30, 20))])
    office_links(os.path.join(out, "office-links.xls"), 20000)
    mulblank_link(os.path.join(out, "mulblank-link.xls"))
    long_format(os.path.join(out, "long-format.xls"))


if __name__ == "__main__":
    main()
