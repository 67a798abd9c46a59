/*
 * Rebuilds the overview pairs from a result set's Sign and Value columns, then answers lookups by
 * sign, ignoring letter case.
 */
#include "model/ProjectFields.h"

#include "data/Recordset.h"

void ProjectFieldList::load(Recordset& entries)
{
    QList<Field> fields;
    // Starts from the first row whatever the current one was, and leaves the result set past its
    // last row.
    for (entries.first(); !entries.eof(); entries.next()) {
        fields.append({entries.value(QStringLiteral("Sign")).toString(),
                       entries.value(QStringLiteral("Value")).toString()});
    }
    m_fields = fields;
}

QString ProjectFieldList::valueOf(const QString& sign) const
{
    for (const auto& [name, value] : m_fields) {
        if (name.compare(sign, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void ProjectFieldList::forEach(const std::function<void(const QString&, const QString&)>& write) const
{
    // Uses the looked-up value, not field.second: with entries "A"=1 then "a"=2, both calls get 1.
    for (const Field& field : m_fields)
        write(field.first, valueOf(field.first));
}
