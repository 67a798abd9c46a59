/*
 * Checks that DocxComposer builds the same briefing as the office engine does. DocxComposer merges
 * a material .docx into a style .docx and writes field values into bookmarks. Fixtures come from
 * the bundled library database and from packages built by hand with ZipPackage. engineView reduces
 * any .docx to the engine's plain-text lines plus the table and picture counts of its Word export,
 * so a composed file and an engine-made file are compared through the same view. Other cases check
 * that untouched zip entries are copied raw, and that unsupported material throws ComposeDeclined,
 * which ComposingBriefingMaker routes to an engine maker created only when needed. They also check
 * that a killed parser process is restarted and that rewriting fields leaves each value once.
 */
#include "composer/ComposeDeclined.h"
#include "composer/DocxComposer.h"
#include "composer/DocxParts.h"
#include "composer/ZipPackage.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "frame/OfficeDocument.h"
#include "generation/ComposingBriefingMaker.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/TempProgramFolder.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

namespace {

// Bookmark where the engine path inserts material; withoutMark repeats the same literal in its
// XPath, so both must change together.
const QString mark = QStringLiteral("主单元格");

// Name/value pairs written into bookmarks on both paths. The third value holds a tab so the engine
// read-back can check that it survives. valuesWrittenTwiceAppearOnce edits entry 0 by index, so
// the project name must stay first.
const BriefingFields fields = {{QStringLiteral("工程名称"), QStringLiteral("滨江花园二期")},
                               {QStringLiteral("建设单位"), QStringLiteral("墨川置业")},
                               {QStringLiteral("施工单位"), QStringLiteral("墨川建设\t三分公司")},
                               {QStringLiteral("交底日期"), QStringLiteral("2026-12-13")}};

// One library row: its Name column and the document bytes held in its OLE column.
struct Document {
    QString name;
    QByteArray bytes;
};

// Every row of the given table whose Tid matches, in recordset order; an empty list when none
// match. The table name is spliced into the SQL text, and only tid is bound as a parameter.
QList<Document> library(const QString& table, int tid)
{
    Connection connection(builtProgram().libraryDatabase());
    Recordset records(connection);
    records.open({QStringLiteral("Select * From %1 Where Tid=?").arg(table), {tid}});
    QList<Document> documents;
    // Walks the recordset from first() until eof(), so an empty result never reads a row.
    for (records.first(); !records.eof(); records.next())
        documents.append({records.value(QStringLiteral("Name")).toString(),
                          records.value(QStringLiteral("OLE")).toByteArray()});
    return documents;
}

// A .docx written by hand: the parts given, with the package's relationships.
QByteArray docx(const QByteArray& body, const QByteArray& styles, const QByteArray& numbering,
                const QList<QPair<QString, QByteArray>>& extraParts = {}, const QByteArray& extraRels = {},
                const QByteArray& extraTypes = {})
{
    // Namespace declarations for the w and r prefixes, placed on the document, styles and
    // numbering roots alike.
    const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The content types always override document, styles and numbering. extraTypes lands inside
    // Types, so callers add Default or Override entries for their extra parts there. The document
    // relationships fix rId1 to styles and rId2 to numbering, so extraRels must use other ids
    // (rId3, rId9 and rId10 below).
    ZipPackage package;
    package.setEntry(
        QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>" +
            extraTypes + "</Types>");
    package.setEntry(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    package.setEntry(QStringLiteral("word/_rels/document.xml.rels"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                     "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
                     "Target=\"numbering.xml\"/>" +
                         extraRels + "</Relationships>");
    package.setEntry(QStringLiteral("word/document.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + "><w:body>" + body +
                         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>");
    package.setEntry(QStringLiteral("word/styles.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + w + ">" + styles +
                         "</w:styles>");
    package.setEntry(QStringLiteral("word/numbering.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering " + w + ">" + numbering +
                         "</w:numbering>");
    // Extra parts are set after the fixed ones, for example the footnotes part or a PNG under
    // word/media.
    for (const auto& [name, bytes] : extraParts)
        package.setEntry(name, bytes);
    // The zip bytes of the finished package.
    return package.write();
}

// Always emits a pPr, empty when no properties are given. xml:space="preserve" keeps leading and
// trailing spaces of the text, such as in "详见 ".
QByteArray paragraph(const QByteArray& text, const QByteArray& properties = {})
{
    return "<w:p><w:pPr>" + properties + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}

// Level defaults to 0. For example, listParagraph("复核标高", 5) gives ilvl 0 and numId 5, which
// richMaterial binds to abstract list 11.
QByteArray listParagraph(const QByteArray& text, int numId, int level = 0)
{
    return paragraph(text, "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\"" +
                               QByteArray::number(numId) + "\"/></w:numPr>");
}

// One level-0 definition that starts at 1, with the given number format and label text. With
// "decimal" and "%1." the third paragraph is labelled "3.", which listsAndStyles expects.
QByteArray abstractList(int id, const QByteArray& format, const QByteArray& text)
{
    return "<w:abstractNum w:abstractNumId=\"" + QByteArray::number(id) +
           "\"><w:multiLevelType w:val=\"hybridMultilevel\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
           "<w:numFmt w:val=\"" +
           format + "\"/><w:lvlText w:val=\"" + text +
           "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
           "</w:abstractNum>";
}

// Lists, a table, a heading whose style the bundled styles define differently, a
// style of its own and a picture.
QByteArray richMaterial()
{
    // Normal sets size 22 half-points. Heading1 is bold, coloured and size 40, unlike the bundled
    // style's Heading1, which listsAndStyles expects at 28. KeyPoint is a custom style, and
    // TableGrid gives the table its borders.
    const QByteArray styles =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:sz w:val=\"22\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
        "<w:rPr><w:b/><w:color w:val=\"C00000\"/><w:sz w:val=\"40\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"KeyPoint\"><w:name w:val=\"要点\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table "
        "Grid\"/><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/><w:insideH "
        "w:val=\"single\" "
        "w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style>";
    // Abstract ids 7, 9 and 11 sit behind numIds 1, 2 and 5. The two id sets differ, and 5 skips
    // values, so the composer must carry each mapping rather than assume matching numbers.
    const QByteArray numbering = abstractList(7, "decimal", "%1.") + abstractList(9, "bullet", "•") +
                                 abstractList(11, "lowerLetter", "%1)") +
                                 "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>"
                                 "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"9\"/></w:num>"
                                 "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"11\"/></w:num>";
    // A table cell 3000 twips wide holding one paragraph.
    auto cell = [](const QByteArray& text) {
        return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" + paragraph(text) + "</w:tc>";
    };
    // A two-by-two table, its column widths matching the cell widths.
    const QByteArray table =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"6000\" w:type=\"dxa\"/>"
        "</w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
        "<w:tr>" +
        cell("检查项目") + cell("允许偏差") + "</w:tr><w:tr>" + cell("轴线位置") + cell("5 mm") +
        "</w:tr></w:tbl>";
    // A solid 48×48 image encoded as PNG in memory through a QBuffer, then stored as
    // word/media/image1.png.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // An inline drawing that embeds rId9 at 914400 by 914400 EMU, which is one inch square.
    const QByteArray picture =
        "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "wordprocessingDrawing\"><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"1\" name=\"示意图\"/>"
        "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr "
        "id=\"0\" "
        "name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
        "r:embed=\"rId9\"/><a:stretch>"
        "<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
        "cx=\"914400\" "
        "cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    // Order: heading, numbered list of three, plain paragraph, bullet list of two, second heading,
    // table, lettered list of two, picture, KeyPoint paragraph, then a paragraph whose hyperlink
    // uses rId10. The plain paragraph between lists checks that counting resumes by numId, not by
    // adjacency.
    const QByteArray body = paragraph("一、施工准备", "<w:pStyle w:val=\"Heading1\"/>") +
                            listParagraph("材料进场验收", 1) + listParagraph("机具检查", 1) +
                            listParagraph("技术交底到班组", 1) + paragraph("注意事项如下：") +
                            listParagraph("佩戴安全帽", 2) + listParagraph("系好安全带", 2) +
                            paragraph("二、质量标准", "<w:pStyle w:val=\"Heading1\"/>") + table +
                            listParagraph("复核轴线", 5) + listParagraph("复核标高", 5) + picture +
                            paragraph("以上要点须逐条落实。", "<w:pStyle w:val=\"KeyPoint\"/>") +
                            "<w:p><w:r><w:t xml:space=\"preserve\">详见 </w:t></w:r><w:hyperlink "
                            "r:id=\"rId10\"><w:r><w:t>规范全文"
                            "</w:t></w:r></w:hyperlink></w:p>";
    // Adds the image part, the image relationship rId9, the external hyperlink rId10, and a png
    // Default content type so the image part is typed.
    return docx(body, styles, numbering, {{QStringLiteral("word/media/image1.png"), png}},
                "<Relationship Id=\"rId9\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/image1.png\"/><Relationship Id=\"rId10\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                "Target=\"https://example.org/gb50666\" TargetMode=\"External\"/>",
                "<Default Extension=\"png\" ContentType=\"image/png\"/>");
}

// A body whose first paragraph carries a footnote reference, with its footnotes part and
// relationship rId3. The composer must decline it with a reason naming footnoteReference.
QByteArray footnoteMaterial()
{
    const QByteArray footnotes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes "
                                 "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                                 "main\"><w:footnote w:id=\"1\"><w:p><w:r>"
                                 "<w:t>见规范第4.2条。</w:t></w:r></w:p></w:footnote></w:footnotes>";
    return docx(
        "<w:p><w:r><w:t>模板支设应牢固</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        "<w:p><w:r><w:t>结束</w:t></w:r></w:p>",
        {}, {}, {{QStringLiteral("word/footnotes.xml"), footnotes}},
        "<Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" "
        "Target=\"footnotes.xml\"/>",
        "<Override PartName=\"/word/footnotes.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>");
}

// The document part of a .docx changed by edit.
QByteArray editDocument(const QByteArray& docxBytes, const std::function<void(pugi::xml_node body)>& edit)
{
    // Reads the zip, parses document.xml, and hands w:body to edit, which changes the tree in
    // place through the pugi handle. It then serializes the part back into the package.
    ZipPackage package = ZipPackage::read(docxBytes);
    XmlPart document;
    document.parse(package.entry(QStringLiteral("word/document.xml")), QStringLiteral("document"));
    edit(document.root().child("w:body"));
    package.setEntry(QStringLiteral("word/document.xml"), document.serialize());
    return package.write();
}

// The style with its insertion bookmark removed, so the composer and the engine both take their
// no-bookmark branch.
QByteArray withoutMark(const QByteArray& style)
{
    return editDocument(style, [](pugi::xml_node body) {
        // Only the first bookmarkStart with that name is taken.
        const pugi::xpath_node start = body.select_node("//w:bookmarkStart[@w:name='主单元格']");
        const pugi::xml_node node = start.node();
        const QByteArray id = node.attribute("w:id").value();
        pugi::xml_node paragraph = node.parent();
        paragraph.remove_child(node);
        // The matching bookmarkEnd is looked up by w:id among the same paragraph's children only.
        paragraph.remove_child(paragraph.find_child_by_attribute("w:bookmarkEnd", "w:id", id.constData()));
    });
}

QString fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

// QVERIFY and QCOMPARE return only from this helper on failure, so callers check
// QTest::currentTestFailed, as equalsEnginePath does after copiedAsStored.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An empty array when the file cannot be opened, which the engineView checks and the non-empty
// check in declines then catch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the engine makes of a .docx: its text as the engine's text export writes it
// (paragraph by paragraph, tables cell by cell, list labels included), and the number
// of tables and pictures in the engine's own Word export.
struct EngineView {
    QStringList lines;
    int tables = 0;
    int pictures = 0;
};

// scratch is a path prefix. Each caller passes its own ("c", "e", "l") so the text and Word
// exports of two views never overwrite each other.
EngineView engineView(const QString& path, const QString& scratch)
{
    OfficeDocument document(path);
    const QString text = scratch + QStringLiteral(".txt");
    const QString word = scratch + QStringLiteral(".docx");
    EngineView view;
    // If the text export fails, the view is returned empty. equalsEnginePath requires more than
    // ten lines, so two failed views cannot pass as equal.
    if (!document.lok().saveAs(fileUrl(text).toUtf8().constData(), "txt", "UTF8,LF"))
        return view;
    // The Word export is made only to count tables and pictures in the engine's own XML.
    document.exportWord(word);
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    // Splits on CRLF, CR or LF alike, so the line-ending style never affects the comparison.
    view.lines = QString::fromUtf8(readFile(text)).split(lineEnd);
    // Trailing blank lines are dropped, then every line is trimmed. Indentation differences are
    // ignored, but blank lines inside the text still count.
    while (!view.lines.isEmpty() && view.lines.last().trimmed().isEmpty())
        view.lines.removeLast();
    for (QString& line : view.lines)
        line = line.trimmed();
    const QString xml = DocxReader::documentXml(readFile(word));
    // "<w:tbl>" matches only tables written without attributes. "<pic:pic" is a prefix, so it
    // matches a picture whether or not the element has attributes.
    view.tables = xml.count(QStringLiteral("<w:tbl>"));
    view.pictures = xml.count(QStringLiteral("<pic:pic"));
    return view;
}

} // namespace

// The composer against the engine path, on every material of the bundled library and on
// fixtures made here.
class TestDocxComposer : public QObject {
    Q_OBJECT

private slots:
    // The engine profile is set before any engine use. At least two styles are required for the
    // "second style" row and for m_styles[1], and enough materials for m_materials[1].
    void initTestCase()
    {
        useTestEngineProfile();
        QVERIFY(m_dir.isValid());
        m_styles = library(QStringLiteral("Template"), 1);
        m_materials = library(QStringLiteral("Material"), 2);
        QVERIFY(m_styles.size() >= 2);
        QVERIFY(m_materials.size() >= 10);
    }

    // One row per bundled material with the first style. Extra rows add the second style, the rich
    // fixture, and the style without its bookmark, which exercises insertion at the start.
    void equalsEnginePath_data()
    {
        QTest::addColumn<QByteArray>("style");
        QTest::addColumn<QByteArray>("material");
        const QByteArray style = m_styles[0].bytes;
        for (const Document& material : m_materials)
            QTest::newRow(qPrintable(material.name)) << style << material.bytes;
        QTest::newRow("second style") << m_styles[1].bytes << m_materials[0].bytes;
        QTest::newRow("lists, table, picture, styles defined differently") << style << richMaterial();
        const QByteArray bare = withoutMark(style);
        QTest::newRow("style without 主单元格") << bare << m_materials[0].bytes;
        QTest::newRow("style without 主单元格, rich material") << bare << richMaterial();
    }

    // The composed briefing opens in the engine and reads as the engine path's does.
    void equalsEnginePath()
    {
        // Both paths write to the same file names in m_dir, so each row overwrites the previous
        // row's files.
        QFETCH(QByteArray, style);
        QFETCH(QByteArray, material);

        const QString composedPath = m_dir.filePath(QStringLiteral("composed.docx"));
        const QByteArray composedBytes = DocxComposer(style).compose(material, fields);
        writeFile(composedPath, composedBytes);
        // Checked first, because a package whose raw entries are wrong should not go on to the
        // engine comparison.
        copiedAsStored(style, composedBytes);
        if (QTest::currentTestFailed())
            return;

        // The engine path as the generation worker runs it: at the bookmark, or without
        // it before everything the body holds.
        const QString stylePath = m_dir.filePath(QStringLiteral("style.docx"));
        const QString materialPath = m_dir.filePath(QStringLiteral("material.docx"));
        const QString enginePath = m_dir.filePath(QStringLiteral("engine.docx"));
        writeFile(stylePath, style);
        writeFile(materialPath, material);
        {
            // The braces close the document before engineView reopens engine.docx.
            OfficeDocument document(stylePath);
            // Inserts at the bookmark when the style has one; otherwise the material goes before
            // the whole body.
            if (document.gotoBookmark(mark))
                document.insertFile(materialPath);
            else
                document.insertFileAtStart(materialPath);
            // Fields are written after insertion, so bookmarks brought in by the material are
            // filled as well.
            for (const auto& [name, value] : fields)
                document.setBookmarkText(name, value);
            document.saveAs(enginePath);
        }

        const EngineView composed = engineView(composedPath, m_dir.filePath(QStringLiteral("c")));
        const EngineView engine = engineView(enginePath, m_dir.filePath(QStringLiteral("e")));
        // Guards against both views being empty or near empty, which would otherwise compare
        // equal.
        QVERIFY(composed.lines.size() > 10);
        QVERIFY2(composed.lines == engine.lines,
                 qPrintable(QStringLiteral("composed:\n%1\n---- engine:\n%2")
                                .arg(composed.lines.join(u'\n'), engine.lines.join(u'\n'))));
        QCOMPARE(composed.tables, engine.tables);
        QCOMPARE(composed.pictures, engine.pictures);
    }

    // The style's entries the composition left alone are its own stored bytes, not
    // compressed anew; every part of the briefing reads the same through a reader of our
    // own as when each entry is deflated again.
    static void copiedAsStored(const QByteArray& style, const QByteArray& composed)
    {
        // Every entry of the style must exist in the composed package under the same name.
        ZipReader styleZip(style);
        ZipReader composedZip(composed);
        int copied = 0;
        for (qint64 i = 0; i < styleZip.count(); ++i) {
            const QString name = styleZip.name(i);
            StoredEntry stored;
            const QByteArray bytes = styleZip.read(i, &stored);
            const qint64 at = composedZip.indexOf(name);
            QVERIFY2(at >= 0, qPrintable(name));
            StoredEntry copy;
            // Entries whose content changed, or whose raw data the reader did not return, are
            // skipped. Every other entry must keep the style's compressed bytes exactly.
            if (composedZip.read(at, &copy) != bytes || stored.data.isNull())
                continue;
            QVERIFY2(copy.data == stored.data, qPrintable(name));
            ++copied;
        }
        // At least three entries must have been copied raw, so the check cannot pass vacuously.
        QVERIFY(copied >= 3);
        // Each entry is rebuilt through setEntry, which must not mark it stored. DocxReader must
        // then read every part of the composed package the same as the freshly deflated one; a
        // null part means the reader failed on it.
        const ZipPackage package = ZipPackage::read(composed);
        ZipPackage anew;
        for (const QString& name : package.names()) {
            anew.setEntry(name, package.entry(name));
            QVERIFY(!anew.isStored(name));
        }
        const QByteArray deflated = anew.write();
        for (const QString& name : package.names()) {
            const QByteArray part = DocxReader::zipEntry(composed, name);
            QVERIFY2(!part.isNull(), qPrintable(name));
            QVERIFY2(part == DocxReader::zipEntry(deflated, name), qPrintable(name));
        }
    }

    // Each list keeps its own counting and the renamed heading style keeps its look.
    void listsAndStyles()
    {
        // Labels show each list counting on its own: "3." is the third decimal item, "•" is the
        // bullet, and "b)" is the second lettered item under numId 5.
        const QByteArray composed = DocxComposer(m_styles[0].bytes).compose(richMaterial(), fields);
        const QString path = m_dir.filePath(QStringLiteral("lists.docx"));
        writeFile(path, composed);
        const QStringList lines = engineView(path, m_dir.filePath(QStringLiteral("l"))).lines;
        QVERIFY2(lines.contains(QStringLiteral("3. 技术交底到班组")), qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(QStringLiteral("• 系好安全带")));
        QVERIFY(lines.contains(QStringLiteral("b) 复核标高")));

        ZipPackage package = ZipPackage::read(composed);
        XmlPart styles;
        styles.parse(package.entry(QStringLiteral("word/styles.xml")), QStringLiteral("styles"));
        // The material's Heading1 clashes with the style's, so it is expected as Heading12 with
        // display name "heading 1 (2)". KeyPoint has no clash and keeps its id.
        const pugi::xml_node renamed =
            styles.root().find_child_by_attribute("w:style", "w:styleId", "Heading12");
        QVERIFY(renamed);
        QCOMPARE(QString::fromUtf8(renamed.child("w:name").attribute("w:val").value()),
                 QStringLiteral("heading 1 (2)"));
        QVERIFY(styles.root().find_child_by_attribute("w:style", "w:styleId", "KeyPoint"));
        // The picture and the link come along under new relationships.
        const QString rels = QString::fromUtf8(package.entry(QStringLiteral("word/_rels/document.xml.rels")));
        QVERIFY(
            rels.contains(QStringLiteral("Target=\"https://example.org/gb50666\" TargetMode=\"External\"")));
        // The material's image1.png clashes with the style's part of the same name, so it is
        // expected as image1_2.png.
        QVERIFY(package.contains(QStringLiteral("word/media/image1_2.png")));
        QVERIFY(package.contains(QStringLiteral("word/media/image1.png"))); // the style's own
        // The bundled Heading1 stays as the style defines it.
        const pugi::xml_node own = styles.root().find_child_by_attribute("w:style", "w:styleId", "Heading1");
        // The style's own Heading1 keeps size 28; the material's size 40 went to the renamed
        // style.
        QCOMPARE(QByteArray(own.child("w:rPr").child("w:sz").attribute("w:val").value()), QByteArray("28"));
    }

    void declines_data()
    {
        QTest::addColumn<QByteArray>("material");
        QTest::addColumn<QString>("reason");
        // Each row pairs a material with text its decline reason must contain.
        QTest::newRow("footnote") << footnoteMaterial() << QStringLiteral("footnoteReference");
        // Half the bytes of a real material are no longer a readable package.
        QTest::newRow("truncated") << m_materials[0].bytes.left(m_materials[0].bytes.size() / 2)
                                   << QStringLiteral("not a .docx");
        const QString docxPath = m_dir.filePath(QStringLiteral("m.docx"));
        const QString doc = m_dir.filePath(QStringLiteral("m.doc"));
        writeFile(docxPath, m_materials[0].bytes);
        // The engine re-exports a bundled material to m.doc, whose bytes the composer must reject
        // as not a .docx.
        OfficeDocument(docxPath).exportWord(doc);
        QTest::newRow(".doc") << readFile(doc) << QStringLiteral("not a .docx");
        QTest::newRow("field") << docx_with_field() << QStringLiteral("fldSimple");
        // The prefix x is bound to the WordprocessingML namespace inside the body, and the decline
        // reason must name that prefix.
        QTest::newRow("another prefix for WordprocessingML")
            << docx("<w:p><x:r "
                    "xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:t>甲"
                    "</x:t></x:r></w:p><w:p><w:r><w:t>乙</w:t></w:r></w:p>",
                    {}, {})
            << QStringLiteral("unusual prefix x");
    }

    // What the composer does not handle goes to the engine path, never a wrong result.
    void declines()
    {
        QFETCH(QByteArray, material);
        QFETCH(QString, reason);
        // Guards against an empty fixture, such as a failed .doc export.
        QVERIFY(!material.isEmpty());
        // compose must throw ComposeDeclined; returning anything at all fails the row.
        try {
            DocxComposer(m_styles[0].bytes).compose(material, fields);
            QFAIL("composed");
        } catch (const ComposeDeclined& declined) {
            QVERIFY2(declined.reason().contains(reason), qPrintable(declined.reason()));
        }

        // The composing maker hands that material to the engine path.
        struct Engine : BriefingMaker {
            QByteArray style;
            int made = 0;
            void setStyle(const QByteArray& s, const QString&) override { style = s; }
            QByteArray make(const QByteArray&, const QString&, const BriefingFields&) override
            {
                ++made;
                return QByteArrayLiteral("engine");
            }
        } engine;
        ComposingBriefingMaker maker(engine);
        maker.setStyle(m_styles[0].bytes, QStringLiteral("样式"));
        // setStyle on the composing maker does not reach the engine; the style is handed over only
        // when a material is declined.
        QVERIFY(engine.style.isEmpty()); // no engine work until a material needs it
        // A bundled material composes natively, so the result is not the stub's output and
        // lastComposed is true.
        QVERIFY(maker.make(m_materials[0].bytes, QStringLiteral("a"), fields) != "engine");
        QVERIFY(maker.lastComposed());
        // The declined material goes to the engine. It first receives the stored style, then makes
        // exactly one briefing.
        QCOMPARE(maker.make(material, QStringLiteral("b"), fields), QByteArrayLiteral("engine"));
        QVERIFY(!maker.lastComposed());
        QCOMPARE(engine.style, m_styles[0].bytes);
        QCOMPARE(engine.made, 1);
        QCOMPARE(maker.composedCount(), 1);

        // Made from a factory, the engine path exists only once a material needs it.
        int started = 0;
        // The factory runs at most once. Two declined materials start it once, engineCount counts
        // both, and a native material before them starts nothing.
        ComposingBriefingMaker lazy([&] {
            ++started;
            return std::make_unique<Engine>();
        });
        lazy.setStyle(m_styles[0].bytes, QStringLiteral("样式"));
        lazy.make(m_materials[1].bytes, QStringLiteral("a"), fields);
        QCOMPARE(started, 0);
        QCOMPARE(lazy.make(material, QStringLiteral("b"), fields), QByteArrayLiteral("engine"));
        lazy.make(material, QStringLiteral("c"), fields);
        QCOMPARE(started, 1);
        QCOMPARE(lazy.engineCount(), 2);
    }

    // A parsing worker lost between materials is replaced and given the style again;
    // one lost on a material costs that material.
    void lostParsingWorkerIsReplaced()
    {
        // Any engine use fails the test, so every material here must compose natively.
        struct NoEngine : BriefingMaker {
            void setStyle(const QByteArray&, const QString&) override { QFAIL("engine path used"); }
            QByteArray make(const QByteArray&, const QString&, const BriefingFields&) override { return {}; }
        } engine;
        ComposingBriefingMaker maker(engine);
        maker.setStyle(m_styles[0].bytes, QStringLiteral("样式"));
        QVERIFY(!maker.make(m_materials[0].bytes, QStringLiteral("a"), fields).isEmpty());
        // The maker's parser runs as a separate process; its id is taken to kill it.
        const qint64 first = maker.parser().processId();
        QVERIFY(first > 0);
        ::kill(pid_t(first), SIGKILL);
        // Waits until the maker notices the process is gone, before the next material is made.
        QTRY_VERIFY(!maker.parser().isRunning());
        // The next material still composes natively, which needs a second parser start that was
        // given the style again.
        QVERIFY(!maker.make(m_materials[1].bytes, QStringLiteral("b"), fields).isEmpty());
        QVERIFY(maker.lastComposed());
        QCOMPARE(maker.parser().starts(), 2);
    }

    // Values written twice appear once, and the bookmarks stay around them.
    void valuesWrittenTwiceAppearOnce()
    {
        // writeFields is called twice on an already composed briefing, once with the same values
        // and once with a changed project name.
        const QByteArray once = DocxComposer(m_styles[0].bytes).compose(m_materials[0].bytes, fields);
        BriefingFields changed = fields;
        changed[0].second = QStringLiteral("滨江花园三期");
        const QByteArray twice = DocxComposer::writeFields(DocxComposer::writeFields(once, fields), changed);
        const QString text = DocxReader::text(twice);
        QCOMPARE(text.count(QStringLiteral("滨江花园三期")), 1);
        // "滨江花园" is contained in the new value, so a count of one shows the old value was
        // replaced, not kept beside it.
        QCOMPARE(text.count(QStringLiteral("滨江花园")), 1);
        QCOMPARE(text.count(QStringLiteral("墨川置业")), 1);
        QVERIFY(DocxReader::bookmarks(twice).contains(QStringLiteral("工程名称")));

        const QString path = m_dir.filePath(QStringLiteral("twice.docx"));
        writeFile(path, twice);
        OfficeDocument document(path);
        // The engine still finds the bookmark around the new value, and the tab in the third value
        // reads back intact.
        QCOMPARE(document.bookmarkText(QStringLiteral("工程名称")), QStringLiteral("滨江花园三期"));
        QCOMPARE(document.bookmarkText(QStringLiteral("施工单位")), QStringLiteral("墨川建设\t三分公司"));
    }

    // Every bundled material composes natively with every bundled style: none falls back
    // to the engine, which is a hundred times slower.
    void bundledLibraryComposesNatively()
    {
        QStringList declined;
        // Declines are collected over every style and material pair, so one run reports all of
        // them together.
        for (const Document& style : std::as_const(m_styles)) {
            const DocxComposer composer(style.bytes);
            for (const Document& material : std::as_const(m_materials)) {
                try {
                    composer.compose(material.bytes, fields);
                } catch (const ComposeDeclined& reason) {
                    declined << QStringLiteral("%1 + %2: %3").arg(style.name, material.name, reason.reason());
                }
            }
        }
        QVERIFY2(declined.isEmpty(), qPrintable(declined.join(u'\n')));
    }

    // A header naming the project refers to its bookmark: the reference's stored result
    // is the value, as Word shows it without updating fields. A simple field too.
    void referencesShowTheValue()
    {
        // For each style, all parts whose names start with word/header are joined. The REF field
        // to the bookmark must be there with the value as its stored result.
        for (const Document& style : std::as_const(m_styles)) {
            const ZipPackage composed =
                ZipPackage::read(DocxComposer(style.bytes).compose(m_materials[0].bytes, fields));
            QString headers;
            for (const QString& name : composed.names())
                if (name.startsWith(QLatin1String("word/header")))
                    headers += QString::fromUtf8(composed.entry(name));
            QVERIFY2(headers.contains(QStringLiteral("REF 工程名称")), qPrintable(style.name));
            QVERIFY2(headers.contains(QStringLiteral(">滨江花园二期<")), qPrintable(style.name));
        }
        // A hand-built body with an empty 工程名称 bookmark, a simple REF field holding an old result,
        // and a PAGE field.
        const QByteArray simple =
            docx("<w:p><w:bookmarkStart w:id=\"7\" w:name=\"工程名称\"/><w:bookmarkEnd w:id=\"7\"/></w:p>"
                 "<w:p><w:fldSimple w:instr=\" REF 工程名称 \\h \"><w:r><w:t>旧名称</w:t></w:r></w:fldSimple>"
                 "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>",
                 {}, {});
        const QString text = DocxReader::text(DocxComposer::writeFields(simple, fields));
        QVERIFY2(!text.contains(QStringLiteral("旧名称")), qPrintable(text));
        // Two occurrences: one in the bookmark and one as the REF field's new result.
        QCOMPARE(text.count(QStringLiteral("滨江花园二期")), 2);
        QVERIFY2(text.contains(u'1'), qPrintable(text)); // other fields keep their result
    }

private:
    // A material holding a simple PAGE field. The composer declines such material, though
    // writeFields updates fields in a composed briefing.
    static QByteArray docx_with_field()
    {
        return docx("<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>"
                    "<w:p><w:r><w:t>x</w:t></w:r></w:p>",
                    {}, {});
    }

    // Holds every file the tests write; the directory and its files go away with the test object.
    QTemporaryDir m_dir;
    QList<Document> m_styles;
    QList<Document> m_materials;
};

QTEST_MAIN(TestDocxComposer)
#include "tst_docxcomposer.moc"
