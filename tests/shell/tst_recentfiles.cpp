#include "shell/RecentFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
        QTest::newRow("eleventh drops the oldest")
            << ten << "/p/新.KXF" << (QStringList{"/p/新.KXF"} + ten.mid(0, 9));
        QTest::newRow("third moves to the top")
            << ten << ten[2] << (QStringList{ten[2], ten[0], ten[1]} + ten.mid(3));
        QTest::newRow("letter case replaces the entry")
            << QStringList{"/p/a.KXF", "/p/B.KXF"} << "/p/b.kxf" << QStringList{"/p/b.kxf", "/p/a.KXF"};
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

        recent.save(file);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (const QString& path : paths)
            expected += path.toUtf8() + "\r\n";
        QCOMPARE(saved.readAll(), expected);
    }

    void missingFileLeavesTheListAlone()
    {
        RecentFiles recent;
        recent.add(QStringLiteral("/p/a.KXF"));
        recent.load(QStringLiteral("/no/such/Info.SYS"));
        QCOMPARE(recent.paths(), QStringList{"/p/a.KXF"});
    }

private:
    static void writeLines(const QString& file, const QByteArray& content)
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
