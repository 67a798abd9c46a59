#include "support/PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// This build's test servers still running, by their data folder (postgres -D), and
// their folders still in the temporary folder.
QStringList leftOver()
{
    const QString prefix = PostgresServer::folderPrefix();
    QStringList found;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = commandLine.readAll().split('\0');
        if (words.isEmpty() || !words.first().endsWith("/postgres"))
            continue;
        const qsizetype data = words.indexOf(QByteArray("-D"));
        if (data >= 0 && data + 1 < words.size() && QFile::decodeName(words.at(data + 1)).startsWith(prefix))
            found
                << QStringLiteral("server process %1 on %2").arg(pid, QFile::decodeName(words.at(data + 1)));
    }
    const QFileInfo start(prefix);
    const QStringList folders =
        start.dir().entryList({start.fileName() + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& folder : folders)
        found << QStringLiteral("server folder %1").arg(start.dir().filePath(folder));
    return found;
}

} // namespace

// Runs after every test that starts a PostgreSQL server of its own: none of them may be
// left running, nor its folder left behind, however the test program ended. The
// servers' keepers stop them as their programs end, so this waits a little for them.
class TestServersLeft : public QObject {
    Q_OBJECT

private slots:
    void noServerLeft()
    {
        if (!QTest::qWaitFor([] { return leftOver().isEmpty(); }, 30000))
            QCOMPARE(leftOver(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestServersLeft)
#include "tst_serversleft.moc"
