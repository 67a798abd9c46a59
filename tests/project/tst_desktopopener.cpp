// Opening a file or folder with the desktop's program: the opener gets the path, and a
// failing opener, or none at all, is said in a message rather than nothing happening.

#include "project/DesktopOpener.h"
#include "support/ScriptedPrompter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
    }

    void cleanup() { qputenv("PATH", m_path); }

    void failuresAreSaid_data()
    {
        QTest::addColumn<QString>("opener"); // the script standing in for xdg-open; empty: none
        QTest::addColumn<bool>("said");
        QTest::newRow("opener works") << QStringLiteral("exit 0") << false;
        QTest::newRow("no program for it") << QStringLiteral("exit 3") << true;
        QTest::newRow("opener killed") << QStringLiteral("kill -9 $$") << true;
        QTest::newRow("no opener at all") << QString() << true;
    }

    void failuresAreSaid()
    {
        QFETCH(QString, opener);
        QFETCH(bool, said);
        const QString bin = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(bin));
        const QString asked = bin + QStringLiteral("/asked");
        if (!opener.isEmpty()) {
            QFile script(bin + QStringLiteral("/xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(
                QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(asked, opener).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Only the stand-in is found; the shell itself is named in the script's first line.
        qputenv("PATH", QFile::encodeName(bin));
        ScriptedPrompter prompter;
        const QString folder = m_dir.filePath(QStringLiteral("导出 的书册"));
        const QString failure = QStringLiteral("无法打开所在文件夹“%1”。").arg(folder);
        DesktopOpener::open(folder, failure);

        if (!opener.isEmpty())
            QTRY_COMPARE(readAll(asked), folder);
        // The opener is done with when it ends, whatever it said.
        QTRY_VERIFY(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
        QCOMPARE(prompter.messages(), said ? QStringList{u'|' + failure} : QStringList());
        if (said)
            QCOMPARE(prompter.calls().first().kind, ScriptedPrompter::Kind::Error);
    }

private:
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
