// Hostile Word files through every path the program takes documents from outside:
// generation (as material and as style), import, a click on a briefing, the search
// index on opening and the generation dialog's filter. Each costs at most itself: this
// process (the window's) goes on, and what is refused is refused by name.

#include "../generation/HostileDocx.h"
#include "data/Connection.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/WorkerBriefingMaker.h"
#include "library/WordFileGate.h"
#include "project/MDIChild.h"
#include "search/ProjectSearch.h"
#include "support/EngineForTests.h"
#include "support/GenerationDialog.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/WordFixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace HostileDocx;

namespace {

// The library material whose stored document is replaced by the hostile one, and the name of the
// briefing that is inserted with it.
const QString materialName = QStringLiteral("模板安装技术交底");
const QString briefingName = QStringLiteral("来路不明的交底");

// What became of a document on one path.
enum class Fate { accepted, refused, encrypted };

// Opens its own connection for each call and binds the values to the placeholders in order. A
// failing statement is reported with its SQL.
void execute(const QString& database, const QString& sql, const QVariantList& values)
{
    Connection connection(database);
    QSqlQuery query(connection.database());
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QVERIFY2(query.exec(), qPrintable(sql));
}

QByteArray bomb()
{
    // Three entries of 10^9 zero bytes each in a file of a few MB.
    return handDocx(withBody(paragraph("炸弹")), [](HandZip& zip) {
        // The expected outcome for this file is refused on every path.
        for (int i = 1; i <= 3; ++i)
            zip.add(QStringLiteral("word/media/zero%1.bin").arg(i), HandZip::deflate({}, 0, 1000000000));
    });
}

// Puts 200,000 attributes on one paragraph element; the row expects the file to be accepted.
QByteArray manyAttributes()
{
    QByteArray attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    return docx(withBody("<w:p" + attributes + "><w:r><w:t>属性</w:t></w:r></w:p>"));
}

// Adds 50,000 one-byte media entries to an otherwise ordinary document; the row expects it
// refused.
QByteArray manyEntries()
{
    Parts parts = withBody(paragraph("条目"));
    for (int i = 0; i < 50000; ++i)
        parts.extra.append({QStringLiteral("word/media/e%1.bin").arg(i), QByteArray("x")});
    return handDocx(parts);
}

} // namespace

// Lets Fate serve as a QTest data column.
Q_DECLARE_METATYPE(Fate)

class TestHostileDocuments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These settings take effect before any test window opens. Test mode and XDG_DATA_HOME
        // under m_data keep this run's data files inside the temporary folder.
        QStandardPaths::setTestModeEnabled(true);
        useTestEngineProfile();
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }

    void costsOnlyItself_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Fate>("asMaterial"); // in generation
        QTest::addColumn<Fate>("looked");     // at import and on a click
        const Fate accepted = Fate::accepted;
        const Fate refused = Fate::refused;
        const Fate encrypted = Fate::encrypted;
        // In each row, the first Fate is for generation with the file as material. The second is
        // for import, a click on the briefing, and the search index.
        QTest::newRow("30,000 nested runs")
            << docx(withBody("<w:p>" + nested("<w:r>", "<w:t>深</w:t>", "</w:r>", 30000) + "</w:p>"))
            << refused << refused;
        QTest::newRow("12,000 nested tables")
            << docx(withBody(nested("<w:tbl><w:tr><w:tc>", "<w:p/>", "</w:tc></w:tr></w:tbl>", 12000)))
            << refused << refused;
        {
            Parts parts = withBody(paragraph("链"));
            // The body paragraph uses style s0. Each style si is based on s(i+1), up to s29999,
            // which has no base, so resolving it means walking all 30,000 links.
            parts.body = paragraph("链", "<w:pStyle w:val=\"s0\"/>");
            for (int i = 0; i < 30000; ++i)
                parts.styles += "<w:style w:type=\"paragraph\" w:styleId=\"s" + QByteArray::number(i) +
                                "\">" +
                                (i + 1 < 30000 ? "<w:basedOn w:val=\"s" + QByteArray::number(i + 1) + "\"/>"
                                               : QByteArray()) +
                                "</w:style>";
            QTest::newRow("30,000-long basedOn chain") << docx(parts) << accepted << accepted;
        }
        QTest::newRow("entry claiming 1 TB") << handDocx(withBody(paragraph("谎报")), [](HandZip& zip) {
            // The entry's header claims 1 << 40 bytes (1 TiB) while holding only "small"; the
            // claim alone must not get the file refused.
            zip.add(QStringLiteral("word/media/huge.bin"), HandZip::deflate("small"), 1ull << 40);
        }) << accepted << accepted;
        QTest::newRow("zip bomb") << bomb() << refused << refused;
        QTest::newRow("200,000 attributes") << manyAttributes() << accepted << accepted;
        QTest::newRow("50,000 entries") << manyEntries() << refused << refused;
        QTest::newRow("ids at the largest int") << docx(withBody("<w:p><w:bookmarkStart w:id=\"" + intMax +
                                                                 "\" w:name=\"末\"/><w:r><w:t>末</w:t>"
                                                                 "</w:r><w:bookmarkEnd w:id=\"" +
                                                                 intMax + "\"/></w:p>"))
                                                << accepted << accepted;
        QTest::newRow("encrypted .docx")
            << WordFixtures::encrypted(QStringLiteral("加密")) << encrypted << encrypted;
        QTest::newRow("encrypted .doc")
            << WordFixtures::encryptedDoc(QStringLiteral("加密")) << encrypted << encrypted;
    }

    void costsOnlyItself()
    {
        QFETCH(QByteArray, document);
        QFETCH(Fate, asMaterial);
        QFETCH(Fate, looked);
        // An empty document means the fixture could not be made, which is different from a hostile
        // file being refused.
        QVERIFY(!document.isEmpty());
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        const QString library = fixture.folder.paths().libraryDatabase();
        // The same bytes go into the library's material and into a new top-level briefing (Pid 0,
        // Tid 1), so every path meets the same file.
        execute(library, QStringLiteral("UPDATE Material SET OLE=? WHERE Name=?"), {document, materialName});
        execute(fixture.project,
                QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid, OLE) VALUES (0, ?, 1, ?)"),
                {briefingName, document});
        // Without the cached index, opening must index again and read the new briefing.
        QFile::remove(SearchIndex::cachePathFor(fixture.project));

        // Opening: the index is made in the background; the briefing is found by name.
        TFrmChild* window = fixture.open();
        // The index is built in the background, so this waits up to 60 seconds for the search
        // object to exist and finish.
        QTRY_VERIFY_WITH_TIMEOUT(window->search() && !window->search()->isIndexing(), 60000);
        QCOMPARE(window->search()->index().search(briefingName).size(), 1);
        // One whose text no worker could read is said on the search line.
        if (looked == Fate::encrypted) {
            QCOMPARE(window->search()->unreadable(), 1);
            const auto* state = window->findChild<QLabel*>(QStringLiteral("SearchState"));
            QTRY_COMPARE(state->text(), QStringLiteral("1 份交底的内容无法读取，只能按名称查找。"));
        }

        // A click: shown, or refused by name, the window still there.
        const qint64 briefing = window->search()->index().search(briefingName).first().id;
        // Clears earlier messages, so only the click's messages are counted.
        prompter.clear();
        ProjectFixture::click(window, briefing);
        if (looked == Fate::accepted) {
            // An accepted file may show without any message, or with messages that name the
            // briefing.
            QVERIFY2(prompter.messages().isEmpty() || prompter.messages().join(u' ').contains(briefingName),
                     qPrintable(prompter.messages().join(u'\n')));
        } else {
            QCOMPARE(prompter.messages().size(), 1);
            QVERIFY2(prompter.messages().first().contains(briefingName),
                     qPrintable(prompter.messages().first()));
            QVERIFY(prompter.messages().first().contains(
                looked == Fate::encrypted ? QStringLiteral("已加密") : QStringLiteral("过大或嵌套过深")));
            QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        }
        // Clicking the fixture's first briefing afterwards shows that the window still loads
        // ordinary documents.
        ProjectFixture::click(window, fixture.first);
        QVERIFY(!window->FramerOffice->DocumentPath().isEmpty());

        // Import: refused by name before any engine unpacks it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("外来素材.docx"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(document);
        }
        // require throws AppError when it refuses a file, so returning normally is correct only
        // for an accepted one.
        try {
            WordFileGate::require(file, QStringLiteral("没有导入"));
            QVERIFY(looked == Fate::accepted);
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("外来素材.docx")), qPrintable(error.message()));
            if (looked == Fate::encrypted)
                QVERIFY2(error.message().contains(QStringLiteral("已加密")), qPrintable(error.message()));
            if (looked == Fate::refused)
                QVERIFY2(error.message().contains(QStringLiteral("过大或嵌套过深")),
                         qPrintable(error.message()));
        }

        // The generation dialog's filter reads every material's text without this process.
        prompter.clear();
        {
            // Typing into the filter starts reading every material's text. The test waits for
            // materialTextsReady, then clears the filter so all materials can be ticked.
            TFrmAutoJD dialog(target(window));
            QSignalSpy ready(&dialog, &TFrmAutoJD::materialTextsReady);
            dialog.EdtMaterialFilter->setText(QStringLiteral("支模"));
            QVERIFY(ready.wait(60000));
            dialog.EdtMaterialFilter->clear();

            // As a material: skipped by name, the next one made.
            tickMaterials(dialog, {materialName, QStringLiteral("模板拆除技术交底")});
            dialog.BtnOKClick();
            QVERIFY(dialog.made().size() >= 1);
            if (asMaterial == Fate::accepted) {
                QCOMPARE(dialog.made().size(), 2);
            } else {
                QCOMPARE(dialog.skipped().size(), 1);
                QCOMPARE(dialog.skipped().first().name, materialName);
                QCOMPARE(dialog.skipped().first().reason,
                         asMaterial == Fate::encrypted ? SkipReason::encrypted : SkipReason::tooLarge);
            }
        }

        // As the style: nothing made from it, or briefings made; said by name.
        execute(library, QStringLiteral("UPDATE Template SET OLE=?"), {document});
        prompter.clear();
        {
            TFrmAutoJD dialog(target(window));
            tickMaterials(dialog, {QStringLiteral("模板拆除技术交底")});
            dialog.BtnOKClick();
            // When nothing was made, a message must mention the briefing style (交底样式).
            if (dialog.made().isEmpty())
                QVERIFY2(prompter.messages().join(u' ').contains(QStringLiteral("交底样式")),
                         qPrintable(prompter.messages().join(u'\n')));
        }
        // The window is still visible after every path, which shows the process survived.
        QVERIFY(window->isVisible());
        verifyAllAnswered(prompter);
    }

private:
    // Builds the generation target from the window's two connections and its project fields,
    // copied in their forEach order. Briefings are made by a ComposingBriefingMaker built on
    // WorkerBriefingMaker. After generation the window reloads its index, and files go under
    // m_data.
    GenerationTarget target(TFrmChild* window)
    {
        BriefingFields fields;
        window->ProjectFields.forEach([&fields](const QString& name, const QString& value) {
            fields.append({name, value});
        });
        return {window->ADOConTemplet,
                window->ADOConFile,
                fields,
                [] {
                    return std::make_unique<ComposingBriefingMaker>(
                        [] { return std::make_unique<WorkerBriefingMaker>(); });
                },
                [window] { window->ReloadIndex(); },
                {},
                m_data.path()};
    }

    // Lives for the whole test case, because XDG_DATA_HOME and every generation target point into
    // it.
    QTemporaryDir m_data;
};

// QTEST_MAIN creates a QApplication, which the project windows and dialogs need.
QTEST_MAIN(TestHostileDocuments)
#include "tst_hostiledocuments.moc"
