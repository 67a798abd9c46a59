#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class Recordset;

// The project's overview values as (sign, value) pairs, in the order the project file
// returns its entries. A sign is matched whole ("=" in it is part of it); looking a sign
// up ignores letter case and takes the first entry that has it.
class ProjectFieldList {
public:
    using Field = QPair<QString, QString>;

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Rebuilds the pairs from an open result set over GcInfo; a null field is empty.
    void load(Recordset& entries);
    // The value of the first entry whose sign matches, without regard to letter case.
    QString valueOf(const QString& sign) const;
    // Calls write(sign, value) for every entry in order, each with the value its sign
    // looks up.
    void forEach(const std::function<void(const QString& sign, const QString& value)>& write) const;

private:
    QList<Field> m_fields;
};
