#include "shell/RecentFiles.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"

#include <QFile>

qsizetype indexIgnoringCase(const QStringList& list, const QString& text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void RecentFiles::add(const QString& path)
{
    const qsizetype known = indexIgnoringCase(m_paths, path);
    if (known >= 0) {
        m_paths.removeAt(known);
        m_paths.prepend(path);
        return;
    }
    m_paths.prepend(path);
    if (m_paths.size() > limit)
        m_paths.removeLast();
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
    if (!line.isEmpty())
        lines << line;
    m_paths = lines;
}

void RecentFiles::save(const QString& file) const
{
    QByteArray bytes;
    for (const QString& path : m_paths)
        bytes += path.toUtf8() + "\r\n";
    // A failed write keeps the list that was there.
    try {
        VerifiedFile::write(file, bytes);
    } catch (const FileError& error) {
        throw AppError(QStringLiteral("无法保存最近打开的文件列表“%1”：%2").arg(file, error.reason()));
    }
}
