// The text of stored documents and the index over a project's briefings, on real
// documents made by the engine, real project files and real index files.
#include "common/AppError.h"
#include "data/Connection.h"
#include "render/WorkerText.h"
#include "search/DocxText.h"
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

qint64 addBriefing(const QString& project, const QString& name, const QByteArray& document)
{
    Connection connection(project);
    QSqlQuery insert(connection.database());
    insert.prepare(QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid, OLE) VALUES (0, ?, 1, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(document);
    if (!insert.exec())
        return -1;
    return insert.lastInsertId().toLongLong();
}

void runStatement(const QString& project, const QString& sql, const QVariantList& values)
{
    Connection connection(project);
    QSqlQuery query(connection.database());
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    QVERIFY2(query.exec(), qPrintable(sql));
}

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
        QStandardPaths::setTestModeEnabled(true);
        useTestEngineProfile();
        m_first = docx({QStringLiteral("一、高支模施工前应编制专项方案。"),
                        QStringLiteral("混凝土强度等级 C30，图号 JG-101。")});
        m_second = docx({QStringLiteral("二、钢筋绑扎应牢固，支模前验收。")});
        m_doc = docx({QStringLiteral("旧格式：木工棚防火要求。")}, QStringLiteral("doc"));
    }

    void extractsBodyText()
    {
        const auto text = DocxText::extract(m_first);
        QVERIFY(text);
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
        QTest::newRow("two Chinese characters") << QStringLiteral("支模") << QList<qint64>{1, 2};
        QTest::newRow("three characters") << QStringLiteral("高支模") << QList<qint64>{1};
        QTest::newRow("four characters") << QStringLiteral("钢筋绑扎") << QList<qint64>{2};
        QTest::newRow("mixed Chinese and Latin") << QStringLiteral("图号 JG-101") << QList<qint64>{1};
        QTest::newRow("Latin in another case") << QStringLiteral("jg-101") << QList<qint64>{1};
        QTest::newRow("short Latin in another case") << QStringLiteral("c3") << QList<qint64>{1};
        QTest::newRow("several words all match") << QStringLiteral("支模 验收") << QList<qint64>{2};
        QTest::newRow("one word missing") << QStringLiteral("高支模 钢筋") << QList<qint64>{};
        QTest::newRow("in the name") << QStringLiteral("屋面") << QList<qint64>{3};
        QTest::newRow("quote in the query") << QStringLiteral("\"支模") << QList<qint64>{};
        QTest::newRow("blank only") << QStringLiteral("  ") << QList<qint64>{};
    }

    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, found);
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        index.storeDocument(1, QStringLiteral("模板工程"), m_first);
        index.storeDocument(2, QStringLiteral("钢筋工程"), m_second);
        index.store(3, QStringLiteral("屋面工程"), QString(), DocumentFingerprint::of({}));
        QCOMPARE(idsOf(index.search(query)), found);
    }

    void snippetMarksTheHit()
    {
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        index.storeDocument(7, QStringLiteral("模板工程"), m_first);
        const QList<SearchHit> hits = index.search(QStringLiteral("jg-101"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].name, QStringLiteral("模板工程"));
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
        QVERIFY(index.path().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        QList<int> seen;
        QVERIFY(ProjectIndexer::update(project, index, {}, [&](int done, int total) {
            seen << done << total;
            return true;
        }));
        QCOMPARE(seen, (QList<int>{1, 2, 2, 2}));
        QCOMPARE(index.ids(), (QList<qint64>{a, b}));
        QCOMPARE(idsOf(index.search(QStringLiteral("高支模"))), QList<qint64>{a});

        // Another program edits, renames and deletes.
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_second, a});
        runStatement(project, QStringLiteral("UPDATE JdIndex SET Name = ? WHERE ID = ?"),
                     {QStringLiteral("屋面工程"), a});
        runStatement(project, QStringLiteral("DELETE FROM JdIndex WHERE ID = ?"), {b});
        QVERIFY(ProjectIndexer::update(project, index));
        QCOMPARE(index.ids(), QList<qint64>{a});
        QCOMPARE(idsOf(index.search(QStringLiteral("高支模"))), QList<qint64>{});
        QCOMPARE(idsOf(index.search(QStringLiteral("钢筋绑扎"))), QList<qint64>{a});
        QCOMPARE(idsOf(index.search(QStringLiteral("屋面"))), QList<qint64>{a});

        // The project file is only read.
        Connection check(project);
        QSqlQuery integrity(check.database());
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
        QVERIFY(!ProjectIndexer::update(project, index, {}, [](int done, int) { return done < 2; }));
        QCOMPARE(index.count(), 2);
        QVERIFY(ProjectIndexer::update(project, index));
        QCOMPARE(index.count(), 3);
    }

    void docTextComesFromTheGivenReader()
    {
        QString seen;
        const QString text = ProjectIndexer::textOf(m_doc, [&](const QByteArray& bytes) {
            seen = QString::number(bytes.size());
            return std::optional<QString>(QStringLiteral("木工棚"));
        });
        QCOMPARE(text, QStringLiteral("木工棚"));
        QCOMPARE(seen, QString::number(m_doc.size()));
        QCOMPARE(ProjectIndexer::textOf(m_doc), QString());
    }

    // A project without an index gets one in the background; the window's own stores,
    // renames and deletions are in the index at once.
    void backgroundAndWindowChanges()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        QList<qint64> ids;
        for (int i = 0; i < 120; ++i)
            ids << addBriefing(project, QStringLiteral("交底 %1").arg(i), i == 77 ? m_first : m_second);
        QFile::remove(SearchIndex::cachePathFor(project));
        ProjectSearch search(project);
        QCOMPARE(search.index().count(), 0);
        QSignalSpy progress(&search, &ProjectSearch::progress);
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        QVERIFY(search.isIndexing());
        QVERIFY(indexed.wait(60000));
        QCOMPARE(indexed.at(0).at(0).toString(), QString());
        QCOMPARE(progress.last(), (QList<QVariant>{120, 120}));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{ids[77]});

        // Stored by the window: the new text at once, the old no longer.
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_first, ids[3]});
        search.noteStored(ids[3], QStringLiteral("交底 3"), m_first);
        runStatement(project, QStringLiteral("UPDATE JdIndex SET OLE = ? WHERE ID = ?"), {m_second, ids[77]});
        search.noteStored(ids[77], QStringLiteral("交底 77"), m_second);
        QCOMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{ids[3]});
        search.noteRenamed(ids[5], QStringLiteral("屋面防水"));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("屋面"))), QList<qint64>{ids[5]});
        search.noteRemoved({ids[3]});
        QCOMPARE(idsOf(search.index().search(QStringLiteral("高支模"))), QList<qint64>{});

        // A second window's index of the same project reads what the first stored.
        ProjectSearch again(project);
        QCOMPARE(again.index().count(), 119);
    }

    void backgroundFailureIsReported()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("notaproject.KXF"));
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        file.close();
        ProjectSearch search(project);
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        QVERIFY(indexed.wait(60000));
        QVERIFY(!indexed.at(0).at(0).toString().isEmpty());
        QVERIFY(!search.isIndexing());
    }

    // A .doc briefing's text comes from the worker's engine, on the background thread.
    void docBriefingIsFound()
    {
        TempProgramFolder program;
        const QString project = program.newProject();
        const qint64 doc = addBriefing(project, QStringLiteral("旧交底"), m_doc);
        addBriefing(project, QStringLiteral("钢筋工程"), m_second);
        ProjectSearch search(project, nullptr, [] {
            auto reader = std::make_shared<WorkerText>();
            return [reader](const QByteArray& document) { return (*reader)(document); };
        });
        QSignalSpy indexed(&search, &ProjectSearch::indexed);
        search.refresh();
        QVERIFY(indexed.wait(120000));
        QCOMPARE(idsOf(search.index().search(QStringLiteral("木工棚防火"))), QList<qint64>{doc});
        // Bytes the engine cannot load give no text and no failure.
        QCOMPARE(WorkerText()(QByteArray("\xD0\xCF\x11\xE0 not a document")), std::optional<QString>());
    }

    void brokenCacheIsRebuilt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        SearchIndex index(path);
        index.storeDocument(1, QStringLiteral("x"), m_second);
        QCOMPARE(index.count(), 1);
    }

    void unwritableCacheFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.idx"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QVERIFY_THROWS_EXCEPTION(AppError, SearchIndex index(path));
    }

    void missingProjectFails()
    {
        QTemporaryDir dir;
        SearchIndex index(dir.filePath(QStringLiteral("a.idx")));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ProjectIndexer::update(dir.filePath(QStringLiteral("none.KXF")), index));
    }

private:
    QByteArray m_first;
    QByteArray m_second;
    QByteArray m_doc;
};

QTEST_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
