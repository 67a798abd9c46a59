/*
 * Gives each test a scripted prompter and a fresh project, then closes the project before checking
 * the prompter's script.
 */
#include "support/ProjectWindowTest.h"

void ProjectWindowTest::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_fixture = std::make_unique<ProjectFixture>();
}

void ProjectWindowTest::cleanup()
{
    m_fixture.reset();
    if (!m_prompter)
        return;
    const std::unique_ptr<ScriptedPrompter> prompter = std::move(m_prompter);
    verifyAllAnswered(*prompter);
}
