// Briefings made in the real worker (briefing-render) with its own engine, and Word
// files checked there: what the engine cannot read is skipped with its reason, a worker
// that crashes or stays silent costs one material, a result that does not load again
// is never handed back, a style without 主单元格 keeps its first paragraph.

#include "data/Connection.h"
#include "data/ProcessTempFolder.h"
#include "data/Recordset.h"
#include "frame/OfficeDocument.h"
#include "generation/WorkerBriefingMaker.h"
#include "render/RenderWorker.h"
#include "render/WordFileCheck.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/TempProgramFolder.h"
#include "support/WordFixtures.h"
#include "worker/WorkerPrograms.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every maker here and each WordFileCheck::check starts the program at this path, which comes from
// the RENDER_WORKER macro.
const QString worker = QStringLiteral(RENDER_WORKER);
// This value fills the 工程名称 bookmark. makesBriefing expects it exactly once in the text, and
// bundledStylesNumberTheirPages expects it in the headers.
const QString projectName = QStringLiteral("滨江花园二期住宅工程");
// The bundled material's words, and the bundled style's.
const QString materialWords = QStringLiteral("立杆底部设垫板");
const QString styleTitle = QStringLiteral("施工技术交底记录");

// Sets an environment variable for the workers started while it lives.
class Environment {
public:
    // Only the name pointer is kept, not a copy, so the name must stay valid until the destructor
    // runs. The value is set as UTF-8 so the Chinese material names reach the worker intact.
    Environment(const char* name, const QString& value)
        : m_name(name)
    {
        qputenv(name, value.toUtf8());
    }
    // Unsets rather than restoring, so any value the variable had before this object is lost once
    // it is destroyed.
    ~Environment() { qunsetenv(m_name); }

private:
    const char* m_name;
};

// A Word 2003 XML document of the paragraphs.
QByteArray word2003Xml(const QStringList& paragraphs)
{
    // Paragraph text goes in without XML escaping, so callers pass only text free of markup
    // characters.
    QByteArray body;
    for (const QString& paragraph : paragraphs)
        body += "<w:p><w:r><w:t>" + paragraph.toUtf8() + "</w:t></w:r></w:p>";
    // The mso-application instruction and the wordml namespace on the root are what mark the bytes
    // as a Word 2003 XML document rather than plain XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<?mso-application progid=\"Word.Document\"?>\n"
           "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>" +
           body + "</w:body></w:wordDocument>\n";
}

// The scratch files the makers of this process have left, besides their styles.
QStringList scratchFiles()
{
    // Each maker's scratch files are looked for in the generation-* folders under this process's
    // temp folder. style.dat is left out because it lasts as long as the maker's style. An empty
    // result means every make removed its files, including makes that threw.
    QStringList files;
    const QDir root(ProcessTempFolder::ofProcess().path());
    for (const QString& folder : root.entryList({QStringLiteral("generation-*")}, QDir::Dirs))
        for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files))
            if (file != QLatin1String("style.dat"))
                files << file;
    return files;
}

} // namespace

class TestBriefingMaker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestEngineProfile();
        QVERIFY(QFileInfo(worker).isExecutable());
        QVERIFY(m_dir.isValid());
        // The bundled style and material are written to the temporary folder first, then read back
        // as bytes for the tests.
        extractStyle(m_dir.filePath(QStringLiteral("style.docx")));
        extractMaterial(m_dir.filePath(QStringLiteral("material.docx")));
        m_style = readFile(m_dir.filePath(QStringLiteral("style.docx")));
        m_material = readFile(m_dir.filePath(QStringLiteral("material.docx")));
        // The shared style must carry 主单元格 so the shared maker inserts into the table cell, unlike
        // the bookmark-less style built in styleWithoutMainCell.
        QVERIFY(DocxReader::bookmarks(m_style).contains(QStringLiteral("主单元格")));
        QVERIFY(DocxReader::text(m_material).contains(materialWords));
        // An RTF paragraph converted to the old "doc" format supplies the Word 97 material used by
        // materials and checkWordFiles.
        m_doc = WordFixtures::convert(
            WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("旧格式的素材：木工棚防火"))),
            QStringLiteral("doc"));
        // The conversion must start with the same four bytes the encrypted fixture is checked for
        // below.
        QVERIFY(m_doc.startsWith("\xD0\xCF\x11\xE0"));
        m_picture = WordFixtures::pictureOnly();
        QVERIFY(DocxReader::documentXml(m_picture).contains(QStringLiteral("<pic:pic")));
        m_encrypted = WordFixtures::encrypted(QStringLiteral("加密的素材"));
        // Word keeps a password-protected .docx in a compound file, not a zip.
        QVERIFY(m_encrypted.startsWith("\xD0\xCF\x11\xE0"));
        // One maker with its style set once serves makesBriefing, materials and libraryMaterials.
        // Tests that count worker starts, change the timeout or change the style build their own.
        m_maker = std::make_unique<WorkerBriefingMaker>(worker);
        m_maker->setStyle(m_style, styleTitle);
    }

    void makesBriefing()
    {
        // The second field names a bookmark the style does not have, and the make must still
        // succeed.
        const QByteArray docx =
            m_maker->make(m_material, QStringLiteral("模板安装技术交底"),
                          {{QStringLiteral("工程名称"), projectName}, {QStringLiteral("没有的书签"), "x"}});
        const QString text = DocxReader::text(docx);
        QVERIFY(text.contains(styleTitle));
        // Exactly one occurrence shows the value was written once, not appended beside an existing
        // one.
        QCOMPARE(text.count(projectName), 1);
        // At 主单元格, which sits in the style's table.
        QVERIFY(text.indexOf(materialWords) > text.indexOf(projectName));
        // The filled bookmark must still exist in the result.
        QVERIFY(DocxReader::bookmarks(docx).contains(QStringLiteral("工程名称")));
        // Scratch files must already be gone after a successful make.
        QCOMPARE(scratchFiles(), QStringList());
    }

    void materials_data()
    {
        using namespace WordFixtures;
        QTest::addColumn<QByteArray>("material");
        QTest::addColumn<QString>("reason");    // empty: a briefing is made
        QTest::addColumn<QStringList>("holds"); // what the briefing holds of the material
        // The field template has %1 for the instruction and %2 for the shown result.
        const QByteArray field = "{\\field{\\*\\fldinst %1}{\\fldrslt %2}}";
        auto fieldOf = [&](const QByteArray& instruction, const QString& result) {
            // QByteArray(field) makes a copy, so the in-place replace leaves the template
            // unchanged for the next call.
            return QByteArray(field).replace("%1", instruction).replace("%2", rtfText(result));
        };
        // An empty kind gives a footnote; passing \ftnalt marks the note as an endnote, as RTF
        // defines it.
        auto note = [](const QByteArray& kind, const QString& text) {
            return "{\\super\\chftn}{\\footnote" + kind + "\\pard\\plain{\\super\\chftn} " + rtfText(text) +
                   "}";
        };
        // An empty reason means a briefing must be made. The holds list names text or markup that
        // must then appear in the briefing's document XML.
        QTest::newRow("Word 97") << m_doc << "" << QStringList{QStringLiteral("木工棚防火")};
        QTest::newRow("only a picture") << m_picture << "" << QStringList{QStringLiteral("<pic:pic")};
        // Word 2003 XML loads, but its insert quietly adds nothing: the copy as ODF goes in.
        QTest::newRow("inserts only as ODF")
            << word2003Xml({QStringLiteral("二〇〇三格式的素材"), QStringLiteral("第二段")}) << ""
            << QStringList{QStringLiteral("二〇〇三格式的素材"), QStringLiteral("第二段")};
        QTest::newRow("one paragraph") << convert(rtfDocument(rtfParagraph(QStringLiteral("洞口临边防护"))))
                                       << "" << QStringList{QStringLiteral("洞口临边防护")};
        // Author, file name and date read otherwise once inserted into the style.
        QTest::newRow("mostly fields")
            << convert(rtfDocument("{\\info{\\author " + rtfText(QStringLiteral("李四")) + "}}" + "\\pard " +
                                   fieldOf("AUTHOR", QStringLiteral("李四")) + "\\par\n\\pard " +
                                   fieldOf("FILENAME", QStringLiteral("模板方案.docx")) + "\\par\n\\pard " +
                                   fieldOf("DATE \\\\@ \"yyyy-MM-dd\"", QStringLiteral("2019-03-01")) +
                                   "\\par\n"))
            << "" << QStringList{QStringLiteral("FILENAME"), QStringLiteral("AUTHOR")};
        // One footnote and one endnote sit inside the paragraph text. The briefing must still hold
        // references of both kinds.
        QTest::newRow("footnotes and endnotes between the words")
            << convert(rtfDocument(
                   "\\pard " + rtfText(QStringLiteral("模板")) + note({}, QStringLiteral("见规范第4.2条。")) +
                   rtfText(QStringLiteral("支设")) + note("\\ftnalt", QStringLiteral("尾注。")) +
                   rtfText(QStringLiteral("牢固")) + "\\par\n"))
            << "" << QStringList{QStringLiteral("footnoteReference"), QStringLiteral("endnoteReference")};
        // A picture between the words of a short paragraph.
        QTest::newRow("Word 97 with a picture and little text")
            << convert(rtfDocument("\\pard " + rtfText(QStringLiteral("图")) + rtfPicture() +
                                   rtfText(QStringLiteral("示例")) + "\\par\n"),
                       QStringLiteral("doc"))
            << "" << QStringList{QStringLiteral("<pic:pic"), QStringLiteral("示例")};
        // Cutting the bytes in half leaves a zip the engine cannot read, so the material is
        // skipped as unreadable.
        QTest::newRow("truncated docx")
            << m_material.left(m_material.size() / 2) << SkipReason::unreadable << QStringList();
        QTest::newRow("garbage") << QByteArray("garbage, not a document\n") << SkipReason::unreadable
                                 << QStringList();
        // Empty input is the only row without bytes; materials allows that only with the
        // unreadable reason.
        QTest::newRow("empty") << QByteArray() << SkipReason::unreadable << QStringList();
        QTest::newRow("password") << m_encrypted << SkipReason::encrypted << QStringList();
    }

    void materials()
    {
        QFETCH(QByteArray, material);
        QFETCH(QString, reason);
        QFETCH(QStringList, holds);
        // Guards the data table itself: empty bytes are valid only in a row that expects an
        // unreadable skip.
        QVERIFY(!material.isEmpty() || reason == SkipReason::unreadable);
        // The data tag is put in the material name so the skip message can be checked for it.
        const QString name = QStringLiteral("素材 %1").arg(QTest::currentDataTag());
        try {
            const QByteArray docx = m_maker->make(material, name, {});
            // Reaching this line with a non-empty reason fails the row, because a skip was
            // expected.
            QVERIFY2(reason.isEmpty(), "a briefing was made");
            QVERIFY(DocxReader::text(docx).contains(styleTitle));
            const QString xml = DocxReader::documentXml(docx);
            for (const QString& part : holds)
                QVERIFY2(xml.contains(part), qPrintable(part));
        } catch (const MaterialSkipped& skipped) {
            QVERIFY2(skipped.reason() == reason, qPrintable(skipped.message()));
            QVERIFY(skipped.message().contains(name));
        }
        // This runs for both outcomes, so a skipped material must also leave no scratch files.
        QCOMPARE(scratchFiles(), QStringList());
    }

    // One row is added per Material record with Tid 2. The row name comes from Name and the bytes
    // from the OLE column.
    void libraryMaterials_data()
    {
        QTest::addColumn<QByteArray>("material");
        Connection connection(builtProgram().libraryDatabase());
        Recordset records(connection);
        // The 2 is bound to the placeholder rather than written into the SQL text.
        records.open({QStringLiteral("Select * From Material Where Tid=?"), {2}});
        for (records.first(); !records.eof(); records.next())
            QTest::newRow(qPrintable(records.value(QStringLiteral("Name")).toString()))
                << records.value(QStringLiteral("OLE")).toByteArray();
    }

    // Every bundled material becomes a briefing that holds each of its paragraphs.
    void libraryMaterials()
    {
        QFETCH(QByteArray, material);
        const QStringList briefing =
            WordFixtures::paragraphs(m_maker->make(material, QString::fromUtf8(QTest::currentDataTag()), {}));
        // Empty paragraphs are not required. Every other paragraph must appear whole as a briefing
        // paragraph, so one merged into a neighbour fails the row.
        for (const QString& paragraph : WordFixtures::paragraphs(material))
            QVERIFY2(paragraph.isEmpty() || briefing.contains(paragraph), qPrintable(paragraph));
    }

    // One row per Template record with Tid 1, read the same way as the materials.
    void bundledStylesNumberTheirPages_data()
    {
        QTest::addColumn<QByteArray>("style");
        Connection connection(builtProgram().libraryDatabase());
        Recordset records(connection);
        records.open({QStringLiteral("Select * From Template Where Tid=?"), {1}});
        for (records.first(); !records.eof(); records.next())
            QTest::newRow(qPrintable(records.value(QStringLiteral("Name")).toString()))
                << records.value(QStringLiteral("OLE")).toByteArray();
    }

    // Each bundled style's briefings count their own pages in the footer (第 X 页 共 Y
    // 页) and carry the project's name in the header.
    void bundledStylesNumberTheirPages()
    {
        QFETCH(QByteArray, style);
        // A separate maker is needed because setStyle replaces the style, and the shared maker
        // must keep the bundled one.
        WorkerBriefingMaker maker(worker);
        maker.setStyle(style, QString::fromUtf8(QTest::currentDataTag()));
        const QByteArray docx =
            maker.make(m_material, QStringLiteral("页码"), {{QStringLiteral("工程名称"), projectName}});
        QString footers;
        QString headers;
        // footer1 to footer3 and header1 to header3 are joined together, so a field found in any
        // of them counts.
        for (int number = 1; number <= 3; ++number) {
            footers += QString::fromUtf8(
                DocxReader::zipEntry(docx, QStringLiteral("word/footer%1.xml").arg(number)));
            headers += QString::fromUtf8(
                DocxReader::zipEntry(docx, QStringLiteral("word/header%1.xml").arg(number)));
        }
        // Field instructions are matched with their surrounding spaces, as they appear in the
        // field code.
        for (const QString& held : {QStringLiteral(" PAGE "), QStringLiteral(" NUMPAGES "),
                                    QStringLiteral("第 "), QStringLiteral(" 页 共 ")})
            QVERIFY2(footers.contains(held), qPrintable(held));
        // The header must take the name through a REF field on the bookmark, and also show the
        // filled value.
        QVERIFY(headers.contains(QStringLiteral("REF 工程名称")));
        // On failure, the message shows the last 600 characters of the joined headers.
        QVERIFY2(headers.contains(projectName), qPrintable(headers.right(600)));
    }

    void styleWithoutMainCell_data()
    {
        QTest::addColumn<QByteArray>("material");
        // The bundled library material is one of the two rows.
        QTest::newRow("library material") << m_material;
        // The engine's own export of an RTF file: it loads, but inserts only as ODF.
        QTest::newRow("material made from RTF") << WordFixtures::convert(
            WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("一、作业条件"), true) +
                                      WordFixtures::rtfParagraph(QStringLiteral("脚手架搭设前验收。"))));
    }

    void styleWithoutMainCell()
    {
        QFETCH(QByteArray, material);
        const QString title = QStringLiteral("安全技术交底（无书签）");
        const QByteArray style = WordFixtures::convert(
            WordFixtures::rtfDocument(WordFixtures::rtfParagraph(title, true) +
                                      WordFixtures::rtfParagraph(QStringLiteral("交底人："))));
        const QStringList styleParagraphs = WordFixtures::paragraphs(style);
        const QStringList materialParagraphs = WordFixtures::paragraphs(material);
        // Confirms the converted style is exactly the title and one more paragraph, with no
        // bookmark paragraphs added.
        QCOMPARE(styleParagraphs, (QStringList{title, QStringLiteral("交底人：")}));

        // Inserting where the body begins, as the frame did, merges the material's first
        // paragraph into the style's title.
        const QString stylePath = m_dir.filePath(QStringLiteral("plain-style.docx"));
        const QString materialPath = m_dir.filePath(QStringLiteral("plain-material.docx"));
        const QString merged = m_dir.filePath(QStringLiteral("merged.docx"));
        // The frame part always writes m_material, whatever the data row, which is why its
        // expectation below uses m_material's first paragraph.
        QVERIFY(writeFile(stylePath, style) && writeFile(materialPath, m_material));
        {
            OfficeDocument document(stylePath);
            // The bookmark-less style makes gotoBookmark return false, so the insertion point
            // stays at the body's start.
            QVERIFY(!document.gotoBookmark(QStringLiteral("主单元格")));
            document.insertFile(materialPath);
            document.exportWord(merged);
        }
        const QStringList mergedParagraphs = WordFixtures::paragraphs(readFile(merged));
        QVERIFY(!mergedParagraphs.contains(title));
        // For example, if the material begins with paragraph P, the merged file holds the single
        // paragraph P followed directly by the title.
        QVERIFY(mergedParagraphs.contains(WordFixtures::paragraphs(m_material).first() + title));

        // The maker keeps both whole: the material's paragraphs, then the style's.
        WorkerBriefingMaker maker(worker);
        maker.setStyle(style, QStringLiteral("无书签样式"));
        // The expected list is every paragraph of this row's material, followed by the two style
        // paragraphs in order.
        QCOMPARE(WordFixtures::paragraphs(maker.make(material, QStringLiteral("脚手架"), {})),
                 materialParagraphs + styleParagraphs);
    }

    void workerCrashCostsOneMaterial()
    {
        // While this lives, workers started here see the variable set to this material's name. The
        // later make uses another name, so only the first make crashes.
        const Environment crash(WorkerPrograms::abortOnVariable, QStringLiteral("崩溃的素材"));
        WorkerBriefingMaker maker(worker);
        maker.setStyle(m_style, styleTitle);
        // setStyle has already started the worker once, before any make.
        QCOMPARE(maker.channel().starts(), 1);
        try {
            maker.make(m_material, QStringLiteral("崩溃的素材"), {});
            QFAIL("the worker answered");
        } catch (const MaterialSkipped& skipped) {
            QCOMPARE(skipped.reason(), SkipReason::engineFailed);
            QVERIFY(skipped.message().contains(QStringLiteral("崩溃的素材")));
        }
        // A new worker for the next material, which the style needs no resending for.
        QVERIFY(
            DocxReader::text(maker.make(m_material, QStringLiteral("下一个"), {})).contains(materialWords));
        // Two starts mean exactly one restart after the crash. The style was not sent again, yet
        // the make still succeeded.
        QCOMPARE(maker.channel().starts(), 2);
        QCOMPARE(scratchFiles(), QStringList());
    }

    void silentWorkerIsGivenUp()
    {
        WorkerBriefingMaker maker(worker);
        maker.setStyle(m_style, styleTitle);
        // A timeout of 1 leaves the worker no time to answer, so the make is given up.
        maker.setTimeout(1);
        QVERIFY_THROWS_EXCEPTION(MaterialSkipped, maker.make(m_material, QStringLiteral("慢"), {}));
        // A worker that was given up on must be stopped, not left running.
        QVERIFY(!maker.channel().isRunning());
        maker.setTimeout(60000);
        QVERIFY(!maker.make(m_material, QStringLiteral("快"), {}).isEmpty());
        // The second make needed a fresh worker, so the count reaches two.
        QCOMPARE(maker.channel().starts(), 2);
    }

    void resultThatDoesNotLoadIsNotHandedBack()
    {
        // Workers started here see the variable set to this material's name, so the result for
        // that material does not load again.
        const Environment corrupt(WorkerPrograms::corruptOnVariable, QStringLiteral("坏结果"));
        WorkerBriefingMaker maker(worker);
        maker.setStyle(m_style, styleTitle);
        try {
            maker.make(m_material, QStringLiteral("坏结果"), {});
            QFAIL("a spoiled result was handed back");
        } catch (const MaterialSkipped& skipped) {
            QCOMPARE(skipped.reason(), SkipReason::resultUnreadable);
            QVERIFY(skipped.message().contains(QStringLiteral("坏结果")));
        }
        // Scratch files must be removed even when the result is thrown away.
        QCOMPARE(scratchFiles(), QStringList());
        QVERIFY(!maker.make(m_material, QStringLiteral("好结果"), {}).isEmpty());
        // A spoiled result does not cost the worker: the same process serves the next material.
        QCOMPARE(maker.channel().starts(), 1);
    }

    void brokenStyle_data()
    {
        QTest::addColumn<QByteArray>("style");
        QTest::addColumn<QString>("message");
        // Messages are matched by prefix, so details may follow the quoted style name.
        QTest::newRow("garbage") << QByteArray("no style at all") << "无法打开交底样式“坏样式”";
        QTest::newRow("truncated") << m_style.left(m_style.size() / 3) << "无法打开交底样式“坏样式”";
        // Unlike a material, an encrypted style has its own message rather than a skip reason.
        QTest::newRow("password") << m_encrypted << "交底样式“坏样式”已加密";
    }

    void brokenStyle()
    {
        QFETCH(QByteArray, style);
        QFETCH(QString, message);
        WorkerBriefingMaker maker(worker);
        try {
            maker.setStyle(style, QStringLiteral("坏样式"));
            QFAIL("the style was taken");
        } catch (const StyleFailure& failure) {
            QVERIFY2(failure.message().startsWith(message), qPrintable(failure.message()));
        }
        // After setStyle fails, the maker has no style, and make throws StyleFailure rather than
        // MaterialSkipped.
        QVERIFY_THROWS_EXCEPTION(StyleFailure, maker.make(m_material, QStringLiteral("素材"), {}));
    }

    void checkWordFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The expected result is stored as an int, so the data column needs no registered enum
        // type.
        QTest::addColumn<int>("result");
        QTest::newRow("docx") << m_material << int(WordFileCheck::Result::word);
        QTest::newRow("Word 97") << m_doc << int(WordFileCheck::Result::word);
        // Dropping the last 100 bytes is enough to make the docx unreadable.
        QTest::newRow("truncated") << m_material.left(m_material.size() - 100)
                                   << int(WordFileCheck::Result::unreadable);
        QTest::newRow("text") << QByteArray("only text") << int(WordFileCheck::Result::unreadable);
        QTest::newRow("empty") << QByteArray() << int(WordFileCheck::Result::unreadable);
        QTest::newRow("password") << m_encrypted << int(WordFileCheck::Result::encrypted);
    }

    void checkWordFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        // Every row writes to the same path, overwriting the previous row's bytes.
        const QString path = m_dir.filePath(QStringLiteral("checked.docx"));
        QVERIFY(writeFile(path, bytes));
        QCOMPARE(int(WordFileCheck::check(path, worker)), result);
        // The engine's lock file stays out of the user's folder.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".~lock*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void checkOfMissingFile()
    {
        // A path with no file is reported as unreadable and does not throw.
        QCOMPARE(int(WordFileCheck::check(m_dir.filePath(QStringLiteral("missing.docx")), worker)),
                 int(WordFileCheck::Result::unreadable));
    }

private:
    // This folder holds the extracted fixtures and the files written by the tests. It is removed
    // together with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QByteArray m_style;
    QByteArray m_material;
    QByteArray m_doc;
    QByteArray m_picture;
    QByteArray m_encrypted;
    // Held by pointer because the maker can only be built in initTestCase, once the worker has
    // been checked and the style extracted.
    std::unique_ptr<WorkerBriefingMaker> m_maker;
};

QTEST_MAIN(TestBriefingMaker)
#include "tst_briefingmaker.moc"
