#!/usr/bin/env python3
"""Writes HTML pages built from tables, for the nested-table benchmark and for comparing two
builds of the library on tables.

nested: a mail-template page: DEPTH tables, each held by the first cell of a row of CELLS cells
  in the table around it; every other cell, and every level's second row, holds a few words.
  COPIES (default 1) such blocks follow one another in the body.
flat: COUNT random pages whose tables never hold a table: header, body and footer cells, a
  caption now and then, rows of uneven length, cells holding inline markup, paragraphs, lists,
  breaks, headings, links, preformatted text and empty cells, between ordinary blocks and
  quotations. The same arguments always give the same bytes.
caption: DEPTH tables, each held by the caption of the table around it; every table has one
  row of one cell holding about ROWCHARS characters of words (default 500).
template: DEPTH tables, each held by a template standing in the table around it; every table
  has one row of one cell holding about ROWCHARS characters of words (default 500).
wide: one row of one cell holding WORDS words beside CELLS empty cells.
wide-template: DEPTH tables as in template, each with the row of wide (WORDS words beside CELLS
  empty cells).
mail, archive: the page PAGE as the HTML body of a mail, or as the page of a web archive.

Usage: make_table_pages.py nested OUT.html DEPTH CELLS [COPIES]
       make_table_pages.py flat OUT_DIR COUNT [SEED]
       make_table_pages.py caption OUT.html DEPTH [ROWCHARS]
       make_table_pages.py template OUT.html DEPTH [ROWCHARS]
       make_table_pages.py wide OUT.html WORDS CELLS
       make_table_pages.py wide-template OUT.html DEPTH WORDS CELLS
       make_table_pages.py mail|archive PAGE OUT
"""
import os
import random
import sys

WORDS = ("offer news account order total price shipping help contact unsubscribe "
         "welcome summary details report item date amount status member update").split()


def nested_page(depth, cells, copies):
    serial = 0

    def words(count):
        nonlocal serial
        out = []
        for _ in range(count):
            out.append(WORDS[serial % len(WORDS)])
            serial += 1
        return " ".join(out)

    def block():
        inner = "<p>%s</p>" % words(3)
        for _ in range(depth):
            row = "<tr><td>%s</td>%s</tr>" % (inner, "".join("<td>%s</td>" % words(2) for _ in range(cells - 1)))
            inner = ('<table width="100%%" cellpadding="0">%s<tr><td colspan="%d">%s</td></tr></table>'
                     % (row, cells, words(4)))
        return inner

    body = "\n".join(block() for _ in range(copies))
    return "<html><head><title>Mail</title></head><body>%s</body></html>\n" % body


def numbered_rows(row_chars):
    """Rows of distinct words, each about row_chars characters long."""
    serial = 0

    def row():
        nonlocal serial
        out = []
        length = -1
        while length < row_chars:
            out.append("%s%d" % (WORDS[serial % len(WORDS)], serial))
            length += len(out[-1]) + 1
            serial += 1
        return " ".join(out)
    return row


def held_tables_page(depth, holder, row, title):
    """depth tables, each inside the element `holder` of the table around it, each with the
    one row that row() gives after it."""
    # Written inside out and joined once: the page is a few megabytes at most.
    opens, closes = [], []
    for _ in range(depth):
        opens.append("<table><%s>" % holder)
        closes.append("</%s><tr><td>%s</td></tr></table>\n" % (holder, row()))
    body = "".join(opens) + "".join(reversed(closes))
    return "<html><head><title>%s</title></head><body>%s</body></html>\n" % (title, body)


def caption_page(depth, row_chars):
    return held_tables_page(depth, "caption", numbered_rows(row_chars), "Captions")


def template_page(depth, row_chars):
    return held_tables_page(depth, "template", numbered_rows(row_chars), "Templates")


def wide_row(words, cells):
    """One cell of `words` words beside `cells` empty cells, the cells left open."""
    return "a " * words + "<td>" * cells


def wide_page(words, cells):
    return "<table><tr><td>" + wide_row(words, cells)


def wide_template_page(depth, words, cells):
    return held_tables_page(depth, "template", lambda: wide_row(words, cells), "Wide rows")


def wrapped(page, form):
    """The page as the HTML body of a mail (form "mail") or as a web archive ("archive")."""
    from email.mime.multipart import MIMEMultipart
    from email.mime.text import MIMEText
    part = MIMEText(page, "html", "utf-8")
    if form == "mail":
        part["Subject"] = "Tables"
        part["From"] = "bench@example.com"
        return part.as_bytes()
    part["Content-Location"] = "http://example.com/page.html"
    archive = MIMEMultipart("related", boundary="table-pages", type="text/html")
    archive["Subject"] = "Tables"
    archive.attach(part)
    return archive.as_bytes()


class FlatPage:
    def __init__(self, rng):
        self.rng = rng

    def words(self, low, high):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))

    def cell_content(self):
        rng = self.rng
        kind = rng.random()
        if kind < 0.35:
            return self.words(1, 4)
        if kind < 0.45:
            return ""
        pieces = []
        for _ in range(rng.randint(1, 3)):
            pick = rng.randrange(10)
            if pick == 0:
                pieces.append("<b>%s</b>" % self.words(1, 2))
            elif pick == 1:
                pieces.append('<a href="http://x/%d">%s</a>' % (rng.randrange(99), self.words(1, 3)))
            elif pick == 2:
                pieces.append("<p>%s</p>" % self.words(1, 5))
            elif pick == 3:
                pieces.append("%s<br>%s" % (self.words(1, 2), self.words(1, 2)))
            elif pick == 4:
                pieces.append("<ul><li>%s</li><li>%s</li></ul>" % (self.words(1, 2), self.words(1, 2)))
            elif pick == 5:
                pieces.append("<h3>%s</h3>" % self.words(1, 2))
            elif pick == 6:
                pieces.append("<div>%s</div>" % self.words(1, 3))
            elif pick == 7:
                pieces.append("<pre> %s\n  %s</pre>" % (self.words(1, 2), self.words(1, 2)))
            elif pick == 8:
                pieces.append("  %s  &amp; %s " % (self.words(1, 2), self.words(1, 2)))
            else:
                pieces.append("<span>%s</span><!-- c -->" % self.words(1, 2))
        return "".join(pieces)

    def table(self):
        rng = self.rng
        columns = rng.randint(1, 5)
        out = ["<table border=1>"]
        if rng.random() < 0.2:
            out.append("<caption>%s</caption>" % self.words(1, 3))
        if rng.random() < 0.5:
            out.append("<thead><tr>%s</tr></thead>" % "".join(
                "<th>%s</th>" % self.words(0, 2).replace("a", "a_").replace("e", "e.") for _ in range(columns)))
        out.append("<tbody>")
        for _ in range(rng.randint(0, 5)):
            cells = rng.randint(0, columns)
            tag = "th" if rng.random() < 0.05 else "td"
            out.append("<tr>%s</tr>" % "".join("<%s>%s</%s>" % (tag, self.cell_content(), tag) for _ in range(cells)))
        out.append("</tbody>")
        if rng.random() < 0.3:
            out.append("<tfoot><tr>%s</tr></tfoot>" % "".join(
                "<td>%s</td>" % self.cell_content() for _ in range(rng.randint(1, columns))))
        out.append("</table>")
        return "".join(out)

    def page(self):
        rng = self.rng
        body = []
        for _ in range(rng.randint(1, 6)):
            pick = rng.randrange(6)
            if pick < 3:
                body.append(self.table())
            elif pick == 3:
                body.append("<p>%s <b>%s</b></p>" % (self.words(2, 8), self.words(1, 2)))
            elif pick == 4:
                body.append("<blockquote>%s%s</blockquote>" % (self.words(1, 4), self.table()))
            else:
                body.append("<h2>%s</h2><div>%s</div>" % (self.words(1, 3), self.words(2, 6)))
        return "<html><head><meta charset=utf-8></head><body>%s</body></html>\n" % "".join(body)


def main(argv):
    if len(argv) >= 5 and argv[1] == "nested":
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(nested_page(int(argv[3]), int(argv[4]), int(argv[5]) if len(argv) > 5 else 1))
        return 0
    if len(argv) >= 4 and argv[1] == "caption":
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(caption_page(int(argv[3]), int(argv[4]) if len(argv) > 4 else 500))
        return 0
    if len(argv) >= 4 and argv[1] == "template":
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(template_page(int(argv[3]), int(argv[4]) if len(argv) > 4 else 500))
        return 0
    if len(argv) == 5 and argv[1] == "wide":
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(wide_page(int(argv[3]), int(argv[4])))
        return 0
    if len(argv) == 6 and argv[1] == "wide-template":
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(wide_template_page(int(argv[3]), int(argv[4]), int(argv[5])))
        return 0
    if len(argv) == 4 and argv[1] in ("mail", "archive"):
        with open(argv[2], encoding="utf-8") as page, open(argv[3], "wb") as out:
            out.write(wrapped(page.read(), argv[1]))
        return 0
    if len(argv) >= 4 and argv[1] == "flat":
        rng = random.Random(int(argv[4]) if len(argv) > 4 else 1)
        os.makedirs(argv[2], exist_ok=True)
        for i in range(int(argv[3])):
            with open(os.path.join(argv[2], "flat%04d.html" % i), "w", encoding="utf-8") as out:
                out.write(FlatPage(rng).page())
        return 0
    for line in __doc__.strip().splitlines()[-7:]:
        print(line.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
