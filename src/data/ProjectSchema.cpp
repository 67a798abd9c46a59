#include "data/ProjectSchema.h"

#include "data/SqlScript.h"

namespace ProjectSchema {

QStringList fileStatements()
{
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/project.sql"));
    return statements;
}

} // namespace ProjectSchema
