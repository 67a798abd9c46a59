/*
 * Tests Project on a project held on a PostgreSQL server. init() opens two editors' Projects,
 * m_zhang and m_li, each with its own connection to the same project id. The tests check that one
 * editor's changes reach the other as the same signals a local command gives, and that a briefing
 * can be taken by one editor at a time and is freed when that editor's Project or session ends.
 * They also check that changes based on a stale view are refused as RecordConflict, that
 * BriefingPost keeps refused changes beside the other editor's, and that server restarts are taken
 * up. Further tests check transactions across a restart and which server a connection failure
 * names.
 */
#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/RecordKinds.h"
#include "data/BriefingEditLock.h"
#include "data/Connection.h"
#include "data/RecordConflict.h"
#include "data/Recordset.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "data/Transaction.h"
#include "model/BriefingPost.h"
#include "model/Project.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerProjectTeam.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// Scans the index from its first row and returns the first row whose Name matches, or -1. Tests
// use it both to find a row and, with < 0, to show that a name is gone.
int rowNamed(const Recordset& index, const QString& name)
{
    for (int row = 0; row < index.recordCount(); ++row) {
        if (index.valueAt(row, QStringLiteral("Name")).toString() == name)
            return row;
    }
    return -1;
}

} // namespace

// Several technicians on one project on the server, each with a Project of their own
// (a connection each): what one changes, the others see; a briefing has one editor.
class TestServerProject : public QObject {
    Q_OBJECT

private slots:
    // Before each test, ServerProjectTeam::make puts a new project file on the server and two
    // editors open it. m_zhang then adds one folder holding two briefings.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_office = ServerProjectTeam::make(m_folder->newProject());
        m_zhang = open(QStringLiteral("张三"));
        m_li = open(QStringLiteral("李四"));
        m_folderId = m_zhang->addFolder(QStringLiteral("主体结构"), 0);
        m_first = m_zhang->addBriefing(QStringLiteral("钢筋工程"), m_folderId, QByteArray("first"));
        m_second = m_zhang->addBriefing(QStringLiteral("模板工程"), m_folderId, QByteArray("second"));
        // m_li rereads so that its index already holds the three new rows when the test starts,
        // without waiting for events to deliver them.
        m_li->reload();
        m_document = m_folder->filePath(QStringLiteral("typed.docx"));
        QFile typed(m_document);
        QVERIFY(typed.open(QIODevice::WriteOnly));
        typed.write("typed by someone");
    }

    // The Projects are closed before the folder goes. Closing a Project ends its session, which
    // also frees any briefing it held.
    void cleanup()
    {
        m_zhang.reset();
        m_li.reset();
        m_folder.reset();
    }

    void rowsCarryTheProject()
    {
        QVERIFY(m_zhang->location().isServerProject());
        // Rows carry the project's id, which is how several projects share the server's tables.
        QCOMPARE(m_zhang->index()->value(QStringLiteral("ProjectId")).toLongLong(), m_office.projectId);
        QVERIFY(rowNamed(*m_li->index(), QStringLiteral("钢筋工程")) >= 0);
        QVERIFY(!m_zhang->fields().isEmpty());
        QCOMPARE(m_zhang->location().projectName(), QStringLiteral("一号楼"));
        // The list of projects says who has this one open, and stops when they leave.
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        QList<ServerProjects::Entry> listed = ServerProjects(owner).list();
        QCOMPARE(listed.size(), 1);
        QStringList openBy = listed.first().openBy;
        openBy.sort();
        QCOMPARE(openBy, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        // Closing m_li removes its editor from openBy. It is opened again so that the later steps
        // and cleanup have it.
        m_li.reset();
        QCOMPARE(ServerProjects(owner).list().first().openBy, QStringList{QStringLiteral("张三")});
        m_li = open(QStringLiteral("李四"));
        // Another project's rows are not this one's.
        QVERIFY(m_zhang->briefing(m_first));
        Connection file(m_folder->newProject(QStringLiteral("other.KXF")));
        // A second project is uploaded from a fresh file under another name and gets an id of its
        // own.
        const qint64 otherId = ServerProjects(owner).upload(file, QStringLiteral("二号楼"), QString(), {});
        Project other(ProjectLocation::ofServer(m_office.editor, otherId));
        other.open(false, m_office.password);
        // The new project has three rows fewer than m_li's, namely the folder and two briefings
        // init() added, because both projects started from the same kind of new file.
        QCOMPARE(other.index()->recordCount(), m_li->index()->recordCount() - 3);
        QVERIFY(!other.briefing(m_first));
        QVERIFY(rowNamed(*other.index(), QStringLiteral("钢筋工程")) < 0);
        // A project that is gone says so.
        Project gone(ProjectLocation::ofServer(m_office.editor, otherId + 1000));
        try {
            gone.open(false, m_office.password);
            QFAIL("opened a project the server does not have");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("服务器上已没有这个工程（可能已被删除）。"));
        }
    }

    void differentBriefingsBothStore()
    {
        // Two editors may store different briefings at the same time. A store leaves the briefing
        // held by the one who stored it, as holdsBriefing shows.
        QVERIFY(m_zhang->storeDocument(m_first, QStringLiteral("钢筋工程"), m_document));
        QVERIFY(m_li->storeDocument(m_second, QStringLiteral("模板工程"), m_document));
        QVERIFY(m_zhang->holdsBriefing(m_first));
        QVERIFY(m_li->holdsBriefing(m_second));
        // Both documents are read over m_zhang's connection, so m_li's store is shown to be on the
        // server itself.
        for (const qint64 id : {m_first, m_second})
            QCOMPARE(m_zhang->briefing(id)->value(QStringLiteral("OLE")).toByteArray(),
                     QByteArray("typed by someone"));
    }

    void sameBriefingHasOneEditor()
    {
        // takeBriefing returns an empty string when it succeeds. Otherwise it returns the refusal
        // text, which names the holder and the hh:mm time at which they took the briefing.
        QVERIFY(m_zhang->takeBriefing(m_first).isEmpty());
        const QString refused = m_li->takeBriefing(m_first);
        QVERIFY2(QRegularExpression(QStringLiteral("^张三 正在编辑此交底（自 \\d\\d:\\d\\d 起）$"))
                     .match(refused)
                     .hasMatch(),
                 qPrintable(refused));
        QVERIFY(!m_li->holdsBriefing(m_first));
        try {
            // A store or remove by someone who does not hold the briefing throws AppError starting
            // with the same refusal. The store message adds the briefing's name.
            m_li->storeDocument(m_first, QStringLiteral("钢筋工程"), m_document);
            QFAIL("stored a briefing that another edits");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("%1，交底“钢筋工程”的修改没有保存。").arg(refused));
        }
        try {
            m_li->remove({m_first});
            QFAIL("removed a briefing that another edits");
        } catch (const AppError& error) {
            QVERIFY(error.message().startsWith(QStringLiteral("张三 正在编辑此交底")));
        }
        // The holder may still store. After releaseBriefing the other editor can take it, and the
        // former holder is then refused in turn.
        QVERIFY(m_zhang->storeDocument(m_first, QStringLiteral("钢筋工程"), m_document));
        m_zhang->releaseBriefing(m_first);
        QVERIFY(m_li->takeBriefing(m_first).isEmpty());
        QVERIFY(m_zhang->takeBriefing(m_first).startsWith(QStringLiteral("李四 正在编辑此交底")));
        // Closing the project lets go of it.
        m_li.reset();
        QVERIFY(m_zhang->takeBriefing(m_first).isEmpty());
    }

    // A program that is killed lets go of its briefings with its connection.
    void killedHolderFreesTheBriefing()
    {
        // startEditorSession runs psql as another program's session. It takes a session-level
        // advisory lock on (project id, briefing id) and writes an editor row as a third editor.
        QProcess psql;
        m_office.startEditorSession(psql);
        QVERIFY2(psql.waitForStarted(), "psql did not start");
        // The same statements as the program, and then the session waits for more.
        const QString statements = QStringLiteral("SELECT pg_advisory_lock(%1, %2);\n"
                                                  "INSERT INTO BriefingEditor (ProjectId, BriefingId, "
                                                  "UserName, Host) VALUES (%1, %2, '王五', 'far');\n")
                                       .arg(m_office.projectId)
                                       .arg(m_first);
        psql.write(statements.toUtf8());
        // psql's output waits in its buffer: the server says when the row is there.
        const auto noted = [this] {
            QSqlQuery query(m_li->connection().database());
            return query.exec(QStringLiteral("SELECT 1 FROM BriefingEditor WHERE UserName = '王五'")) &&
                   query.next();
        };
        // Waits up to ten seconds for the row to be visible over m_li's connection, or stops early
        // if psql exited. The next line then fails with psql's error output.
        QTRY_VERIFY_WITH_TIMEOUT(noted() || psql.state() != QProcess::Running, 10000);
        QVERIFY2(psql.state() == QProcess::Running, psql.readAllStandardError().constData());
        QVERIFY(m_zhang->takeBriefing(m_first).startsWith(QStringLiteral("王五 正在编辑此交底")));
        ::kill(pid_t(psql.processId()), SIGKILL);
        QVERIFY(psql.waitForFinished());
        // The briefing becomes free within five seconds even though the killed session's row was
        // never deleted. Holding therefore follows the session, not only the row.
        QTRY_VERIFY_WITH_TIMEOUT(m_zhang->takeBriefing(m_first).isEmpty(), 5000);
        // m_zhang's successful take now holds the briefing, so m_li is refused in m_zhang's
        // editor's name.
        QVERIFY(m_li->takeBriefing(m_first).startsWith(QStringLiteral("张三 正在编辑此交底")));
    }

    // Each change made by one arrives at the other's Project within a second, as the
    // signal a command of its own gives, with the index brought up to date.
    void changesOfOthersArrive_data()
    {
        // One row per kind of change. "overview" edits GcInfo directly rather than through a
        // Project command.
        QTest::addColumn<QString>("change");
        QTest::newRow("rename") << QStringLiteral("rename");
        QTest::newRow("add") << QStringLiteral("add");
        QTest::newRow("remove") << QStringLiteral("remove");
        QTest::newRow("document") << QStringLiteral("document");
        QTest::newRow("overview") << QStringLiteral("overview");
    }

    void changesOfOthersArrive()
    {
        QFETCH(QString, change);
        QSignalSpy added(m_li.get(), &Project::added);
        QSignalSpy renamed(m_li.get(), &Project::renamed);
        QSignalSpy removed(m_li.get(), &Project::removed);
        QSignalSpy stored(m_li.get(), &Project::documentStored);
        QSignalSpy overview(m_li.get(), &Project::overviewChanged);
        QSignalSpy ownRenames(m_zhang.get(), &Project::renamed);
        const int rows = m_li->index()->recordCount();
        // m_li's cursor is put on 模板工程 so the check at the end shows that refreshing the index
        // keeps the cursor on the same record. In the remove row the record's position shifts.
        m_li->index()->moveTo(rowNamed(*m_li->index(), QStringLiteral("模板工程")));
        if (change == QLatin1String("rename")) {
            m_zhang->rename(m_first, QStringLiteral("钢筋工程（修订）"));
            // The rename reaches m_li within a second. m_zhang's own Project emits renamed once
            // for its own command as well.
            QTRY_COMPARE_WITH_TIMEOUT(renamed.count(), 1, 1000);
            QCOMPARE(renamed[0][0].toLongLong(), m_first);
            QCOMPARE(renamed[0][1].toString(), QStringLiteral("钢筋工程（修订）"));
            QVERIFY(rowNamed(*m_li->index(), QStringLiteral("钢筋工程（修订）")) >= 0);
            QCOMPARE(ownRenames.count(), 1);
        } else if (change == QLatin1String("add")) {
            const qint64 id = m_zhang->addBriefing(QStringLiteral("砌体工程"), m_folderId, QByteArray("x"));
            QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 1000);
            QCOMPARE(added[0][0].toLongLong(), id);
            QCOMPARE(m_li->index()->recordCount(), rows + 1);
            // The new row is appended after the existing ones, at position rows, under the folder.
            QCOMPARE(m_li->index()->valueAt(rows, QStringLiteral("Pid")).toLongLong(), m_folderId);
        } else if (change == QLatin1String("remove")) {
            m_zhang->remove({m_first});
            QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 1000);
            // removed carries the list of removed ids, here a single one.
            QCOMPARE(removed[0][0].value<QList<qint64>>(), QList<qint64>{m_first});
            QCOMPARE(m_li->index()->recordCount(), rows - 1);
            QVERIFY(rowNamed(*m_li->index(), QStringLiteral("钢筋工程")) < 0);
        } else if (change == QLatin1String("document")) {
            m_zhang->storeDocument(m_first, QStringLiteral("钢筋工程"), m_document);
            QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, 1000);
            QCOMPARE(stored[0][0].toLongLong(), m_first);
            // A stored document is reported only as documentStored; no renamed signal comes with
            // it.
            QCOMPARE(renamed.count(), 0);
        } else {
            // The first GcInfo row of the project, by ID, gets a new value and a raised RowVersion
            // over m_zhang's connection. m_li must report overviewChanged and show the value in
            // fields().
            QSqlQuery query(m_zhang->connection().database());
            QVERIFY(query.exec(
                QStringLiteral(
                    "UPDATE GcInfo SET Value = '南湖小区', RowVersion = RowVersion + 1 "
                    "WHERE ProjectId = %1 AND ID = (SELECT min(ID) FROM GcInfo WHERE ProjectId = %1)")
                    .arg(m_office.projectId)));
            QTRY_COMPARE_WITH_TIMEOUT(overview.count(), 1, 1000);
            const auto& fields = m_li->fields().fields();
            QVERIFY(std::any_of(fields.cbegin(), fields.cend(), [](const auto& field) {
                return field.second == QStringLiteral("南湖小区");
            }));
        }
        // The other's cursor stays on its record; its own changes are not told back.
        QCOMPARE(m_li->index()->value(QStringLiteral("Name")).toString(), QStringLiteral("模板工程"));
        // qWait(0) processes pending events once, so a signal already queued is counted. Exactly
        // one signal across the five spies means m_li was told of nothing else.
        QTest::qWait(0);
        QCOMPARE(added.count() + renamed.count() + removed.count() + stored.count() + overview.count(), 1);
    }

    // A change made on what the server no longer holds is refused with what happened.
    void staleChangesAreRefused()
    {
        m_zhang->rename(m_first, QStringLiteral("甲"));
        // 李四's index has not heard of it yet (no events ran).
        try {
            // m_li's rename is checked against the server's row and throws RecordConflict. The
            // message names the old name m_li shows and the new name on the server.
            m_li->rename(m_first, QStringLiteral("乙"));
            QFAIL("a stale rename went through");
        } catch (const RecordConflict& conflict) {
            QCOMPARE(conflict.message(), QStringLiteral("“钢筋工程”已被他人改名为“甲”，没有重命名。"));
        }
        // After the row is deleted on the server, a rename of it throws RecordConflict saying it
        // was removed.
        m_zhang->remove({m_second});
        try {
            m_li->rename(m_second, QStringLiteral("丙"));
            QFAIL("a rename of a removed record went through");
        } catch (const RecordConflict& conflict) {
            QCOMPARE(conflict.message(), QStringLiteral("“模板工程”已被他人删除，没有重命名。"));
        }
        // A document shown before someone else stored theirs is not stored over it.
        QVERIFY(m_li->briefing(m_first));
        m_zhang->storeDocument(m_first, QStringLiteral("甲"), m_document);
        // Releasing the briefing means the refusal below comes from the version check and not from
        // a holder.
        m_zhang->releaseBriefing(m_first);
        try {
            m_li->storeDocument(m_first, QStringLiteral("甲"), m_document);
            QFAIL("a document was stored over a newer one");
        } catch (const RecordConflict& conflict) {
            QVERIFY2(conflict.message().contains(QStringLiteral("已被他人修改并保存")),
                     qPrintable(conflict.message()));
        }
        // Reading the briefing again brings m_li up to the current version, and the same store
        // then goes through.
        QVERIFY(m_li->briefing(m_first));
        QVERIFY(m_li->storeDocument(m_first, QStringLiteral("甲"), m_document));
    }

    // Changes the record refuses are never written over the other's: the user keeps
    // them beside it, gives them up, or keeps them on screen.
    void refusedChangesAreKeptBeside()
    {
        ScriptedPrompter prompter;
        QVERIFY(m_li->briefing(m_first));
        m_zhang->storeDocument(m_first, QStringLiteral("钢筋工程"), m_document);
        // theirs holds m_zhang's stored bytes, which must survive every choice below.
        const QByteArray theirs = documentOf(m_zhang.get(), m_first);
        QFile mine(m_folder->filePath(QStringLiteral("mine.docx")));
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("typed by 李四") > 0);
        mine.close();
        // BriefingPost stores m_li's file and asks through the prompter when the store is refused.
        // The queued index picks the answer.
        BriefingPost post(*m_li);
        // 张三 still has it in hand: the refusal names him.
        prompter.queueChoice(2);
        QVERIFY_THROWS_EXCEPTION(CommandCancelled,
                                 post.post(m_first, QStringLiteral("钢筋工程"), mine.fileName()));
        QVERIFY(prompter.messages().last().startsWith(QStringLiteral("保存|张三 正在编辑此交底")));
        m_zhang->releaseBriefing(m_first);
        // Let go, but stored after 李四 read it.
        prompter.queueChoice(1);
        QCOMPARE(post.post(m_first, QStringLiteral("钢筋工程"), mine.fileName()), 0);
        QVERIFY(prompter.messages().last().contains(QStringLiteral("已被他人修改并保存")));
        QVERIFY(!m_li->holdsBriefing(m_first));
        // Choice 0 adds a new briefing with m_li's file in the same folder, named after the
        // original with a suffix. post returns the new id and the original is left alone.
        prompter.queueChoice(0);
        const qint64 kept = post.post(m_first, QStringLiteral("钢筋工程"), mine.fileName());
        QVERIFY(kept > 0 && kept != m_first);
        QVERIFY(!m_li->holdsBriefing(m_first));
        QCOMPARE(m_li->parentOf(kept), m_folderId);
        QCOMPARE(nameOf(m_zhang.get(), kept), QStringLiteral("钢筋工程（我的修改）"));
        QCOMPARE(documentOf(m_zhang.get(), kept), QByteArray("typed by 李四"));
        QCOMPARE(documentOf(m_zhang.get(), m_first), theirs);
        verifyAllAnswered(prompter);
    }

    // A recovery copy is stored only over the version it was made on.
    void recoveryCopyIsStoredOnlyOverItsVersion()
    {
        ScriptedPrompter prompter;
        QVERIFY(m_li->briefing(m_first));
        // shownVersion is the version of the briefing m_li last read; the recovery copy records it
        // as the version it was made on.
        const qint64 read = m_li->shownVersion(m_first);
        QVERIFY(read > 0);
        RecoveryCopies::Copy copy{m_li->key(),
                                  QStringLiteral("JdIndex"),
                                  m_first,
                                  QStringLiteral("钢筋工程"),
                                  QDateTime::currentDateTime(),
                                  m_document,
                                  read};
        // Nobody stored since: restored in place without a question, and let go again.
        QCOMPARE(BriefingPost(*m_li).restore(copy), std::optional<qint64>(m_first));
        QVERIFY(!m_li->holdsBriefing(m_first));
        QCOMPARE(documentOf(m_zhang.get(), m_first), QByteArray("typed by someone"));
        // Made on the version before that store: someone else's now, kept beside.
        prompter.queueChoice(0);
        const std::optional<qint64> kept = BriefingPost(*m_li).restore(copy);
        QVERIFY(kept && *kept != m_first);
        QCOMPARE(nameOf(m_zhang.get(), *kept), QStringLiteral("钢筋工程（恢复）"));
        QCOMPARE(documentOf(m_zhang.get(), m_first), QByteArray("typed by someone"));
        // Given up: stored nowhere.
        prompter.queueChoice(1);
        // Choice 1 gives the copy up: restore returns 0 and writes nothing.
        QCOMPARE(BriefingPost(*m_li).restore(copy), std::optional<qint64>(0));
        // Someone has it in hand: asked again next time when the user says so.
        QVERIFY(m_zhang->takeBriefing(m_first).isEmpty());
        // The version is brought up to date so that only the holder refuses the copy. Choice 2
        // then yields an empty optional, which is distinct from 0 for giving up.
        copy.version = m_li->shownVersion(m_first);
        prompter.queueChoice(2);
        QVERIFY(!BriefingPost(*m_li).restore(copy).has_value());
        verifyAllAnswered(prompter);
    }

    void readerOpensReadOnly()
    {
        // An account with the reader role gets a read-only project even though open(false) is
        // asked for. It can read rows, cannot take a briefing, and its rename and addFolder throw.
        Project reader(ProjectLocation::ofServer(m_office.reader, m_office.projectId));
        reader.open(false, m_office.password);
        QVERIFY(reader.isReadOnly());
        QVERIFY(reader.isReadOnlyByRole());
        QVERIFY(reader.index()->recordCount() > 0);
        QVERIFY(!reader.takeBriefing(m_first).isEmpty());
        QVERIFY_THROWS_EXCEPTION(AppError, reader.rename(m_first, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(AppError, reader.addFolder(QStringLiteral("x"), 0));
    }

    void copyToWritesAProjectFile()
    {
        const QString path = m_folder->filePath(QStringLiteral("copy.KXF"));
        m_li->copyTo(path);
        Connection copy(path);
        // The tree read from the copied file must equal the tree read from the server for this
        // project id.
        QCOMPARE(projectTree(copy, Statements::ServerProject::fileIndexRows()),
                 projectTree(m_li->connection(), Statements::ServerProject::indexRows(m_office.projectId)));
    }

    // The server stopped and started again: the next use connects again, and the project
    // takes up what went with the old session (notifications, its place among those in
    // the project, its briefings) and reads what others changed meanwhile.
    void serverRestartIsTakenUp()
    {
        // m_li holds m_second before the stop, so the test can see whether the hold survives the
        // restart.
        QVERIFY(m_li->takeBriefing(m_second).isEmpty());
        PostgresServer& server = LibraryBackend::server();
        // Stopping the server ends every session, m_li's included, together with that session's
        // advisory locks and notification listening.
        QVERIFY(server.stop());
        // While it is down, reading again says which server is missing.
        try {
            m_li->reread();
            QFAIL("read a project from a stopped server");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("无法连接工程所在的服务器 %1：").arg(m_office.editor.display())),
                     qPrintable(error.message()));
        }
        QVERIFY(server.start());
        // Meanwhile someone renames a briefing and takes the one 李四 held.
        const std::unique_ptr<Project> wang = open(QStringLiteral("王五"));
        wang->rename(m_first, QStringLiteral("钢筋工程（停机时改）"));
        QVERIFY(wang->takeBriefing(m_second).isEmpty());

        // The spies are attached before m_li's first statement after the restart, so the catch-up
        // signals it gives are counted.
        QSignalSpy renamed(m_li.get(), &Project::renamed);
        QSignalSpy editors(m_li.get(), &Project::editorChanged);
        QSignalSpy overview(m_li.get(), &Project::overviewChanged);
        // The first statement after the restart connects again; what others changed
        // meanwhile comes in right after it.
        QVERIFY(m_li->briefingHolder(m_folderId).isEmpty());
        QVERIFY(!m_li->holdsBriefing(m_second));
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed(*m_li->index(), QStringLiteral("钢筋工程（停机时改）")) >= 0, 2000);
        QCOMPARE(overview.count(), 1);
        // One editorChanged, for m_second, reports the hold the third editor took while m_li was
        // away.
        QCOMPARE(editors.count(), 1);
        QCOMPARE(editors[0][0].toLongLong(), m_second);
        QVERIFY(m_li->takeBriefing(m_second).startsWith(QStringLiteral("王五 正在编辑此交底")));
        // Notifications are heard again, and the list says who is in the project.
        wang->rename(m_first, QStringLiteral("钢筋工程（再改）"));
        QTRY_COMPARE_WITH_TIMEOUT(renamed.count(), 1, 1000);
        QCOMPARE(renamed[0][1].toString(), QStringLiteral("钢筋工程（再改）"));
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        // m_li is listed in openBy again, so its place among the project's users was taken up on
        // the new session.
        QVERIFY(ServerProjects(owner).list().first().openBy.contains(QStringLiteral("李四")));
        // Its own changes on the new session are not told back as others'.
        m_li->rename(m_folderId, QStringLiteral("主体"));
        QTest::qWait(0);
        // The count is 2: one from the third editor's rename and one from m_li's own command.
        // Nothing is echoed back after qWait(0) lets notifications arrive.
        QCOMPARE(renamed.count(), 2);
    }

    // A server that goes away inside a transaction: nothing of it lands, not even the
    // statements that would come after connecting again.
    void transactionEndsWithItsSession()
    {
        Connection connection;
        connection.setServer(m_office.editor, m_office.password);
        // Adds a top-level row of kind 1 with the given name to the project and returns whether
        // the statement succeeded.
        const auto insert = [&](const QString& name) {
            QSqlQuery query(connection.database());
            query.prepare(
                QStringLiteral("INSERT INTO JdIndex (ProjectId, Pid, Name, Tid) VALUES (?, 0, ?, 1)"));
            query.addBindValue(m_office.projectId);
            query.addBindValue(name);
            return query.exec();
        };
        {
            Transaction transaction(connection.database());
            QVERIFY(insert(QStringLiteral("停机前")));
            PostgresServer& server = LibraryBackend::server();
            // The restart drops the session that holds the open transaction, together with its
            // uncommitted first row.
            QVERIFY(server.stop());
            QVERIFY(server.start());
            // The first statement after the restart fails on the dead session instead of
            // connecting again.
            QVERIFY(!insert(QStringLiteral("停机后"))); // the old session is gone
            try {
                // The next statement would connect again, but because a transaction was open on
                // the lost session the call throws AppError instead of running outside it.
                insert(QStringLiteral("重连后"));
                QFAIL("a statement of the transaction went to a new session");
            } catch (const AppError& error) {
                QVERIFY2(error.message().contains(QStringLiteral("操作没有完成")),
                         qPrintable(error.message()));
            }
        }
        QSqlQuery count(connection.database());
        count.prepare(
            QStringLiteral("SELECT count(*) FROM JdIndex WHERE ProjectId = ? AND Name LIKE '%停机%' "
                           "OR Name = '重连后'"));
        count.addBindValue(m_office.projectId);
        QVERIFY(count.exec() && count.next());
        // None of the three names landed: the count over the same connection, after the
        // Transaction is gone, is 0.
        QCOMPARE(count.value(0).toInt(), 0);
    }

    // A project's connection names the project's server when it fails, a library's
    // connection the library's.
    void failuresNameTheServer_data()
    {
        // Each row says whether the failure comes through a Project or a bare Connection and how
        // it is caused. says has %1 for the server's display text.
        QTest::addColumn<bool>("project");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("says");
        const QString project = QStringLiteral("无法连接工程所在的服务器 ");
        const QString library = QStringLiteral("无法连接素材库服务器 ");
        QTest::newRow("project, wrong password") << true << "password" << project + "%1：用户名或密码错误。";
        QTest::newRow("project, nothing listening") << true << "port" << project + "%1：服务器没有响应";
        QTest::newRow("library, wrong password") << false << "password" << library + "%1：用户名或密码错误。";
        QTest::newRow("library, nothing listening") << false << "port" << library + "%1：服务器没有响应";
    }

    void failuresNameTheServer()
    {
        QFETCH(bool, project);
        QFETCH(QString, failure);
        QFETCH(QString, says);
        // Either the password gets an extra character, so the server rejects it, or the port is
        // set to 1, so nothing answers.
        ServerAddress address = m_office.editor;
        QString password = m_office.password;
        if (failure == QLatin1String("password")) {
            password += QStringLiteral("x");
        } else {
            address.port = 1; // nothing listens there
        }
        QString message;
        try {
            // A Project fails in open(). A bare Connection fails at its first database() call,
            // which is where it connects.
            if (project) {
                Project opened(ProjectLocation::ofServer(address, m_office.projectId));
                opened.open(false, password);
            } else {
                Connection connection;
                connection.setServer(address, password);
                connection.database();
            }
            QFAIL("connected to what is not there");
        } catch (const AppError& error) {
            message = error.message();
        }
        // Only the start of the message is checked, with the address filled in; any text after it
        // may vary.
        QVERIFY2(message.startsWith(says.arg(address.display())), qPrintable(message));
    }

private:
    // Reads a row's OLE bytes straight from the server over the given Project's connection,
    // bypassing its index. Returns an empty array if there is no such row.
    static QByteArray documentOf(Project* project, qint64 id)
    {
        QSqlQuery query(project->connection().database());
        query.prepare(QStringLiteral("SELECT OLE FROM JdIndex WHERE ID = ?"));
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
    }

    // Reads a row's name the same way, or an empty string if the row is missing.
    static QString nameOf(Project* project, qint64 id)
    {
        QSqlQuery query(project->connection().database());
        query.prepare(QStringLiteral("SELECT Name FROM JdIndex WHERE ID = ?"));
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }

    bool namedInProject(const QString& name)
    {
        QSqlQuery query(m_zhang->connection().database());
        query.prepare(QStringLiteral("SELECT count(*) FROM JdIndex WHERE ProjectId = ? AND Name = ?"));
        query.addBindValue(m_office.projectId);
        query.addBindValue(name);
        return query.exec() && query.next() && query.value(0).toInt() == 1;
    }

    // Each call makes a separate Project with its own connection. The editor name set before open
    // is the name that refusals and the project list show to others.
    std::unique_ptr<Project> open(const QString& editor)
    {
        auto project =
            std::make_unique<Project>(ProjectLocation::ofServer(m_office.editor, m_office.projectId));
        project->setEditorName(editor);
        project->open(false, m_office.password);
        return project;
    }

    std::unique_ptr<TempProgramFolder> m_folder;
    // Holds the project's id and the owner, editor and reader addresses with their shared
    // password.
    ServerProjectTeam m_office;
    std::unique_ptr<Project> m_zhang;
    std::unique_ptr<Project> m_li;
    qint64 m_folderId = 0;
    // Set by init(): the two briefings, both in the folder m_folderId.
    qint64 m_first = 0;
    qint64 m_second = 0;
    QString m_document;
};

// The QTRY_ macros and qWait run the event loop during the tests, which is how other editors'
// changes arrive.
QTEST_GUILESS_MAIN(TestServerProject)
#include "tst_serverproject.moc"
