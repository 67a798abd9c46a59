// Content search and folder import on projects on the team's server: a real server,
// real Word documents and the real workers. Each project sees its own rows only, and
// what another program changes reaches the search.
#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/ProjectLocation.h"
#include "data/Recordset.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "import/FolderImportCheck.h"
#include "import/FolderImportCommands.h"
#include "import/FolderImportPlan.h"
#include "import/FolderScan.h"
#include "import/ImportWriter.h"
#include "model/Project.h"
#include "search/ProjectSearch.h"
#include "search/SearchIndex.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/ServerProjectTeam.h"
#include "support/TempProgramFolder.h"
#include "support/WordFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Builds a Word document holding one paragraph of the given text by writing it as RTF and
// converting that. The result is raw file bytes, which initTestCase expects to start with "PK".
QByteArray docx(const QString& text)
{
    return WordFixtures::convert(WordFixtures::rtfDocument(WordFixtures::rtfParagraph(text)));
}

// Returns the ids of the index's hits in the order the index gives them. Callers compare against
// exact lists, so order and repeats count, and an empty list means nothing matched.
QList<qint64> found(ProjectSearch& search, const QString& words)
{
    QList<qint64> ids;
    for (const SearchHit& hit : search.index().search(words))
        ids << hit.id;
    return ids;
}

} // namespace

class TestServerProjectContent : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps QStandardPaths locations apart from the user's own. The two documents are
    // converted once and shared by every test, and the "PK" check stops the run if a conversion
    // failed, before any search relies on their text.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        useTestEngineProfile();
        m_formwork = docx(QStringLiteral("一、高支模施工前应编制专项方案。"));
        m_rebar = docx(QStringLiteral("二、钢筋绑扎应牢固，绑扎前核对规格。"));
        QVERIFY(m_formwork.startsWith("PK") && m_rebar.startsWith("PK"));
    }

    // Each test gets a fresh program folder and a new team project, so rows and indexes from one
    // test never reach the next.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_office = ServerProjectTeam::make(m_folder->newProject());
    }

    void cleanup()
    {
        // Projects are destroyed first, so none of them outlives the folder they were opened from.
        m_projects.clear();
        m_folder.reset();
    }

    // The index is built from the project's rows on the server, and follows what a
    // second program adds, renames and deletes there.
    void searchFollowsOtherPrograms()
    {
        // The projects zhang and li are two separate Project objects on the same server project,
        // standing for two programs. Only zhang runs a search, so li's changes can reach it only
        // through the server.
        Project& zhang = open(m_office.projectId);
        const qint64 folder = zhang.addFolder(QStringLiteral("主体结构"), 0);
        const qint64 formwork = zhang.addBriefing(QStringLiteral("模板工程"), folder, m_formwork);
        ProjectSearch* search = zhang.startSearch();
        QVERIFY(search);
        // The spy is attached before refresh() so the signal cannot be missed. The first build may
        // take up to two minutes; an empty first argument and no unreadable documents show that
        // every row was indexed.
        QSignalSpy indexed(search, &ProjectSearch::indexed);
        search->refresh();
        QVERIFY(indexed.wait(120000));
        QCOMPARE(indexed.at(0).at(0).toString(), QString());
        QCOMPARE(search->unreadable(), 0);
        QCOMPARE(found(*search, QStringLiteral("高支模")), QList<qint64>{formwork});

        Project& li = open(m_office.projectId);
        const qint64 rebar = li.addBriefing(QStringLiteral("钢筋工程"), folder, m_rebar);
        // The index follows the server in the background, so each change is polled with a timeout
        // rather than checked at once. The rename keeps the id but changes the searchable name,
        // and after the removal the old content finds nothing while the other briefing stays.
        QTRY_COMPARE_WITH_TIMEOUT(found(*search, QStringLiteral("钢筋绑扎")), QList<qint64>{rebar}, 60000);
        li.rename(formwork, QStringLiteral("屋面防水"));
        QTRY_COMPARE_WITH_TIMEOUT(found(*search, QStringLiteral("屋面")), QList<qint64>{formwork}, 30000);
        li.remove({formwork});
        QTRY_COMPARE_WITH_TIMEOUT(found(*search, QStringLiteral("高支模")), QList<qint64>{}, 30000);
        QCOMPARE(found(*search, QStringLiteral("钢筋绑扎")), QList<qint64>{rebar});
    }

    // Two projects of one name in one database, and a project of the same ID in
    // another database, each have an index of their own.
    void projectsKeepTheirOwnIndex()
    {
        // The twin gets the same name as m_office's project (一号楼) in the same database, so an
        // index keyed on the name alone would mix both.
        const qint64 twin = upload(QStringLiteral("一号楼"));
        Project& first = open(m_office.projectId);
        Project& second = open(twin);
        const qint64 formwork = first.addBriefing(QStringLiteral("模板工程"), 0, m_formwork);
        const qint64 rebar = second.addBriefing(QStringLiteral("钢筋工程"), 0, m_rebar);
        // Each search is built and awaited in turn, and each spy watches only its own project's
        // search.
        for (Project* project : {&first, &second}) {
            ProjectSearch* search = project->startSearch();
            QVERIFY(search);
            QSignalSpy indexed(search, &ProjectSearch::indexed);
            search->refresh();
            QVERIFY(indexed.wait(120000));
            QCOMPARE(indexed.at(0).at(0).toString(), QString());
        }
        QCOMPARE(found(*first.search(), QStringLiteral("高支模")), QList<qint64>{formwork});
        QCOMPARE(found(*first.search(), QStringLiteral("钢筋绑扎")), QList<qint64>{});
        QCOMPARE(found(*second.search(), QStringLiteral("钢筋绑扎")), QList<qint64>{rebar});
        QCOMPARE(found(*second.search(), QStringLiteral("高支模")), QList<qint64>{});

        // A project file made under another name yields a second database whose project has the
        // same id, as the next check confirms. Its cache path must therefore differ from the first
        // project's even though the ids match.
        const ServerProjectTeam elsewhere =
            ServerProjectTeam::make(m_folder->newProject(QStringLiteral("b.KXF")));
        QCOMPARE(elsewhere.projectId, m_office.projectId);
        QCOMPARE_NE(
            SearchIndex::cachePathFor(ProjectLocation::ofServer(elsewhere.editor, elsewhere.projectId)),
            first.search()->index().path());
        QCOMPARE_NE(second.search()->index().path(), first.search()->index().path());
    }

    // A folder imported into a project on the server: rows of that project only, in
    // the folder of that name it already has; the other project keeps what it had.
    void importLandsInItsProjectOnly()
    {
        // Named 二号楼. It is the project whose rows must stay untouched by the import.
        const qint64 twin = upload(QStringLiteral("二号楼"));
        Project& other = open(twin);
        // Made first: a lookup that ignored projects would find this folder.
        other.addFolder(QStringLiteral("地基"), 0);
        Project& project = open(m_office.projectId);
        const qint64 foundation = project.addFolder(QStringLiteral("地基"), 0);
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        // The twin's rows are read through a separate owner connection, both before and after the
        // import, so any row the import moves or adds there shows up as a difference.
        const QStringList otherBefore = projectTree(owner, Statements::ServerProject::indexRows(twin));

        QTemporaryDir disk;
        QVERIFY(QDir(disk.path()).mkpath(QStringLiteral("交底/地基")));
        QVERIFY(QDir(disk.path()).mkpath(QStringLiteral("交底/主体")));
        QVERIFY(writeFile(disk.filePath(QStringLiteral("交底/地基/土方开挖.docx")), m_formwork));
        QVERIFY(writeFile(disk.filePath(QStringLiteral("交底/主体/钢筋绑扎.docx")), m_rebar));
        // The scan covers 交底, holding 地基/土方开挖.docx and 主体/钢筋绑扎.docx. 地基 matches a folder the
        // project already has; 主体 does not.
        FolderImportPlan plan = FolderScan::scan(disk.filePath(QStringLiteral("交底")));
        ImportOptions options;
        options.convert = false;
        options.skipDuplicates = false;
        FolderImportCheck check(plan, options);
        QVERIFY(check.run());
        // A parent of 0 is what importDestination describes as the project's top level, as the
        // next check shows.
        const ImportTarget target =
            ImportTarget::serverProject(0, m_office.projectId, project.location().projectName());
        QCOMPARE(importDestination(project.connection(), target), QStringLiteral("工程“一号楼”的目录顶层"));
        const std::optional<ImportOutcome> outcome =
            ImportWriter::write(project.connection(), plan, target, {});
        QVERIFY(outcome);
        QCOMPARE(outcome->documents, 2);
        // Two documents were written and one new folder was created. The existing 地基 of this
        // project is reused, not the twin's, even though the twin's folder was created earlier.
        QCOMPARE(outcome->folders.size(), 1); // 主体 is new, 地基 was there
        QVERIFY(outcome->topFolders.contains(foundation));

        QCOMPARE(projectTree(owner, Statements::ServerProject::indexRows(twin)), otherBefore);
        // The rows were written through project.connection() by ImportWriter, so the loaded index
        // is reread before it is checked. Every row must carry this project's id, and 土方开挖 must
        // sit under the existing 地基.
        project.reload();
        const Recordset& index = *project.index();
        QStringList imported;
        for (int row = 0; row < index.recordCount(); ++row) {
            QCOMPARE(index.valueAt(row, QStringLiteral("ProjectId")).toLongLong(), m_office.projectId);
            const QString name = index.valueAt(row, QStringLiteral("Name")).toString();
            if (name == QStringLiteral("土方开挖"))
                QCOMPARE(index.valueAt(row, QStringLiteral("Pid")).toLongLong(), foundation);
            if (name == QStringLiteral("土方开挖") || name == QStringLiteral("钢筋绑扎"))
                imported << name;
        }
        // Sorted because the test does not rely on the index's row order.
        imported.sort();
        QCOMPARE(imported, (QStringList{QStringLiteral("土方开挖"), QStringLiteral("钢筋绑扎")}));
    }

private:
    // Each call opens a separate Project on the editor's login. Ownership goes to m_projects;
    // since the objects live on the heap, returned references stay valid as the vector grows,
    // until cleanup() clears it.
    Project& open(qint64 projectId)
    {
        auto project = std::make_unique<Project>(ProjectLocation::ofServer(m_office.editor, projectId));
        project->open(false, m_office.password);
        m_projects.push_back(std::move(project));
        return *m_projects.back();
    }

    // The same project file once more, as another project of the database.
    qint64 upload(const QString& name)
    {
        // A new project file is uploaded by the owner under the given name. The editor grants are
        // then run, so that open() with the editor's login can reach the new project; the new
        // project's id is returned.
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        Connection file(m_folder->newProject(QStringLiteral("twin.KXF")));
        const qint64 id = ServerProjects(owner).upload(file, name, m_office.owner.user, {});
        QSqlQuery grant(owner.database());
        for (const QString& statement : ServerProjectTeam::editorGrants(m_office.editor.user))
            grant.exec(statement);
        return id;
    }

    QByteArray m_formwork;
    QByteArray m_rebar;
    // Owns the temporary folder from which init() makes the team project and upload() makes
    // further project files.
    std::unique_ptr<TempProgramFolder> m_folder;
    ServerProjectTeam m_office;
    // Every Project opened by open(), kept alive until cleanup().
    std::vector<std::unique_ptr<Project>> m_projects;
};

QTEST_MAIN(TestServerProjectContent)
#include "tst_serverprojectcontent.moc"
