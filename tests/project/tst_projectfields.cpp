/*
 * Checks how ProjectFieldList turns the rows of a project's GcInfo table into bookmark writes.
 * Each data row inserts its entries into a fresh project and loads them through
 * Statements::projectInfoAll. It then compares the (name, value) pairs that forEach reports, in
 * order, with the expected calls.
 */
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "model/ProjectFields.h"
#include "support/TempProgramFolder.h"

#include <QTest>

using Entry = std::pair<QString, QVariant>; // sign, value (null allowed)
using Call = std::pair<QString, QString>;   // field name, value written

Q_DECLARE_METATYPE(QList<Entry>)
Q_DECLARE_METATYPE(QList<Call>)

class TestProjectFields : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QList<Call>>("calls");
        QTest::newRow("no entries") << QList<Entry>{} << QList<Call>{};
        QTest::newRow("plain") << QList<Entry>{{"工程名称", "滨江花园"}, {"交底人", "王工"}}
                               << QList<Call>{{"工程名称", "滨江花园"}, {"交底人", "王工"}};
        QTest::newRow("value with =")
            << QList<Entry>{{"配合比", "水:灰=0.45"}} << QList<Call>{{"配合比", "水:灰=0.45"}};
        // A sign is matched whole: one holding "=" writes into no other bookmark.
        QTest::newRow("sign with =") << QList<Entry>{{"a=b", "c"}} << QList<Call>{{"a=b", "c"}};
        QTest::newRow("sign with = beside its prefix")
            << QList<Entry>{{"施工单位=X", "值"}, {"施工单位", "墨川建设"}}
            << QList<Call>{{"施工单位=X", "值"}, {"施工单位", "墨川建设"}};
        // Signs that differ only in letter case share one value: both calls carry the value of the
        // earlier entry.
        QTest::newRow("letter case") << QList<Entry>{{"Name", "first"}, {"NAME", "second"}}
                                     << QList<Call>{{"Name", "first"}, {"NAME", "first"}};
        // A repeated sign still gives one call per entry, and each call carries the first entry's
        // value.
        QTest::newRow("same sign twice")
            << QList<Entry>{{"X", "1"}, {"X", "2"}} << QList<Call>{{"X", "1"}, {"X", "1"}};
        QTest::newRow("empty sign") << QList<Entry>{{"甲", "1"}, {"", "空"}}
                                    << QList<Call>{{"甲", "1"}, {"", "空"}};
        // A null value reaches forEach as an empty string.
        QTest::newRow("null value") << QList<Entry>{{"交底日期", QVariant()}}
                                    << QList<Call>{{"交底日期", ""}};
    }

    void lines()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QList<Call>, calls);
        TempProgramFolder folder;
        Connection project(folder.newProject());
        // A new project may already hold overview rows. Clearing them first leaves exactly this
        // row's entries in the table.
        project.execute({QStringLiteral("DELETE FROM GcInfo"), {}});
        for (const auto& [sign, value] : entries) {
            // The sign doubles as the Name, so the stored name and the bookmark sign are the same
            // text.
            project.execute({QStringLiteral("INSERT INTO GcInfo (Name, Sign, Value) VALUES (?, ?, ?)"),
                             {sign, sign, value}});
        }
        Recordset records(project);
        records.open(Statements::projectInfoAll());
        ProjectFieldList fields;
        fields.load(records);
        // Every entry becomes a field, with duplicates and the empty sign included.
        QCOMPARE(fields.fields().size(), entries.size());
        QList<Call> written;
        fields.forEach([&](const QString& name, const QString& value) { written.append({name, value}); });
        QCOMPARE(written, calls);
    }
};

QTEST_GUILESS_MAIN(TestProjectFields)
#include "tst_projectfields.moc"
