/*
 * Reads the project's overview entries into "sign=value" lines and answers lookups over them;
 * valueOf and forEach only read the lines the last load stored.
 */
#include "project/ProjectFields.h"

#include "data/Recordset.h"

void ProjectFieldList::load(Recordset& entries)
{
    QStringList lines;
    for (entries.first(); !entries.eof(); entries.next()) {
        lines << entries.value(QStringLiteral("Sign")).toString() + u'=' +
                     entries.value(QStringLiteral("Value")).toString();
    }
    m_lines = lines;
}

QString ProjectFieldList::nameOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? line : line.left(equals);
}

QString ProjectFieldList::valueOf(const QString& name) const
{
    for (const QString& line : m_lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && line.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return {};
}

void ProjectFieldList::forEach(const std::function<void(const QString&, const QString&)>& write) const
{
    for (const QString& line : m_lines) {
        const QString name = nameOf(line);
        // The value is looked up again by name, so with "A=1" before "a=2" both calls get 1.
        write(name, valueOf(name));
    }
}
