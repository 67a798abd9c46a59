/*
 * Checks that the frame reports a missing document engine in words and stays usable. The engine is
 * pointed at an empty temporary folder. Opening a document then throws an AppError carrying the
 * missing-engine message. Afterwards the frame holds no path and is not modified.
 */
#include "common/AppError.h"
#include "frame/DocumentEngine.h"
#include "frame/FramerControl.h"

#include <QTemporaryDir>
#include <QTest>

// Without LibreOffice the frame says so in words and stays usable.
class TestEngineMissing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_nowhere.isValid());
        // The empty folder is the program folder and a path inside it is the profile, so
        // isAvailable must be false before any frame exists.
        DocumentEngine::instance().configure(m_nowhere.path(), m_nowhere.filePath(QStringLiteral("profile")));
        QVERIFY(!DocumentEngine::instance().isAvailable());
    }

    void openingReportsTheMissingEngine()
    {
        TFramerControl frame;
        frame.show();
        // Two attempts show that a failed open fails again the same way, without leaving the frame
        // half-open.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                frame.OpenDocument(QStringLiteral(BRIEFING_PROGRAM_DIR "/Data/JDInfo.qdf"));
                QFAIL("a document was opened without an engine");
            } catch (const AppError& error) {
                QVERIFY2(error.message().startsWith(QStringLiteral("找不到文档引擎")),
                         qPrintable(error.message()));
            }
        }
        QVERIFY(frame.DocumentPath().isEmpty());
        frame.CloseDocument();
        QVERIFY(!frame.DocumentModified());
    }

private:
    QTemporaryDir m_nowhere;
};

QTEST_MAIN(TestEngineMissing)
#include "tst_enginemissing.moc"
