// What a project's window remembers of its index tree between sessions: per project,
// unreadable entries ignored, the least recently closed projects forgotten first.
#include "project/IndexTreeMemory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestIndexTreeMemory : public QObject {
    Q_OBJECT

private slots:
    // Entries are keyed by the project's location string, whether a file path or a database URL,
    // and a second remember under the same key replaces the earlier state instead of adding to it.
    void eachProjectAsItWasLeft()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trees.ini"));
        IndexTreeMemory memory(file);
        // An unknown project recalls as focused -1 with no expanded rows, the state of a tree with
        // nothing to restore.
        QCOMPARE(memory.recall(QStringLiteral("/a.KXF")).focused, -1);
        QVERIFY(memory.recall(QStringLiteral("/a.KXF")).expanded.isEmpty());
        memory.remember(QStringLiteral("/a.KXF"), {7, {1, 3}});
        memory.remember(QStringLiteral("postgresql://h:5432/team/project/2"), {9, {}});
        memory.remember(QStringLiteral("/a.KXF"), {8, {3}}); // closed again: replaces
        // A second IndexTreeMemory on the same file reads the entry back, so remember has to put
        // the state into the file and not only into the first object.
        const RecordTree::State a = IndexTreeMemory(file).recall(QStringLiteral("/a.KXF"));
        QCOMPARE(a.focused, 8);
        QCOMPARE(a.expanded, QSet<qint64>{3});
        QCOMPARE(memory.recall(QStringLiteral("postgresql://h:5432/team/project/2")).focused, 9);
    }

    void oldestProjectsAreForgotten()
    {
        QTemporaryDir dir;
        IndexTreeMemory memory(dir.filePath(QStringLiteral("trees.ini")));
        const auto key = [](int n) { return QStringLiteral("/p%1.KXF").arg(n); };
        // Fills exactly limit entries, p0 up to p(limit-1), each with focused equal to its number.
        for (int n = 0; n < IndexTreeMemory::limit; ++n)
            memory.remember(key(n), {n, {}});
        // Remembering p0 again makes it the newest, so the overflow below drops p1 instead of p0.
        memory.remember(key(0), {100, {}}); // the first, closed again: now the newest
        // The limit+1-th distinct project forces exactly one entry out.
        memory.remember(key(IndexTreeMemory::limit), {200, {}});
        QCOMPARE(memory.recall(key(1)).focused, -1); // the least recently closed went
        QCOMPARE(memory.recall(key(0)).focused, 100);
        QCOMPARE(memory.recall(key(2)).focused, 2);
        QCOMPARE(memory.recall(key(IndexTreeMemory::limit)).focused, 200);
    }

    void unreadableEntriesAreIgnored()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trees.ini"));
        IndexTreeMemory memory(file);
        memory.remember(QStringLiteral("/a.KXF"), {5, {1, 2}});
        QFile edit(file);
        QVERIFY(edit.open(QIODevice::ReadOnly));
        QByteArray text = edit.readAll();
        edit.close();
        // Relies on the stored text holding focused=5 and expanded=1, 2 literally; a different
        // format would leave the text unchanged and the checks below would fail.
        text.replace("focused=5", "focused=x5");
        text.replace("expanded=1, 2", "expanded=1, zwei");
        QVERIFY(edit.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edit.write(text);
        edit.close();
        // The same object reads after the edit, so recall has to see what the file holds now:
        // focused falls back to -1 and only the unreadable list item is dropped, leaving {1}.
        const RecordTree::State state = memory.recall(QStringLiteral("/a.KXF"));
        QCOMPARE(state.focused, -1);
        QCOMPARE(state.expanded, QSet<qint64>{1});
    }
};

QTEST_MAIN(TestIndexTreeMemory)
#include "tst_indextreememory.moc"
