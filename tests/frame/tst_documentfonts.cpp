#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProcessTempFolder.h"
#include "data/Recordset.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "render/RenderWorker.h"
#include "resources/Fonts.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/PdfFacts.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <zlib.h>

namespace {

// The PostScript names of a family's faces, which PDF files name fonts by.
QStringList postScriptNames(const QString& family)
{
    QProcess list;
    list.start(QStringLiteral("fc-list"), {QStringLiteral("-f"), QStringLiteral("%{postscriptname}\\n"),
                                           QStringLiteral(":family=") + family});
    if (!list.waitForFinished() || list.exitCode() != 0)
        return {};
    return QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The text of one page of a PDF, as laid out.
QStringList pdfPageLines(const QString& pdf, int page)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), pdf, QStringLiteral("-")});
    if (!text.waitForFinished() || text.exitCode() != 0)
        return {};
    return QString::fromUtf8(text.readAllStandardOutput()).split(u'\n');
}

// The names of a zip archive's entries, from its central directory.
QStringList zipNames(const QByteArray& zip)
{
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(zip.constData());
    const int count = qFromLittleEndian<quint16>(bytes + end + 10);
    qsizetype at = qFromLittleEndian<quint32>(bytes + end + 16);
    QStringList names;
    for (int entry = 0; entry < count && at + 46 <= zip.size(); ++entry) {
        const int nameLength = qFromLittleEndian<quint16>(bytes + at + 28);
        const int extra = qFromLittleEndian<quint16>(bytes + at + 30);
        const int comment = qFromLittleEndian<quint16>(bytes + at + 32);
        names << QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

// A zip archive of the entries, stored without compression.
QByteArray storedZip(const QList<std::pair<QString, QByteArray>>& entries)
{
    QByteArray zip;
    QByteArray directory;
    auto put16 = [](QByteArray& to, quint16 value) {
        to.append(char(value & 0xff)).append(char(value >> 8));
    };
    auto put32 = [&](QByteArray& to, quint32 value) {
        put16(to, quint16(value & 0xffff));
        put16(to, quint16(value >> 16));
    };
    for (const auto& [name, content] : entries) {
        const QByteArray utf8 = name.toUtf8();
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
        const quint32 offset = quint32(zip.size());
        zip += QByteArray("PK\x03\x04", 4);
        put16(zip, 20), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0x21);
        put32(zip, crc), put32(zip, quint32(content.size())), put32(zip, quint32(content.size()));
        put16(zip, quint16(utf8.size())), put16(zip, 0);
        zip += utf8 + content;
        directory += QByteArray("PK\x01\x02", 4);
        put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0);
        put16(directory, 0), put16(directory, 0x21);
        put32(directory, crc), put32(directory, quint32(content.size())),
            put32(directory, quint32(content.size()));
        put16(directory, quint16(utf8.size())), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, offset);
        directory += utf8;
    }
    const quint32 start = quint32(zip.size());
    zip += directory;
    zip += QByteArray("PK\x05\x06", 4);
    put16(zip, 0), put16(zip, 0), put16(zip, quint16(entries.size())), put16(zip, quint16(entries.size()));
    put32(zip, quint32(directory.size())), put32(zip, start), put16(zip, 0);
    return zip;
}

// The Word document with its body replaced by paragraphs, one per line, in its body
// style ("Normal"), in the font named when one is; styles, page and everything else
// stay the document's.
QByteArray withBody(const QByteArray& docx, const QStringList& lines, const QString& font = {})
{
    const QString xml = DocxReader::documentXml(docx);
    const qsizetype body = xml.indexOf(QStringLiteral("<w:body>"));
    const qsizetype section = xml.lastIndexOf(QStringLiteral("<w:sectPr"));
    if (body < 0 || section < body)
        return {};
    const QString run = font.isEmpty() ? QString()
                                       : QStringLiteral("<w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" "
                                                        "w:eastAsia=\"%1\" w:cs=\"%1\"/></w:rPr>")
                                             .arg(font.toHtmlEscaped());
    QString paragraphs;
    for (const QString& line : lines)
        paragraphs +=
            QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r>%1<w:t>%2</w:t></w:r></w:p>")
                .arg(run, line.toHtmlEscaped());
    const QString document = xml.left(body + 8) + paragraphs + xml.mid(section);
    QList<std::pair<QString, QByteArray>> entries;
    for (const QString& name : zipNames(docx)) {
        entries.append({name, name == QStringLiteral("word/document.xml")
                                  ? document.toUtf8()
                                  : DocxReader::zipEntry(docx, name)});
    }
    return storedZip(entries);
}

// Set in the process that runs one case of its parent: the profile folder to use.
constexpr char childVariable[] = "BRIEFING_DOCUMENT_FONTS_CHILD";

} // namespace

// Documents name Windows fonts; each is drawn with the Debian font chosen for it, in
// the document engine and in Qt, so body text keeps its look and its line height.
class TestDocumentFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (qEnvironmentVariableIsSet(childVariable))
            return; // the child starts its engine on a profile of the parent's
        useTestEngineProfile();
        // What the engine itself wrote into its registry file is kept; a table of ours
        // from before (here a wrong one) is replaced.
        const QString registry =
            DocumentEngine::instance().profileFolder() + QStringLiteral("/user/registrymodifications.xcu");
        QVERIFY(writeFile(
            registry,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
            "oor:op=\"fuse\">"
            "<value>false</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Font/Substitution/FontPairs\"><node "
            "oor:name=\"briefing0\" oor:op=\"replace\"><prop oor:name=\"Always\" "
            "oor:op=\"fuse\"><value>true</value>"
            "</prop><prop oor:name=\"ReplaceFont\" oor:op=\"fuse\"><value>宋体</value></prop><prop "
            "oor:name=\"SubstituteFont\" oor:op=\"fuse\"><value>DejaVu Sans</value></prop></node></item>\n"
            "</oor:items>\n"));
        extractMaterial(path("material.docx"));
        OfficeDocument started(path("material.docx")); // the engine reads its profile now
        const QString written = QString::fromUtf8(readFile(registry));
        QVERIFY(written.contains(
            QStringLiteral("<prop oor:name=\"FirstRun\" oor:op=\"fuse\"><value>false</value>")));
        QVERIFY(!written.contains(QStringLiteral("DejaVu Sans")));
        QCOMPARE(written.count(QStringLiteral("<value>宋体</value>")), 1);
    }

    void resolved_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("substitute");
        QTest::addColumn<QString>("text");
        const QString chinese = QStringLiteral("钢筋混凝土施工技术交底 2026年12月13日");
        const QString latin = QStringLiteral("Concrete C30 2026-12-13");
        const QList<std::tuple<const char*, const char*, QString>> rows = {
            {"宋体", "AR PL SungtiL GB", chinese},          {"SimSun", "AR PL SungtiL GB", chinese},
            {"仿宋", "AR PL SungtiL GB", chinese},          {"FangSong", "AR PL SungtiL GB", chinese},
            {"仿宋_GB2312", "AR PL SungtiL GB", chinese},   {"楷体", "AR PL KaitiM GB", chinese},
            {"KaiTi", "AR PL KaitiM GB", chinese},          {"楷体_GB2312", "AR PL KaitiM GB", chinese},
            {"黑体", "WenQuanYi Micro Hei", chinese},       {"SimHei", "WenQuanYi Micro Hei", chinese},
            {"Times New Roman", "Liberation Serif", latin}, {"Arial", "Liberation Sans", latin},
        };
        for (const auto& [font, substitute, text] : rows)
            QTest::newRow(font) << QString::fromUtf8(font) << QString::fromUtf8(substitute) << text;
        // Every row names a font of the program's table.
        QStringList named;
        for (const Fonts::DocumentFont& font : Fonts::documentFonts())
            named << font.name;
        for (const auto& [font, substitute, text] : rows)
            QVERIFY2(named.contains(QString::fromUtf8(font)), font);
    }

    void resolved()
    {
        QFETCH(QString, font);
        QFETCH(QString, substitute);
        QFETCH(QString, text);

        // Qt, once the program's substitutions are in.
        Fonts::installSubstitutions();
        QCOMPARE(QFontInfo(QFont(font)).family(), substitute);

        // The engine: the PDF it lays out embeds the substitute and nothing else.
        const QString name = QStringLiteral("font-%1").arg(QTest::currentDataTag());
        const QByteArray docx = withBody(readFile(path("material.docx")), {text}, font);
        QVERIFY(!docx.isEmpty());
        QVERIFY(writeFile(path(name + QStringLiteral(".docx")), docx));
        OfficeDocument document(path(name + QStringLiteral(".docx")));
        document.exportPdf(path(name + QStringLiteral(".pdf")));
        const QStringList embedded = pdfFonts(path(name + QStringLiteral(".pdf")));
        QCOMPARE(embedded.size(), 1);
        QVERIFY2(postScriptNames(substitute).contains(embedded.first()), qPrintable(embedded.first()));
    }

    // Body text in the bundled material's body style (12 pt, 150 % line spacing, 宋体
    // with Times New Roman) gets as many lines on its A4 page as those fonts give in
    // Word: a line is as tall as its tallest font's ascent and descent, 1 em for 宋体,
    // 1.107 em for Times New Roman (metrics Liberation Serif shares; the engine adds
    // its 0.04 em line gap, one line a page fewer). Noto CJK's 1.44 em put 28 lines on
    // the page where 宋体 puts 40.
    void bodyLinesPerPage_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("em");
        QTest::newRow("chinese") << QStringLiteral("钢筋混凝土施工技术交底") << 1.0;
        QTest::newRow("with digits") << QStringLiteral("第%1行 C30 混凝土 2026年12月13日") << 2268.0 / 2048;
    }

    void bodyLinesPerPage()
    {
        QFETCH(QString, line);
        QFETCH(double, em);
        QStringList body;
        for (int number = 1; number <= 80; ++number)
            body << (line.contains(QStringLiteral("%1")) ? line.arg(number) : line);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString copy = path(QStringLiteral("body-%1.docx").arg(tag));
        const QByteArray docx = withBody(readFile(path("material.docx")), body);
        QVERIFY(!docx.isEmpty());
        QVERIFY(writeFile(copy, docx));
        OfficeDocument document(copy);
        const QString pdf = path(QStringLiteral("body-%1.pdf").arg(tag));
        document.exportPdf(pdf);

        const QString marker = line.left(1);
        const QStringList page = pdfPageLines(pdf, 1);
        const qsizetype lines = std::count_if(page.begin(), page.end(), [&](const QString& shown) {
            return shown.trimmed().startsWith(marker);
        });
        const QString xml = DocxReader::documentXml(docx);
        auto twips = [&](const char* pattern) {
            return QRegularExpression(QString::fromLatin1(pattern)).match(xml).captured(1).toInt();
        };
        const int pageHeight = twips("<w:pgSz [^>]*w:h=\"(\\d+)\"");
        QVERIFY(pageHeight > 0);
        const double textHeight = (pageHeight - twips("<w:pgMar [^>]*w:top=\"(\\d+)\"") -
                                   twips("<w:pgMar [^>]*w:bottom=\"(\\d+)\"")) /
                                  20.0;
        const int expected = int(textHeight / (12 * 1.5 * em));
        QVERIFY2(qAbs(lines - expected) <= 1,
                 qPrintable(QStringLiteral("%1 lines on the page, expected %2").arg(lines).arg(expected)));
    }

    // A font table that cannot be written costs the fonts, not the document: here the
    // registry file's place is taken by a folder. The engine starts once per process,
    // so a child process of this program does it.
    // Every bundled material rendered by the worker, as the PDF book has it, and exported
    // by the window's engine, as 打印 and 导出PDF have it: the same fonts and the same
    // number of pages (the worker's fresh engine profile once lacked the font table).
    void bookPagesAreThoseTheWindowPrints()
    {
        if (qEnvironmentVariableIsSet(childVariable))
            return;
        QStringList names;
        {
            Connection library(builtProgram().libraryDatabase());
            Recordset materials(library);
            materials.open({QStringLiteral("Select * From Material Where Tid=? Order By ID"), {2}});
            for (materials.first(); !materials.eof(); materials.next()) {
                names << materials.value(QStringLiteral("Name")).toString();
                DocumentRecords::writeDocumentToFile(materials,
                                                     path(QStringLiteral("book-%1.docx").arg(names.size())));
            }
        }
        QVERIFY(!names.isEmpty());
        // And text in fonts of the table, which fontconfig alone draws otherwise.
        for (const char* font : {"宋体", "楷体", "黑体"}) {
            names << QString::fromUtf8(font);
            QVERIFY(writeFile(path(QStringLiteral("book-%1.docx").arg(names.size())),
                              withBody(readFile(path("material.docx")),
                                       {QStringLiteral("钢筋混凝土施工技术交底 Concrete C30")},
                                       QString::fromUtf8(font))));
        }
        RenderWorker worker;
        // The worker sees the exchange folder only.
        const QString exchange = ProcessTempFolder::exchangeFolder();
        for (qsizetype n = 1; n <= names.size(); ++n) {
            const QString docx = exchange + QStringLiteral("book.docx");
            QFile::remove(docx);
            QVERIFY(QFile::copy(path(QStringLiteral("book-%1.docx").arg(n)), docx));
            const QString printed = path("book-window.pdf");
            OfficeDocument(docx).exportPdf(printed);
            const QString book = exchange + QStringLiteral("book.pdf");
            const int pages = worker.render(docx, book, names.at(n - 1), {});
            QCOMPARE(pdfFonts(book), pdfFonts(printed));
            QVERIFY2(pages == pdfPageCount(printed), qPrintable(names.at(n - 1)));
        }
    }

    void tableNotWrittenStillShowsDocuments()
    {
        if (const QString profile = qEnvironmentVariable(childVariable); !profile.isEmpty()) {
            DocumentEngine::instance().configure({}, profile);
            extractMaterial(path("material.docx"));
            OfficeDocument document(path("material.docx"));
            QVERIFY(document.text().contains(QStringLiteral("模板")));
            DocumentEngine::endProcess(QTest::currentTestFailed() ? 1 : 0);
        }
        const QString profile = path("blocked-profile");
        QVERIFY(QDir().mkpath(profile + QStringLiteral("/user/registrymodifications.xcu")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), profile);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("tableNotWrittenStillShowsDocuments")});
        QVERIFY(child.waitForFinished(120000));
        const QString output =
            QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("font table was not written")), qPrintable(output));
    }

private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestDocumentFonts)
#include "tst_documentfonts.moc"
