#pragma once

#include "composer/DocxComposer.h"
#include "composer/ZipPackage.h"
#include "search/DocxText.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstring>

// What the fuzz targets do with one input, shared with the regression test that replays
// what they found. Each returns normally when the parsers declined, refused or gave a
// result; anything else (a crash, another exception) is a finding.
//
// The first byte of a composer or text input chooses its form: even, the rest is zip
// bytes; odd, the rest is XML parts separated by partSeparator (document, styles,
// numbering, header), put into a package here so that mutations reach the XML.
namespace FuzzHarness {

inline constexpr char partSeparator[] = "<!--part-->";

inline const BriefingFields& fields()
{
    static const BriefingFields values = {{QStringLiteral("工程名称"), QStringLiteral("滨江花园")},
                                          {QStringLiteral("交底日期"), QStringLiteral("2026-12-13")}};
    return values;
}

inline QByteArray package(const QList<QPair<QString, QByteArray>>& parts)
{
    ZipPackage zip;
    for (const auto& [name, bytes] : parts)
        zip.setEntry(name, bytes);
    return zip.write();
}

inline const QByteArray& wordNamespaces()
{
    static const QByteArray namespaces =
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
    return namespaces;
}

// A .docx of the given XML parts; a missing one gets an empty default.
inline QByteArray docxOf(QList<QByteArray> xml)
{
    while (xml.size() < 4)
        xml.append(QByteArray());
    const QByteArray relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto orDefault = [](const QByteArray& part, const QByteArray& fallback) {
        return part.isEmpty() ? fallback : part;
    };
    const QByteArray ns = wordNamespaces();
    return package({
        {QStringLiteral("[Content_Types].xml"),
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             relationships + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/_rels/document.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             relationships + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             relationships + "numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rId3\" Type=\"" +
             relationships + "header\" Target=\"header1.xml\"/><Relationship Id=\"rId4\" Type=\"" +
             relationships + "image\" Target=\"media/image1.png\"/><Relationship Id=\"rId5\" Type=\"" +
             relationships +
             "hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         orDefault(xml[0], "<w:document " + ns +
                               "><w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p></w:body></w:document>")},
        {QStringLiteral("word/styles.xml"), orDefault(xml[1], "<w:styles " + ns + "/>")},
        {QStringLiteral("word/numbering.xml"), orDefault(xml[2], "<w:numbering " + ns + "/>")},
        {QStringLiteral("word/header1.xml"), orDefault(xml[3], "<w:hdr " + ns + "/>")},
        {QStringLiteral("word/media/image1.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)},
    });
}

// A style as bundled ones are, and a material that uses what the composer carries over.
inline const QByteArray& fixedStyle()
{
    static const QByteArray style = docxOf(
        {"<w:document " + wordNamespaces() +
             "><w:body><w:p><w:r><w:t>技术交底</w:t></w:r></w:p><w:p><w:bookmarkStart w:id=\"0\" "
             "w:name=\"主单元格\"/><w:bookmarkEnd w:id=\"0\"/></w:p><w:p><w:bookmarkStart w:id=\"1\" "
             "w:name=\"工程名称\"/><w:bookmarkEnd w:id=\"1\"/></w:p><w:sectPr/></w:body></w:document>",
         "<w:styles " + wordNamespaces() +
             "><w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:name w:val=\"heading 1\"/><w:rPr><w:b/>"
             "</w:rPr></w:style></w:styles>",
         {},
         "<w:hdr " + wordNamespaces() +
             "><w:p><w:bookmarkStart w:id=\"2\" w:name=\"交底日期\"/><w:bookmarkEnd "
             "w:id=\"2\"/></w:p></w:hdr>"});
    return style;
}

inline const QByteArray& fixedMaterial()
{
    static const QByteArray material = docxOf(
        {"<w:document " + wordNamespaces() +
             "><w:body><w:p><w:pPr><w:pStyle w:val=\"Heading\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
             "w:val=\"1\"/></w:numPr></w:pPr><w:bookmarkStart w:id=\"5\" "
             "w:name=\"材料\"/><w:r><w:t>模板</w:t>"
             "</w:r><w:bookmarkEnd w:id=\"5\"/></w:p><w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" "
             "name=\"图\"/></wp:inline></w:drawing></w:r><w:hyperlink "
             "r:id=\"rId5\"><w:r><w:t>规范</w:t></w:r>"
             "</w:hyperlink></w:p><w:sectPr/></w:body></w:document>",
         "<w:styles " + wordNamespaces() +
             "><w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:name w:val=\"heading 1\"/><w:rPr><w:i/>"
             "</w:rPr></w:style></w:styles>",
         "<w:numbering " + wordNamespaces() +
             "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
             "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
             "w:val=\"0\"/></w:num></w:numbering>"});
    return material;
}

inline QList<QByteArray> splitParts(const QByteArray& xml)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = xml.indexOf(partSeparator, from);
        parts.append(xml.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            return parts;
        from = at + qsizetype(std::strlen(partSeparator));
    }
}

// The document an input stands for (see the namespace's comment).
inline QByteArray documentOf(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    return data[0] % 2 == 0 ? rest : docxOf(splitParts(rest));
}

inline void compose(const QByteArray& style, const QByteArray& material)
{
    try {
        DocxComposer(style).compose(material, fields());
    } catch (const ComposeDeclined&) {
    } catch (const DocumentRefused&) {
    }
}

// The document as material into the fixed style and as style around the fixed material;
// zip bytes also split into a style and a material by a leading 32-bit length.
inline void composer(const uint8_t* data, size_t size)
{
    const QByteArray document = documentOf(data, size);
    compose(fixedStyle(), document);
    compose(document, fixedMaterial());
    if (size < 5 || data[0] % 2 != 0)
        return;
    quint32 styleSize = 0;
    std::memcpy(&styleSize, data + 1, 4);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 5, qsizetype(size - 5));
    styleSize = quint32(styleSize % quint32(rest.size() + 1));
    compose(rest.left(styleSize), rest.mid(styleSize));
}

inline void docxText(const uint8_t* data, size_t size)
{
    (void)DocxText::extract(documentOf(data, size));
}

// Zip bytes as they are: read, and what was read written and read back the same.
inline void zipPackage(const uint8_t* data, size_t size)
{
    const QByteArray zip(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ZipPackage package = ZipPackage::read(zip);
        const ZipPackage again = ZipPackage::read(package.write());
        if (again.names() != package.names())
            __builtin_trap();
        for (const QString& name : package.names()) {
            if (again.entry(name) != package.entry(name))
                __builtin_trap();
        }
    } catch (const ComposeDeclined&) {
    } catch (const DocumentRefused&) {
    }
}

} // namespace FuzzHarness
