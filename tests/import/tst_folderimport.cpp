// Folders of real Word files (made by the engine) imported into a copy of the library
// and into a project through the real workers: what the plan lists, what the import
// writes, what a cancel leaves, conversion, and a project's export round trip.
#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "composer/ZipPackage.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "import/FolderImportCheck.h"
#include "import/FolderImportPlan.h"
#include "import/FolderScan.h"
#include "import/ImportWriter.h"
#include "import/LibraryMaterials.h"
#include "import/MaterialConversion.h"
#include "render/RenderWorker.h"
#include "render/WordFileCheck.h"
#include "render/WorkerText.h"
#include "search/DocumentTextReader.h"
#include "shell/DocxExport.h"
#include "shell/ProjectExport.h"
#include "shell/ProjectFolderExport.h"
#include "support/EngineForTests.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"
#include "support/WordFixtures.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the paragraphs as one RTF document through WordFixtures and returns it unchanged for the
// suffix "rtf". For any other suffix it returns WordFixtures::convert of that document, so every
// fixture, whatever its format, starts from the same RTF text.
QByteArray wordFile(const QStringList& paragraphs, const QString& suffix)
{
    QByteArray rtf;
    for (const QString& p : paragraphs)
        rtf += WordFixtures::rtfParagraph(p);
    const QByteArray document = WordFixtures::rtfDocument(rtf);
    return suffix == QLatin1String("rtf") ? document : WordFixtures::convert(document, suffix);
}

void put(const QString& path, const QByteArray& bytes)
{
    // The parent folders are made first, so nested paths such as "01 地基/钢筋 工程 (#1)/…" can be
    // written straight away. A failing QVERIFY or QCOMPARE here records the failure but returns
    // only from this helper.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

int rowCount(Connection& database, const QString& table)
{
    // Counts every row of the named table, for before-and-after comparisons around an import or a
    // cancel.
    QSqlQuery query(database.database());
    query.exec(QStringLiteral("Select Count(*) From ") + table);
    query.next();
    return query.value(0).toInt();
}

// name → (parent name, kind) of every row, for comparing trees.
QMap<QString, QPair<QString, int>> shapeOf(Connection& database, const QString& table, qint64 minId)
{
    // A self-join on Pid puts the parent's name beside each row. Because it is a Left Join, a
    // top-level row (one with no matching parent) gets an empty parent name. Only rows with ID
    // above minId are read, so the result is what was added after maxId was taken. Rows are keyed
    // by name, so a later row overwrites an earlier one with the same name.
    QSqlQuery query(database.database());
    query.exec(
        QStringLiteral("Select a.Name, b.Name, a.Tid From %1 a Left Join %1 b On a.Pid=b.ID Where a.ID>%2")
            .arg(table)
            .arg(minId));
    QMap<QString, QPair<QString, int>> shape;
    while (query.next())
        shape.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toInt()});
    return shape;
}

// The Unix mode of every entry of a zip file, from its central directory.
QMap<QString, quint32> zipModes(const QByteArray& zip)
{
    // Maps each entry name to the high 16 bits of its external attributes, where zip tools built
    // on Unix keep st_mode.
    QMap<QString, quint32> modes;
    // Reads a little-endian field of the given width. For example, bytes 0x34 0x12 give 0x1234.
    const auto number = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int n = bytes - 1; n >= 0; --n)
            value = (value << 8) | quint8(zip.at(at + n));
        return value;
    };
    // Each central directory header starts with this signature and has 46 fixed bytes. The name
    // length sits at offset 28, the external attributes at offset 38, and the name follows at
    // offset 46. The next search starts past the fixed part of the current header.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= zip.size();
         at = zip.indexOf("PK\x01\x02", at + 46)) {
        const int nameLength = int(number(at + 28, 2));
        // Example: attributes 0x81A40000 shifted right by 16 give 0x81A4, which is 0100644, a
        // regular file with mode rw-r--r--.
        modes.insert(QString::fromUtf8(zip.mid(at + 46, nameLength)), number(at + 38, 4) >> 16);
    }
    return modes;
}

qint64 maxId(Connection& database, const QString& table)
{
    QSqlQuery query(database.database());
    // Coalesce turns the NULL that Max gives on an empty table into 0, so shapeOf then sees every
    // row.
    query.exec(QStringLiteral("Select Coalesce(Max(ID), 0) From ") + table);
    query.next();
    return query.value(0).toLongLong();
}

QByteArray documentOf(Connection& database, const QString& table, const QString& name)
{
    QSqlQuery query(database.database());
    // The OLE column holds the stored document bytes. If several rows share the name, the first
    // one the query returns is used. If no row matches, an empty array comes back.
    query.prepare(QStringLiteral("Select OLE From %1 Where Name=?").arg(table));
    query.addBindValue(name);
    query.exec();
    return query.next() ? query.value(0).toByteArray() : QByteArray();
}

QString textOf(const QByteArray& document)
{
    DocumentTextReader reader;
    // Both sides of every text comparison pass through the same reader and the same normalisation.
    // A document that cannot be read compares as the placeholder text.
    return KnownDocuments::normalised(reader(document).value_or(QStringLiteral("<unreadable>")));
}

// The text is shared by the .docx, its byte copy, the reworded .doc and the older .doc near the
// top, so duplicate detection has one text to match.
const QString earthwork = QStringLiteral("土方开挖应分层进行，每层厚度不超过两米。");

} // namespace

// QtTest runs initTestCase once, then the slots in declared order. Every test reads the one folder
// tree under m_root. Tests that write to a library make their own TempProgramFolder. Tests that
// need a project make it in the shared m_program.
class TestFolderImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void planListsWhatComesAndWhy_data();
    void planListsWhatComesAndWhy();
    void planLeavesOtherFilesAndLoopsOut();
    void importCreatesTheTree();
    void cancelLeavesTheLibraryUnchanged_data();
    void cancelLeavesTheLibraryUnchanged();
    void convertedMaterialComposesNatively();
    void oldMaterialsAreConverted();
    void projectImportThenExportRoundTrips();
    void archiveFolderIsNamedAfterWhatIsExported_data();
    void archiveFolderIsNamedAfterWhatIsExported();
    void overviewValuesAreWrittenIntoBookmarks();

private:
    // Scans m_root, then runs the check with the given options. When known is given, the library's
    // materials also count as duplicates. A check that returns false aborts the whole test run
    // through qFatal rather than failing one test.
    FolderImportPlan checkedPlan(ImportOptions options, Connection* known = nullptr);

    // Owns the temporary folder that holds the fixture tree and the link targets. Both are removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_root;
    // A program folder whose library supplies the known material and the template style, and where
    // the projects are made.
    TempProgramFolder m_program;
    // Name of the library material copied in as 已有素材.docx. The duplicate reason quotes it.
    QString m_existingName;
    // Kept so that converted copies can be compared by text against the original.
    QByteArray m_oldDoc; // the .doc of 钢筋绑扎
};

void TestFolderImport::initTestCase()
{
    // Set before any fixture is made, since wordFile converts through WordFixtures.
    useTestEngineProfile();
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("交底文件"));
    // The same bytes are written twice below, as 土方开挖.docx and 重复.docx, so the second is a
    // duplicate by bytes.
    const QByteArray earthworkDocx =
        wordFile({QStringLiteral("土方开挖"), earthwork}, QStringLiteral("docx"));
    m_oldDoc = wordFile({QStringLiteral("钢筋绑扎"), QStringLiteral("钢筋绑扎前应核对规格与数量。")},
                        QStringLiteral("doc"));
    // The planned good files are a .docx, a .doc in a folder whose name has spaces, a hash and
    // brackets, and an .rtf.
    put(m_root + QStringLiteral("/01 地基/土方开挖.docx"), earthworkDocx);
    put(m_root + QStringLiteral("/01 地基/钢筋 工程 (#1)/钢筋绑扎.doc"), m_oldDoc);
    put(m_root + QStringLiteral("/02 主体/模板.rtf"),
        wordFile({QStringLiteral("模板支设牢固。")}, QStringLiteral("rtf")));
    put(m_root + QStringLiteral("/02 主体/重复.docx"), earthworkDocx);
    // The same text once more, laid out otherwise and in the old format.
    put(m_root + QStringLiteral("/02 主体/同文.doc"),
        wordFile({QStringLiteral("土方  开挖"), earthwork + QStringLiteral(" ")}, QStringLiteral("doc")));
    // And nearer the top: the .docx deeper down is the one kept.
    put(m_root + QStringLiteral("/土方开挖 (旧).doc"),
        wordFile({QStringLiteral("土方开挖"), earthwork}, QStringLiteral("doc")));
    // Word's mark of a document open in Word: not a document, not listed.
    put(m_root + QStringLiteral("/01 地基/~$土方开挖.docx"), QByteArray(162, 'x'));
    // Only the extension says Word. The check must look at the content and reports "不是 Word 文件".
    put(m_root + QStringLiteral("/02 主体/假文档.docx"), "这只是一个改了扩展名的文本文件。\n");
    // A zero-byte file gets the reason "文件是空的".
    put(m_root + QStringLiteral("/02 主体/空.docx"), QByteArray());
    // Expected to be rejected with "文件已加密".
    put(m_root + QStringLiteral("/02 主体/加密.docx"), WordFixtures::encrypted(QStringLiteral("机密")));
    // Not a Word extension, so the scan does not list it.
    put(m_root + QStringLiteral("/02 主体/说明.txt"), "不是 Word 文件名");
    // The link points at a file that is never made, so reading it fails with "无法读取".
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere.docx")),
                        m_root + QStringLiteral("/02 主体/断链.docx")));
    // A folder link back to the root. If the scan followed it, it would walk forever.
    QVERIFY(QFile::link(m_root, m_root + QStringLiteral("/02 主体/环")));
    // An empty folder. The scan lists it, but the import does not make it.
    QDir().mkpath(m_root + QStringLiteral("/03 空文件夹"));
    {
        // Beyond what is read; sparse, so it costs no disk.
        QFile huge(m_root + QStringLiteral("/02 主体/巨大.docx"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over WordFileCheck::maxFileBytes triggers "文件过大".
        QVERIFY(huge.resize(WordFileCheck::maxFileBytes + 1));
    }
    // A material of the library, brought in again.
    Connection library(m_program.paths().libraryDatabase());
    Recordset materials(library);
    materials.open(Statements::materialAll());
    for (materials.first(); !materials.eof(); materials.next()) {
        if (materials.value(QStringLiteral("Tid")).toInt() == RecordKind::Material)
            break;
    }
    QVERIFY(!materials.eof());
    m_existingName = materials.value(QStringLiteral("Name")).toString();
    put(m_root + QStringLiteral("/已有素材.docx"), materials.value(QStringLiteral("OLE")).toByteArray());
}

FolderImportPlan TestFolderImport::checkedPlan(ImportOptions options, Connection* known)
{
    // The scan lists folders and files. The check then sets each file's verdict and, where it
    // converts, a stored copy.
    FolderImportPlan plan = FolderScan::scan(m_root);
    FolderImportCheck check(plan, options);
    if (known)
        check.setKnown(LibraryMaterials::known(*known));
    if (!check.run())
        qFatal("check cancelled");
    return plan;
}

void TestFolderImport::planListsWhatComesAndWhy_data()
{
    // An empty reason means the file comes. "converted" says whether a copy other than the file
    // itself is stored.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("converted");

    // The twelve rows match the twelve files the scan lists. The ~$ mark and the .txt are absent.
    QTest::newRow("docx") << "01 地基/土方开挖.docx"
                          << "" << false;
    QTest::newRow("doc in a sub-folder with an odd name") << "01 地基/钢筋 工程 (#1)/钢筋绑扎.doc"
                                                          << "" << true;
    QTest::newRow("rtf") << "02 主体/模板.rtf"
                         << "" << true;
    // All three duplicate reasons name 01 地基/土方开挖.docx as the one kept.
    QTest::newRow("same bytes") << "02 主体/重复.docx"
                                << "与本次导入的“01 地基/土方开挖.docx”内容相同" << false;
    QTest::newRow("same text") << "02 主体/同文.doc"
                               << "与本次导入的“01 地基/土方开挖.docx”内容相同" << false;
    QTest::newRow("old-format copy nearer the top") << "土方开挖 (旧).doc"
                                                    << "与本次导入的“01 地基/土方开挖.docx”内容相同" << false;
    QTest::newRow("text file named .docx") << "02 主体/假文档.docx"
                                           << "不是 Word 文件" << false;
    QTest::newRow("empty") << "02 主体/空.docx"
                           << "文件是空的" << false;
    QTest::newRow("encrypted") << "02 主体/加密.docx"
                               << "文件已加密" << false;
    QTest::newRow("dangling link") << "02 主体/断链.docx"
                                   << "无法读取" << false;
    QTest::newRow("too large") << "02 主体/巨大.docx"
                               << "文件过大" << false;
    // The empty reason here is replaced in the test by the library-duplicate text, which needs
    // m_existingName.
    QTest::newRow("a library material") << "已有素材.docx"
                                        << "" << false;
}

void TestFolderImport::planListsWhatComesAndWhy()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QFETCH(bool, converted);
    // These statics are built on the first data row only. Every row then looks up its file in the
    // same checked plan, against the shared library.
    static Connection library(m_program.paths().libraryDatabase());
    static const FolderImportPlan plan = checkedPlan({}, &library);
    const auto found = std::find_if(plan.files.begin(), plan.files.end(),
                                    [&](const ImportFile& f) { return f.relative == file; });
    QVERIFY2(found != plan.files.end(), qPrintable(file));
    QString expected = reason;
    if (file == QStringLiteral("已有素材.docx"))
        expected = QStringLiteral("与素材“%1”内容相同").arg(m_existingName);
    QCOMPARE(FolderImportPlan::reasonText(*found), expected);
    if (expected.isEmpty()) {
        // .doc and .rtf files come as a converted copy, so stored differs from path. A .docx is
        // stored from its own path.
        QCOMPARE(found->stored != found->path, converted);
        QFile stored(found->stored);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Whatever is stored, it begins with the zip signature "PK", the container of a .docx.
        QVERIFY(stored.read(4).startsWith("PK"));
    }
}

void TestFolderImport::planLeavesOtherFilesAndLoopsOut()
{
    // Scan only, with no check, so this shows what the scan itself lists.
    const FolderImportPlan plan = FolderScan::scan(m_root);
    QStringList folders;
    for (const ImportFolder& folder : plan.folders)
        folders << folder.relative;
    // Parents before their sub-folders, each level in name order; the link back up is not walked.
    QCOMPARE(folders, (QStringList{QStringLiteral("01 地基"), QStringLiteral("02 主体"),
                                   QStringLiteral("03 空文件夹"), QStringLiteral("01 地基/钢筋 工程 (#1)")}));
    // Twelve files: the ~$ mark and the .txt are the only ones in the tree the scan leaves out.
    QCOMPARE(plan.files.size(), 12);
    for (const ImportFile& file : plan.files)
        QVERIFY2(!file.relative.endsWith(QLatin1String(".txt")), qPrintable(file.relative));
    // A root that does not exist makes the scan throw rather than return an empty plan.
    QVERIFY_THROWS_EXCEPTION(AppError, FolderScan::scan(m_dir.filePath(QStringLiteral("missing"))));
}

void TestFolderImport::importCreatesTheTree()
{
    // A fresh program folder, so the writes do not touch the library of m_program.
    TempProgramFolder program;
    Connection library(program.paths().libraryDatabase());
    // Checked against this library, 已有素材.docx is a duplicate. The three documents that come are
    // therefore 土方开挖, 钢筋绑扎 and 模板.
    const FolderImportPlan plan = checkedPlan({}, &library);
    const qint64 before = maxId(library, QStringLiteral("Material"));
    // ImportTarget::library(0) places the tree at the library's top. Parents come out as an empty
    // name in shapeOf.
    const auto outcome = ImportWriter::write(library, plan, ImportTarget::library(0), {});
    QVERIFY(outcome);
    // The three folders 01 地基, 钢筋 工程 (#1) and 02 主体 plus the three documents give the six rows
    // compared below.
    QCOMPARE(outcome->documents, 3);
    QCOMPARE(outcome->topFolders.size(), 2); // the empty folder is not made
    const auto shape = shapeOf(library, QStringLiteral("Material"), before);
    const QMap<QString, QPair<QString, int>> expected{
        {QStringLiteral("01 地基"), {QString(), RecordKind::Category}},
        {QStringLiteral("钢筋 工程 (#1)"), {QStringLiteral("01 地基"), RecordKind::Category}},
        {QStringLiteral("02 主体"), {QString(), RecordKind::Category}},
        {QStringLiteral("土方开挖"), {QStringLiteral("01 地基"), RecordKind::Material}},
        {QStringLiteral("钢筋绑扎"), {QStringLiteral("钢筋 工程 (#1)"), RecordKind::Material}},
        {QStringLiteral("模板"), {QStringLiteral("02 主体"), RecordKind::Material}},
    };
    QCOMPARE(shape.size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(shape.value(it.key()), it.value());
    // The old format is stored converted, with its text.
    const QByteArray stored = documentOf(library, QStringLiteral("Material"), QStringLiteral("钢筋绑扎"));
    // The .doc was stored converted, so it now starts with "PK".
    QVERIFY(stored.startsWith("PK"));
    QCOMPARE(textOf(stored), textOf(m_oldDoc));

    // Imported into the same place again, the files go into the folders made the first
    // time: none is made twice.
    const int rows = rowCount(library, QStringLiteral("Material"));
    const auto again = ImportWriter::write(library, plan, ImportTarget::library(0), {});
    QVERIFY(again);
    // The second write makes no folders, reuses the same top folders, and adds only the three
    // document rows.
    QVERIFY(again->folders.isEmpty());
    QCOMPARE(again->topFolders, outcome->topFolders);
    QCOMPARE(rowCount(library, QStringLiteral("Material")), rows + 3);
}

void TestFolderImport::cancelLeavesTheLibraryUnchanged_data()
{
    QTest::addColumn<bool>("whileChecking");
    QTest::newRow("while checking") << true;
    QTest::newRow("while writing") << false;
}

void TestFolderImport::cancelLeavesTheLibraryUnchanged()
{
    QFETCH(bool, whileChecking);
    TempProgramFolder program;
    Connection library(program.paths().libraryDatabase());
    // Each data row uses its own fresh library, so the row counts start clean.
    const int before = rowCount(library, QStringLiteral("Material"));
    FolderImportPlan plan = FolderScan::scan(m_root);
    FolderImportCheck check(plan, {});
    // When cancelling while checking, the progress callback returns false once three files are
    // done, so run reports the cancel. Otherwise the callback never cancels.
    const bool checked = check.run([&](int done, int, int) { return !whileChecking || done < 3; });
    QCOMPARE(checked, !whileChecking);
    if (checked) {
        const auto outcome = ImportWriter::write(library, plan, ImportTarget::library(0), {},
                                                 [](int done, int) { return done < 2; });
        QVERIFY(!outcome);
    }
    QCOMPARE(rowCount(library, QStringLiteral("Material")), before);
    // The library stays usable: the same plan goes through afterwards.
    if (checked) {
        QVERIFY(ImportWriter::write(library, plan, ImportTarget::library(0), {}));
        // Without known materials, four documents come: the three of importCreatesTheTree plus
        // 已有素材. Those four, plus the three folders, make seven rows.
        QCOMPARE(rowCount(library, QStringLiteral("Material")), before + 4 + 3);
    }
}

void TestFolderImport::convertedMaterialComposesNatively()
{
    // No known library is given. Only the converted stored copy of 钢筋绑扎 is needed here.
    const FolderImportPlan plan = checkedPlan({});
    const auto found = std::find_if(plan.files.begin(), plan.files.end(),
                                    [](const ImportFile& f) { return f.name == QStringLiteral("钢筋绑扎"); });
    QVERIFY(found != plan.files.end());
    QFile converted(found->stored);
    QVERIFY(converted.open(QIODevice::ReadOnly));
    const QByteArray material = converted.readAll();

    QByteArray style;
    {
        // Takes the template style from the shared library. The Connection is closed at the end of
        // the block.
        Connection library(m_program.paths().libraryDatabase());
        Recordset styles(library);
        styles.open(Statements::templateStyles());
        style = styles.value(QStringLiteral("OLE")).toByteArray();
    }
    // The parse worker is given the style first, then asked to compose the converted material.
    WorkerChannel parser(WorkerPrograms::parse());
    WorkerRequest setStyle{WorkerTask::setStyle};
    setStyle.bytes = style;
    QVERIFY(parser.ask(setStyle).ok);
    WorkerRequest compose{WorkerTask::compose};
    compose.bytes = material;
    const WorkerAnswer composed = parser.ask(compose);
    QVERIFY2(composed.ok, qPrintable(composed.error)); // not declined: no engine needed
    // The engine's text of the original .doc is in the composed briefing.
    const QString original = textOf(m_oldDoc);
    QVERIFY(!original.isEmpty());
    QVERIFY2(textOf(composed.bytes).contains(original), qPrintable(textOf(composed.bytes)));
}

void TestFolderImport::oldMaterialsAreConverted()
{
    TempProgramFolder program;
    Connection library(program.paths().libraryDatabase());
    {
        Recordset records(library);
        // Opened on ID -1 and used here only to append two top-level materials: the real .doc and
        // bytes that are no Word file.
        records.open(Statements::materialById(-1));
        records.append();
        records.setValue(QStringLiteral("Name"), QStringLiteral("旧素材"));
        records.setValue(QStringLiteral("Pid"), 0);
        records.setValue(QStringLiteral("Tid"), RecordKind::Material);
        records.setValue(QStringLiteral("OLE"), m_oldDoc);
        records.post();
        records.append();
        records.setValue(QStringLiteral("Name"), QStringLiteral("坏素材"));
        records.setValue(QStringLiteral("Pid"), 0);
        records.setValue(QStringLiteral("Tid"), RecordKind::Material);
        records.setValue(QStringLiteral("OLE"), QByteArray("no Word file at all"));
        records.post();
    }
    // Both new rows count as old format, since neither is a .docx yet.
    QCOMPARE(LibraryMaterials::oldFormat(library).size(), 2);
    // Cancelled: nothing changes.
    QVERIFY(!MaterialConversion::run(library, {}, [](int done, int) { return done < 1; }));
    QCOMPARE(documentOf(library, QStringLiteral("Material"), QStringLiteral("旧素材")), m_oldDoc);

    const auto outcome = MaterialConversion::run(library, {});
    QVERIFY(outcome);
    QCOMPARE(outcome->converted, 1);
    // A failure is reported as the name, a full-width colon, then the reason.
    QCOMPARE(outcome->failed, QStringList{QStringLiteral("坏素材：不是 Word 文件")});
    const QByteArray converted = documentOf(library, QStringLiteral("Material"), QStringLiteral("旧素材"));
    QVERIFY(converted.startsWith("PK"));
    QCOMPARE(textOf(converted), textOf(m_oldDoc));
    // The bad material stays in the old format, so one remains.
    QCOMPARE(LibraryMaterials::oldFormat(library).size(), 1);
}

void TestFolderImport::projectImportThenExportRoundTrips()
{
    const QString project = m_program.newProject(QStringLiteral("import.KXF"));
    ImportOptions options;
    // With conversion and duplicate skipping off, all seven readable files come: the three first
    // ones, the three copies of the earthwork text and 已有素材. The five rejected files stay out.
    options.convert = false;
    options.skipDuplicates = false;
    const FolderImportPlan plan = checkedPlan(options);
    QStringList texts;
    {
        Connection connection(project);
        const auto outcome = ImportWriter::write(connection, plan, ImportTarget::project(0), {});
        QVERIFY(outcome);
        // 钢筋绑扎 is stored in the project's JdIndex table as the raw .doc, because convert is false.
        QCOMPARE(outcome->documents, 7);
        // Not converted: the .doc is stored as it was.
        QCOMPARE(documentOf(connection, QStringLiteral("JdIndex"), QStringLiteral("钢筋绑扎")), m_oldDoc);
    }
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("导出"));
    {
        ProjectExport exported(project);
        RenderWorker worker;
        // Writes each briefing of the whole project, index 0, as a .docx under target, through the
        // render worker. All seven are written.
        const DocxExportResult result = DocxExport::write(exported, 0, target, worker, {});
        QCOMPARE(result.written, 7);
        QVERIFY(result.skipped.isEmpty());
    }
    // The archive holds the same tree.
    const QString zipPath = out.filePath(QStringLiteral("导出.zip"));
    ScriptedPrompter prompter;
    // The same project, exported a second time, as a zip at zipPath.
    QVERIFY(ProjectFolderExport::run(nullptr, project, 0, ProjectFolderExport::Form::zip, prompter, zipPath));
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    // Unpacked, the folders and files are not open to everyone.
    const QMap<QString, quint32> modes = zipModes(zip.readAll());
    QVERIFY(!modes.isEmpty());
    for (auto mode = modes.begin(); mode != modes.end(); ++mode)
        QCOMPARE(mode.value(), mode.key().endsWith(u'/') ? 040755u : 0100644u);
    // readAll left the file at its end, so it is rewound before the second read.
    zip.seek(0);
    QStringList zipped;
    for (const QString& name : ZipPackage::read(zip.readAll()).names()) {
        if (!name.endsWith(u'/'))
            zipped << name.section(u'/', 1); // below the folder named after the project
    }
    QStringList written;
    QDirIterator files(target, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        written << QDir(target).relativeFilePath(files.next());
    zipped.sort();
    written.sort();
    QCOMPARE(zipped, written);

    // The same tree, each document with its text.
    for (const ImportFile& file : plan.files) {
        if (file.verdict != ImportVerdict::comes)
            continue;
        // For a file at the root, QFileInfo gives "." as the folder, and no prefix is added. The
        // name is the file name without its extension.
        const QString relative = QFileInfo(file.relative).path();
        const QString back =
            QDir(target).filePath((relative == QLatin1String(".") ? QString() : relative + u'/') + file.name +
                                  QStringLiteral(".docx"));
        QFile exported(back);
        QVERIFY2(exported.open(QIODevice::ReadOnly), qPrintable(back));
        QFile original(file.path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Compares each file that came with its exported .docx by text. This holds for the .doc
        // and .rtf too, though they were stored unconverted.
        QCOMPARE(textOf(exported.readAll()), textOf(original.readAll()));
    }
}

void TestFolderImport::archiveFolderIsNamedAfterWhatIsExported_data()
{
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("folder"); // the index folder exported; empty: the whole project
    QTest::addColumn<QString>("top");    // the archive's one top folder
    QTest::newRow("whole project") << "滨江花园.KXF" << QString() << "滨江花园";
    // The ':' and '?' of the project name each become '_' in the archive's top folder.
    QTest::newRow("project name made safe") << "二期:主体?.KXF" << QString() << "二期_主体_";
    QTest::newRow("one folder") << "滨江花园.KXF"
                                << "01 地基"
                                << "01 地基";
}

void TestFolderImport::archiveFolderIsNamedAfterWhatIsExported()
{
    QFETCH(QString, projectFile);
    QFETCH(QString, folder);
    QFETCH(QString, top);
    const QString project = m_program.newProject(projectFile);
    ImportOptions options;
    options.convert = false;
    options.skipDuplicates = false;
    const FolderImportPlan plan = checkedPlan(options);
    // One briefing is enough: the one in 01 地基.
    QSet<int> leftOut;
    // Leaves out every file except the one named 土方开挖, so only 01 地基 holds a document. The older
    // copy's name is 土方开挖 (旧), and it is left out as well.
    for (int n = 0; n < plan.files.size(); ++n) {
        if (plan.files[n].name != QStringLiteral("土方开挖"))
            leftOut << n;
    }
    qint64 folderId = 0;
    {
        Connection connection(project);
        const auto outcome = ImportWriter::write(connection, plan, ImportTarget::project(0), leftOut);
        QVERIFY(outcome);
        QCOMPARE(outcome->documents, 1);
        if (!folder.isEmpty())
            folderId = outcome->topFolders.value(0);
    }
    QTemporaryDir out;
    // The archive's own name says nothing of what is in it.
    const QString zipPath = out.filePath(QStringLiteral("archive.zip"));
    ScriptedPrompter prompter;
    QVERIFY(ProjectFolderExport::run(nullptr, project, folderId, ProjectFolderExport::Form::zip, prompter,
                                     zipPath));
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QSet<QString> tops;
    for (const QString& name : ZipPackage::read(zip.readAll()).names())
        tops << name.section(u'/', 0, 0);
    // Every entry in the archive lies under one top folder, named after the project or the folder.
    // The zip's own file name plays no part.
    QCOMPARE(tops, QSet<QString>{top});
    QVERIFY2(prompter.messages().value(0).contains(QStringLiteral("已导出 1 份交底")),
             qPrintable(prompter.messages().join(u'\n')));
}

void TestFolderImport::overviewValuesAreWrittenIntoBookmarks()
{
    QTemporaryDir folder;
    // An RTF paragraph with a label followed by the bookmark PN, which holds the text "old".
    const QByteArray paragraph = "\\pard " + WordFixtures::rtfText(QStringLiteral("工程名称：")) +
                                 "{\\*\\bkmkstart PN}old{\\*\\bkmkend PN}\\par\n";
    put(folder.filePath(QStringLiteral("概况.rtf")), WordFixtures::rtfDocument(paragraph));
    FolderImportPlan plan = FolderScan::scan(folder.path());
    ImportOptions options;
    // Asks that the bookmark PN receive this value on import.
    options.fields = {{QStringLiteral("PN"), QStringLiteral("滨江花园二期")}};
    QVERIFY(FolderImportCheck(plan, options).run());
    // An empty reason means the file comes.
    QCOMPARE(FolderImportPlan::reasonText(plan.files.value(0)), QString());
    const QString project = m_program.newProject(QStringLiteral("overview.KXF"));
    Connection connection(project);
    QVERIFY(ImportWriter::write(connection, plan, ImportTarget::project(0), {}));
    const QByteArray stored = documentOf(connection, QStringLiteral("JdIndex"), QStringLiteral("概况"));
    QVERIFY(stored.startsWith("PK"));
    // The bookmark's old text is replaced by the value, so the stored text is the label followed
    // directly by the value.
    QCOMPARE(textOf(stored), QStringLiteral("工程名称：滨江花园二期"));
}

QTEST_MAIN(TestFolderImport)
#include "tst_folderimport.moc"
