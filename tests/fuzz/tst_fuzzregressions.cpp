/*
 * Replays each stored input that the fuzzers flagged. replays_data reads the inputs from one
 * folder per target, in name order. replays runs each input through its own fuzz target first. It
 * then sends both the input and the document derived from it through the material, style,
 * self-insertion, text and package paths. The only failing outcome is Broken.
 */
#include "../../fuzz/Harness.h"
#include "../generation/ParserPaths.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace ParserPaths;

// Every input the fuzzers found trouble with, kept in tests/fuzz/<target>/, replayed
// through the fuzz target that found it and through every path a document takes: each
// must end in a result, a decline or a refusal.
class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    void replays_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("input");
        const QDir root(QStringLiteral(FUZZ_REGRESSIONS_DIR));
        QVERIFY2(root.exists(), qPrintable(root.path()));
        for (const QString& target :
             {QStringLiteral("composer"), QStringLiteral("docxtext"), QStringLiteral("zippackage")}) {
            const QDir folder(root.filePath(target));
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
                QFile file(folder.filePath(name));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                // Each row is named target/file, so a failure points at the stored input that
                // caused it.
                QTest::addRow("%s/%s", qPrintable(target), qPrintable(name)) << target << file.readAll();
            }
        }
    }

    void replays()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, input);
        const auto* data = reinterpret_cast<const uint8_t*>(input.constData());
        const size_t size = size_t(input.size());
        // Any target other than composer or docxtext goes to zipPackage.
        if (target == QLatin1String("composer"))
            FuzzHarness::composer(data, size);
        else if (target == QLatin1String("docxtext"))
            FuzzHarness::docxText(data, size);
        else
            FuzzHarness::zipPackage(data, size);

        // A zippackage input is already the package. For the other targets, documentOf derives the
        // document from the input bytes.
        const QByteArray raw =
            target == QLatin1String("zippackage") ? input : FuzzHarness::documentOf(data, size);
        for (const QByteArray& document : {input, raw}) {
            for (const Outcome outcome : {asMaterial(document), asStyle(document), intoItself(document),
                                          asText(document), asPackage(document)})
                QVERIFY2(outcome != Outcome::Broken, "a composed briefing cannot be read back");
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
