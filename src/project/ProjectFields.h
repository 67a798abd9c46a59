#pragma once

#include <QStringList>
#include <functional>

class Recordset;

// The project's overview values as lines "sign=value", in the order the project file
// returns its entries. A line's name is the text before its first "="; looking a name
// up ignores letter case and takes the first line that has it.
class ProjectFieldList {
public:
    const QStringList& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // Rebuilds the lines from an open result set over GcInfo; a null field is empty.
    void load(Recordset& entries);
    // The value of the first line whose name matches, without regard to letter case.
    QString valueOf(const QString& name) const;
    // Calls write(name, value) for every line in order, each with the value its name
    // looks up.
    void forEach(const std::function<void(const QString& name, const QString& value)>& write) const;

    static QString nameOf(const QString& line);

private:
    QStringList m_lines;
};
