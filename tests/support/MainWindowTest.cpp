/*
 * Gives main-window tests a fresh prompter and folder per test, the window on demand, and teardown
 * in a fixed order. init() makes either a project fixture or a bare program folder, and paths()
 * reads whichever exists; start() builds the window on those paths, so it must follow init().
 * cleanup() closes popups and projects, destroys the window before the folders it uses, and last
 * checks that every queued prompter answer was used.
 */
#include "support/MainWindowTest.h"

#include "project/MDIChild.h"
#include "shell/Main.h"

#include <QApplication>
#include <QMdiArea>
#include <QTest>

MainWindowTest::MainWindowTest(Setup setup)
    : m_setup(setup)
{
}

MainWindowTest::~MainWindowTest() = default;

void MainWindowTest::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    if (m_setup == Setup::Project) {
        m_fixture = std::make_unique<ProjectFixture>();
        QVERIFY(m_fixture->folder.isValid());
    } else {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
    }
}

void MainWindowTest::cleanup()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    closeProjects();
    m_main.reset();
    m_fixture.reset();
    m_folder.reset();
    if (!m_prompter)
        return;
    // Moved out of the member, so the prompter is destroyed when cleanup() returns, whatever the
    // check does.
    const std::unique_ptr<ScriptedPrompter> prompter = std::move(m_prompter);
    verifyAllAnswered(*prompter);
}

const ProgramPaths& MainWindowTest::paths() const
{
    return m_fixture ? m_fixture->folder.paths() : m_folder->paths();
}

void MainWindowTest::start()
{
    m_main = std::make_unique<TFrmMain>(paths());
    m_main->resize(1000, 700);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void MainWindowTest::closeProjects()
{
    if (!m_main)
        return;
    // Each window gets closeAgreed() first; any subwindows still open are then closed.
    for (TFrmChild* project : m_main->projects())
        project->closeAgreed();
    m_main->mdiArea()->closeAllSubWindows();
}
