#!/usr/bin/env python3
"""Writes rows<N>.xlsx for the given row counts into a folder: one sheet, four cells a row."""
import os
import sys
import zipfile

DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
WORDS = 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu'.split()


def write(path, rows):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                   '</Types>')
        z.writestr('_rels/.rels', f'{DECL}<Relationships {RELS}><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', f'{DECL}<workbook {S} {R}><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr('xl/_rels/workbook.xml.rels', f'{DECL}<Relationships {RELS}>'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>')
        strings = ''.join(f'<si><t>{WORDS[i % 12]} {WORDS[(i * 5) % 12]} {i}</t></si>' for i in range(1000))
        z.writestr('xl/sharedStrings.xml', f'{DECL}<sst {S} count="1000" uniqueCount="1000">{strings}</sst>')
        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
            f.write(f'{DECL}<worksheet {S}><sheetData>'.encode())
            batch = []
            for r in range(1, rows + 1):
                batch.append(f'<row r="{r}"><c r="A{r}" t="s"><v>{r % 1000}</v></c><c r="B{r}"><v>{r}.25</v></c>'
                             f'<c r="C{r}"><v>{r * 3}</v></c><c r="D{r}" t="s"><v>{(r * 7) % 1000}</v></c></row>')
                if len(batch) == 10000:
                    f.write(''.join(batch).encode())
                    batch = []
            f.write((''.join(batch) + '</sheetData></worksheet>').encode())


out = sys.argv[1]
for n in sys.argv[2:]:
    write(os.path.join(out, f'rows{n}.xlsx'), int(n))
