#pragma once

#include <QStringList>

// Position of the first entry equal to text when letter case is ignored; -1 for none.
qsizetype indexIgnoringCase(const QStringList& list, const QString& text);

// The recent-files list: full paths, most recent first, looked up without regard to
// letter case, kept in Info.SYS one path a line.
class RecentFiles {
public:
    static constexpr int limit = 10;

    const QStringList& paths() const { return m_paths; }
    // Puts the path at the top, replacing an entry that differs only in letter case;
    // a new path pushes the last entry out once the list is over the limit.
    void add(const QString& path);
    // Replaces the list by the file's lines when the file exists; no limit applies.
    void load(const QString& file);
    // Writes the list, CR LF after each line. Throws AppError when it cannot.
    void save(const QString& file) const;

private:
    QStringList m_paths;
};
