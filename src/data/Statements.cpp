#include "data/Statements.h"

namespace Statements {

SqlStatement indexAll()
{
    return {QStringLiteral("Select * From JdIndex"), {}};
}

SqlStatement indexById(qint64 id)
{
    return {QStringLiteral("Select * From JdIndex where id=?"), {id}};
}

SqlStatement projectInfoAll()
{
    return {QStringLiteral("Select * From GcInfo"), {}};
}

SqlStatement materialAll()
{
    return {QStringLiteral("Select * From Material Order By ID"), {}};
}

SqlStatement materialById(qint64 id)
{
    return {QStringLiteral("Select * From Material Where ID=?"), {id}};
}

SqlStatement templateById(qint64 id)
{
    return {QStringLiteral("Select * From Template Where ID=?"), {id}};
}

SqlStatement templateAll()
{
    return {QStringLiteral("Select * From Template Order By ID"), {}};
}

SqlStatement templateStyles()
{
    return {QStringLiteral("Select * From Template Where Tid=1 Order By ID"), {}};
}

SqlStatement templateByName(const QString& name)
{
    return {QStringLiteral("Select * From Template Where Name=?"), {name}};
}

} // namespace Statements
