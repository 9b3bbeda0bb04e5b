#!/usr/bin/env python3
"""Writes large office documents for the whole-conversion comparison with the Debian peers:
a workbook of 150,000 rows, and a word-processing and an OpenDocument text of 60,000
paragraphs each. Usage: make_large_docs.py OUTPUT_FOLDER"""
import os
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
WORDS = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor'.split()


def sentence(i, n=12):
    return ' '.join(WORDS[(i + k) % len(WORDS)] for k in range(n))


def package(path, parts):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, body in parts:
            z.writestr(name, body)


def xlsx():
    strings = ''.join(f'<si><t>{sentence(i, 4)} {i}</t></si>' for i in range(5000))
    rows = []
    for r in range(1, 150001):
        rows.append(f'<row r="{r}"><c r="A{r}" t="s"><v>{r % 5000}</v></c><c r="B{r}"><v>{r}.25</v></c>'
                    f'<c r="C{r}"><v>{r * 3}</v></c><c r="D{r}" t="s"><v>{(r * 7) % 5000}</v></c></row>')
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
             '</Types>')
    package(os.path.join(out, 'large.xlsx'), [
        ('[Content_Types].xml', types),
        ('_rels/.rels', f'{DECL}<Relationships {RELS}><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'),
        ('xl/workbook.xml', f'{DECL}<workbook {S} {R}><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ('xl/_rels/workbook.xml.rels', f'{DECL}<Relationships {RELS}>'
         '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
         '</Relationships>'),
        ('xl/sharedStrings.xml', f'{DECL}<sst {S} count="5000" uniqueCount="5000">{strings}</sst>'),
        ('xl/worksheets/sheet1.xml', f'{DECL}<worksheet {S}><sheetData>{"".join(rows)}</sheetData></worksheet>'),
    ])


def docx():
    W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    paras = ''.join(f'<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>{sentence(i)}</w:t></w:r>'
                    f'<w:r><w:t xml:space="preserve"> and {i}</w:t></w:r></w:p>' for i in range(60000))
    package(os.path.join(out, 'large.docx'), [
        ('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'),
        ('word/document.xml', f'{DECL}<w:document {W}><w:body>{paras}</w:body></w:document>'),
    ])


def odt():
    ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
    paras = ''.join(f'<text:p text:style-name="P1">{sentence(i)} <text:span text:style-name="T1">and {i}</text:span></text:p>'
                    for i in range(60000))
    package(os.path.join(out, 'large.odt'), [
        ('mimetype', 'application/vnd.oasis.opendocument.text'),
        ('content.xml', f'{DECL}<office:document-content {ns} office:version="1.2"><office:body><office:text>{paras}'
         '</office:text></office:body></office:document-content>'),
    ])


xlsx()
docx()
odt()
