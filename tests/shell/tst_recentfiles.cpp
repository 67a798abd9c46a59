/*
 * Tests RecentFiles, a most-recent-first list of project paths that is loaded from a text file and
 * saved back to it. add puts a path at the top and replaces an existing entry whose path matches
 * it ignoring letter case. At ten or more entries, add drops the oldest, so the length never grows
 * past ten. load accepts CR LF, LF or CR line ends and keeps empty lines, while save writes UTF-8
 * with CR LF after every entry. An optional display name rides with an entry as a field after a
 * tab.
 */
#include "shell/RecentFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns count paths with the same prefix, numbered from 1 upward; tests read the list as most
// recent first.
QStringList numbered(int count)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths << QStringLiteral("/p/工程%1.KXF").arg(i);
    return paths;
}

} // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT

private slots:
    void add_data()
    {
        QTest::addColumn<QStringList>("before"); // as loaded, most recent first
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("after");
        const QStringList ten = numbered(10);
        QTest::newRow("first") << QStringList() << "/p/a.KXF" << QStringList{"/p/a.KXF"};
        // With ten entries, adding a new path puts it first and drops the tenth, leaving ten.
        QTest::newRow("eleventh drops the oldest")
            << ten << "/p/新.KXF" << (QStringList{"/p/新.KXF"} + ten.mid(0, 9));
        // Re-adding the third entry moves it to the top; the others keep their order and the count
        // stays ten.
        QTest::newRow("third moves to the top")
            << ten << ten[2] << (QStringList{ten[2], ten[0], ten[1]} + ten.mid(3));
        // Matching ignores case and the new spelling wins: "/p/B.KXF" is replaced by "/p/b.kxf".
        QTest::newRow("letter case replaces the entry")
            << QStringList{"/p/a.KXF", "/p/B.KXF"} << "/p/b.kxf" << QStringList{"/p/b.kxf", "/p/a.KXF"};
        // A hand-written list of fifteen is not cut to ten: the new path goes first, followed by
        // the first fourteen.
        QTest::newRow("fifteen by hand stay fifteen")
            << numbered(15) << "/p/新.KXF" << (QStringList{"/p/新.KXF"} + numbered(14));
    }

    void add()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Info.SYS"));
        RecentFiles recent;
        // The lines are joined without a final line end, so load must also take a last,
        // unterminated line.
        writeLines(file, before.join(QStringLiteral("\r\n")).toUtf8());
        recent.load(file);
        QCOMPARE(recent.paths(), before);
        recent.add(path);
        QCOMPARE(recent.paths(), after);
    }

    void fileFormat_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("CR LF") << QByteArray("/a\r\n/b\r\n") << QStringList{"/a", "/b"};
        QTest::newRow("LF and CR") << QByteArray("/a\n/b\r/c") << QStringList{"/a", "/b", "/c"};
        // An empty line becomes an empty entry and is not skipped.
        QTest::newRow("empty line kept") << QByteArray("/a\r\n\r\n/b\r\n") << QStringList{"/a", "", "/b"};
        QTest::newRow("Chinese and blanks")
            << QByteArray("D:/工程 一/滨江.KXF\r\n") << QStringList{QStringLiteral("D:/工程 一/滨江.KXF")};
        QTest::newRow("empty file") << QByteArray("") << QStringList();
    }

    void fileFormat()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, paths);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Info.SYS"));
        writeLines(file, content);
        RecentFiles recent;
        recent.load(file);
        QCOMPARE(recent.paths(), paths);

        // save rewrites in one form, e.g. "/a\n/b\r/c" comes back as "/a\r\n/b\r\n/c\r\n", and an
        // empty list gives an empty file.
        recent.save(file);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (const QString& path : paths)
            expected += path.toUtf8() + "\r\n";
        QCOMPARE(saved.readAll(), expected);
    }

    // A server project's entry keeps the name it is shown by, in the file after a tab;
    // adding it again without a name keeps the name, and a path holding a tab stays whole.
    void namesTravelWithTheirEntries()
    {
        const QString key = QStringLiteral("postgresql://10.0.0.5:5432/library/project/12");
        const QString tabbed = QStringLiteral("/p/a\tb.KXF");
        RecentFiles recent;
        recent.add(key, QStringLiteral("一号楼\n（服务器 10.0.0.5）"));
        recent.add(tabbed);
        recent.add(QStringLiteral("/p/c.KXF"));
        // Re-adding without a name moves key to the top and keeps its earlier name, giving the
        // order key, c, tabbed.
        recent.add(key);
        // The newline in the name is stored as a space, so the entry stays on one line of the
        // file.
        QCOMPARE(recent.nameOf(key), QStringLiteral("一号楼 （服务器 10.0.0.5）"));
        // setName also finds its path ignoring case, and returns false when no entry matches.
        QVERIFY(recent.setName(key.toUpper(), QStringLiteral("一号楼（改）")));
        QVERIFY(!recent.setName(QStringLiteral("/p/none.KXF"), QStringLiteral("x")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Info.SYS"));
        recent.save(file);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // A named entry is written as path, tab, name; an unnamed one as the bare path; a path
        // holding a tab gets a trailing tab and an empty name, so on load the whole path before
        // the final tab survives.
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 key + QStringLiteral("\t一号楼（改）\r\n/p/c.KXF\r\n") + tabbed + QStringLiteral("\t\r\n"));
        RecentFiles loaded;
        loaded.load(file);
        QCOMPARE(loaded.paths(), (QStringList{key, QStringLiteral("/p/c.KXF"), tabbed}));
        QCOMPARE(loaded.nameOf(key), QStringLiteral("一号楼（改）"));
        QCOMPARE(loaded.nameOf(tabbed), QString());
        // An entry pushed out takes its name with it.
        for (const QString& path : numbered(10))
            loaded.add(path);
        loaded.add(key);
        // The ten new paths pushed key out, so adding it again starts with no name.
        QCOMPARE(loaded.nameOf(key), QString());
    }

    void missingFileLeavesTheListAlone()
    {
        RecentFiles recent;
        recent.add(QStringLiteral("/p/a.KXF"));
        recent.load(QStringLiteral("/no/such/Info.SYS"));
        // Loading a missing file keeps what the list held instead of clearing it.
        QCOMPARE(recent.paths(), QStringList{"/p/a.KXF"});
    }

private:
    // A failed QVERIFY here only returns from this helper, and the calling test goes on.
    static void writeLines(const QString& file, const QByteArray& content)
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
