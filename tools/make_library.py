#!/usr/bin/env python3
"""Builds the bundled library, project template and reference guide.

Reads the readable sources under library/ (a small text markup, see below), writes
each document as flat ODF XML, converts them with LibreOffice (docx for documents,
pdf for the guide) and stores the documents in fresh SQLite databases:

  Data/JDInfo.qdf     tables Material (categories and materials) and Template (styles)
  Data/JDTemplet.qdf  tables JdIndex (empty) and GcInfo (the overview entries)
  Source/技术交底内容.pdf

Markup, one paragraph a line:
  # 标题            document title          ## 标题   heading      ### 标题  sub-heading
  | a | b |         table row; a row followed by |---| is a header row
  !widths 2 5 2 5   relative column widths of the next table
  [[名称]]          an empty bookmark        **文字**  bold
  ![说明](名 12)     a picture the script draws (see PICTURES), 12 cm wide: on a line of
                    its own it is a centred figure with the caption below; in a table
                    cell or a paragraph it sits in the text like a character
"""
import argparse
import base64
import io
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import zipfile
import zlib
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="宋体" svg:font-family="宋体" style:font-family-generic="roman"/>
 <style:font-face style:name="黑体" svg:font-family="黑体" style:font-family-generic="swiss"/>
 <style:font-face style:name="Times New Roman" svg:font-family="'Times New Roman'" style:font-family-generic="roman"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:line-height="150%"/>
  <style:text-properties style:font-name="Times New Roman" fo:font-size="12pt" fo:language="en" fo:country="US"
   style:font-name-asian="宋体" style:font-size-asian="12pt" style:language-asian="zh" style:country-asian="CN"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph" style:class="text"/>
 <style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="18pt" fo:font-weight="bold" style:font-name-asian="黑体"
   style:font-size-asian="18pt" style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-size="14pt" fo:font-weight="bold" style:font-name-asian="黑体"
   style:font-size-asian="14pt" style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="2">
  <style:paragraph-properties fo:margin-top="0.2cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Table_20_Contents" style:display-name="Table Contents" style:family="paragraph"
  style:parent-style-name="Standard">
  <style:paragraph-properties fo:line-height="125%"/>
  <style:text-properties fo:font-size="10.5pt" style:font-size-asian="10.5pt"/>
 </style:style>
 <style:style style:name="Table_20_Heading" style:display-name="Table Heading" style:family="paragraph"
  style:parent-style-name="Table_20_Contents">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Gap" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:line-height="100%"/>
  <style:text-properties fo:font-size="4pt" style:font-size-asian="4pt"/>
 </style:style>
 <style:style style:name="Figure" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:line-height="100%" fo:margin-top="0.2cm" fo:keep-with-next="always"/>
 </style:style>
 <style:style style:name="Caption" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.2cm"/>
  <style:text-properties fo:font-size="10.5pt" style:font-size-asian="10.5pt"/>
 </style:style>
 <style:style style:name="Picture" style:family="graphic">
  <style:graphic-properties style:vertical-pos="middle" style:vertical-rel="text" fo:border="none"/>
 </style:style>
 <style:style style:name="Header" style:family="paragraph" style:parent-style-name="Standard" style:class="extra">
  <style:paragraph-properties fo:text-align="center" fo:line-height="100%" fo:padding-bottom="0.05cm"
   fo:border-bottom="0.5pt solid #000000"/>
  <style:text-properties fo:font-size="9pt" style:font-size-asian="9pt"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph" style:parent-style-name="Standard" style:class="extra">
  <style:paragraph-properties fo:text-align="center" fo:line-height="100%"/>
  <style:text-properties fo:font-size="9pt" style:font-size-asian="9pt"/>
 </style:style>
 <style:style style:name="Strong_20_Emphasis" style:display-name="Strong Emphasis" style:family="text">
  <style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Cell" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/>
 </style:style>
{automatic}
 <style:page-layout style:name="Page">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait"
   fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2cm"/>
{page_furniture_layout}
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="Page">{page_furniture}</style:master-page>
</office:master-styles>
<office:body>
<office:text>
"""
TAIL = """</office:text>
</office:body>
</office:document>
"""
TEXT_WIDTH_CM = 16.5

# A style's pages carry the project's name at the top and Word's page numbers at the
# bottom. The header refers to the overview bookmark that holds the project's name, so
# the value written into the bookmark shows there too; the footer holds PAGE and
# NUMPAGES fields, which count each briefing's own pages.
PAGE_FURNITURE_LAYOUT = """  <style:header-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-bottom="0.3cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.3cm"/></style:footer-style>"""
PAGE_FURNITURE = """
  <style:header><text:p text:style-name="Header"><text:bookmark-ref text:reference-format="text" text:ref-name={name}></text:bookmark-ref></text:p></style:header>
  <style:footer><text:p text:style-name="Footer">第 <text:page-number text:select-page="current">1</text:page-number> 页 共 <text:page-count>1</text:page-count> 页</text:p></style:footer>
 """
HEADER_BOOKMARK = "工程名称"

INLINE = re.compile(r"\[\[([^\]]+)\]\]|\*\*(.+?)\*\*|!\[([^\]]*)\]\(([\w-]+)(?:\s+([\d.]+))?\)")
FIGURE = re.compile(r"!\[([^\]]*)\]\(([\w-]+)(?:\s+([\d.]+))?\)")


def inline(text):
    """Escapes text and turns [[name]] into an empty bookmark, **x** into bold and
    ![说明](名 宽) into a picture in the line."""
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            name = quoteattr(m.group(1))
            out.append(f"<text:bookmark text:name={name}/>")
        elif m.group(2) is not None:
            out.append(f'<text:span text:style-name="Strong_20_Emphasis">{escape(m.group(2))}</text:span>')
        else:
            out.append(picture_frame(m.group(4), float(m.group(5) or 3), m.group(3)))
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


# Pictures are drawn here, so the library needs no files beside its text.
class Canvas:
    """An RGB raster with the few shapes the diagrams need, written as PNG."""

    def __init__(self, width, height, background=(255, 255, 255)):
        self.width, self.height = width, height
        self.pixels = bytearray(bytes(background) * (width * height))

    def rect(self, x0, y0, x1, y1, color):
        x0, x1 = max(0, int(x0)), min(self.width, int(x1))
        row = bytes(color) * max(0, x1 - x0)
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            start = (y * self.width + x0) * 3
            self.pixels[start:start + len(row)] = row

    def frame(self, x0, y0, x1, y1, thickness, color):
        t = thickness
        self.rect(x0, y0, x1, y0 + t, color)
        self.rect(x0, y1 - t, x1, y1, color)
        self.rect(x0, y0, x0 + t, y1, color)
        self.rect(x1 - t, y0, x1, y1, color)

    def disc(self, cx, cy, r, color):
        for y in range(int(cy - r), int(cy + r) + 1):
            dx = int((r * r - (y - cy) ** 2) ** 0.5) if r * r >= (y - cy) ** 2 else -1
            if dx >= 0:
                self.rect(cx - dx, y, cx + dx + 1, y + 1, color)

    def triangle(self, a, b, c, color):
        """Fills the triangle with corners a, b, c (x, y)."""
        top = int(min(p[1] for p in (a, b, c)))
        bottom = int(max(p[1] for p in (a, b, c)))
        edges = [(a, b), (b, c), (c, a)]
        for y in range(top, bottom + 1):
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if y0 != y1 and min(y0, y1) <= y + 0.5 < max(y0, y1):
                    xs.append(x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0))
            if len(xs) >= 2:
                self.rect(round(min(xs)), y, round(max(xs)), y + 1, color)

    def png(self):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        stride = self.width * 3
        raw = b"".join(b"\0" + bytes(self.pixels[y * stride:(y + 1) * stride]) for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def draw_wall_ties():
    """Elevation of a wall form: plywood, vertical studs, double steel walers and the
    tie bolts where they cross, with dimension lines for the 500 mm spacing."""
    c = Canvas(960, 540)
    wood, stud, steel, bolt, ink = (238, 214, 170), (176, 122, 64), (110, 118, 128), (40, 40, 40), (60, 60, 60)
    left, top, right, bottom = 120, 40, 880, 470
    c.rect(left, top, right, bottom, wood)
    c.frame(left, top, right, bottom, 3, ink)
    for x in range(left + 40, right - 20, 95):
        c.rect(x - 9, top + 3, x + 9, bottom - 3, stud)
    rows = [top + 70 + i * 100 for i in range(4)]
    columns = [left + 90 + i * 145 for i in range(5)]
    for y in rows:
        c.rect(left - 30, y - 16, right + 30, y - 6, steel)
        c.rect(left - 30, y + 6, right + 30, y + 16, steel)
    for y in rows:
        for x in columns:
            c.rect(x - 16, y - 20, x + 16, y + 20, (200, 200, 200))
            c.frame(x - 16, y - 20, x + 16, y + 20, 2, ink)
            c.disc(x, y, 9, bolt)
    # dimension lines: ticks at the bolt rows on the left, the bolt columns below
    c.rect(60, rows[0], 63, rows[-1] + 1, ink)
    for y in rows:
        c.rect(48, y - 1, 76, y + 2, ink)
        c.triangle((61, y), (55, y + (10 if y != rows[-1] else -10)), (68, y + (10 if y != rows[-1] else -10)), ink)
    c.rect(columns[0], 505, columns[-1] + 1, 508, ink)
    for x in columns:
        c.rect(x - 1, 493, x + 2, 521, ink)
    return c.png()


def draw_logo():
    """The sample company's mark: a blue tile with a white gable and a red band."""
    c = Canvas(120, 120, (255, 255, 255))
    blue, red, white = (28, 78, 150), (200, 40, 40), (255, 255, 255)
    c.rect(6, 6, 114, 114, blue)
    c.triangle((60, 20), (18, 62), (102, 62), white)
    c.rect(30, 62, 90, 94, white)
    c.rect(52, 72, 68, 94, blue)
    c.rect(6, 100, 114, 114, red)
    return c.png()


PICTURES = {"wall-ties": draw_wall_ties, "logo": draw_logo}
_drawn = {}


def picture_frame(name, width_cm, title):
    """A picture in the text, as a character, at the width given; its height follows
    the picture's own proportions."""
    if name not in PICTURES:
        sys.exit(f"no picture called {name!r}")
    if name not in _drawn:
        _drawn[name] = PICTURES[name]()
    png = _drawn[name]
    width, height = struct.unpack(">II", png[16:24])
    height_cm = width_cm * height / width
    data = base64.b64encode(png).decode("ascii")
    return (f'<draw:frame draw:style-name="Picture" draw:name={quoteattr(title or name)} text:anchor-type="as-char" '
            f'svg:width="{width_cm:.2f}cm" svg:height="{height_cm:.2f}cm" draw:z-index="0">'
            f'<draw:image><office:binary-data>{data}</office:binary-data></draw:image>'
            f'<svg:title>{escape(title or name)}</svg:title></draw:frame>')


def is_separator(line):
    return re.fullmatch(r"\|[\s:|-]+\|?", line) is not None and "-" in line


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Converter:
    def __init__(self, page_furniture=False):
        self.page_furniture = page_furniture
        self.body = []
        self.automatic = []
        self.tables = 0

    def table(self, rows, widths):
        self.tables += 1
        name = f"Table{self.tables}"
        columns = max(len(r[0]) for r in rows)
        widths = widths if widths and len(widths) == columns else [1] * columns
        total = sum(widths)
        self.automatic.append(
            f' <style:style style:name="{name}" style:family="table">'
            f'<style:table-properties style:width="{TEXT_WIDTH_CM}cm" table:align="margins"/></style:style>')
        out = [f'<table:table table:name="{name}" table:style-name="{name}">']
        for i, w in enumerate(widths):
            col = f"{name}.C{i + 1}"
            self.automatic.append(
                f' <style:style style:name="{col}" style:family="table-column">'
                f'<style:table-column-properties style:column-width="{TEXT_WIDTH_CM * w / total:.2f}cm"/>'
                f'</style:style>')
            out.append(f'<table:table-column table:style-name="{col}"/>')
        for values, header in rows:
            values = values + [""] * (columns - len(values))
            para = "Table_20_Heading" if header else "Table_20_Contents"
            out.append("<table:table-row>")
            for v in values:
                out.append(f'<table:table-cell table:style-name="Cell" office:value-type="string">'
                           f'<text:p text:style-name="{para}">{inline(v)}</text:p></table:table-cell>')
            out.append("</table:table-row>")
        out.append("</table:table>")
        # Word joins tables that touch; a thin paragraph keeps them apart.
        if self.body and self.body[-1].startswith("<table:table"):
            self.body.append('<text:p text:style-name="Gap"/>')
        self.body.append("".join(out))

    def convert(self, source):
        lines = source.splitlines()
        i, widths = 0, None
        while i < len(lines):
            line = lines[i].strip()
            if line.startswith("|"):
                rows = []
                while i < len(lines) and lines[i].strip().startswith("|"):
                    row = lines[i].strip()
                    if is_separator(row):
                        if rows:
                            rows[-1] = (rows[-1][0], True)
                    else:
                        rows.append((cells(row), False))
                    i += 1
                self.table(rows, widths)
                widths = None
                continue
            figure = FIGURE.fullmatch(line)
            if figure:
                self.body.append(f'<text:p text:style-name="Figure">{inline(line)}</text:p>')
                if figure.group(1):
                    self.body.append(f'<text:p text:style-name="Caption">{escape(figure.group(1))}</text:p>')
            elif line.startswith("!widths"):
                widths = [float(w) for w in line.split()[1:]]
            elif line.startswith("### "):
                self.body.append(f'<text:h text:style-name="Heading_20_2" text:outline-level="2">{inline(line[4:])}</text:h>')
            elif line.startswith("## "):
                self.body.append(f'<text:h text:style-name="Heading_20_1" text:outline-level="1">{inline(line[3:])}</text:h>')
            elif line.startswith("# "):
                self.body.append(f'<text:p text:style-name="Title">{inline(line[2:])}</text:p>')
            elif line:
                self.body.append(f'<text:p text:style-name="Standard">{inline(line)}</text:p>')
            i += 1
        head = HEAD.replace("{automatic}", "\n".join(self.automatic))
        furnished = self.page_furniture and f"[[{HEADER_BOOKMARK}]]" in source
        head = head.replace("{page_furniture_layout}", PAGE_FURNITURE_LAYOUT if furnished else "")
        head = head.replace("{page_furniture}",
                            PAGE_FURNITURE.replace("{name}", quoteattr(HEADER_BOOKMARK)) if furnished else "")
        return head + "\n".join(self.body) + "\n" + TAIL


def tidy_bookmarks(docx):
    """Drops the bookmark starts that have no end.

    LibreOffice 7.4 writes a bookmark that opens an empty paragraph twice, the first
    time without its end; Word ignores such a start, and so should every reader.
    """
    source = zipfile.ZipFile(io.BytesIO(docx))
    xml = source.read("word/document.xml").decode("utf-8")
    ends = set(re.findall(r'<w:bookmarkEnd w:id="(\d+)"', xml))
    xml = re.sub(r'<w:bookmarkStart w:id="(\d+)"[^>]*/>',
                 lambda m: m.group(0) if m.group(1) in ends else "", xml)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            data = xml.encode("utf-8") if item.filename == "word/document.xml" else source.read(item)
            target.writestr(item, data)
    return out.getvalue()


def plain_name(path):
    """Sort prefix "01-" and extension dropped: 01-模板工程 -> 模板工程."""
    return re.sub(r"^\d+-", "", path.stem if path.is_file() else path.name)


def soffice_convert(files, target, outdir, profile):
    cmd = ["soffice", f"-env:UserInstallation={profile.as_uri()}", "--headless", "--norestore",
           "--convert-to", target, "--outdir", str(outdir)] + [str(f) for f in files]
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    if result.returncode != 0:
        sys.exit(f"soffice failed ({result.returncode}):\n{result.stdout}")


def create_database(path, schema):
    tmp = path.with_suffix(".tmp")
    tmp.unlink(missing_ok=True)
    db = sqlite3.connect(tmp)
    db.execute("PRAGMA journal_mode=DELETE")
    db.executescript(schema)
    return db, tmp


def finish_database(db, tmp, path):
    db.commit()
    db.close()
    os.replace(tmp, path)


# The schemas are the program's own (src/data/schema), so the built files cannot drift.
SCHEMA_DIR = Path(__file__).resolve().parent.parent / "src" / "data" / "schema"


def schema(name, folder):
    return (folder / name).read_text(encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", type=Path, required=True, help="the library/ folder")
    parser.add_argument("--program", type=Path, required=True, help="the program folder to fill")
    parser.add_argument("--work", type=Path, required=True, help="a folder for intermediate files")
    parser.add_argument("--schema", type=Path, default=SCHEMA_DIR, help="the folder of library.sql and project.sql")
    args = parser.parse_args()

    work = args.work
    shutil.rmtree(work / "fodt", ignore_errors=True)
    shutil.rmtree(work / "out", ignore_errors=True)
    (work / "fodt").mkdir(parents=True)
    (work / "out").mkdir()

    categories = [d for d in sorted((args.source / "materials").iterdir()) if d.is_dir()]
    materials = {c: sorted(c.glob("*.md")) for c in categories}
    styles = sorted((args.source / "styles").glob("*.md"))
    documents = {}  # source file -> generated fodt
    for index, src in enumerate([m for c in categories for m in materials[c]] + styles):
        fodt = work / "fodt" / f"doc{index:03d}.fodt"
        converter = Converter(page_furniture=src in styles)
        fodt.write_text(converter.convert(src.read_text(encoding="utf-8")), encoding="utf-8")
        documents[src] = fodt
    guide = work / "fodt" / "技术交底内容.fodt"
    guide.write_text(Converter().convert((args.source / "guide.md").read_text(encoding="utf-8")), encoding="utf-8")

    profile = work / "lo-profile"
    soffice_convert(documents.values(), "docx:MS Word 2007 XML", work / "out", profile)
    soffice_convert([guide], "pdf:writer_pdf_Export", work / "out", profile)

    def docx(src):
        data = (work / "out" / (documents[src].stem + ".docx")).read_bytes()
        if not data.startswith(b"PK"):
            sys.exit(f"conversion of {src} gave no docx")
        return tidy_bookmarks(data)

    for sub in ("Data", "SYS", "Source"):
        (args.program / sub).mkdir(parents=True, exist_ok=True)

    db, tmp = create_database(args.program / "Data" / "JDInfo.qdf", schema("library.sql", args.schema))
    for category in categories:
        cid = db.execute("INSERT INTO Material (Pid, Name, Tid) VALUES (0, ?, 0)", (plain_name(category),)).lastrowid
        for material in materials[category]:
            db.execute("INSERT INTO Material (Pid, Name, Tid, OLE) VALUES (?, ?, 2, ?)",
                       (cid, plain_name(material), docx(material)))
    folder = db.execute("INSERT INTO Template (Pid, Name, Tid) VALUES (0, ?, 0)", ("标准样式",)).lastrowid
    for style in styles:
        db.execute("INSERT INTO Template (Pid, Name, Tid, OLE) VALUES (?, ?, 1, ?)",
                   (folder, plain_name(style), docx(style)))
    finish_database(db, tmp, args.program / "Data" / "JDInfo.qdf")

    db, tmp = create_database(args.program / "Data" / "JDTemplet.qdf", schema("project.sql", args.schema))
    for line in (args.source / "overview.tsv").read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            name, sign = line.split("\t")
            db.execute("INSERT INTO GcInfo (Name, Sign, Value) VALUES (?, ?, '')", (name, sign))
    finish_database(db, tmp, args.program / "Data" / "JDTemplet.qdf")

    shutil.copyfile(work / "out" / "技术交底内容.pdf", args.program / "Source" / "技术交底内容.pdf")


if __name__ == "__main__":
    main()
