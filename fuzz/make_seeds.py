#!/usr/bin/env python3
"""Writes small hand-made seed inputs for one fuzz target into a folder.

Usage: make_seeds.py TARGET FOLDER   (TARGET: composer, docxtext or zippackage)
Input forms are described in fuzz/Harness.h.
"""
import io
import struct
import sys
import zipfile
from pathlib import Path

NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:x="urn:extension" mc:Ignorable="x"')
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
SEPARATOR = '<!--part-->'

DOCUMENTS = [
    '<w:p><w:r><w:t>模板工程</w:t></w:r></w:p>',
    '<w:p><w:pPr><w:pStyle w:val="A"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>'
    '<w:bookmarkStart w:id="3" w:name="b"/><w:r><w:rPr><w:rStyle w:val="C"/></w:rPr><w:t xml:space="preserve"> a</w:t>'
    '<w:tab/><w:br/></w:r><w:bookmarkEnd w:id="3"/></w:p>'
    '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>',
    '<w:p><w:r><w:drawing><wp:inline><wp:docPr id="7" name="p"/></wp:inline></w:drawing></w:r>'
    '<w:hyperlink r:id="rId5"><w:r><w:t x:ext="1">link</w:t></w:r></w:hyperlink>'
    '<w:r><w:drawing><wp:inline><wp:docPr id="8" name="q"/><a:blip xmlns:a="http://schemas.openxmlformats.org'
    '/drawingml/2006/main" r:embed="rId4"/></wp:inline></w:drawing></w:r></w:p><w:p/>',
    '<w:p><w:bookmarkStart w:id="0" w:name="主单元格"/><w:bookmarkEnd w:id="0"/></w:p>'
    '<w:p><w:bookmarkStart w:id="1" w:name="工程名称"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id="1"/></w:p>',
]
STYLES = ('<w:style w:type="paragraph" w:styleId="A"><w:name w:val="a"/><w:basedOn w:val="B"/>'
          '<w:next w:val="A"/><w:link w:val="C"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>'
          '<w:style w:type="paragraph" w:styleId="B"><w:name w:val="b"/><w:rPr><w:b/></w:rPr></w:style>'
          '<w:style w:type="character" w:styleId="C"><w:name w:val="c"/></w:style>')
NUMBERING = ('<w:abstractNum w:abstractNumId="0"><w:nsid w:val="1234ABCD"/><w:lvl w:ilvl="0">'
             '<w:numFmt w:val="decimal"/><w:pStyle w:val="A"/></w:lvl></w:abstractNum>'
             '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>')
HEADER = '<w:p><w:r><w:t>页眉</w:t></w:r></w:p>'


def parts(body, styles=STYLES, numbering=NUMBERING, header=HEADER):
    return [f'<w:document {NS}><w:body>{body}<w:sectPr/></w:body></w:document>',
            f'<w:styles {NS}>{styles}</w:styles>',
            f'<w:numbering {NS}>{numbering}</w:numbering>',
            f'<w:hdr {NS}>{header}</w:hdr>']


def docx(xml, compression=zipfile.ZIP_DEFLATED):
    rels = ''.join(f'<Relationship Id="rId{i}" Type="{REL}{t}" Target="{target}"{mode}/>' for i, t, target, mode in [
        (1, 'styles', 'styles.xml', ''), (2, 'numbering', 'numbering.xml', ''), (3, 'header', 'header1.xml', ''),
        (4, 'image', 'media/image1.png', ''), (5, 'hyperlink', 'https://example.com/', ' TargetMode="External"')])
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', compression) as z:
        z.writestr('[Content_Types].xml',
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="png" ContentType="image/png"/></Types>')
        z.writestr('_rels/.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   f'relationships"><Relationship Id="rId1" Type="{REL}officeDocument" '
                   'Target="word/document.xml"/></Relationships>')
        z.writestr('word/_rels/document.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/'
                   f'package/2006/relationships">{rels}</Relationships>')
        for name, text in zip(['document', 'styles', 'numbering', 'header1'], xml):
            z.writestr(f'word/{name}.xml', text)
        z.writestr('word/media/image1.png', b'\x89PNG\r\n\x1a\n')
    return out.getvalue()


def main():
    target, folder = sys.argv[1], Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {}
    for i, body in enumerate(DOCUMENTS):
        xml = parts(body)
        zipped = docx(xml)
        if target == 'zippackage':
            seeds[f'docx{i}'] = zipped
            seeds[f'stored{i}'] = docx(xml, zipfile.ZIP_STORED)
        else:
            seeds[f'zip{i}'] = b'\0' + zipped
            seeds[f'xml{i}'] = b'\1' + SEPARATOR.join(xml).encode()
        if target == 'composer':
            style = docx(parts(DOCUMENTS[3]))
            seeds[f'pair{i}'] = b'\0' + struct.pack('<I', len(style)) + style + zipped
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == '__main__':
    main()
