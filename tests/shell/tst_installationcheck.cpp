// The installation check in the process, as the about box runs it: all well on the
// build, and a library that is missing or damaged named with what to do.

#include "data/Connection.h"
#include "generation/HostileDocx.h"
#include "shell/About.h"
#include "shell/InstallationCheck.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/TempProgramFolder.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestInstallationCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    // The button runs the check and shows its lines in a dialog of its own.
    void aboutBoxRunsTheCheck()
    {
        TempProgramFolder folder;
        TAboutBox about(nullptr, folder.paths());
        auto* button = about.findChild<QPushButton*>(QStringLiteral("BtnCheckInstallation"));
        QVERIFY(button);
        QString shown;
        // The dialog runs modal: read it once the check has finished, then close it.
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            auto* dialog = about.findChild<QDialog*>(QStringLiteral("InstallationCheckDialog"));
            auto* lines = dialog ? dialog->findChild<QPlainTextEdit*>(QStringLiteral("CheckLines")) : nullptr;
            if (lines && (lines->toPlainText().endsWith(QStringLiteral("全部正常。")) ||
                          lines->toPlainText().endsWith(QStringLiteral("发现问题，请按上面的说明处理。")))) {
                shown = lines->toPlainText();
                dialog->reject();
            }
        });
        reader.start(50);
        button->click();
        QCOMPARE(shown, QStringLiteral("文档引擎：正常\n显示与导出PDF：正常\n工作进程：正常\n字体：正常\n"
                                       "可写文件夹：正常\n素材库：正常\n\n全部正常。"));
    }

    void libraryProblemsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("library"); // its bytes; "missing" for no file
        QTest::addColumn<QString>("problem");    // how the line starts, after the path
        QTest::newRow("missing") << QByteArray("missing")
                                 << QStringLiteral("找不到素材库“%1”。请重新安装本程序");
        QTest::newRow("not a database") << QByteArray(4096, 'x') << QStringLiteral("素材库“%1”无法打开：");
        QTest::newRow("empty, without tables") << QByteArray() << QStringLiteral("素材库“%1”无法打开：");
    }

    void libraryProblemsAreNamed()
    {
        QFETCH(QByteArray, library);
        QFETCH(QString, problem);
        TempProgramFolder folder;
        const QString path = folder.paths().libraryDatabase();
        QVERIFY(QFile::remove(path));
        if (library != "missing")
            QVERIFY(writeFile(path, library));
        InstallationCheck check(folder.paths());
        QStringList seen;
        const QList<InstallationCheck::Result> results =
            check.run([&](const InstallationCheck::Result& result) { seen << result.name; });
        QCOMPARE(seen,
                 (QStringList{"文档引擎", "显示与导出PDF", "工作进程", "字体", "可写文件夹", "素材库"}));
        QVERIFY(!InstallationCheck::passed(results));
        QVERIFY(results.at(0).ok());
        QVERIFY(results.at(3).ok());
        QVERIFY(results.at(4).ok());
        // Without a style to load, the document steps say why.
        QVERIFY(!results.at(1).ok());
        QVERIFY(!results.at(2).ok());
        const QString line = results.at(5).line();
        QVERIFY2(line.startsWith(QStringLiteral("素材库：") + problem.arg(path)), qPrintable(line));
        QVERIFY(!line.contains(u'\n'));
        // The check only reads the library.
        if (library == "missing")
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(readFile(path), library);
    }

    // A team library's style comes from outside: one nested too deep is refused by the
    // parsing worker before this process's engine would load it.
    void hostileStyleIsNotLoaded()
    {
        TempProgramFolder folder;
        const QByteArray deep = HostileDocx::handDocx(HostileDocx::withBody(
            "<w:p>" + HostileDocx::nested("<w:r>", "<w:t>深</w:t>", "</w:r>", 30000) + "</w:p>"));
        {
            Connection library(folder.paths().libraryDatabase());
            library.execute({QStringLiteral("UPDATE Template SET OLE=? WHERE Tid=1"), {deep}});
        }
        InstallationCheck check(folder.paths());
        const QList<InstallationCheck::Result> results = check.run();
        QCOMPARE(results.at(1).line(),
                 QStringLiteral("显示与导出PDF：素材库中的第一个样式已加密、过大或嵌套过深，"
                                "无法用来检查显示。请换用另一个素材库，或在“资源 › "
                                "素材库设置”中检查素材库。"));
    }
};

QTEST_MAIN(TestInstallationCheck)
#include "tst_installationcheck.moc"
