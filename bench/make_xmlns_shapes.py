#!/usr/bin/python3
"""Writes the packages of bench/bench_xmlns_shapes.sh into a folder: presentations and
workbooks whose root element carries many namespace bindings before a long list of entries,
each entry naming its part through a prefixed relationship id (r:id) bound first of all.

repeat-N.pptx, repeat-N.xlsx: the root binds r, then binds the same prefix N times over
(xmlns:p, xmlns:x) and lists N slides or sheets.
distinct-B-E.pptx, distinct-B-E.xlsx: the root binds r, then B distinct prefixes, and lists E
slides or sheets.
last-N.pptx: repeat-N.pptx with r bound last instead of first, where even a walk from the
innermost binding finds r at once: what reading a package of that size costs by itself.
The entries are all alike, so the packages stay small: every slide entry names one slide part
holding one line of text; every sheet entry is named S and only the first sheet exists.

Usage: make_xmlns_shapes.py OUT-DIR [repeats...] (default 100000 300000; the distinct shape
always has 200,000 bindings and 50,000 entries)
"""
import os
import sys
import zipfile

DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PML = 'http://schemas.openxmlformats.org/presentationml/2006/main'
DML = 'http://schemas.openxmlformats.org/drawingml/2006/main'
SML = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
TYPES = 'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"'
REL_TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'


def write_package(path, main, xml, rel_id, rel_type, target, parts):
    """A package whose main part `main` holds `xml` and names `target` by `rel_id`; `parts` are
    the other parts, name to XML."""
    folder, name = os.path.split(main)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr('[Content_Types].xml', f'<Types {TYPES}>'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr('_rels/.rels', f'{DECL}<Relationships {RELS}><Relationship Id="rId1" '
                   f'Type="{REL_TYPE}officeDocument" Target="{main}"/></Relationships>')
        z.writestr(main, DECL + xml)
        z.writestr(f'{folder}/_rels/{name}.rels', f'{DECL}<Relationships {RELS}><Relationship Id="{rel_id}" '
                   f'Type="{REL_TYPE}{rel_type}" Target="{target}"/></Relationships>')
        for part, part_xml in parts.items():
            z.writestr(part, DECL + part_xml)


def write_pptx(path, bindings, entries, r_last=False):
    r = f' xmlns:r="{REL_NS}"'
    root = f'<p:presentation xmlns:a="{DML}"{bindings}{r}>' if r_last else f'<p:presentation{r} xmlns:a="{DML}"{bindings}>'
    ids = '<p:sldId id="256" r:id="rId2"/>' * entries
    slide = (f'<p:sld xmlns:a="{DML}" xmlns:p="{PML}"><p:cSld><p:spTree><p:sp><p:txBody>'
             '<a:p><a:r><a:t>Hello slide</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>')
    write_package(path, 'ppt/presentation.xml', f'{root}<p:sldIdLst>{ids}</p:sldIdLst></p:presentation>',
                  'rId2', 'slide', 'slides/slide1.xml', {'ppt/slides/slide1.xml': slide})


def write_xlsx(path, bindings, entries):
    root = f'<workbook xmlns="{SML}" xmlns:r="{REL_NS}"{bindings}>'
    sheets = '<sheet name="S" sheetId="1" r:id="rId1"/>' * entries
    write_package(path, 'xl/workbook.xml', f'{root}<sheets>{sheets}</sheets></workbook>',
                  'rId1', 'worksheet', 'worksheets/sheet1.xml', {
                      'xl/sharedStrings.xml': f'<sst xmlns="{SML}" count="1" uniqueCount="1"><si><t>Hello sheet</t></si></sst>',
                      'xl/worksheets/sheet1.xml': f'<worksheet xmlns="{SML}"><sheetData>'
                                                  '<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>',
                  })


def main():
    out = sys.argv[1]
    repeats = [int(n) for n in sys.argv[2:]] or [100000, 300000]
    for n in repeats:
        write_pptx(os.path.join(out, f'repeat-{n}.pptx'), f' xmlns:p="{PML}"' * n, n)
        write_xlsx(os.path.join(out, f'repeat-{n}.xlsx'), f' xmlns:x="{SML}"' * n, n)
        write_pptx(os.path.join(out, f'last-{n}.pptx'), f' xmlns:p="{PML}"' * n, n, r_last=True)
    distinct, entries = 200000, 50000
    bindings = ''.join(f' xmlns:n{i}="urn:n{i}"' for i in range(distinct))
    write_pptx(os.path.join(out, f'distinct-{distinct}-{entries}.pptx'), bindings, entries)
    write_xlsx(os.path.join(out, f'distinct-{distinct}-{entries}.xlsx'), bindings, entries)


main()
