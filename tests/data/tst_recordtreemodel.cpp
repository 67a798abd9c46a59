/*
 * Tests RecordTreeModel, a Qt item model that builds a tree over a Recordset by matching each
 * row's Pid with another row's ID. Each test fills the JdIndex table of a fresh project, opens it,
 * hands the set to the model with setDataSet and compares the tree with treeShape's text, in which
 * "A(B C) D" is top-level A with children B and C, followed by D. A QAbstractItemModelTester
 * watches every model for broken item-model rules while rows are appended, edited, moved and
 * removed through the set underneath it. Further cases cover broken parent links and index tables
 * that lack a field the model is set up to read.
 */
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"
#include "support/TreeShape.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// One JdIndex row as the parents test inserts it: its ID, its parent's ID and its name.
struct Row {
    qint64 id;
    qint64 pid;
    QString name;
};

// Key field ID, parent field Pid, and the columns Name, Tid and ID in that order;
// missingFieldsReadEmpty's firstRow follows the same order.
RecordTreeModel::Settings indexTree()
{
    return {QStringLiteral("ID"),
            QStringLiteral("Pid"),
            -1,
            {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("ID")}};
}

} // namespace

// Registers the row list so it can be a QTest data column.
Q_DECLARE_METATYPE(QList<Row>)

class TestRecordTreeModel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_project = std::make_unique<Connection>(m_folder->newProject());
    }

    void cleanup()
    {
        m_project.reset();
        m_folder.reset();
    }

    void parents_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary")
            << QList<Row>{{1, 0, "A"}, {2, 1, "B"}, {3, 1, "C"}, {4, 0, "D"}, {5, 2, "E"}} << "A(B(E) C) D";
        QTest::newRow("child before parent") << QList<Row>{{1, 2, "A"}, {2, 0, "B"}} << "B(A)";
        QTest::newRow("root value") << QList<Row>{{1, -1, "A"}, {2, 1, "B"}} << "A(B)";
        // Pid 99 is no row's ID, so A stands at the top level.
        QTest::newRow("missing parent") << QList<Row>{{1, 99, "A"}, {2, 0, "B"}} << "A B";
        // A row that names itself as parent stands at the top level; B still finds A as its
        // parent.
        QTest::newRow("own parent") << QList<Row>{{1, 1, "A"}, {2, 1, "B"}} << "A(B)";
        // A and B point at each other; the first of them in statement order stands at the top and
        // the other goes under it.
        QTest::newRow("two in a cycle") << QList<Row>{{1, 2, "A"}, {2, 1, "B"}, {3, 0, "C"}} << "A(B) C";
        // Of the cycle A, B, C, A stands at the top; D names B and goes under it after C.
        QTest::newRow("three in a cycle")
            << QList<Row>{{1, 3, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 2, "D"}} << "A(B(C D))";
        // B and C form the cycle and B comes first in it, so B is top-level; A, although first
        // overall, is not in the cycle and goes under B with C.
        QTest::newRow("tail into a cycle") << QList<Row>{{1, 2, "A"}, {2, 3, "B"}, {3, 2, "C"}} << "B(A C)";
    }

    void parents()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QString, expected);
        for (const Row& row : rows) {
            // Explicit IDs, so each case controls exactly which row names which parent.
            m_project->execute(
                {QStringLiteral("INSERT INTO JdIndex (ID, Pid, Name, Tid) VALUES (?, ?, ?, 0)"),
                 {row.id, row.pid, row.name}});
        }
        Recordset records(*m_project);
        records.open(Statements::indexAll());
        RecordTreeModel model(indexTree());
        // The tester exists before setDataSet, so it also checks the signals sent while the model
        // loads.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSet(&records);
        QCOMPARE(treeShape(model), expected);

        // Every node once, in statement order, each leading back to its row.
        const QList<QModelIndex> nodes = model.nodes();
        QCOMPARE(nodes.size(), rows.size());
        for (int i = 0; i < nodes.size(); ++i) {
            // recordRow maps each node back to its row in the set, here row i.
            QCOMPARE(model.recordRow(nodes[i]), i);
            QCOMPARE(model.cellText(nodes[i], QStringLiteral("Name")), rows[i].name);
            QCOMPARE(model.cellText(nodes[i], QStringLiteral("Tid")), QStringLiteral("0"));
        }
    }

    void followsTheResultSet()
    {
        Recordset records(*m_project);
        records.open(Statements::indexAll());
        RecordTreeModel model(indexTree());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSet(&records);
        const QString doc = m_folder->filePath(QStringLiteral("doc.docx"));
        // A two-byte document; only its existence matters to appendBriefing.
        QFile file(doc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK");
        file.close();

        const qint64 a = DocumentRecords::appendFolder(records, QStringLiteral("A"), 0);
        const qint64 b = DocumentRecords::appendFolder(records, QStringLiteral("B"), 0);
        // The spies start after the folders exist, so they count only the two briefings.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        DocumentRecords::appendBriefing(records, QStringLiteral("a1"), a, doc);
        DocumentRecords::appendBriefing(records, QStringLiteral("b1"), b, doc);
        QCOMPARE(treeShape(model), QStringLiteral("A(a1) B(b1)"));
        QCOMPARE(inserted.size(), 2);
        // The first insertion's parent index is folder A: a1 came in as a row insert under A, not
        // through a reset.
        QCOMPARE(inserted[0][0].value<QModelIndex>().data().toString(), QStringLiteral("A"));
        QCOMPARE(reset.size(), 0);

        // A persistent index survives the removal of an earlier row.
        const QPersistentModelIndex b1 = model.indexOfRecordRow(3);
        records.moveTo(2);
        // Removes a1; b1 moves from record row 3 to 2, and the persistent index follows it.
        records.remove();
        QCOMPARE(treeShape(model), QStringLiteral("A B(b1)"));
        QCOMPARE(b1.data().toString(), QStringLiteral("b1"));
        QCOMPARE(model.recordRow(b1), 2);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Row 2 is now b1.
        records.moveTo(2);
        records.edit();
        records.setValue(QStringLiteral("Name"), QStringLiteral("b1（改）"));
        records.post();
        // The rename arrives as a single dataChanged, not as a reset.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(b1.data().toString(), QStringLiteral("b1（改）"));

        // Moving a node to another parent, and removing a folder that has children.
        records.edit();
        // Changing Pid moves the node under A.
        records.setValue(QStringLiteral("Pid"), a);
        records.post();
        QCOMPARE(treeShape(model), QStringLiteral("A(b1（改）) B"));
        records.moveTo(0);
        // Removes folder A; its child b1 is kept and stands at the top level after B, in statement
        // order.
        records.remove();
        QCOMPARE(treeShape(model), QStringLiteral("B b1（改）"));
    }

    void newKeyAdoptsOrphans()
    {
        // A row that names a parent which is not there yet stands at the top level
        // until the parent arrives.
        m_project->execute(
            {QStringLiteral("INSERT INTO JdIndex (ID, Pid, Name, Tid) VALUES (1, 2, 'child', 1)"), {}});
        Recordset records(*m_project);
        records.open(Statements::indexAll());
        RecordTreeModel model(indexTree());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSet(&records);
        QCOMPARE(treeShape(model), QStringLiteral("child"));
        // The appended folder gets ID 2, the child's Pid, so the child moves under it without
        // reloading.
        DocumentRecords::appendFolder(records, QStringLiteral("parent"), 0);
        QCOMPARE(treeShape(model), QStringLiteral("parent(child)"));
    }

    // A project whose index lacks a field the tree uses: its rows still show, the
    // missing field reads as empty, and no Qt callback of the model throws.
    void missingFieldsReadEmpty_data()
    {
        QTest::addColumn<QString>("fields"); // of the index table besides ID
        QTest::addColumn<QString>("checkField");
        QTest::addColumn<int>("topLevel");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("firstRow"); // texts of the columns Name, Tid, ID
        // Without Tid its column reads empty; without Pid both rows stand at the top level;
        // without Name the texts are empty; the last row has every field but names a check field
        // the table lacks.
        QTest::newRow("no Tid") << "Pid INTEGER, Name TEXT"
                                << "" << 1 << "A(B)" << QStringList{"A", "", "1"};
        QTest::newRow("no Pid") << "Name TEXT, Tid INTEGER"
                                << "" << 2 << "A B" << QStringList{"A", "0", "1"};
        QTest::newRow("no Name") << "Pid INTEGER, Tid INTEGER"
                                 << "" << 1 << "" << QStringList{"", "0", "1"};
        QTest::newRow("no check field") << "Pid INTEGER, Name TEXT, Tid INTEGER"
                                        << "Checked" << 1 << "A(B)" << QStringList{"A", "0", "1"};
    }

    void missingFieldsReadEmpty()
    {
        QFETCH(QString, fields);
        QFETCH(QString, checkField);
        QFETCH(int, topLevel);
        QFETCH(QString, shape);
        QFETCH(QStringList, firstRow);
        // Replaces the project's index table with one that has only ID and the listed fields.
        m_project->execute({QStringLiteral("DROP TABLE JdIndex"), {}});
        m_project->execute(
            {QStringLiteral("CREATE TABLE JdIndex (ID INTEGER PRIMARY KEY, %1)").arg(fields), {}});
        // Inserts A (ID 1, parent 0) and B (ID 2, parent 1), each time with only the fields the
        // table has.
        for (const auto& [id, pid, name] : {std::tuple(1, 0, "A"), std::tuple(2, 1, "B")}) {
            QStringList names{QStringLiteral("ID")};
            QVariantList values{id};
            for (const auto& [field, value] : {std::pair<QString, QVariant>("Pid", pid),
                                               {"Name", QString::fromLatin1(name)},
                                               {"Tid", 0}}) {
                // In the column list every field name is followed by a space and its type, so "Tid
                // " is found only when the table has Tid; "Pid INTEGER, Name TEXT" has no Tid.
                if (fields.contains(field + u' ')) {
                    names << field;
                    values << value;
                }
            }
            // One "?" followed by ", ?" for each further name: for ID, Pid and Name that gives "?,
            // ?, ?".
            m_project->execute({QStringLiteral("INSERT INTO JdIndex (%1) VALUES (?%2)")
                                    .arg(names.join(u','), QStringLiteral(", ?").repeated(names.size() - 1)),
                                values});
        }
        Recordset records(*m_project);
        records.open(Statements::indexAll());
        RecordTreeModel::Settings settings = indexTree();
        // Empty in the first three rows, so there the model is given no check field.
        settings.checkField = checkField;
        RecordTreeModel model(settings);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY_THROWS_NO_EXCEPTION(model.setDataSet(&records));
        QCOMPARE(model.rowCount(), topLevel);
        QCOMPARE(treeShape(model), shape);

        QStringList texts;
        // Reads each column of the first top-level row for text, tooltip, check state and flags,
        // the calls a view makes while painting.
        QVERIFY_THROWS_NO_EXCEPTION(for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex cell = model.index(0, column);
            texts << model.data(cell).toString();
            model.data(cell, Qt::ToolTipRole);
            model.data(cell, Qt::CheckStateRole);
            model.flags(cell);
        });
        QCOMPARE(texts, firstRow);

        // Painted in a real view.
        QTreeView view;
        view.setModel(&model);
        view.expandAll();
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY_THROWS_NO_EXCEPTION(view.grab());

        // A tick that cannot be stored is reported, not thrown.
        ScriptedPrompter prompter;
        bool stored = true;
        QVERIFY_THROWS_NO_EXCEPTION(stored =
                                        model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        // Storing the tick fails in every row: with no check field there is nothing to store, and
        // Checked is not a column of the table.
        QVERIFY(!stored);
        QCOMPARE(prompter.messages(),
                 checkField.isEmpty() ? QStringList() : QStringList{"|数据表 JdIndex 没有字段 Checked。"});
        verifyAllAnswered(prompter);
    }

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Connection> m_project;
};

QTEST_MAIN(TestRecordTreeModel)
#include "tst_recordtreemodel.moc"
