/*
 * Tests TADOClass and TADOFileClass, which run a statement through Execute with a mode word and
 * report failures to the prompter as messages. init gives each test a fresh program folder, a new
 * project and a ScriptedPrompter. cleanup checks that every scripted answer was used, after the
 * folder is gone. Most tests use the search helper: SetSql stores a statement and Execute runs it
 * in Search mode, leaving Query() open on the result. The update modes run a statement and leave
 * the query closed.
 */
#include "common/AppError.h"
#include "data/ADOClass.h"
#include "data/Connection.h"
#include "data/RecordTreeModel.h"
#include "data/Statements.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QTest>

namespace {

// These are the exact strings the prompter records for a failed Search, a failed update and an
// unknown mode word.
const QString queryFailed = QStringLiteral("系统提示|执行SQL查询操作失败，请检查！");
const QString updateFailed = QStringLiteral("系统提示|执行更新数据失败，请检查！");
const QString badMode = QStringLiteral("系统提示|执行SQL语句失败，请检查！");

// The one idiom every caller uses.
void search(TADOClass& wrapper, const SqlStatement& statement)
{
    // Execute is given the stored statement back, so GetSql and the statement that ran agree.
    wrapper.SetSql(statement);
    wrapper.Execute(wrapper.GetSql(), QStringLiteral("Search"));
}

} // namespace

class TestADOClass : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new folder and project for each test keep an update in one test from showing in the
        // next.
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_project = m_folder->newProject();
        m_prompter = std::make_unique<ScriptedPrompter>();
    }

    void cleanup()
    {
        // The prompter is taken out before the folder is reset and checked last; it can be null
        // when init stopped at a failed QVERIFY.
        const std::unique_ptr<ScriptedPrompter> prompter = std::move(m_prompter);
        m_folder.reset();
        if (prompter)
            verifyAllAnswered(*prompter);
    }

    void searchOpensOnFirstRecord()
    {
        Connection connection(m_project);
        TADOFileClass wrapper(connection);
        QVERIFY(!wrapper.Query()->isOpen());
        QVERIFY(wrapper.GetSql().text.isEmpty());

        search(wrapper, Statements::projectInfoAll());
        QVERIFY(wrapper.Query()->isOpen());
        // The new project's GcInfo has at least eight rows; the exact count is not pinned here.
        QVERIFY(wrapper.Query()->recordCount() >= 8);
        // recNo counts from 1, so the cursor sits on the first record.
        QCOMPARE(wrapper.Query()->recNo(), 1);
        QCOMPARE(m_prompter->calls().size(), 0);
    }

    void modeWords_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("runs");
        // Only the exact word Search runs; the match is case-sensitive.
        QTest::newRow("Search") << "Search" << true;
        QTest::newRow("lower case") << "search" << false;
        QTest::newRow("upper case") << "SEARCH" << false;
        QTest::newRow("other word") << "Find" << false;
        QTest::newRow("empty") << "" << false;
    }

    void modeWords()
    {
        QFETCH(QString, mode);
        QFETCH(bool, runs);
        Connection connection(m_project);
        TADOClass wrapper(connection);
        search(wrapper, Statements::projectInfoAll());
        const int before = wrapper.Query()->recordCount();

        // indexAll finds no rows in a new project, so a run shows 0 while a refused one leaves the
        // earlier count.
        wrapper.Execute(Statements::indexAll(), mode);
        if (runs) {
            QCOMPARE(wrapper.Query()->statement(), Statements::indexAll());
            QCOMPARE(wrapper.Query()->recordCount(), 0);
            QVERIFY(m_prompter->messages().isEmpty());
        } else {
            // Nothing ran: the earlier result set is still there.
            QCOMPARE(m_prompter->messages(), QStringList{badMode});
            QCOMPARE(wrapper.Query()->statement(), Statements::projectInfoAll());
            QCOMPARE(wrapper.Query()->recordCount(), before);
        }
    }

    void updateModesRunWithoutResultSet_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("Add") << "Add";
        QTest::newRow("Mod") << "Mod";
        QTest::newRow("Del") << "Del";
    }

    void updateModesRunWithoutResultSet()
    {
        QFETCH(QString, mode);
        Connection connection(m_project);
        TADOClass wrapper(connection);
        search(wrapper, Statements::projectInfoAll());
        // Parameters bind in order: Value first, then Sign.
        wrapper.Execute({QStringLiteral("UPDATE GcInfo SET Value=? WHERE Sign=?"),
                         {QStringLiteral("滨江花园"), QStringLiteral("工程名称")}},
                        mode);
        QVERIFY(m_prompter->messages().isEmpty());
        // An update mode leaves the query closed even though a search was open before.
        QVERIFY(!wrapper.Query()->isOpen());

        // Reading the row back shows the update was stored.
        search(wrapper, {QStringLiteral("Select * From GcInfo Where Sign=?"), {QStringLiteral("工程名称")}});
        QCOMPARE(wrapper.Query()->value(QStringLiteral("Value")).toString(), QStringLiteral("滨江花园"));
    }

    void failedStatementsAreReported_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing table") << "Search"
                                       << "Select * From Material" << queryFailed;
        // A statement that is not a select, run in Search mode, fails as a query.
        QTest::newRow("not a select") << "Search"
                                      << "Delete From GcInfo" << queryFailed;
        QTest::newRow("bad update") << "Mod"
                                    << "UPDATE Nowhere SET a=1" << updateFailed;
    }

    void failedStatementsAreReported()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Connection connection(m_project);
        TADOClass wrapper(connection);
        search(wrapper, Statements::projectInfoAll());

        wrapper.Execute({text, {}}, mode);
        QCOMPARE(m_prompter->messages(), QStringList{message});
        QVERIFY(!wrapper.Query()->isOpen());
        // Only Search records the failed statement in the query.
        if (mode == QLatin1String("Search"))
            QCOMPARE(wrapper.Query()->statement().text, text);
        // The table is untouched by the failure.
        search(wrapper, Statements::projectInfoAll());
        QVERIFY(wrapper.Query()->recordCount() >= 8);
    }

    void badDatabaseFilesFailTheStatement_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::newRow("missing file") << QByteArray();
        // Empty but not null, so a zero-byte file is written, unlike the missing-file row.
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("text file") << QByteArray("这不是数据库\r\n");
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    }

    void badDatabaseFilesFailTheStatement()
    {
        QFETCH(QByteArray, content);
        const QString path = m_folder->filePath(QStringLiteral("bad.KXF"));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        Connection connection(path);
        TADOFileClass wrapper(connection);
        search(wrapper, Statements::indexAll());
        QCOMPARE(m_prompter->messages(), QStringList{queryFailed});
        QVERIFY(!wrapper.Query()->isOpen());
        // Opening a bad file must not create a missing one, and must leave an existing one
        // unchanged byte for byte.
        QCOMPARE(QFile::exists(path), !content.isNull());
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    void executeRunsTheStatementGiven()
    {
        Connection connection(m_project);
        TADOClass wrapper(connection);
        wrapper.SetSql(Statements::indexAll());
        // Execute runs its argument, not the stored statement, and GetSql still returns what
        // SetSql set.
        wrapper.Execute(Statements::projectInfoAll(), QStringLiteral("Search"));
        QCOMPARE(wrapper.GetSql(), Statements::indexAll());
        QCOMPARE(wrapper.Query()->statement(), Statements::projectInfoAll());
        QVERIFY(wrapper.Query()->hasField(QStringLiteral("Sign")));
    }

    void noMatchOpensEmpty()
    {
        Connection connection(m_project);
        TADOClass wrapper(connection);
        // An id with no record gives an open, empty result and no prompt, not a failure.
        search(wrapper, Statements::indexById(12345));
        QVERIFY(wrapper.Query()->isOpen());
        QCOMPARE(wrapper.Query()->recordCount(), 0);
        QVERIFY(wrapper.Query()->eof());
        QVERIFY(m_prompter->calls().isEmpty());
    }

    void closedResultSetRefusesUse()
    {
        Connection connection(m_project);
        TADOClass wrapper(connection);
        // The failed search leaves the query closed, and each use afterwards throws AppError.
        search(wrapper, {QStringLiteral("Select * From Nowhere"), {}});
        QVERIFY_THROWS_EXCEPTION(AppError, wrapper.Query()->first());
        QVERIFY_THROWS_EXCEPTION(AppError, wrapper.Query()->recordCount());
        QVERIFY_THROWS_EXCEPTION(AppError, wrapper.Query()->value(QStringLiteral("Name")));
    }

    void destroyingTheWrapperEmptiesItsTree()
    {
        Connection connection(m_project);
        RecordTreeModel model({QStringLiteral("ID"), QStringLiteral("ID"), -1, {QStringLiteral("Name")}});
        {
            // The wrapper ends with this scope while the model lives on, so the model must have
            // dropped its rows when the data set went away.
            TADOClass wrapper(connection);
            search(wrapper, Statements::projectInfoAll());
            model.setDataSet(wrapper.Query());
            QVERIFY(model.rowCount() >= 8);
        }
        QCOMPARE(model.rowCount(), 0);
    }

private:
    // Held by pointer so that init and cleanup can create and destroy the folder for each test.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Path of the project created by init; each test opens its own Connection on it.
    QString m_project;
};

QTEST_GUILESS_MAIN(TestADOClass)
#include "tst_adoclass.moc"
