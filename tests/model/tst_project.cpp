/*
 * Tests Project's index commands against a real SQLite project file in a temporary folder, with no
 * window or document engine. Each test builds its own Project on the path that init() creates,
 * runs commands on it, and then compares three things: the JdIndex table as read back by
 * storedIndex() over a separate connection, the Project's own index, and the signals it emitted.
 * execute() installs triggers so the database refuses a delete or a rename, which checks that a
 * refused command leaves both the file and the index as they were. cleanup() requires the prompter
 * to have nothing unanswered and no messages left.
 */
#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "data/ProjectLock.h"
#include "data/Recordset.h"
#include "model/Project.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

// The index as (name, kind, parent name) rows, read back from the file itself.
QStringList storedIndex(const QString& path)
{
    QStringList rows;
    {
        // The connection lives in an inner scope so that every QSqlDatabase handle to it is gone
        // before removeDatabase runs; Qt warns about a connection that is still in use when it is
        // removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // A file that cannot be opened yields one "unreadable" row, which never equals an expected
        // list, including the empty one.
        if (!db.open())
            return {QStringLiteral("unreadable")};
        // Each row becomes name/Tid/parent name, and ORDER BY ID fixes the order the expected
        // lists are written in. A top-level row has Pid 0, which matches no ID, so the LEFT JOIN
        // and COALESCE give it an empty parent: 基础 becomes "基础/0/".
        QSqlQuery query(QStringLiteral("SELECT i.Name, i.Tid, COALESCE(p.Name, '') FROM JdIndex i "
                                       "LEFT JOIN JdIndex p ON p.ID = i.Pid ORDER BY i.ID"),
                        db);
        while (query.next())
            rows << QStringLiteral("%1/%2/%3")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// Runs one statement on the file over a connection named "setup". A failed QVERIFY here records
// the failure and returns from this helper only, so the calling test goes on with its next line.
void execute(const QString& path, const QString& statement)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

} // namespace

// The index commands on a real project file, without a window or the document engine.
class TestProject : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row: a fresh folder, a new project file, and
    // a small document whose bytes documentsGoIntoTheirRecord expects to find stored.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_path = m_folder->newProject();
        m_document = m_folder->filePath(QStringLiteral("document.bin"));
        QFile file(m_document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a briefing's bytes");
    }

    // The folder is dropped first, then the prompter is checked. A test that expects a message
    // clears the prompter itself, as reopenReadsWhatWasStored does, so these checks pass.
    void cleanup()
    {
        m_folder.reset();
        QCOMPARE(m_prompter.unanswered(), 0);
        QVERIFY2(m_prompter.messages().isEmpty(), qPrintable(m_prompter.messages().join(u'\n')));
        m_prompter.clear();
    }

    // Each command's effect as the file holds it afterwards: the table names each
    // step, what the project holds then, and whether the step is refused.
    void commands_data()
    {
        QTest::addColumn<QString>("trigger"); // made before the commands run; empty for none
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("refused");

        // The tree every row builds: folder 基础 at the top, folder 钢筋 inside it, briefing 钢筋交底 in
        // 钢筋, and briefing 模板交底 directly in 基础. Kind 0 is what addFolder writes and kind 1 what
        // addBriefing writes.
        const QStringList tree{QStringLiteral("基础/0/"), QStringLiteral("钢筋/0/基础"),
                               QStringLiteral("钢筋交底/1/钢筋"), QStringLiteral("模板交底/1/基础")};
        QTest::newRow("add") << QString() << QStringLiteral("build") << tree << false;
        // Renaming the root changes its own row and the parent column of its two direct children,
        // 钢筋 and 模板交底. The grandchild still names 钢筋 as its parent.
        QTest::newRow("rename") << QString() << QStringLiteral("rename")
                                << QStringList{QStringLiteral("基础工程/0/"),
                                               QStringLiteral("钢筋/0/基础工程"),
                                               QStringLiteral("钢筋交底/1/钢筋"),
                                               QStringLiteral("模板交底/1/基础工程")}
                                << false;
        QTest::newRow("delete a folder with its contents")
            << QString() << QStringLiteral("remove") << QStringList{} << false;
        // The trigger aborts only the delete of 模板交底, yet the whole tree is expected afterwards:
        // the other three rows of the same remove stay as well.
        QTest::newRow("delete refused by a trigger leaves everything")
            << QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON JdIndex WHEN OLD.Name = '模板交底' "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END")
            << QStringLiteral("remove") << tree << true;
        QTest::newRow("rename refused by a trigger keeps the name")
            << QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE OF Name ON JdIndex "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END")
            << QStringLiteral("rename") << tree << true;
    }

    void commands()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, step);
        QFETCH(QStringList, stored);
        QFETCH(bool, refused);

        Project project(ProjectLocation::ofFile(m_path));
        project.open(false);
        QVERIFY(project.isOpen());
        QCOMPARE(project.index()->recordCount(), 0);
        // Parent id 0 places a row at the top level. The ids returned here are the ones remove()
        // is given below.
        const qint64 root = project.addFolder(QStringLiteral("基础"), 0);
        const qint64 child = project.addFolder(QStringLiteral("钢筋"), root);
        // One briefing takes its document from a file path and the other from bytes in memory, so
        // both forms of addBriefing are exercised.
        const qint64 first = project.addBriefing(QStringLiteral("钢筋交底"), child, m_document);
        const qint64 second = project.addBriefing(QStringLiteral("模板交底"), root, QByteArray("other"));
        // The trigger goes in after the tree is built, so it affects only the step under test.
        // execute() writes it over its own connection while project still has the file open.
        if (!trigger.isEmpty())
            execute(m_path, trigger);

        // The spies are attached after the tree is built, so the adds above are not counted.
        QSignalSpy renamed(&project, &Project::renamed);
        QSignalSpy removed(&project, &Project::removed);
        bool thrown = false;
        // Only an AppError counts as a refusal; any other exception ends the test function.
        try {
            if (step == QLatin1String("rename"))
                project.rename(root, QStringLiteral("基础工程"));
            else if (step == QLatin1String("remove"))
                project.remove({root, child, first, second});
        } catch (const AppError&) {
            thrown = true;
        }
        QCOMPARE(thrown, refused);
        // storedIndex reads the file over its own connection, so this checks what was written,
        // independently of project's index.
        QCOMPARE(storedIndex(m_path), stored);
        // What the index shows is what the file holds.
        QCOMPARE(project.index()->recordCount(), stored.size());
        // A refused command emits nothing; a successful one emits its signal exactly once.
        QCOMPARE(renamed.size(), step == QLatin1String("rename") && !refused ? 1 : 0);
        QCOMPARE(removed.size(), step == QLatin1String("remove") && !refused ? 1 : 0);
        // value() reads the index's current record, which must be the renamed root after the
        // rename.
        if (!refused && step == QLatin1String("rename"))
            QCOMPARE(project.index()->value(QStringLiteral("Name")).toString(), QStringLiteral("基础工程"));
    }

    void documentsGoIntoTheirRecord()
    {
        Project project(ProjectLocation::ofFile(m_path));
        project.open(false);
        // The briefing starts with the bytes "before"; storeDocument must replace them with the
        // file's content in the OLE column.
        const qint64 id = project.addBriefing(QStringLiteral("交底"), 0, QByteArray("before"));
        QVERIFY(project.storeDocument(id, QStringLiteral("交底"), m_document));
        Recordset* record = project.briefing(id);
        QVERIFY(record);
        QCOMPARE(record->value(QStringLiteral("OLE")).toByteArray(), QByteArray("a briefing's bytes"));
        QCOMPARE(record->value(RecordKind::Column).toInt(), RecordKind::Briefing);

        // Deleted meanwhile: nothing is stored, and the caller is told.
        project.remove({id});
        QVERIFY(!project.storeDocument(id, QStringLiteral("交底"), m_document));
        QVERIFY(!project.briefing(id));
    }

    // The first Project is destroyed at the end of its block before the file is opened again, so
    // the second one sees only what was stored.
    void reopenReadsWhatWasStored()
    {
        {
            Project project(ProjectLocation::ofFile(m_path));
            project.open(false);
            project.addFolder(QStringLiteral("文件夹"), 0);
        }
        Project again(ProjectLocation::ofFile(m_path));
        // open(true) gives a read-only project, as isReadOnly confirms.
        again.open(true);
        QVERIFY(again.isReadOnly());
        QCOMPARE(again.index()->recordCount(), 1);
        QVERIFY(!again.fields().isEmpty()); // the template's overview entries
        // A read-only project refuses changes and keeps what it has.
        QVERIFY_THROWS_EXCEPTION(AppError, again.addFolder(QStringLiteral("不可以"), 0));
        // Clears what the refused addFolder left in the prompter, since cleanup() requires the
        // prompter to be empty.
        m_prompter.clear();
        QCOMPARE(storedIndex(m_path), QStringList{QStringLiteral("文件夹/0/")});
    }

    void copyAndKey()
    {
        Project project(ProjectLocation::ofFile(m_path));
        project.open(false);
        project.addFolder(QStringLiteral("文件夹"), 0);
        const QString copy = m_folder->filePath(QStringLiteral("copy.KXF"));
        // The copy reads back with the same index. A destination whose folders do not exist makes
        // copyTo throw.
        project.copyTo(copy);
        QCOMPARE(storedIndex(copy), QStringList{QStringLiteral("文件夹/0/")});
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 project.copyTo(m_folder->filePath(QStringLiteral("no/such/folder/x.KXF"))));
        QCOMPARE(project.key(), ProjectLock::keyOf(m_path));

        // A lock taken outside is handed to a Project that is never opened. Destroying that
        // Project at the end of the block removes the lock file it was given.
        auto lock = std::make_unique<ProjectLock>(m_path);
        QCOMPARE(lock->lock(), ProjectLock::State::Locked);
        const QString lockFile = lock->lockFilePath();
        {
            Project locked(ProjectLocation::ofFile(m_path));
            locked.setLock(std::move(lock));
            QVERIFY(locked.lock()->isLocked());
            QVERIFY(QFile::exists(lockFile));
        }
        QVERIFY(!QFile::exists(lockFile)); // released with its project
    }

    // Before open(), index() is null and writing commands throw AppError. briefing() only returns
    // null.
    void commandsBeforeOpenAreRefused()
    {
        Project project(ProjectLocation::ofFile(m_path));
        QVERIFY(!project.isOpen());
        QVERIFY(!project.index());
        QVERIFY_THROWS_EXCEPTION(AppError, project.addFolder(QStringLiteral("x"), 0));
        QVERIFY_THROWS_EXCEPTION(AppError, project.storeDocument(1, QStringLiteral("x"), m_document));
        QVERIFY(!project.briefing(1));
    }

private:
    // Outlives each test and is checked and cleared in cleanup(), whereas init() rebuilds the
    // folder and paths for every test.
    ScriptedPrompter m_prompter;
    std::unique_ptr<TempProgramFolder> m_folder;
    QString m_path;
    // Its content, "a briefing's bytes", is what documentsGoIntoTheirRecord compares against.
    QString m_document;
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
