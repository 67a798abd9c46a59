/*
 * Checks that each way the program writes a file leaves either the complete new content or an
 * AppError naming the target and the cause, with the previous file kept. Each row mounts a
 * SmallFilesystem, arranges a fault, takes a listing of the folder, runs one writer and compares
 * the listing again, which shows nothing half-written was left beside the target. initTestCase
 * creates one project with a briefing record in a shared TempProgramFolder, and the DocumentToFile
 * writer reads that record back. The private write helper runs the writer chosen for each row.
 */
#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/OfficeDocument.h"
#include "project/GcInfo.h"
#include "shell/Main.h"
#include "shell/ProjectFileCopy.h"
#include "shell/RecentFiles.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/LibraryDocuments.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <functional>

namespace {

// Each value selects one branch of write() below.
enum class Writer { Write, Copy, DocumentToFile, ProjectCopy, RecentList };
// None expects success; the other two set up a failure before the write starts.
enum class Fault { None, FolderInPlace, FullDisk };

// What each writer puts in the file: small enough for Qt's write buffer.
const QByteArray payload = QByteArray("PK\x03\x04 a small document ") + QByteArray(3000, 'd');
// This is the expected list after adding the second path and then the first: the later addition
// comes first, and lines end in CRLF.
const QByteArray recentList = "/p/工程一.KXF\r\n/p/工程二.KXF\r\n";
const QByteArray oldContent = "the old content, which must survive";

QStringList filesIn(const QString& folder)
{
    // Hidden entries are included, so a hidden temporary file would still show up. Sorting by name
    // makes two listings compare equal whatever order the directory returns.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Fault)

// Every file the program writes is complete on disk, or the write is reported and the
// file that was there before is kept.
class TestVerifiedWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestEngineProfile();
        QVERIFY(m_folder.isValid());
        // source.bin is the input of the Copy and ProjectCopy writers and the file attached to the
        // briefing record.
        QVERIFY(writeFile(m_folder.filePath(QStringLiteral("source.bin")), payload));
        m_project = std::make_unique<Connection>(m_folder.newProject());
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        // The returned id is kept in m_briefing so that write() can open this one record with
        // indexById.
        m_briefing = DocumentRecords::appendBriefing(index, QStringLiteral("交底"), 0,
                                                     m_folder.filePath(QStringLiteral("source.bin")));
    }

    void writers_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("failure"); // how the message starts, %1 the target
        const QString written = QStringLiteral("无法写入文件“%1”：");
        // Write, Copy and DocumentToFile share one message prefix; the other two writers each
        // report with their own.
        const QList<std::tuple<const char*, Writer, QString>> writers = {
            {"write", Writer::Write, written},
            {"copy", Writer::Copy, written},
            {"document to file", Writer::DocumentToFile, written},
            {"project copy", Writer::ProjectCopy, QStringLiteral("无法复制工程文件到“%1”：")},
            {"recent list", Writer::RecentList, QStringLiteral("无法保存最近打开的文件列表“%1”：")},
        };
        // Each writer gets three rows, one for each Fault: fifteen rows in all.
        for (const auto& [name, writer, failure] : writers) {
            const QByteArray tag(name);
            QTest::newRow(tag + ", no fault") << writer << Fault::None << failure;
            QTest::newRow(tag + ", folder in place") << writer << Fault::FolderInPlace << failure;
            QTest::newRow(tag + ", full disk") << writer << Fault::FullDisk << failure;
        }
    }

    void writers()
    {
        QFETCH(Writer, writer);
        QFETCH(Fault, fault);
        QFETCH(QString, failure);
        SmallFilesystem disk;
        // A file system that cannot be mounted skips the row instead of failing it.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString target = disk.filePath(QStringLiteral("target"));
        const QByteArray expected = writer == Writer::RecentList ? recentList : payload;
        // Without a folder at the target, old content is written so that later checks can see
        // whether it survived.
        if (fault == Fault::FolderInPlace)
            QVERIFY(QDir().mkdir(target));
        else
            QVERIFY(writeFile(target, oldContent));
        if (fault == Fault::FullDisk)
            QVERIFY(disk.fill());
        // The listing is taken after the fault is set up, so the file created by fill() is part of
        // the baseline.
        const QStringList filesBefore = filesIn(disk.filePath(QString()));

        QString message;
        // Only AppError is caught; any other exception fails the row.
        try {
            write(writer, target);
        } catch (const AppError& error) {
            message = error.message();
        }

        QCOMPARE(filesIn(disk.filePath(QString())), filesBefore); // nothing half-written beside
        switch (fault) {
        case Fault::None:
            QCOMPARE(message, QString());
            QCOMPARE(readFile(target), expected);
            break;
        case Fault::FolderInPlace:
            QVERIFY2(message.startsWith(failure.arg(target)), qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral("同名的文件夹已经存在")), qPrintable(message));
            // The folder must still stand where the target was.
            QVERIFY(QFileInfo(target).isDir());
            break;
        case Fault::FullDisk:
            QVERIFY2(message.startsWith(failure.arg(target)), qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral("磁盘空间不足")), qPrintable(message));
            QCOMPARE(readFile(target), oldContent);
            break;
        }
    }

    void unreadableSourceIsNamed()
    {
        const QString missing = m_folder.filePath(QStringLiteral("missing.bin"));
        const QString target = m_folder.filePath(QStringLiteral("copy.bin"));
        QVERIFY(writeFile(target, oldContent));
        QString message;
        try {
            // FileError carries the path it failed on; here that must be the missing source, not
            // the target.
            VerifiedFile::copy(missing, target);
        } catch (const FileError& error) {
            message = error.message();
            QCOMPARE(error.path(), missing);
        }
        // If nothing was thrown, message is empty and this fails, so the check also proves that a
        // throw happened.
        QVERIFY2(message.startsWith(QStringLiteral("无法读取文件“%1”：").arg(missing)), qPrintable(message));
        QCOMPARE(readFile(target), oldContent);
    }

    // The engine writes a partial file beside the target and moves it over.
    void documentSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("no fault") << Fault::None;
        QTest::newRow("folder in place of the partial file") << Fault::FolderInPlace;
        QTest::newRow("full disk") << Fault::FullDisk;
    }

    void documentSaveKeepsTheOldFile()
    {
        QFETCH(Fault, fault);
        // This disk is given 256 * 1024 = 262144 bytes.
        SmallFilesystem disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString material = m_folder.filePath(QStringLiteral("material.docx"));
        // The material document is extracted once into the shared folder and reused by the later
        // rows.
        if (!QFile::exists(material))
            extractMaterial(material);
        const QString target = disk.filePath(QStringLiteral("saved.docx"));
        QVERIFY(writeFile(target, oldContent));
        if (fault == Fault::FolderInPlace)
            QVERIFY(QDir().mkdir(target + QStringLiteral(".partial")));
        if (fault == Fault::FullDisk)
            QVERIFY(disk.fill());
        const QStringList filesBefore = filesIn(disk.filePath(QString()));

        OfficeDocument document(material);
        // The document is marked modified so a successful save can be seen clearing the flag.
        document.setModified(true);
        QString message;
        try {
            document.saveAs(target);
        } catch (const AppError& error) {
            message = error.message();
        }

        QCOMPARE(filesIn(disk.filePath(QString())), filesBefore);
        if (fault == Fault::None) {
            QCOMPARE(message, QString());
            // Only the zip signature is checked, since the bytes the engine writes are not fixed.
            QCOMPARE(readFile(target).left(2), QByteArray("PK"));
            QVERIFY(!document.isModified());
            QCOMPARE(document.path(), target);
            return;
        }
        // A full disk is said as such; the engine's own words are only details.
        if (fault == Fault::FullDisk)
            QCOMPARE(message, Refusal::sentence(Refusal::Cause::DiskFull));
        else
            QVERIFY2(message.startsWith(QStringLiteral("无法保存文档“%1”").arg(target)), qPrintable(message));
        QCOMPARE(readFile(target), oldContent);
        QVERIFY(document.isModified());
        // After a failure the document keeps its earlier path and stays modified, so it can be
        // saved again.
        QCOMPARE(document.path(), material);
    }

    // File › New onto a full disk reports the failure, opens no window and leaves no file.
    void newProjectOnFullDisk()
    {
        SmallFilesystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        QVERIFY(disk.fill());
        const QString created = disk.filePath(QStringLiteral("新工程.KXF"));
        TempProgramFolder folder;
        ScriptedPrompter prompter;
        // The prompter answers the file dialog of File › New with this path on the full disk.
        prompter.queueFile(created);
        TFrmMain main(folder.paths());
        // Triggering the action by its object name runs the whole create path, including the error
        // prompt.
        main.findChild<QAction*>(QStringLiteral("dxBarNewFile"))->trigger();
        QVERIFY(main.projects().isEmpty());
        QVERIFY(main.recentFiles().isEmpty());
        QCOMPARE(prompter.calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(
            prompter.calls().last().text.startsWith(QStringLiteral("无法复制工程文件到“%1”：").arg(created)));
        // Only the filler remains: the failed copy left neither a project file nor a partial one.
        QCOMPARE(filesIn(disk.filePath(QString())), QStringList{QStringLiteral("filler")});
        verifyAllAnswered(prompter);
    }

private:
    void write(Writer writer, const QString& target)
    {
        switch (writer) {
        case Writer::Write: VerifiedFile::write(target, payload); break;
        case Writer::Copy: VerifiedFile::copy(m_folder.filePath(QStringLiteral("source.bin")), target); break;
        case Writer::DocumentToFile: {
            // The record is opened fresh on the shared connection each time this writer runs.
            Recordset one(*m_project);
            one.open(Statements::indexById(m_briefing));
            DocumentRecords::writeDocumentToFile(one, target);
            break;
        }
        case Writer::ProjectCopy:
            copyProjectFile(m_folder.filePath(QStringLiteral("source.bin")), target);
            break;
        case Writer::RecentList: {
            RecentFiles recent;
            recent.add(QStringLiteral("/p/工程二.KXF"));
            recent.add(QStringLiteral("/p/工程一.KXF"));
            recent.save(target);
            break;
        }
        }
    }

    TempProgramFolder m_folder;
    std::unique_ptr<Connection> m_project;
    // Id of the briefing record; it stays 0 until initTestCase sets it.
    qint64 m_briefing = 0;
};

QTEST_MAIN_WITH_MOUNTS(TestVerifiedWrites)
#include "tst_verifiedwrites.moc"
