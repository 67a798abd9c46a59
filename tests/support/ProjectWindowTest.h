#pragma once

#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"

#include <QObject>
#include <memory>

// What every test of a project window starts from: a scripted prompter installed and
// a fresh project (ProjectFixture). At the end the windows close, then the test fails
// if a question came that the test did not script or a scripted answer was left.
// A test class that needs more calls these from its own init() and cleanup().
class ProjectWindowTest : public QObject {
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ProjectFixture> m_fixture;
};
