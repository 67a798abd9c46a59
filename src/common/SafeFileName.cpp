#include "common/SafeFileName.h"

#include <QRegularExpression>

namespace {

bool isUnsafe(QChar c)
{
    // Control characters, both separators, and what Windows refuses in a name.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0) ||
           QStringView(u"/\\:*?\"<>|").contains(c);
}

// Cut from both ends: blanks, control characters and dots (a leading dot hides a file,
// a trailing one is dropped by Windows).
bool isTrimmed(QChar c)
{
    return c == u'.' || c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QString trimmed(const QString& name)
{
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && isTrimmed(name.at(first)))
        ++first;
    while (last > first && isTrimmed(name.at(last - 1)))
        --last;
    return name.mid(first, last - first);
}

// Cut so that the UTF-8 form fits, never inside a surrogate pair.
QString cutToBytes(const QString& name, int bytes)
{
    qsizetype end = 0;
    int used = 0;
    while (end < name.size()) {
        const qsizetype width = name.at(end).isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        const int size = int(name.mid(end, width).toUtf8().size());
        if (used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return name.left(end);
}

bool isDeviceName(const QString& name)
{
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

} // namespace

namespace SafeFileName {

QString component(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : trimmed(name))
        safe.append(isUnsafe(c) ? u'_' : c);
    // An unpaired surrogate would not survive the file system's encoding.
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const bool paired =
            safe.at(i).isHighSurrogate() && i + 1 < safe.size() && safe.at(i + 1).isLowSurrogate();
        if (paired)
            ++i;
        else if (safe.at(i).isSurrogate())
            safe[i] = u'_';
    }
    safe = trimmed(cutToBytes(trimmed(safe), maxBytes));
    if (safe.isEmpty())
        return QStringLiteral("未命名");
    if (isDeviceName(safe))
        safe.prepend(u'_');
    return safe;
}

} // namespace SafeFileName

QString UniqueFileNames::take(const QString& name, const QString& extension)
{
    const QString base = SafeFileName::component(name);
    QString candidate = base + extension;
    for (int number = 2; m_taken.contains(candidate.toLower()); ++number)
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
    m_taken.insert(candidate.toLower());
    return candidate;
}
