/*
 * Tests moving a site office's project file to the team's PostgreSQL server and back, the server's
 * project list, briefing edit locks, and what each login role may change. init makes a fresh
 * project file in a temporary program folder and fills it with a small tree. Each case then calls
 * ServerProjectTeam::make on that file, which supplies the project id plus owner, editor and
 * reader logins with one password, and connects as those roles. projectTree and projectOverview
 * reduce rows from the file and from the server to the same text lists, so a list comparison shows
 * whether the two agree. cleanup removes the folder after each case.
 */
#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "data/BriefingEditLock.h"
#include "data/Connection.h"
#include "data/ProjectSchema.h"
#include "data/ServerProjects.h"
#include "data/SqlScript.h"
#include "data/Statements.h"
#include "support/ServerProjectTeam.h"
#include "support/TempProgramFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>

namespace {

void run(Connection& connection, const QString& statement, const QVariantList& values = {})
{
    // prepareStatement binds values to the statement's placeholders. A failed exec fails the test
    // with both the statement and the server's error text.
    QSqlQuery query(connection.database());
    prepareStatement(query, {statement, values});
    QVERIFY2(query.exec(), qPrintable(statement + u'\n' + query.lastError().text()));
}

QByteArray everyByte(int times)
{
    QByteArray bytes;
    // Cycles through all 256 byte values times times, so everyByte(4000) is 1,024,000 bytes. Any
    // truncation or text conversion of a blob shows up in its hash.
    for (int i = 0; i < 256 * times; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

} // namespace

// Projects of a site office on the team's server: getting them there and back, the list
// of what is there, and what a reader's role allows.
class TestServerProjects : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_path = m_folder->newProject();
        // A tree with nesting, every kind of document, an entry of the overview filled
        // in and a record whose parent is missing (shown at the top level).
        Connection file(m_path);
        // Rows get explicit IDs, and 9003 goes in before its parent 9002, so the rows are not
        // stored parents first.
        const QString add =
            QStringLiteral("INSERT INTO JdIndex (ID, Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?, ?)");
        // A null QByteArray variant leaves a folder's OLE empty, unlike the briefings, which carry
        // documents.
        run(file, add,
            {9001, 0, QStringLiteral("地基与基础"), RecordKind::Folder,
             QVariant(QMetaType::fromType<QByteArray>())});
        run(file, add, {9003, 9002, QStringLiteral("钻孔灌注桩"), RecordKind::Briefing, everyByte(4000)});
        run(file, add,
            {9002, 9001, QStringLiteral("桩基"), RecordKind::Folder,
             QVariant(QMetaType::fromType<QByteArray>())});
        run(file, add, {9004, 9001, QStringLiteral("空的交底"), RecordKind::Briefing, QByteArray("")});
        // Pid 777777 names no row, so this briefing's parent is missing.
        run(file, add,
            {9005, 777777, QStringLiteral("无主的交底"), RecordKind::Briefing, QByteArray("orphan")});
        // The first overview entry gets a value with both quote kinds, which every copy must keep
        // unchanged.
        run(file, QStringLiteral("UPDATE GcInfo SET Value = ? WHERE ID = (SELECT min(ID) FROM GcInfo)"),
            {QStringLiteral("一号楼 'quoted' \"twice\"")});
    }

    void cleanup() { m_folder.reset(); }

    void uploadThenDownloadKeepsTreeAndDocuments()
    {
        // This case uses the project that make puts on the server; the server connection logs in
        // as the editor.
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        Connection file(m_path);
        Connection server;
        server.setServer(office.editor, office.password);
        // Each tree entry holds a record's path and its document hash. The entry for 钻孔灌注桩 must
        // show both folders above it and the SHA-1 hex of its 4000-round blob, so nesting and
        // document bytes are both compared.
        const QStringList tree = projectTree(file, Statements::ServerProject::fileIndexRows());
        // At least five entries, one per record inserted in init.
        QVERIFY(tree.size() >= 5);
        QVERIFY(tree.contains(
            QStringLiteral("地基与基础/桩基/钻孔灌注桩|1|%1")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(everyByte(4000), QCryptographicHash::Sha1).toHex()))));
        const QStringList overview = projectOverview(file, Statements::ServerProject::fileOverviewRows());
        QVERIFY(!overview.isEmpty());
        // The server's rows for this project must match the file row for row, for the tree and for
        // the overview.
        QCOMPARE(projectTree(server, Statements::ServerProject::indexRows(office.projectId)), tree);
        QCOMPARE(projectOverview(server, Statements::ServerProject::overviewRows(office.projectId)),
                 overview);

        const QString copy = m_folder->filePath(QStringLiteral("copy.KXF"));
        int calls = 0;
        int total = 0;
        // The progress callback keeps the last (done, all) pair it was given and returns true to
        // go on.
        ServerProjects(server).download(office.projectId, copy, [&](int done, int all) {
            calls = done;
            total = all;
            return true;
        });
        // The last report must reach the total, and the total counts one step per tree row and per
        // overview row.
        QCOMPARE(calls, total);
        QCOMPARE(total, tree.size() + overview.size());
        // A finished download leaves no copy.KXF.part file beside the copy.
        QVERIFY(!QFile::exists(copy + QStringLiteral(".part")));
        Connection downloaded(copy);
        QCOMPARE(projectTree(downloaded, Statements::ServerProject::fileIndexRows()), tree);
        QCOMPARE(projectOverview(downloaded, Statements::ServerProject::fileOverviewRows()), overview);
        // A project file like any other: its new records are numbered after the old ones.
        run(downloaded, QStringLiteral("INSERT INTO JdIndex (Name) VALUES ('新')"));
    }

    // Two uploads of one file are two projects; the list says who made each, when, and
    // who has it open.
    void listNamesEveryProject()
    {
        // The team's first project is named 乙楼, which tells it apart from the second upload below.
        const ServerProjectTeam office = ServerProjectTeam::make(m_path, QStringLiteral("乙楼"));
        Connection file(m_path);
        Connection editor;
        editor.setServer(office.editor, office.password);
        ServerProjects projects(editor);
        // Five seconds of slack before now, for the timestamps the server records.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
        // Uploading the same file again makes a new project with a new id; {} passes no progress
        // callback.
        const qint64 second = projects.upload(file, QStringLiteral("甲楼"), QStringLiteral("张三"), {});
        QVERIFY(second != office.projectId);
        const QList<ServerProjects::Entry> entries = projects.list();
        QCOMPARE(entries.size(), 2);
        // The test does not rely on the list's order: made indexes the second upload and 1 - made
        // the first.
        const int made = entries[0].id == second ? 0 : 1;
        QCOMPARE(entries[made].id, second);
        QCOMPARE(entries[made].name, QStringLiteral("甲楼"));
        QCOMPARE(entries[made].createdBy, QStringLiteral("张三"));
        QCOMPARE(entries[1 - made].id, office.projectId);
        QCOMPARE(entries[1 - made].name, QStringLiteral("乙楼"));
        // The first project's creator is the owner login that make used.
        QCOMPARE(entries[1 - made].createdBy, office.owner.user);
        QVERIFY(entries[made].changedAt >= before);
        QVERIFY(entries[made].createdAt >= before);
        // Nobody has the new project open yet, and the editor role may write.
        QVERIFY(entries[made].openBy.isEmpty());
        QVERIFY(projects.mayWrite());
    }

    // A program killed while it had the project open leaves its row behind, but not its
    // connection: the list (read by a reader, who sees no one else's sessions in detail)
    // and the briefing's holder stop naming it once the server has let its session go.
    void killedProgramIsNoLongerListed()
    {
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        // psql acts as another program: a real server session that can be killed without closing
        // its connection.
        QProcess psql;
        office.startEditorSession(psql);
        // The statements below go to psql's input, so the process must be running before they are
        // written.
        QVERIFY2(psql.waitForStarted(), "psql did not start");
        // What the program does when it opens the project and takes a briefing.
        psql.write(QStringLiteral("SELECT pg_advisory_lock_shared(%1, 0);\n"
                                  "SELECT pg_advisory_lock(%1, 77);\n"
                                  "INSERT INTO BriefingEditor (ProjectId, BriefingId, UserName, Host) "
                                  "VALUES (%1, 0, '王五', 'far'), (%1, 77, '王五', 'far');\n")
                       .arg(office.projectId)
                       .toUtf8());
        // A reader lists the projects, while the editor holds a BriefingEditLock on the same
        // project.
        Connection reader;
        reader.setServer(office.reader, office.password);
        Connection editor;
        editor.setServer(office.editor, office.password);
        BriefingEditLock lock(editor, office.projectId);
        lock.setEditor(office.editor.user, QStringLiteral("here"));
        // openBy of the first listed project; value(0) gives an empty Entry if the list is empty.
        const auto listed = [&] { return ServerProjects(reader).list().value(0).openBy; };
        // Waits up to 10 s for the list to name 王五, or stops early if psql has exited, so the next
        // line can report psql's stderr.
        QTRY_VERIFY_WITH_TIMEOUT(
            listed() == QStringList{QStringLiteral("王五")} || psql.state() != QProcess::Running, 10000);
        QVERIFY2(psql.state() == QProcess::Running, psql.readAllStandardError().constData());
        // While that session lives, briefing 77's holder is 王五. value_or gives a holder with an
        // empty name when there is none, so the comparison fails instead of throwing.
        QCOMPARE(lock.holder(77).value_or(BriefingEditLock::Holder{}).name, QStringLiteral("王五"));
        ::kill(pid_t(psql.processId()), SIGKILL);
        // SIGKILL gives psql no chance to delete its rows, so only the server's handling of the
        // dropped connection changes what follows.
        QVERIFY(psql.waitForFinished());
        // The list follows the live session, not the leftover rows: within 5 s it no longer names
        // anyone once the killed session is gone.
        QTRY_VERIFY_WITH_TIMEOUT(listed().isEmpty(), 5000);
        // Briefing 77 has no holder any more, although 王五's row is still in the table.
        QVERIFY(!lock.holder(77));
        // The rows themselves go as soon as anyone opens the project.
        lock.joinProject();
        // After joinProject, no BriefingEditor row with BriefingId 0 for 王五 is left.
        QSqlQuery left(editor.database());
        QVERIFY(left.exec(QStringLiteral("SELECT count(*) FROM BriefingEditor WHERE UserName = '王五' "
                                         "AND BriefingId = 0")));
        QVERIFY(left.next());
        QCOMPARE(left.value(0).toInt(), 0);
        // Now only this process's editor is listed as having the project open.
        QCOMPARE(ServerProjects(reader).list().value(0).openBy, QStringList{office.editor.user});
    }

    // A failure or a cancel on the way leaves the server as it was, its tables too.
    void uploadIsAllOrNothing_data()
    {
        // cancelAt is the done count at which the callback cancels, and -1 means the last row
        // (done == total). With tablesBefore false, the project tables are dropped first, so the
        // upload must create them.
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("tablesBefore");
        QTest::newRow("cancel on a fresh server") << 3 << false;
        QTest::newRow("cancel at the last row") << -1 << true;
    }

    void uploadIsAllOrNothing()
    {
        QFETCH(int, cancelAt);
        QFETCH(bool, tablesBefore);
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        Connection owner;
        owner.setServer(office.owner, office.password);
        if (!tablesBefore) {
            QSqlQuery drop(owner.database());
            // Drops every project table, so undoing the failed upload must remove the tables it
            // created too.
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE BriefingEditor, GcInfo, JdIndex, BriefingProject")));
        }
        Connection file(m_path);
        ServerProjects projects(owner);
        // The list taken before the attempt, to compare counts afterwards.
        const QList<ServerProjects::Entry> listed = projects.list();
        try {
            projects.upload(file, QStringLiteral("丙楼"), QStringLiteral("owner"),
                            [&](int done, int total) { return done != (cancelAt < 0 ? total : cancelAt); });
            QFAIL("the cancelled upload went through");
        } catch (const AppError& error) {
            // A cancel arrives as an AppError whose message contains 已取消.
            QVERIFY2(error.message().contains(QStringLiteral("已取消")), qPrintable(error.message()));
        }
        // The tables exist afterwards only if they existed before, and the list has the same
        // length.
        QCOMPARE(ProjectSchema::isPresentOnServer(owner.database()), tablesBefore);
        QCOMPARE(projects.list().size(), listed.size());
        // The server takes the same upload afterwards.
        QVERIFY(projects.upload(file, QStringLiteral("丙楼"), QStringLiteral("owner"), {}) > 0);
        QCOMPARE(projects.list().size(), listed.size() + 1);
    }

    // The server refuses a reader's own statements, whatever the program would do.
    void readerCannotWrite_data()
    {
        QTest::addColumn<QString>("statement");
        // Each statement would change rows if the role allowed it. The RowVersion bumps satisfy
        // the version guard, so only the missing privilege can stop them.
        QTest::newRow("rename") << QStringLiteral(
            "UPDATE JdIndex SET Name = 'x', RowVersion = RowVersion + 1");
        QTest::newRow("add") << QStringLiteral(
            "INSERT INTO JdIndex (ProjectId, Name) SELECT ID, 'x' FROM BriefingProject");
        QTest::newRow("remove") << QStringLiteral("DELETE FROM JdIndex");
        QTest::newRow("overview") << QStringLiteral(
            "UPDATE GcInfo SET Value = 'x', RowVersion = RowVersion + 1");
        QTest::newRow("new project") << QStringLiteral("INSERT INTO BriefingProject (Name) VALUES ('x')");
        QTest::newRow("note as editor")
            << QStringLiteral("INSERT INTO BriefingEditor (ProjectId, BriefingId, UserName) SELECT ID, 1, "
                              "'x' FROM BriefingProject");
    }

    void readerCannotWrite()
    {
        QFETCH(QString, statement);
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        Connection reader;
        reader.setServer(office.reader, office.password);
        ServerProjects projects(reader);
        // The reader role reports no write access but still sees the team's single project.
        QVERIFY(!projects.mayWrite());
        QCOMPARE(projects.list().size(), 1);
        QSqlQuery query(reader.database());
        QVERIFY(!query.exec(statement));
        QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("42501")); // insufficient privilege
        Connection editor;
        editor.setServer(office.editor, office.password);
        QSqlQuery allowed(editor.database());
        // The editor must either run the statement or fail for a reason other than privilege. This
        // shows the reader's refusal comes from the role, not from a bad statement.
        QVERIFY2(allowed.exec(statement) || allowed.lastError().nativeErrorCode() != QStringLiteral("42501"),
                 qPrintable(allowed.lastError().text()));
    }

    // A change to a row must name its stored version plus one, as in the library.
    void staleVersionIsRefused()
    {
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        Connection editor;
        editor.setServer(office.editor, office.password);
        QSqlQuery query(editor.database());
        // Setting RowVersion to its stored value plus one is accepted.
        QVERIFY(query.exec(QStringLiteral(
            "UPDATE JdIndex SET Name = 'a', RowVersion = RowVersion + 1 WHERE Name = '桩基'")));
        // Leaving RowVersion unchanged is refused with the state BRCHG.
        QVERIFY(!query.exec(QStringLiteral("UPDATE JdIndex SET Name = 'b' WHERE Name = 'a'")));
        QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("BRCHG"));
        // A fixed version that is not the stored value plus one is refused with the same state.
        QVERIFY(
            !query.exec(QStringLiteral("UPDATE JdIndex SET Name = 'b', RowVersion = 1 WHERE Name = 'a'")));
        QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("BRCHG"));
        // Moving a row to another project is refused even with a proper version bump.
        QVERIFY(!query.exec(QStringLiteral("UPDATE JdIndex SET ProjectId = ProjectId + 1000, RowVersion = "
                                           "RowVersion + 1 WHERE Name = 'a'")));
    }

    // What the server holds is what the schema file says.
    void schemaFileIsWhatTheServerRuns()
    {
        const QStringList statements = ProjectSchema::serverStatements();
        QFile file(QStringLiteral(":/schema/project.pg.sql"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The statements the program runs on the server are exactly the split of the bundled
        // project.pg.sql.
        QCOMPARE(statements, SqlScript::statements(QString::fromUtf8(file.readAll())));
        const ServerProjectTeam office = ServerProjectTeam::make(m_path);
        Connection owner;
        owner.setServer(office.owner, office.password);
        QVERIFY(ProjectSchema::isPresentOnServer(owner.database()));
        QSqlQuery query(owner.database());
        // Every project_row_ function on the server must appear, by name and body, in one of those
        // statements, and there must be exactly two such functions.
        QVERIFY(query.exec(QStringLiteral(
            "SELECT proname, prosrc FROM pg_proc WHERE proname LIKE 'project_row_%' ORDER BY 1")));
        int functions = 0;
        while (query.next()) {
            ++functions;
            const QString body = query.value(1).toString();
            QVERIFY2(std::any_of(statements.cbegin(), statements.cend(),
                                 [&](const QString& s) {
                                     return s.contains(query.value(0).toString()) && s.contains(body);
                                 }),
                     qPrintable(query.value(0).toString()));
        }
        QCOMPARE(functions, 2);
        // Each project has its own channel named after its id, for example briefing_project_42 for
        // project 42.
        QCOMPARE(ProjectSchema::channelOf(office.projectId),
                 QStringLiteral("briefing_project_%1").arg(office.projectId));
    }

private:
    // init makes a new folder and cleanup drops it, so each case starts from a fresh project file
    // at m_path.
    std::unique_ptr<TempProgramFolder> m_folder;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestServerProjects)
#include "tst_serverprojects.moc"
