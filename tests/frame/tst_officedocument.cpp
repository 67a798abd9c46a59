/*
 * Tests OfficeDocument against a windowless engine: bookmark writing and lookup, inserting one
 * document into another at a bookmark, saving as .docx and .doc, page setup, content counts, and
 * refusal of unreadable files. initTestCase extracts the style and material fixtures into one
 * temporary directory and has the engine write .doc copies of both. The data-driven rows later
 * pick between the two formats. Tests that change a document first copy it under a new name, so
 * style.docx and material.docx stay as extracted for every later test. Each saved result is read
 * back as .docx text through DocxReader.
 */
#include "common/AppError.h"
#include "frame/OfficeDocument.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/WordFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts as one line, so a failed comparison shows them all.
QString describe(const ContentCounts& counts)
{
    // The fields are listed in the same order as ContentCounts' brace initialisation in the data
    // rows, so {2, 4, 0, 0, 0, 0} reads as "paragraphs 2, characters 4" and the rest zero.
    return QStringLiteral("paragraphs %1, characters %2, tables %3, graphics %4, fields %5, notes %6")
        .arg(counts.paragraphs)
        .arg(counts.characters)
        .arg(counts.tables)
        .arg(counts.graphics)
        .arg(counts.fields)
        .arg(counts.notes);
}

// Bookmark names paired with the text written into them. Each value is distinct, so counting a
// value in the saved text shows whether it was written once or doubled.
const QList<std::pair<QString, QString>> overview = {
    {QStringLiteral("工程名称"), QStringLiteral("滨江花园二期")},
    {QStringLiteral("建设单位"), QStringLiteral("滨江置业有限公司")},
    {QStringLiteral("施工单位"), QStringLiteral("华东建设集团")},
    {QStringLiteral("监理单位"), QStringLiteral("正衡监理公司")},
    {QStringLiteral("工程地点"), QStringLiteral("江北新区")},
    {QStringLiteral("分部分项工程"), QStringLiteral("主体结构")},
    {QStringLiteral("交底日期"), QStringLiteral("2026年12月13日")},
    {QStringLiteral("交底人"), QStringLiteral("王工")},
};

} // namespace

// Needed so that ContentCounts can be a QTest column in contentCounts_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(ContentCounts)

// A Word document in the engine, without a window.
class TestOfficeDocument : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestEngineProfile();
        QVERIFY(m_dir.isValid());
        // Every later test finds these fixtures by file name through path().
        extractStyle(path("style.docx"));
        extractMaterial(path("material.docx"));
        // Word 97 copies, made by the engine itself.
        for (const char* name : {"style", "material"}) {
            OfficeDocument document(path(QString::fromLatin1(name) + QStringLiteral(".docx")));
            // The document is destroyed at the end of each iteration, so only the saved .doc files
            // remain open to later tests.
            document.saveAs(path(QString::fromLatin1(name) + QStringLiteral(".doc")));
        }
        // Compares the first four bytes of the .doc copy with a fixed signature, which shows that
        // saveAs wrote a different format rather than copying the .docx bytes.
        QCOMPARE(readFile(path("style.doc")).left(4), QByteArray("\xD0\xCF\x11\xE0"));
    }

    // Runs the bookmark test once on the .docx fixture and once on the engine-made .doc.
    void fieldsWrittenTwiceLeaveOneValue_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("docx") << "style.docx";
        QTest::newRow("doc") << "style.doc";
    }

    void fieldsWrittenTwiceLeaveOneValue()
    {
        QFETCH(QString, style);
        const QString copy = path(QStringLiteral("fields-") + style);
        // QFile::copy does not overwrite an existing file, so any copy left by an earlier run is
        // removed first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(path(style), copy));
        OfficeDocument document(copy);
        // Opening a document must not mark it as modified.
        QVERIFY(!document.isModified());
        // Two passes write the same values twice. The count of 1 checked further down shows that a
        // second write replaces the bookmark's text instead of adding to it.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [sign, value] : overview)
                QVERIFY2(document.setBookmarkText(sign, value), qPrintable(sign));
        }
        QVERIFY(document.setBookmarkText(QStringLiteral("接收人"), QStringLiteral("旧值")));
        // Overwrites with a different value, so the old value must disappear from the saved text.
        QVERIFY(document.setBookmarkText(QStringLiteral("接收人"), QStringLiteral("钢筋班组")));
        QVERIFY(document.isModified());
        document.save();
        // Saving clears the modified flag.
        QVERIFY(!document.isModified());

        OfficeDocument reopened(copy);
        // Re-saving as .docx lets DocxReader read the text even in the .doc row.
        reopened.saveAs(path("fields-check.docx"));
        const QByteArray saved = readFile(path("fields-check.docx"));
        const QString text = DocxReader::text(saved);
        for (const auto& [sign, value] : overview)
            QCOMPARE(text.count(value), 1);
        QCOMPARE(text.count(QStringLiteral("钢筋班组")), 1);
        QVERIFY(!text.contains(QStringLiteral("旧值")));
        // The bookmarks are still there for the next time.
        for (const auto& [sign, value] : overview)
            QVERIFY(DocxReader::bookmarks(saved).contains(sign));
    }

    // The four rows cover every pairing of .docx and .doc for the style and the material.
    void materialLandsAtTheMainCell_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("material");
        QTest::newRow("docx into docx") << "style.docx"
                                        << "material.docx";
        QTest::newRow("doc into docx") << "style.docx"
                                       << "material.doc";
        QTest::newRow("docx into doc") << "style.doc"
                                       << "material.docx";
        QTest::newRow("doc into doc") << "style.doc"
                                      << "material.doc";
    }

    void materialLandsAtTheMainCell()
    {
        QFETCH(QString, style);
        QFETCH(QString, material);
        OfficeDocument document(path(style));
        // The checks below expect the material to land where this bookmark is: after the 交底内容
        // label and before the last 交底人.
        QVERIFY(document.gotoBookmark(QStringLiteral("主单元格")));
        document.insertFile(path(material));
        document.saveAs(path("generated.docx"));
        // saveAs also points path() at the new file.
        QCOMPARE(document.path(), path("generated.docx"));

        const QString text = DocxReader::text(readFile(path("generated.docx")));
        const qsizetype heading = text.indexOf(QStringLiteral("模板安装技术交底"));
        const qsizetype requirement = text.indexOf(QStringLiteral("立杆底部设垫板"));
        // A heading that is not found gives -1, which fails this check unless the label is also
        // missing.
        QVERIFY(heading > text.indexOf(QStringLiteral("交底内容")));
        QVERIFY(requirement > heading);
        // lastIndexOf uses the final 交底人 in the text, so the material only has to end before that
        // one.
        QVERIFY(requirement < text.lastIndexOf(QStringLiteral("交底人")));
    }

    void missingBookmarkChangesNothing()
    {
        // An unknown bookmark is refused by all three calls, and the document stays unmodified.
        OfficeDocument document(path("style.docx"));
        QVERIFY(!document.hasBookmark(QStringLiteral("不存在的书签")));
        QVERIFY(!document.gotoBookmark(QStringLiteral("不存在的书签")));
        QVERIFY(!document.setBookmarkText(QStringLiteral("不存在的书签"), QStringLiteral("值")));
        QVERIFY(!document.isModified());
    }

    void zeroByteFileOpensEmpty()
    {
        const QString empty = path("empty.dat");
        QVERIFY(writeFile(empty, {}));
        // A zero-byte file opens as an empty, unmodified document with no bookmarks.
        OfficeDocument document(empty);
        QVERIFY(!document.isModified());
        QVERIFY(!document.hasBookmark(QStringLiteral("主单元格")));
        document.save();
        // Saving writes a zip package, which starts with "PK", so the second open reads a real
        // .docx.
        QCOMPARE(readFile(empty).left(2), QByteArray("PK"));
        OfficeDocument reopened(empty);
        QVERIFY(!reopened.isModified());
    }

    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Deterministic bytes, so the row is the same on every run. Each value is in 0..250; for
        // example, i = 0 gives 13 and i = 1 gives 7932 % 251 = 151.
        QByteArray random(20000, Qt::Uninitialized);
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        const QByteArray docx = readFile(path("style.docx"));
        QTest::newRow("random bytes") << random << "无法打开文档";
        QTest::newRow("text file") << QByteArray("施工记录\r\n第二行\r\n") << "无法打开文档";
        // Half of a real .docx: the start of a zip with its end cut off.
        QTest::newRow("truncated docx") << docx.left(docx.size() / 2) << "无法打开文档";
        // A null array marks the missing-file row. The isNull check below skips the write, so
        // bad.dat does not exist.
        QTest::newRow("missing file") << QByteArray() << "找不到文档文件";
    }

    void unreadableFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString bad = path("bad.dat");
        // Removing bad.dat first means the missing-file row truly has no file, whatever an earlier
        // row wrote.
        QFile::remove(bad);
        if (!content.isNull())
            QVERIFY(writeFile(bad, content));
        try {
            OfficeDocument document(bad);
            // The constructor must throw AppError. Reaching this line means the bad file was
            // accepted.
            QFAIL("the file was opened");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        // The engine goes on working.
        OfficeDocument good(path("style.docx"));
        QVERIFY(good.hasBookmark(QStringLiteral("主单元格")));
    }

    void pageSetupIsSaved()
    {
        const QString copy = path("page.docx");
        QFile::remove(copy);
        QVERIFY(QFile::copy(path("style.docx"), copy));
        {
            OfficeDocument document(copy);
            // Each dimension is allowed a difference of up to 5 either way; for example, a width
            // of 20996 passes.
            const PageSetup a4 = document.pageSetup();
            QVERIFY(qAbs(a4.width - 21000) <= 5);
            QVERIFY(!a4.landscape);
            // Swaps width and height and turns landscape on. Changing the page setup must mark the
            // document as modified.
            document.setPageSetup({29700, 21000, true, 3000, 3000, 1500, 1500});
            QVERIFY(document.isModified());
            document.save();
        }
        OfficeDocument reopened(copy);
        const PageSetup saved = reopened.pageSetup();
        QVERIFY(saved.landscape);
        QVERIFY(qAbs(saved.width - 29700) <= 5);
        QVERIFY(qAbs(saved.height - 21000) <= 5);
        QVERIFY(qAbs(saved.left - 3000) <= 5);
        QVERIFY(qAbs(saved.top - 1500) <= 5);
        // Checks the saved XML itself, not only what the engine reads back from it.
        QVERIFY(DocxReader::documentXml(readFile(copy)).contains(QStringLiteral("w:orient=\"landscape\"")));
    }

    // Two documents open at the same time keep separate contents and separate modified flags.
    void twoDocumentsAtOnce()
    {
        QFile::remove(path("one.docx"));
        QFile::remove(path("two.docx"));
        QVERIFY(QFile::copy(path("style.docx"), path("one.docx")));
        QVERIFY(QFile::copy(path("style.docx"), path("two.docx")));
        OfficeDocument one(path("one.docx"));
        OfficeDocument two(path("two.docx"));
        QVERIFY(one.setBookmarkText(QStringLiteral("工程名称"), QStringLiteral("一号楼")));
        // Editing the first document leaves the second one unmodified.
        QVERIFY(!two.isModified());
        QVERIFY(two.setBookmarkText(QStringLiteral("工程名称"), QStringLiteral("二号楼")));
        one.save();
        two.save();
        QVERIFY(DocxReader::text(readFile(path("one.docx"))).contains(QStringLiteral("一号楼")));
        // The second document's value does not leak into the first document's file.
        QVERIFY(!DocxReader::text(readFile(path("one.docx"))).contains(QStringLiteral("二号楼")));
        QVERIFY(DocxReader::text(readFile(path("two.docx"))).contains(QStringLiteral("二号楼")));
    }

    // Each row is an RTF body fragment, turned into a .docx before it is counted.
    void contentCounts_data()
    {
        using namespace WordFixtures;
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<ContentCounts>("counts");
        QTest::newRow("blank paragraphs and spaces aside")
            << rtfParagraph(QStringLiteral("甲乙 丙")) + rtfParagraph({}) + rtfParagraph(QStringLiteral("丁"))
            << ContentCounts{2, 4, 0, 0, 0, 0};
        QTest::newRow("a field's result is not counted")
            << "\\pard " + rtfText(QStringLiteral("编制：")) + "{\\field{\\*\\fldinst AUTHOR}{\\fldrslt " +
                   rtfText(QStringLiteral("李四")) +
                   "}}\\par\n\\pard {\\field{\\*\\fldinst FILENAME}{\\fldrslt " +
                   rtfText(QStringLiteral("方案.doc")) + "}}\\par\n"
            << ContentCounts{2, 3, 0, 0, 2, 0};
        QTest::newRow("notes between the words, their text aside")
            << "\\pard " + rtfText(QStringLiteral("模板")) + "{\\super\\chftn}{\\footnote\\pard\\plain " +
                   rtfText(QStringLiteral("脚注")) + "}" + rtfText(QStringLiteral("支设")) +
                   "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain " + rtfText(QStringLiteral("尾注")) +
                   "}\\par\n"
            << ContentCounts{1, 4, 0, 0, 0, 2};
        QTest::newRow("table cells") << "\\trowd\\cellx2000\\cellx4000\\pard\\intbl " +
                                            rtfText(QStringLiteral("检查")) + "\\cell " +
                                            rtfText(QStringLiteral("偏差")) + "\\cell\\row\n" +
                                            rtfParagraph(QStringLiteral("完"))
                                     << ContentCounts{3, 5, 1, 0, 0, 0};
        QTest::newRow("a picture in a paragraph of its own")
            << rtfParagraph(QStringLiteral("图示")) + "\\pard " + rtfPicture() + "\\par\n"
            << ContentCounts{2, 2, 0, 1, 0, 0};
    }

    // What the body holds, as the engine counts it in the document's Word form.
    void contentCounts()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(ContentCounts, counts);
        const QString file = path("counted.docx");
        // The RTF is converted to .docx before it is opened, so the counts come from the Word
        // form.
        QVERIFY(writeFile(file, WordFixtures::convert(WordFixtures::rtfDocument(rtf))));
        QCOMPARE(describe(OfficeDocument(file).contentCounts()), describe(counts));
    }

    // At 主单元格, whose paragraph is empty, the body gains exactly what the material holds.
    void insertedMaterialAddsItsCounts()
    {
        const QString briefing = path("counted-briefing.docx");
        QFile::remove(briefing);
        QVERIFY(QFile::copy(path("style.docx"), briefing));
        const ContentCounts material = OfficeDocument(path("material.docx")).contentCounts();
        // The material must hold real content, so that the sum below shows more than a trivial
        // addition.
        QVERIFY(material.paragraphs > 5 && material.characters > 100);
        OfficeDocument document(briefing);
        const ContentCounts style = document.contentCounts();
        QVERIFY(style.tables > 0 && style.characters > 10);
        QVERIFY(document.gotoBookmark(QStringLiteral("主单元格")));
        document.insertFile(path("material.docx"));
        // The expected counts after insertion are the two documents' counts added field by field.
        const ContentCounts sum{
            style.paragraphs + material.paragraphs, style.characters + material.characters,
            style.tables + material.tables,         style.graphics + material.graphics,
            style.fields + material.fields,         style.notes + material.notes};
        QCOMPARE(describe(document.contentCounts()), describe(sum));
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Narrow literals are read as UTF-8, so names written directly in the source keep their
    // non-ASCII characters.
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Shared by all tests. QTemporaryDir deletes it, with every fixture and copy inside, when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestOfficeDocument)
#include "tst_officedocument.moc"
