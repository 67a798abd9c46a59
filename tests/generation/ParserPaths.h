/*
 * Builds small .docx packages from XML fragments and sends a document through each of the
 * program's parsers, reporting each path as an Outcome. entries() always writes six fixed package
 * parts around the fragments in Parts, and docx() zips them with ZipPackage. plainStyle() and
 * plainMaterial() supply the fixed partner for a document under test. asMaterial, asStyle and
 * intoItself run DocxComposer through outcomeOf, which also checks that the composed bytes can be
 * read back. asPackage and asText reach ZipPackage and DocxText directly.
 */
#pragma once

#include "composer/DocxComposer.h"
#include "composer/ZipPackage.h"
#include "search/DocxText.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The paths a document from outside takes through the program's own parsers, and what
// came of it. Any other exception than the two the composer may throw fails the test.
namespace ParserPaths {

// Broken: a composed briefing whose text cannot be read back.
enum class Outcome { Result, Declined, Refused, Broken };

// Gives each outcome a word for test messages; the "?" after the switch is reached only by a value
// that matches none of the four enumerators.
inline const char* toString(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Result: return "result";
    case Outcome::Declined: return "declined";
    case Outcome::Refused: return "refused";
    case Outcome::Broken: return "broken";
    }
    return "?";
}

// Declares the w, r and wp prefixes on the document, styles and numbering roots, so fragments in
// Parts can use those prefixes without declaring them.
inline const QByteArray wordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";

// The parts of a small .docx; empty ones are left out or get a default.
struct Parts {
    // Goes after the namespaces inside the w:document start tag, so it must be well-formed
    // attribute text; it can add further namespace declarations.
    QByteArray rootAttributes; // extra attributes of the document's root
    // Placed between w:body and a trailing empty w:sectPr.
    QByteArray body;
    QByteArray styles;
    QByteArray numbering;
    // Follows rId1 (styles) and rId2 (numbering) in the main part's relationships, so its ids must
    // differ from those two.
    QByteArray rels; // extra relationships of the main part
    // Name and bytes of further package entries, added after the six built ones.
    QList<QPair<QString, QByteArray>> extra;
};

// Styles and numbering are always written; an empty fragment gives an empty root element rather
// than no part.
inline QList<QPair<QString, QByteArray>> entries(const Parts& parts)
{
    // Prefixed to every generated XML part.
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    QList<QPair<QString, QByteArray>> entries;
    // Defaults cover rels, xml and png entries, so a png in extra gets a content type; only the
    // main document has an override.
    entries.append({QStringLiteral("[Content_Types].xml"),
                    declaration +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"});
    // The package relationship rId1 points at word/document.xml, the part a reader starts from.
    entries.append(
        {QStringLiteral("_rels/.rels"),
         declaration +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"});
    entries.append(
        {QStringLiteral("word/_rels/document.xml.rels"),
         declaration +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/numbering\" Target=\"numbering.xml\"/>" +
             parts.rels + "</Relationships>"});
    // A space always separates the namespaces from rootAttributes, even when rootAttributes is
    // empty.
    entries.append({QStringLiteral("word/document.xml"), declaration + "<w:document " + wordNamespaces + " " +
                                                             parts.rootAttributes + "><w:body>" + parts.body +
                                                             "<w:sectPr/></w:body></w:document>"});
    entries.append({QStringLiteral("word/styles.xml"),
                    declaration + "<w:styles " + wordNamespaces + ">" + parts.styles + "</w:styles>"});
    entries.append({QStringLiteral("word/numbering.xml"), declaration + "<w:numbering " + wordNamespaces +
                                                              ">" + parts.numbering + "</w:numbering>"});
    entries.append(parts.extra);
    return entries;
}

// Each entry is set on the package in list order; write() returns the archive bytes.
inline QByteArray docx(const Parts& parts)
{
    ZipPackage package;
    for (const auto& [name, bytes] : entries(parts))
        package.setEntry(name, bytes);
    return package.write();
}

// One paragraph with one run; xml:space preserve keeps leading and trailing spaces. The text is
// inserted raw, so it must already be escaped XML. w:pPr is present even when properties is empty.
inline QByteArray paragraph(const QByteArray& text, const QByteArray& properties = {})
{
    return "<w:p><w:pPr>" + properties + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}

// A paragraph style whose run properties are the look fragment, for example "<w:b/>" for bold.
inline QByteArray headingStyle(const QByteArray& id, const QByteArray& name, const QByteArray& look)
{
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/><w:rPr>" +
           look + "</w:rPr></w:style>";
}

// A style as bundled ones are: the insertion bookmark between two paragraphs.
inline QByteArray plainStyle()
{
    // The styleId Heading is also defined by plainMaterial, there italic, so a composition meets
    // two definitions of one id.
    Parts parts;
    parts.body = paragraph("技术交底") +
                 "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"主单元格\"/><w:bookmarkEnd w:id=\"0\"/></w:p>" +
                 paragraph("交底人：");
    parts.styles = headingStyle("Heading", "heading 1", "<w:b/>");
    return docx(parts);
}

// A material that uses what the composer carries over: a style, a list, a bookmark, a
// drawing's id and a hyperlink.
inline QByteArray plainMaterial()
{
    // The list paragraph uses numId 1, defined in numbering; the bookmark has id 5, the drawing
    // docPr id 1, and the hyperlink refers to rId9 from rels.
    Parts parts;
    parts.body =
        paragraph("模板支设", "<w:pStyle w:val=\"Heading\"/>") +
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
        "<w:bookmarkStart w:id=\"5\" w:name=\"材料\"/><w:r><w:t>立杆间距</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"5\"/></w:p>"
        "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"图\"/></wp:inline></w:drawing></w:r>"
        "<w:hyperlink r:id=\"rId9\"><w:r><w:t>规范</w:t></w:r></w:hyperlink></w:p>" +
        paragraph("完");
    parts.styles = headingStyle("Heading", "heading 1", "<w:i/>");
    // numId 1 maps to abstractNum 0, a decimal level 0 shown as "%1.".
    parts.numbering = "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                      "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    // rId9 is an external hyperlink, added after the fixed rId1 and rId2.
    parts.rels = "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/>";
    return docx(parts);
}

// A function-local static, built on the first call; every path gets the same single-field list.
inline const BriefingFields& fields()
{
    static const BriefingFields values = {{QStringLiteral("工程名称"), QStringLiteral("滨江花园")}};
    return values;
}

// A composed briefing must itself be a package whose text can be read.
inline Outcome outcomeOf(const std::function<QByteArray()>& work)
{
    // work() runs inside the try, so exceptions from constructing DocxComposer are mapped as well
    // as those from compose. A falsy extract result means the composed package is Broken. Any
    // other exception leaves the function and fails the test.
    try {
        return DocxText::extract(work()) ? Outcome::Result : Outcome::Broken;
    } catch (const ComposeDeclined& declined) {
        qDebug() << "declined:" << declined.reason();
        return Outcome::Declined;
    } catch (const DocumentRefused& refused) {
        qDebug() << "refused:" << refused.reason();
        return Outcome::Refused;
    }
}

inline Outcome asMaterial(const QByteArray& document)
{
    // The document is the material, composed into the fixed plainStyle.
    return outcomeOf([&] { return DocxComposer(plainStyle()).compose(document, fields()); });
}

inline Outcome asStyle(const QByteArray& document)
{
    // The document is the style, receiving the fixed plainMaterial.
    return outcomeOf([&] { return DocxComposer(document).compose(plainMaterial(), fields()); });
}

inline Outcome intoItself(const QByteArray& document)
{
    // The same bytes serve as style and material.
    return outcomeOf([&] { return DocxComposer(document).compose(document, fields()); });
}

inline Outcome asPackage(const QByteArray& document)
{
    // Only the zip read is exercised; there is no text check, and declines and refusals are mapped
    // without logging.
    try {
        ZipPackage::read(document);
        return Outcome::Result;
    } catch (const ComposeDeclined&) {
        return Outcome::Declined;
    } catch (const DocumentRefused&) {
        return Outcome::Refused;
    }
}

// Text or nothing; extract() itself must not throw.
inline Outcome asText(const QByteArray& document)
{
    // A falsy result counts as Declined, not Broken, because nothing was composed here.
    return DocxText::extract(document) ? Outcome::Result : Outcome::Declined;
}

} // namespace ParserPaths
