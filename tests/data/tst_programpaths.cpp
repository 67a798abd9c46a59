#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"

#include <QTest>

class TestProgramPaths : public QObject {
    Q_OBJECT

private slots:
    void fixedFiles_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        for (const QString& folder : {QStringLiteral("/opt/jd"), QStringLiteral("/opt/jd/")}) {
            const QByteArray tag = folder.endsWith(u'/') ? "slash " : "";
            const ProgramPaths p(folder);
            QTest::newRow(tag + "library") << folder << p.libraryDatabase() << "/opt/jd/Data/JDInfo.qdf";
            QTest::newRow(tag + "template") << folder << p.projectTemplate() << "/opt/jd/Data/JDTemplet.qdf";
            QTest::newRow(tag + "sys") << folder << p.sysFolder() << "/opt/jd/SYS/";
            // Temporary files go to this process's own folder, not to SYS.
            const QString temp = ProcessTempFolder::ofProcess().path();
            QTest::newRow(tag + "temp 0") << folder << p.tempDocument(0) << temp + "Temp0.dat";
            QTest::newRow(tag + "temp max") << folder << p.tempDocument(100000) << temp + "Temp100000.dat";
            QTest::newRow(tag + "edit") << folder << p.editTempFile() << temp + "Temp.JD";
            QTest::newRow(tag + "insert") << folder << p.materialInsertFile() << temp + "Temp.Mte";
            QTest::newRow(tag + "style copy") << folder << p.styleCopy() << temp + "Temp.qdf";
            QTest::newRow(tag + "guide")
                << folder << p.referenceDocument() << "/opt/jd/Source/技术交底内容.pdf";
            QTest::newRow(tag + "config") << folder << p.configFile() << "/opt/jd/Config.ini";
            QTest::newRow(tag + "recent") << folder << p.recentFilesList() << "/opt/jd/Info.SYS";
        }
    }

    void fixedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(TestProgramPaths)
#include "tst_programpaths.moc"
