/*
 * Tests the Recordset cursor against two real SQLite databases, a fresh project and the library
 * database, both made inside a temporary program folder for each test. Each test opens a
 * Statements query and then walks it with first/next/eof, or changes it with
 * edit/setValue/post/cancel and remove. The result is checked either through the same set or
 * through a second Recordset opened afterwards, which shows what actually reached the database.
 * DocumentRecords helpers append folder and briefing rows and move document bytes between the OLE
 * field and files. Failures are expected as AppError exceptions, with the set left in a known
 * state.
 */
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/Files.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so each test gets its own folder and its own connections;
    // the project connection opens the file that newProject returns.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_project = std::make_unique<Connection>(m_folder->newProject());
        m_library = std::make_unique<Connection>(m_folder->paths().libraryDatabase());
    }

    // The connections are released before the folder that holds their database files.
    void cleanup()
    {
        m_project.reset();
        m_library.reset();
        m_folder.reset();
    }

    void libraryStatements()
    {
        Recordset all(*m_library);
        all.open(Statements::materialAll());
        QVERIFY(all.recordCount() > 0);
        // Reopening one set with another statement replaces its rows; this count is the upper
        // bound the style count is checked against below.
        all.open(Statements::templateAll());
        const int templates = all.recordCount();

        Recordset styles(*m_library);
        styles.open(Statements::templateStyles());
        QVERIFY(styles.recordCount() >= 2);
        QVERIFY(styles.recordCount() < templates); // the style folder is left out
        // Every row of the style statement belongs to Tid 1.
        for (styles.first(); !styles.eof(); styles.next())
            QCOMPARE(styles.value(QStringLiteral("Tid")).toInt(), 1);

        // A style found again by its name, and a category by a material's parent.
        styles.first();
        const QString name = styles.value(QStringLiteral("Name")).toString();
        Recordset byName(*m_library);
        // Exactly one row must come back, so the first style's name is unique in the library and
        // the lookup matches it whole.
        byName.open(Statements::templateByName(name));
        QCOMPARE(byName.recordCount(), 1);
        QCOMPARE(byName.value(QStringLiteral("ID")), styles.value(QStringLiteral("ID")));

        Recordset material(*m_library);
        // A raw statement with no bound values; its Pid is read straight after open, so open
        // leaves the first row current.
        material.open({QStringLiteral("Select * From Material Where Tid=2"), {}});
        Recordset category(*m_library);
        category.open(Statements::materialById(material.value(QStringLiteral("Pid")).toLongLong()));
        QCOMPARE(category.recordCount(), 1);
        // The parent of a Tid 2 material is a Tid 0 row.
        QCOMPARE(category.value(QStringLiteral("Tid")).toInt(), 0);
    }

    // Each name holds text that would break or widen a statement built by pasting: double quotes,
    // a single quote, a CR LF pair, and quotes that would turn the WHERE into an always-true test.
    void namesAreBoundNotSpliced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("double quote") << "A\"B型\"样式";
        QTest::newRow("single quote") << "O'Neil 样式";
        QTest::newRow("line break") << "两行\r\n样式";
        QTest::newRow("sql") << "x\" OR \"1\"=\"1";
    }

    void namesAreBoundNotSpliced()
    {
        QFETCH(QString, name);
        Recordset styles(*m_library);
        styles.open(Statements::templateStyles());
        // Renames the first style and posts, so the odd name is stored in the library.
        styles.edit();
        styles.setValue(QStringLiteral("Name"), name);
        styles.post();

        Recordset byName(*m_library);
        byName.open(Statements::templateByName(name));
        // One row, not all of them: the quotes in the name did not change the condition.
        QCOMPARE(byName.recordCount(), 1);
        QCOMPARE(byName.value(QStringLiteral("Name")).toString(), name);
        // An unknown name gives an empty set, not an error.
        byName.open(Statements::templateByName(QStringLiteral("no such style")));
        QCOMPARE(byName.recordCount(), 0);
    }

    void cursorWalksInStatementOrder()
    {
        Recordset records(*m_project);
        records.open(Statements::projectInfoAll());
        QStringList walked;
        for (records.first(); !records.eof(); records.next())
            walked << records.value(QStringLiteral("sign")).toString(); // case-insensitive field name
        QCOMPARE(walked.size(), records.recordCount());
        QCOMPARE(walked.first(), QStringLiteral("工程名称"));
        QCOMPARE(records.recNo(), records.recordCount()); // the last row stays current at the end
        // A further next past the end does not throw and stays at eof.
        records.next();
        QVERIFY(records.eof());
        // An unknown field name throws instead of returning an empty QVariant.
        QVERIFY_THROWS_EXCEPTION(AppError, records.value(QStringLiteral("NoSuchField")));
    }

    // Rows cover the empty document, all-zero bytes, zero bytes after a header (the length 10 is
    // given, so the bytes after the first zero are kept) and 300 KB from a generator seeded with
    // 7, so each run stores the same bytes.
    void blobRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("zero bytes") << QByteArray(64, '\0');
        QTest::newRow("zeros inside") << QByteArray("PK\0\0\x01\0abc\0", 10);
        // No zero fill is needed, because the loop below overwrites every byte.
        QByteArray random(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char& c : random)
            c = char(generator.bounded(256));
        QTest::newRow("300 KB random") << random;
    }

    void blobRoundTrips()
    {
        QFETCH(QByteArray, bytes);
        const QString in = m_folder->filePath(QStringLiteral("in.doc"));
        const QString out = m_folder->paths().tempDocument(42);
        QVERIFY(writeFile(in, bytes));

        Recordset index(*m_project);
        index.open(Statements::indexAll());
        // A top-level folder (parent 0); the helper returns the new row's ID, which becomes the
        // briefing's parent.
        const qint64 folder = DocumentRecords::appendFolder(index, QStringLiteral("模板工程"), 0);
        const qint64 briefing = DocumentRecords::appendBriefing(index, QStringLiteral("交底"), folder, in);
        QVERIFY(briefing > folder);

        // Through a fresh single-record statement, as the document view does it.
        Recordset one(*m_project);
        one.open(Statements::indexById(briefing));
        QCOMPARE(one.recordCount(), 1);
        QCOMPARE(one.value(QStringLiteral("Pid")).toLongLong(), folder);
        QCOMPARE(one.value(QStringLiteral("Tid")).toInt(), 1);
        // The 53-byte old content is longer than the empty and 10-byte documents, so a write that
        // does not truncate would leave old bytes behind; for the 10-byte row, 43 bytes would
        // remain and the compare would fail.
        QVERIFY(writeFile(out, "old content that is longer than some of the documents"));
        DocumentRecords::writeDocumentToFile(one, out);
        QCOMPARE(readFile(out), bytes);

        // Store the file back and read it once more: still identical.
        DocumentRecords::storeFileIntoRecord(one, out);
        one.open(Statements::indexById(briefing));
        // Writes over the input file, so the compare checks the bytes that came back from the
        // database.
        DocumentRecords::writeDocumentToFile(one, in);
        QCOMPARE(readFile(in), bytes);
    }

    void folderWithoutDocumentWritesEmptyFile()
    {
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        const qint64 folder = DocumentRecords::appendFolder(index, QStringLiteral("空目录"), 0);
        // Narrows the set to the folder row alone, which has no document.
        index.open(Statements::indexById(folder));
        const QString out = m_folder->paths().tempDocument(1);
        // The file has content beforehand, so the size check proves it is emptied, not just left
        // alone.
        QVERIFY(writeFile(out, "previous"));
        DocumentRecords::writeDocumentToFile(index, out);
        QVERIFY(QFile::exists(out));
        QCOMPARE(QFileInfo(out).size(), 0);
    }

    void blobsAreReadWhenAskedFor()
    {
        const QString in = m_folder->filePath(QStringLiteral("in.doc"));
        QVERIFY(writeFile(in, "first version"));
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        const qint64 id = DocumentRecords::appendBriefing(index, QStringLiteral("交底"), 0, in);
        // Reopened after the append, so the second connection's change comes after this set was
        // opened.
        index.open(Statements::indexAll());

        // Another connection changes the document after the set was opened: the set
        // did not hold the bytes, so it reads the new ones.
        Connection other(m_project->databasePath());
        // A second connection on the same project file, with the values bound.
        other.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"), {QByteArray("second"), id}});
        QCOMPARE(index.value(QStringLiteral("OLE")).toByteArray(), QByteArray("second"));
        QCOMPARE(index.value(QStringLiteral("Name")).toString(), QStringLiteral("交底"));
    }

    void editsAreWrittenAtOnce()
    {
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        // The spies are attached after open, so they count only the calls below.
        QSignalSpy inserted(&index, &Recordset::rowInserted);
        QSignalSpy changed(&index, &Recordset::rowChanged);
        QSignalSpy removed(&index, &Recordset::rowRemoved);
        DocumentRecords::appendFolder(index, QStringLiteral("一"), 0);
        DocumentRecords::appendFolder(index, QStringLiteral("二"), 0);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(index.recNo(), 2); // the appended row is current

        index.first();
        index.edit();
        index.setValue(QStringLiteral("Name"), QStringLiteral("一（改）"));
        index.next(); // moving on posts the pending change
        QCOMPARE(changed.size(), 1);
        // Leaving the row posts and returns the set to Browse.
        QCOMPARE(index.state(), Recordset::State::Browse);

        // Removes the current row, which after next is the second folder "二".
        index.remove();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(index.recordCount(), 1);

        Recordset again(*m_project);
        again.open(Statements::indexAll());
        QCOMPARE(again.recordCount(), 1);
        // The remaining stored row is the first folder with its edited name, so both the post and
        // the remove reached the table.
        QCOMPARE(again.value(QStringLiteral("Name")).toString(), QStringLiteral("一（改）"));
    }

    void refusedPostKeepsTheTableAndThrows()
    {
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        DocumentRecords::appendFolder(index, QStringLiteral("目录"), 0);
        index.edit();
        index.setValue(QStringLiteral("Name"), QVariant()); // the column is NOT NULL
        QVERIFY_THROWS_EXCEPTION(AppError, index.post());
        // A refused post keeps the set in Edit, so the caller can correct the value or cancel.
        QCOMPARE(index.state(), Recordset::State::Edit);
        index.cancel();
        // After cancel the set is in Browse, and setValue without edit throws.
        QVERIFY_THROWS_EXCEPTION(AppError, index.setValue(QStringLiteral("Name"), QStringLiteral("x")));

        Recordset again(*m_project);
        again.open(Statements::indexAll());
        QCOMPARE(again.value(QStringLiteral("Name")).toString(), QStringLiteral("目录"));
    }

    void missingDocumentFileFailsWithoutAppending()
    {
        Recordset index(*m_project);
        index.open(Statements::indexAll());
        // Appending a briefing whose file does not exist throws before any row is added; the
        // checks below show the set still in Browse and still empty.
        QVERIFY_THROWS_EXCEPTION(
            AppError, DocumentRecords::appendBriefing(index, QStringLiteral("交底"), 0,
                                                      m_folder->filePath(QStringLiteral("nowhere.doc"))));
        QCOMPARE(index.state(), Recordset::State::Browse);
        QCOMPARE(index.recordCount(), 0);
    }

private:
    // Recreated by init for each test and released by cleanup.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Connection> m_project;
    std::unique_ptr<Connection> m_library;
};

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
