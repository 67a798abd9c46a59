#pragma once

#include <QHash>
#include <QStringList>

// Position of the first entry equal to text when letter case is ignored; -1 for none.
qsizetype indexIgnoringCase(const QStringList& list, const QString& text);

// The recent-files list: full paths (or a server project's key), most recent first,
// looked up without regard to letter case, kept in Info.SYS one path a line. An entry
// may carry the name it is shown by (a server project's), after a tab on its line.
class RecentFiles {
public:
    static constexpr int limit = 10;

    const QStringList& paths() const { return m_paths; }
    // Puts the path at the top, replacing an entry that differs only in letter case;
    // a new path pushes the last entry out once the list is over the limit.
    // An empty name keeps the name the entry had.
    void add(const QString& path, const QString& name = {});
    // The name the entry is shown by; empty when it has none (or is not listed).
    QString nameOf(const QString& path) const;
    // Gives a listed entry its name, where it stands in the list; false when not listed.
    bool setName(const QString& path, const QString& name);
    // Replaces the list by the file's lines when the file exists; no limit applies.
    void load(const QString& file);
    // Writes the list, CR LF after each line. Throws AppError when it cannot.
    void save(const QString& file) const;

private:
    QStringList m_paths;
    QHash<QString, QString> m_names; // by path as listed
};
