/*
 * Keeps recent entries as an ordered path list plus a name table keyed by each path exactly as it
 * is listed. Each lookup first finds the listed spelling without regard to case, then uses that
 * spelling as the key. load and save share one line format: the path, then a tab and the name when
 * there is one.
 */
#include "shell/RecentFiles.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"

#include <QFile>

qsizetype indexIgnoringCase(const QStringList& list, const QString& text)
{
    // A linear scan that returns the first match, so of two entries differing only in case, the
    // earlier one wins.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// A name stays on its line: no tab, no line break.
QString oneLine(const QString& name)
{
    QString line = name;
    for (QChar& c : line) {
        // "Bridge\tA\n" becomes "Bridge A". A tab left in a name would split the line at the wrong
        // place on load.
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return line.trimmed();
}

} // namespace

void RecentFiles::add(const QString& path, const QString& name)
{
    const qsizetype known = indexIgnoringCase(m_paths, path);
    QString shown = oneLine(name);
    if (known >= 0) {
        // The old spelling and its name leave together. So add("c:/p/A.KXF") over a listed
        // "C:/P/a.kxf" named X lists the new spelling, still named X.
        const QString listed = m_paths.takeAt(known);
        const QString before = m_names.take(listed);
        if (shown.isEmpty())
            shown = before;
    } else if (m_paths.size() >= limit) {
        // Only a new path drops an entry, and only one. A list of 10 stays at 10, while a longer
        // list from load stays longer.
        m_names.remove(m_paths.takeLast());
    }
    m_paths.prepend(path);
    if (!shown.isEmpty())
        m_names.insert(path, shown);
}

QString RecentFiles::nameOf(const QString& path) const
{
    const qsizetype known = indexIgnoringCase(m_paths, path);
    return known >= 0 ? m_names.value(m_paths.at(known)) : QString();
}

bool RecentFiles::setName(const QString& path, const QString& name)
{
    const qsizetype known = indexIgnoringCase(m_paths, path);
    if (known < 0)
        return false;
    const QString shown = oneLine(name);
    if (shown.isEmpty())
        m_names.remove(m_paths.at(known));
    else
        m_names.insert(m_paths.at(known), shown);
    return true;
}

void RecentFiles::load(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(in.readAll());
    // Lines end at CR, LF or CR LF; the last line needs no end.
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A trailing line end adds no empty entry.
    if (!line.isEmpty())
        lines << line;
    m_paths.clear();
    m_names.clear();
    // The name follows the last tab: a name never holds one, a path may.
    for (const QString& entry : std::as_const(lines)) {
        const qsizetype tab = entry.lastIndexOf(u'\t');
        const QString path = tab < 0 ? entry : entry.left(tab);
        m_paths << path;
        if (tab >= 0 && tab + 1 < entry.size())
            m_names.insert(path, entry.mid(tab + 1));
    }
}

void RecentFiles::save(const QString& file) const
{
    QByteArray bytes;
    for (const QString& path : m_paths) {
        bytes += path.toUtf8();
        const QString name = m_names.value(path);
        // A path with a tab always gets the separator, even with no name. "a\tb" is saved as
        // "a\tb\t", and load's last-tab rule cuts it back to "a\tb" with no name.
        if (!name.isEmpty() || path.contains(u'\t'))
            bytes += '\t' + name.toUtf8();
        bytes += "\r\n";
    }
    // A failed write keeps the list that was there.
    try {
        VerifiedFile::write(file, bytes);
    } catch (const FileError& error) {
        throw AppError(QStringLiteral("无法保存最近打开的文件列表“%1”：%2").arg(file, error.reason()));
    }
}
