#pragma once

#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QObject>
#include <memory>

class TFrmMain;

// What every test of the main window starts from: a scripted prompter installed and a
// temporary program folder, or a whole project (ProjectFixture) in one; the main window
// is made by start(). At the end the project windows close without a question, the
// main window goes, then the test fails if a question came that the test did not
// script or a scripted answer was left. A test class that needs more calls these from
// its own init() and cleanup().
class MainWindowTest : public QObject {
    Q_OBJECT

public:
    enum class Setup { Folder, Project };
    explicit MainWindowTest(Setup setup = Setup::Folder);
    ~MainWindowTest() override;

protected slots:
    void init();
    void cleanup();

protected:
    // The main window on the program folder, shown.
    void start();
    // Closes every project window without a question.
    void closeProjects();
    const ProgramPaths& paths() const;

    std::unique_ptr<ScriptedPrompter> m_prompter;
    // One of the two, as the setup says.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ProjectFixture> m_fixture;
    std::unique_ptr<TFrmMain> m_main;

private:
    Setup m_setup;
};
