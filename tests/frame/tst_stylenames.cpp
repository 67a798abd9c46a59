// Paragraph style names as Word users in China read them: a table of the engine's
// names, and every style the engine lists for the bundled styles and materials.

#define LOK_USE_UNSTABLE_API // getCommandValues

#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/OfficeDocument.h"
#include "frame/StyleNames.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/TempProgramFolder.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// True as soon as the name holds any Han character, so a mixed name such as "标题 1" counts as
// Chinese.
bool readsAsChinese(const QString& name)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return name.contains(han);
}

} // namespace

class TestStyleNames : public QObject {
    Q_OBJECT

private slots:
    void shownNames_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("shown");
        // Several engine spellings map to the same shown name, such as "Text body", "Text Body"
        // and "Body Text". A name that is not in the table comes back unchanged. "Heading 1 Char"
        // shows that a name is matched as a whole, not by a known prefix.
        const QList<std::pair<const char*, const char*>> names = {
            {"Standard", "正文"},
            {"Default Paragraph Style", "正文"},
            {"Text body", "正文文本"},
            {"Text Body", "正文文本"},
            {"Body Text", "正文文本"},
            {"Heading", "标题"},
            {"Heading 1", "标题 1"},
            {"Heading 10", "标题 10"},
            {"Title", "主标题"},
            {"Subtitle", "副标题"},
            {"List", "列表"},
            {"List 1 Cont.", "列表 1 续"},
            {"Numbering 2 Start", "编号 2 开始"},
            {"Caption", "题注"},
            {"Index", "索引"},
            {"Index 3", "索引 3"},
            {"Contents Heading", "目录标题"},
            {"Contents 4", "目录 4"},
            {"User Index 7", "用户索引 7"},
            {"Table Contents", "表格内容"},
            {"Table Heading", "表格标题"},
            {"Header", "页眉"},
            {"Header left", "左页眉"},
            {"Footer", "页脚"},
            {"Header and Footer", "页眉和页脚"},
            {"Footnote", "脚注文本"},
            {"Frame contents", "框架内容"},
            {"Quotations", "引文"},
            {"List Paragraph", "列表段落"},
            {"Gap", "间隔"},
            // A style of the document's own keeps its name.
            {"我的样式", "我的样式"},
            {"Heading 1 Char", "Heading 1 Char"},
        };
        // Each row is named after the engine's style name.
        for (const auto& [engine, shown] : names)
            QTest::newRow(engine) << QString::fromUtf8(engine) << QString::fromUtf8(shown);
    }

    void shownNames()
    {
        QFETCH(QString, engine);
        QFETCH(QString, shown);
        QCOMPARE(StyleNames::shown(engine), shown);
    }

    // Every paragraph style the engine offers for the documents the program brings and
    // makes from them reads in Chinese.
    void bundledDocumentsReadInChinese()
    {
        useTestEngineProfile();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The documents come from the library database of the built program, not from test
        // fixtures.
        Connection library(builtProgram().libraryDatabase());
        int checked = 0;
        // Two passes: one over templates, filtered to style records, and one over materials,
        // filtered to material records.
        for (const auto& [statement, kind] :
             {std::pair{Statements::templateAll(), int(RecordKind::Style)},
              std::pair{Statements::materialAll(), int(RecordKind::Material)}}) {
            Recordset records(library);
            records.open(statement);
            int ofKind = 0;
            // Stops after two records of the kind, so each pass checks at most two documents.
            for (records.first(); !records.eof() && ofKind < 2; records.next()) {
                if (records.value(QStringLiteral("Tid")).toInt() != kind)
                    continue;
                ++ofKind;
                // The counter runs across both passes, so the four files are named 1.docx to
                // 4.docx and none overwrites another.
                const QString file = dir.filePath(QStringLiteral("%1.docx").arg(++checked));
                // The record's OLE column holds the document bytes that are written to the file.
                QVERIFY(writeFile(file, records.value(QStringLiteral("OLE")).toByteArray()));
                OfficeDocument document(file);
                // The engine's string is copied into a QByteArray before it is released with free.
                char* values = document.lok().getCommandValues(".uno:StyleApply");
                const QStringList styles = StyleNames::paragraphStyles(QByteArray(values));
                free(values);
                // More than 10 styles, so an empty or almost empty list cannot pass the check
                // below.
                QVERIFY(styles.size() > 10);
                QStringList english;
                for (const QString& style : styles) {
                    // Collects every style whose shown name has no Han character. The failure
                    // message then lists them all.
                    if (!readsAsChinese(StyleNames::shown(style)))
                        english << style;
                }
                QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
            }
            // Both kinds must have at least two records in the library.
            QCOMPARE(ofKind, 2);
        }
    }
};

QTEST_MAIN(TestStyleNames)
#include "tst_stylenames.moc"
