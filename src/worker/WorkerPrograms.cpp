/*
 * Finds each worker program: the program an environment variable names if it is set, otherwise the
 * program of that name beside the running application.
 */
#include "worker/WorkerPrograms.h"

#include <QCoreApplication>

namespace {

QString program(const char* variable, const QString& name)
{
    const QString named = qEnvironmentVariable(variable);
    // An empty variable counts as unset.
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

} // namespace

QString WorkerPrograms::render()
{
    return program(renderVariable, QStringLiteral("briefing-render"));
}

QString WorkerPrograms::parse()
{
    return program(parseVariable, QStringLiteral("briefing-parse"));
}
