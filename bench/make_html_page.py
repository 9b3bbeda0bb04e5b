#!/usr/bin/env python3
"""Writes a large, realistic HTML page for the memory and speed benchmarks.

The page repeats sections of the kinds real pages are made of: headings, paragraphs with
inline markup, links and entities, lists, small tables, quotations, preformatted text, and
elements that carry class, id, style and data attributes, with now and then a script or a
style block and a comment. The same size and seed always give the same bytes.

Usage: make_html_page.py OUT.html MEGABYTES [SEED]
"""
import random
import sys

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt "
         "ut labore et dolore magna aliqua enim minim veniam quis nostrud exercitation ullamco "
         "laboris nisi aliquip commodo consequat duis aute irure reprehenderit voluptate velit "
         "esse cillum fugiat nulla pariatur excepteur sint occaecat cupidatat proident sunt culpa "
         "qui officia deserunt mollit anim est laborum café naïve straße éléphant żółw "
         "日本語 中文 данные").split()
ENTITIES = ["&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&copy;", "&eacute;", "&mdash;",
            "&#8364;", "&#x4E2D;", "&hellip;"]
CLASSES = ["content", "note", "lead", "muted", "highlight", "card-body", "nav-item", "col-md-6"]


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.serial = 0

    def words(self, low, high):
        rng = self.rng
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high)))

    def attrs(self):
        rng = self.rng
        self.serial += 1
        parts = ['class="%s"' % " ".join(rng.sample(CLASSES, rng.randint(1, 3)))]
        if rng.random() < 0.4:
            parts.append('id="n%d"' % self.serial)
        if rng.random() < 0.2:
            parts.append('style="margin:0 %dpx;color:#%06x"' % (rng.randint(0, 40), rng.randint(0, 0xFFFFFF)))
        if rng.random() < 0.15:
            parts.append('data-index="%d"' % self.serial)
        return " " + " ".join(parts)

    def inline(self):
        rng = self.rng
        out = []
        for _ in range(rng.randint(4, 9)):
            kind = rng.random()
            text = self.words(2, 12)
            if kind < 0.45:
                out.append(text)
            elif kind < 0.6:
                out.append('<a href="https://example.org/%s/%d?q=%d&amp;page=%d" title="%s">%s</a>'
                           % (rng.choice(WORDS[:20]), self.serial, rng.randint(0, 999), rng.randint(1, 9),
                              self.words(1, 3), text))
            elif kind < 0.7:
                out.append("<b>%s</b>" % text)
            elif kind < 0.78:
                out.append("<em>%s</em>" % text)
            elif kind < 0.85:
                out.append('<span%s>%s</span>' % (self.attrs(), text))
            elif kind < 0.9:
                out.append("<code>%s</code>" % text)
            elif kind < 0.95:
                out.append(rng.choice(ENTITIES) + " " + text)
            else:
                out.append('<img src="/images/%d.png" alt="%s" width="32" height="32">' % (self.serial, text))
        return " ".join(out)

    def section(self):
        rng = self.rng
        level = rng.randint(1, 4)
        parts = ['<section%s>\n<h%d>%s</h%d>\n' % (self.attrs(), level, self.words(2, 6), level)]
        for _ in range(rng.randint(2, 5)):
            parts.append("<p%s>%s</p>\n" % (self.attrs(), self.inline()))
        kind = rng.random()
        if kind < 0.35:
            tag = rng.choice(["ul", "ol"])
            items = "".join("<li%s>%s</li>\n" % (self.attrs(), self.inline()) for _ in range(rng.randint(3, 7)))
            parts.append("<%s>\n%s</%s>\n" % (tag, items, tag))
        elif kind < 0.6:
            rows = ["<tr><th>%s</th><th>%s</th><th>%s</th></tr>" % (self.words(1, 2), self.words(1, 2),
                                                                    self.words(1, 2))]
            for _ in range(rng.randint(2, 6)):
                rows.append("<tr><td>%s</td><td>%d</td><td>%s</td></tr>" % (self.words(1, 4), rng.randint(0, 99999),
                                                                             self.words(1, 3)))
            parts.append('<table%s>\n<tbody>\n%s\n</tbody>\n</table>\n' % (self.attrs(), "\n".join(rows)))
        elif kind < 0.7:
            parts.append("<blockquote><p>%s</p></blockquote>\n" % self.inline())
        elif kind < 0.78:
            parts.append("<pre>%s\n  %s\n</pre>\n" % (self.words(3, 8), self.words(3, 8)))
        elif kind < 0.84:
            parts.append("<script>var n%d = {a: %d, b: \"%s\"}; if (n%d.a < 3 && x > 2) { go(); }</script>\n"
                         % (self.serial, rng.randint(0, 9), self.words(1, 3), self.serial))
        elif kind < 0.88:
            parts.append("<style>.c%d { margin: 0 auto; color: #333; }</style>\n" % self.serial)
        elif kind < 0.94:
            parts.append("<!-- %s -->\n" % self.words(3, 10))
        else:
            parts.append('<div%s><div%s>%s</div></div>\n' % (self.attrs(), self.attrs(), self.inline()))
        parts.append("</section>\n")
        return "".join(parts)


def main():
    path, megabytes = sys.argv[1], float(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    target = int(megabytes * 1000 * 1000)
    page = Page(seed)
    with open(path, "wb") as f:
        f.write(b'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
                b'<title>Benchmark page</title>\n<style>body { font: 14px sans-serif; }</style>\n'
                b'</head>\n<body>\n')
        written = f.tell()
        while written < target:
            written += f.write(page.section().encode("utf-8"))
        f.write(b"</body>\n</html>\n")


if __name__ == "__main__":
    main()
