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
"""
import argparse
import io
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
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
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="Page"/>
</office:master-styles>
<office:body>
<office:text>
"""
TAIL = """</office:text>
</office:body>
</office:document>
"""
TEXT_WIDTH_CM = 16.5

INLINE = re.compile(r"\[\[([^\]]+)\]\]|\*\*(.+?)\*\*")


def inline(text):
    """Escapes text and turns [[name]] into an empty bookmark and **x** into bold."""
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            name = quoteattr(m.group(1))
            out.append(f"<text:bookmark text:name={name}/>")
        else:
            out.append(f'<text:span text:style-name="Strong_20_Emphasis">{escape(m.group(2))}</text:span>')
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def is_separator(line):
    return re.fullmatch(r"\|[\s:|-]+\|?", line) is not None and "-" in line


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Converter:
    def __init__(self):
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
            if line.startswith("!widths"):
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
        return HEAD.replace("{automatic}", "\n".join(self.automatic)) + "\n".join(self.body) + "\n" + TAIL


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


LIBRARY_SCHEMA = """
CREATE TABLE Material (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB, IsSel BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE Template (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB);
"""
PROJECT_SCHEMA = """
CREATE TABLE JdIndex (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB);
CREATE TABLE GcInfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL DEFAULT '',
  Sign TEXT NOT NULL DEFAULT '', Value TEXT DEFAULT '');
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", type=Path, required=True, help="the library/ folder")
    parser.add_argument("--program", type=Path, required=True, help="the program folder to fill")
    parser.add_argument("--work", type=Path, required=True, help="a folder for intermediate files")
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
        fodt.write_text(Converter().convert(src.read_text(encoding="utf-8")), encoding="utf-8")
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

    db, tmp = create_database(args.program / "Data" / "JDInfo.qdf", LIBRARY_SCHEMA)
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

    db, tmp = create_database(args.program / "Data" / "JDTemplet.qdf", PROJECT_SCHEMA)
    for line in (args.source / "overview.tsv").read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            name, sign = line.split("\t")
            db.execute("INSERT INTO GcInfo (Name, Sign, Value) VALUES (?, ?, '')", (name, sign))
    finish_database(db, tmp, args.program / "Data" / "JDTemplet.qdf")

    shutil.copyfile(work / "out" / "技术交底内容.pdf", args.program / "Source" / "技术交底内容.pdf")


if __name__ == "__main__":
    main()
