// The text of stored documents and the index over a project's briefings, on real
// documents made by the engine, real project files and real index files.
#include "common/AppError.h"
#include "data/Connection.h"
#include "render/WorkerText.h"
#include "search/DocxText.h"
#include "search/MaterialFilter.h"
#include "search/ProjectIndexer.h"
#include "search/ProjectSearch.h"
#include "search/SearchIndex.h"
#include "support/EngineForTests.h"
#include "support/TempProgramFolder.h"
#include "support/WordFixtures.h"

#include <QDir>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray docx(const QStringList& paragraphs, const QString& suffix = QStringLiteral("docx"))
{
    QByteArray rtf;
    for (const QString& p : paragraphs)
        rtf += WordFixtures::rtfParagraph(p);
    return WordFixtures::convert(WordFixtures::rtfDocument(rtf), suffix);
}

// One RTF table row of the cells' text.
QByteArray rtfTableRow(const QStringList& cells)
{
    QByteArray row = "\\trowd";
    // The cellx values put each cell's right edge 2000 twips further along the row, so the first
    // cell ends at 2000 and the second at 4000.
    for (int i = 0; i < cells.size(); ++i)
        row += "\\cellx" + QByteArray::number(2000 * (i + 1));
    for (const QString& cell : cells) {
        row += "\\pard\\intbl ";
        for (const QChar c : cell)
            row += c.unicode() < 128 ? QByteArray(1, char(c.unicode()))
                                     : "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
        row += "\\cell ";
    }
    // A row must close with \row, and WordFixtures::convert needs it to see the cells as one table
    // row.
    return row + "\\row\n";
}

// Inserts a briefing with Tid 1 and the document bytes in OLE, and returns its new ID, or -1 if
// the insert fails; projectUpdate relies on Tid-0 rows without OLE being left out of the index.
qint64 addBriefing(const QString& project, const QString& name, const QByteArray& document)
{
    // A fresh Connection is opened for each call, so every insert goes to the project file on its
    // own.
    Connection connection(project);
    QSqlQuery insert(connection.database());
    insert.prepare(QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid, OLE) VALUES (0, ?, 1, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(document);
    if (!insert.exec())
        return -1;
    return insert.lastInsertId().toLongLong();
}

// Runs one bound statement against the project, standing in for another program that changes the
// file while an index of it exists.
void runStatement(const QString& project, const QString& sql, const QVariantList& values)
{
    Connection connection(project);
    QSqlQuery query(connection.database());
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    QVERIFY2(query.exec(), qPrintable(sql));
}

// Text that DocxText cannot extract is stored as empty, so the entry can still be found by its
// name; the fingerprint is taken from the bytes as given.
void storeDocx(SearchIndex& index, qint64 id, const QString& name, const QByteArray& docx)
{
    index.store(id, name, DocxText::extract(docx).value_or(QString()), DocumentFingerprint::of(docx));
}

// Keeps the hits' order, so each comparison below also checks the order the index returns them in.
QList<qint64> idsOf(const QList<SearchHit>& hits)
{
    QList<qint64> ids;
    for (const SearchHit& hit : hits)
        ids << hit.id;
    return ids;
}

} // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves QStandardPaths' cache location away from the user's own folders, where
        // cachePathFor puts index files.
        QStandardPaths::setTestModeEnabled(true);
        useTestEngineProfile();
        // The documents are made once by the engine and shared by every test, since converting
        // them is slow.
        m_first = docx({QStringLiteral("一、高支模施工前应编制专项方案。"),
                        QStringLiteral("混凝土强度等级 C30，图号 JG-101。")});
        m_second = docx({QStringLiteral("二、钢筋绑扎应牢固，支模前验收。")});
        // A .doc with a table: its cells are text to find too.
        m_doc = WordFixtures::convert(
            WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("旧格式：木工棚防火要求。")) +
                                      rtfTableRow({QStringLiteral("消防水池"), QStringLiteral("容量 18m³")})),
            QStringLiteral("doc"));
    }

    void extractsBodyText()
    {
        const auto text = DocxText::extract(m_first);
        QVERIFY(text);
        // A paragraph ends in "\n", which is what stops words from matching across lines in
        // queries.
        QVERIFY2(text->contains(QStringLiteral("高支模施工前应编制专项方案。\n")), qPrintable(*text));
        QVERIFY(text->contains(QStringLiteral("图号 JG-101")));
        // A .doc and bytes that are no package give nothing.
        QVERIFY(!DocxText::extract(m_doc));
        QVERIFY(!DocxText::extract(QByteArray("PK\x03\x04 cut off")));
        QVERIFY(!DocxText::extract(QByteArray()));
    }

    void queries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("found");
        // Record 1 has the pair in "高支模", record 2 in "支模前" and record 4 in both of its lines.
        QTest::newRow("two Chinese characters") << QStringLiteral("支模") << QList<qint64>{1, 2, 4};
        QTest::newRow("one character") << QStringLiteral("扎") << QList<qint64>{2};
        QTest::newRow("three characters") << QStringLiteral("高支模") << QList<qint64>{1, 4};
        // Record 4 holds both trigrams of the word, but not next to each other.
        QTest::newRow("trigrams apart") << QStringLiteral("高支模前") << QList<qint64>{};
        // Record 4's text is "高支模\n支模前": the 模 and 支 meet only across the line break, so nothing
        // is found.
        QTest::newRow("pair across a line") << QStringLiteral("模支") << QList<qint64>{};
        QTest::newRow("absent pair") << QStringLiteral("乌龟") << QList<qint64>{};
        QTest::newRow("four characters") << QStringLiteral("钢筋绑扎") << QList<qint64>{2};
        QTest::newRow("mixed Chinese and Latin") << QStringLiteral("图号 JG-101") << QList<qint64>{1};
        QTest::newRow("Latin in another case") << QStringLiteral("jg-101") << QList<qint64>{1};
        // Matches the "C30" in record 1's second paragraph, although the query is lower case and
        // only two characters long.
        QTest::newRow("short Latin in another case") << QStringLiteral("c3") << QList<qint64>{1};
        // Each blank-separated word must match somewhere in the same record: record 2 has both
        // "支模" and "验收", record 1 lacks "验收".
        QTest::newRow("several words all match") << QStringLiteral("支模 验收") << QList<qint64>{2};
        // Record 1 has "高支模" but not "钢筋", and record 2 has "钢筋" in its name and text but not
        // "高支模".
        QTest::newRow("one word missing") << QStringLiteral("高支模 钢筋") << QList<qint64>{};
        // Record 3 has no text at all and is found by its name alone.
        QTest::newRow("in the name") << QStringLiteral("屋面") << QList<qint64>{3, 4};
        // One word may match the name and the other the text: record 4 has "屋面" in its name and
        // "支模" in its text, while record 3 has no text.
        QTest::newRow("name and text") << QStringLiteral("屋面 支模") << QList<qint64>{4};
        QTest::newRow("quote in the query") << QStringLiteral("\"支模") << QList<qint64>{};
        QTest::newRow("blank only") << QStringLiteral("  ") << QList<qint64>{};
    }

    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, found);
        // Every data row gets its own new index in a temporary folder, so rows cannot see each
        // other's entries.
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        storeDocx(index, 1, QStringLiteral("模板工程"), m_first);
        storeDocx(index, 2, QStringLiteral("钢筋工程"), m_second);
        // Records 3 and 4 are stored with their text given directly and the fingerprint of empty
        // bytes, to test names and line breaks without making documents.
        index.store(3, QStringLiteral("屋面工程"), QString(), DocumentFingerprint::of({}));
        index.store(4, QStringLiteral("屋面杂项"), QStringLiteral("高支模\n支模前"),
                    DocumentFingerprint::of({}));
        QCOMPARE(idsOf(index.search(query)), found);
    }

    // Short words go through an index of characters and pairs: a rename and a removal
    // take the old ones out.
    void shortWordsFollowChanges()
    {
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        storeDocx(index, 1, QStringLiteral("模板工程"), m_first);
        storeDocx(index, 2, QStringLiteral("钢筋工程"), m_second);
        // After the rename the old name "模板工程" must no longer match, while the text stays
        // searchable.
        index.rename(1, QStringLiteral("屋面工程"));
        QCOMPARE(idsOf(index.search(QStringLiteral("屋面"))), QList<qint64>{1});
        QCOMPARE(idsOf(index.search(QStringLiteral("模板"))), QList<qint64>{});
        QCOMPARE(idsOf(index.search(QStringLiteral("支模"))), (QList<qint64>{1, 2}));
        // Storing id 2 again replaces its text with m_first, so "绑扎" from the old text must
        // disappear.
        storeDocx(index, 2, QStringLiteral("钢筋工程"), m_first);
        QCOMPARE(idsOf(index.search(QStringLiteral("绑扎"))), QList<qint64>{});
        index.remove(1);
        QCOMPARE(idsOf(index.search(QStringLiteral("屋面"))), QList<qint64>{});
        // Only record 2 is left, and it now carries m_first's "高支模".
        QCOMPARE(idsOf(index.search(QStringLiteral("支模"))), QList<qint64>{2});
    }

    // A removal refused halfway leaves the entry whole: found by short and long words.
    void refusedRemovalKeepsTheEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        SearchIndex index(path);
        storeDocx(index, 1, QStringLiteral("屋面工程"), m_first);
        {
            // A second connection to the same index file adds a trigger that aborts any delete
            // from the entry table, so remove() fails partway.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery refuse(other);
            QVERIFY(refuse.exec(QStringLiteral(
                "CREATE TRIGGER keep BEFORE DELETE ON entry BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        }
        // The connection can be removed only once the scope above has released every QSqlDatabase
        // and QSqlQuery that uses it.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY_THROWS_EXCEPTION(AppError, index.remove(1));
        QCOMPARE(idsOf(index.search(QStringLiteral("屋面"))), QList<qint64>{1});
        // "屋面" matches the name and "支模" the text, so both parts of the entry survived the failed
        // removal.
        QCOMPARE(idsOf(index.search(QStringLiteral("支模"))), QList<qint64>{1});
    }

    // A cache made by an earlier version (other tables) is rebuilt empty, then indexed.
    void olderCacheIsRebuilt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // These tables stand for an older layout; the row put into them must not survive the
            // rebuild, as count() of 0 shows.
            QVERIFY(query.exec(
                QStringLiteral("CREATE TABLE entry (id INTEGER PRIMARY KEY, length INTEGER, hash BLOB)")));
            QVERIFY(query.exec(
                QStringLiteral("CREATE VIRTUAL TABLE body USING fts5(name, text, tokenize='trigram')")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO entry VALUES (1, 3, x'00')")));
            QVERIFY(query.exec(
                QStringLiteral("INSERT INTO body (rowid, name, text) VALUES (1, '旧', '高支模')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        SearchIndex index(path);
        QCOMPARE(index.count(), 0);
        storeDocx(index, 1, QStringLiteral("模板工程"), m_first);
        // The rebuilt file must accept new entries and answer short-word queries.
        QCOMPARE(idsOf(index.search(QStringLiteral("支模"))), QList<qint64>{1});
    }

    void snippetMarksTheHit()
    {
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        storeDocx(index, 7, QStringLiteral("模板工程"), m_first);
        const QList<SearchHit> hits = index.search(QStringLiteral("jg-101"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].name, QStringLiteral("模板工程"));
        // hitStart and hitLength index into the snippet, and the marked span keeps the document's
        // case, "JG-101", although the query was lower case.
        QCOMPARE(hits[0].snippet.mid(hits[0].hitStart, hits[0].hitLength), QStringLiteral("JG-101"));
        QVERIFY(!hits[0].snippet.contains(QLatin1Char('\n')));
    }

    // A project changed by anyone is brought up to date: new, edited, renamed and
    // deleted briefings, and a second run that reads no text again.
    void projectUpdate()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        const qint64 a = addBriefing(project, QStringLiteral("模板工程"), m_first);
        const qint64 b = addBriefing(project, QStringLiteral("钢筋工程"), m_second);
        runStatement(project, QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid) VALUES (0, ?, 0)"),
                     {QStringLiteral("高支模文件夹")});
        SearchIndex index(SearchIndex::cachePathFor(project));
        // cachePathFor keeps index files under the cache location, which test mode moved, and not
        // beside the project.
        QVERIFY(index.path().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        QList<int> seen;
        // The callback is handed (done, total) for each briefing read; returning true lets the
        // update go on.
        QVERIFY(ProjectIndexer::update(project, index, {}, [&](int done, int total) {
            seen << done << total;
            return true;
        }));
        // Two calls, (1,2) and (2,2): the folder row with Tid 0 and no document is not counted.
        QCOMPARE(seen, (QList<int>{1, 2, 2, 2}));
        QCOMPARE(index.ids(), (QList<qint64>{a, b}));
        QCOMPARE(idsOf(index.search(QStringLiteral("高支模"))), QList<qint64>{a});

        // Another program edits, renames and deletes.
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_second, a});
        runStatement(project, QStringLiteral("UPDATE JdIndex SET Name = ? WHERE ID = ?"),
                     {QStringLiteral("屋面工程"), a});
        runStatement(project, QStringLiteral("DELETE FROM JdIndex WHERE ID = ?"), {b});
        // A second run must notice the new text, the new name and the deleted row from the project
        // file alone.
        QVERIFY(ProjectIndexer::update(project, index));
        QCOMPARE(index.ids(), QList<qint64>{a});
        QCOMPARE(idsOf(index.search(QStringLiteral("高支模"))), QList<qint64>{});
        QCOMPARE(idsOf(index.search(QStringLiteral("钢筋绑扎"))), QList<qint64>{a});
        QCOMPARE(idsOf(index.search(QStringLiteral("屋面"))), QList<qint64>{a});

        // The project file is only read.
        Connection check(project);
        QSqlQuery integrity(check.database());
        // integrity_check returns a single row whose first column is "ok" when the file is
        // undamaged.
        QVERIFY(integrity.exec(QStringLiteral("PRAGMA integrity_check")) && integrity.next());
        QCOMPARE(integrity.value(0).toString(), QStringLiteral("ok"));
    }

    void stopsWhenTold()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        for (int i = 0; i < 3; ++i)
            addBriefing(project, QStringLiteral("交底 %1").arg(i), m_second);
        SearchIndex index(SearchIndex::cachePathFor(project));
        // The callback answers true at done 1 and false at done 2, so update stops and reports
        // failure with two entries kept.
        QVERIFY(!ProjectIndexer::update(project, index, {}, [](int done, int) { return done < 2; }));
        QCOMPARE(index.count(), 2);
        // A later run picks up only the missing third briefing and completes.
        QVERIFY(ProjectIndexer::update(project, index));
        QCOMPARE(index.count(), 3);
    }

    // Texts come from the given reader; one it cannot read is indexed by name, counted,
    // and not read again until it changes.
    void textsComeFromTheGivenReader()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        const qint64 doc = addBriefing(project, QStringLiteral("旧交底"), m_doc);
        const qint64 broken =
            addBriefing(project, QStringLiteral("坏交底"), QByteArray("PK\x03\x04 cut off"));
        SearchIndex index(SearchIndex::cachePathFor(project));
        QList<int> sizes;
        // The reader records the size of every document it is given, so the test can count how
        // many were read.
        const auto reader = [&](const QByteArray& bytes) {
            sizes << int(bytes.size());
            return bytes == m_doc ? std::optional<QString>(QStringLiteral("木工棚")) : std::nullopt;
        };
        const ProjectIndexer::Outcome outcome = ProjectIndexer::update(project, index, reader);
        QVERIFY(outcome.complete);
        QCOMPARE(outcome.unreadable, 1);
        // Both documents were handed to the reader once: the .doc and the cut-off bytes.
        QCOMPARE(sizes.size(), 2);
        QCOMPARE(idsOf(index.search(QStringLiteral("木工棚"))), QList<qint64>{doc});
        QCOMPARE(idsOf(index.search(QStringLiteral("坏交底"))), QList<qint64>{broken});
        // The unreadable briefing is remembered by its fingerprint, so the second run reads
        // nothing and counts no failure.
        QCOMPARE(ProjectIndexer::update(project, index, reader).unreadable, 0);
        QCOMPARE(sizes.size(), 2);
    }

    // A project without an index gets one in the background; the window's own stores,
    // renames and deletions are in the index at once.
    void backgroundAndWindowChanges()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        QList<qint64> ids;
        // 120 briefings, with m_first only at index 77, give a run long enough to observe
        // isIndexing() and progress signals.
        for (int i = 0; i < 120; ++i)
            ids << addBriefing(project, QStringLiteral("交底 %1").arg(i), i == 77 ? m_first : m_second);
        // Removing the cache makes ProjectSearch start from an empty index.
        QFile::remove(SearchIndex::cachePathFor(project));
        ProjectSearch search(project);
        QCOMPARE(search.index().count(), 0);
        QSignalSpy progress(&search, &ProjectSearch::progress);
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        QVERIFY(search.isIndexing());
        QVERIFY(indexed.wait(60000));
        // The indexed signal carries an empty message on success; backgroundFailureIsReported
        // shows the message on failure.
        QCOMPARE(indexed.at(0).at(0).toString(), QString());
        QCOMPARE(progress.last(), (QList<QVariant>{120, 120}));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{ids[77]});

        // Stored by the window: the new text at once, the old no longer.
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_first, ids[3]});
        // The project file is updated first, then the window's note, as the window does after
        // saving; the two notes swap which briefing holds "高支模".
        search.noteStored(ids[3], QStringLiteral("交底 3"), m_first);
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_second, ids[77]});
        search.noteStored(ids[77], QStringLiteral("交底 77"), m_second);
        // Read by a worker in the background: in the index moments later.
        QTRY_COMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{ids[3]});
        // Once the worker has written the stored texts, no store is pending any more.
        QVERIFY(!search.isStoring());
        // A rename is applied at once, without waiting for a worker.
        search.noteRenamed(ids[5], QStringLiteral("屋面防水"));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("屋面"))), QList<qint64>{ids[5]});
        search.noteRemoved({ids[3]});
        QCOMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{});

        // A second window's index of the same project reads what the first stored.
        ProjectSearch again(project);
        // 119 is the 120 briefings minus the one removed: the second instance opens the same cache
        // file and sees the first one's changes.
        QCOMPARE(again.index().count(), 119);
    }

    void backgroundFailureIsReported()
    {
        QTemporaryDir dir;
        // A file of 2048 'x' bytes is not a database, so the background run must fail and report
        // it through the signal instead of throwing.
        const QString project = dir.filePath(QStringLiteral("notaproject.KXF"));
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        file.close();
        ProjectSearch search(project);
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        QVERIFY(indexed.wait(60000));
        QCOMPARE(indexed.at(0).at(0).toString(), QStringLiteral("工程文件无法读取。"));
        QVERIFY(!search.isIndexing());
    }

    // A .doc briefing's text comes from the worker's engine, on the background thread.
    void docBriefingIsFound()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        const qint64 doc = addBriefing(project, QStringLiteral("旧交底"), m_doc);
        addBriefing(project, QStringLiteral("钢筋工程"), m_second);
        ProjectSearch search(project);
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        // The wait is longer than elsewhere because the .doc briefing is read by the engine.
        QVERIFY(indexed.wait(120000));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("木工棚防火"))), QList<qint64>{doc});
        // "消防水池" sits in a table cell, so cells are taken as text too.
        QCOMPARE(idsOf(search.index().search(QStringLiteral("消防水池"))), QList<qint64>{doc});
        // Bytes the engine cannot load give no text and no failure.
        QCOMPARE(WorkerText()(QByteArray("\xD0\xCF\x11\xE0 not a document")), std::optional<QString>());
    }

    // The generation dialog's filter: the same rules over a material's name and text.
    void materialFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("matches");
        QTest::newRow("two characters in the text") << QStringLiteral("支模") << true << true;
        // Without text set for id 1 only its name is checked, and "模板工程" does not contain "支模".
        QTest::newRow("not read yet: the name only") << QStringLiteral("支模") << false << false;
        QTest::newRow("in the name") << QStringLiteral("模板") << false << true;
        QTest::newRow("Latin in another case") << QStringLiteral("jg-101 c30") << true << true;
        QTest::newRow("name and text") << QStringLiteral("模板 高支模") << true << true;
        QTest::newRow("one word missing") << QStringLiteral("高支模 钢筋") << true << false;
        // A blank query matches every material, unlike SearchIndex, where a blank query finds
        // nothing.
        QTest::newRow("blank") << QStringLiteral(" ") << false << true;
    }

    void materialFilter()
    {
        QFETCH(QString, query);
        QFETCH(bool, withText);
        QFETCH(bool, matches);
        MaterialFilter filter;
        // Text is given per material id, and matches() below asks about the same id 1.
        if (withText)
            filter.setText(1, DocxText::extract(m_first).value_or(QString()));
        filter.setQuery(query);
        QCOMPARE(filter.matches(1, QStringLiteral("模板工程")), matches);
    }

    void brokenCacheIsRebuilt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 4096 'x' bytes are not an index file; the constructor must replace them without
        // throwing, and the store must then succeed.
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        SearchIndex index(path);
        storeDocx(index, 1, QStringLiteral("x"), m_second);
        QCOMPARE(index.count(), 1);
    }

    void unwritableCacheFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        // Creating "inside" under the path makes the path a folder, which cannot be opened as an
        // index file, so the constructor throws AppError.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QVERIFY_THROWS_EXCEPTION(AppError, SearchIndex index(path));
    }

    void missingProjectFails()
    {
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        // Called directly, update throws for a project file that does not exist; a ProjectSearch
        // reports such failures through its indexed signal instead.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ProjectIndexer::update(dir.filePath(QStringLiteral("none.KXF")), index));
    }

private:
    // The documents made in initTestCase: m_first and m_second are packages, and m_doc is a .doc
    // whose text only the engine can read.
    QByteArray m_first;
    QByteArray m_second;
    QByteArray m_doc;
};

QTEST_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
