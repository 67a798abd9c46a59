/*
 * trimName cuts every character at or below the space code from both ends of a name. storedName
 * rewrites each line break of the trimmed text as CR LF.
 */
#include "common/Names.h"

QString trimName(const QString& name)
{
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name.at(first).unicode() <= u' ')
        ++first;
    while (last > first && name.at(last - 1).unicode() <= u' ')
        --last;
    return name.mid(first, last - first);
}

QString storedName(const QString& name)
{
    const QString trimmed = trimName(name);
    QString stored;
    stored.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c == u'\r') {
            stored += QStringLiteral("\r\n");
            // A CR followed by LF is one break, so the LF is skipped: "a\r\nb" yields a single CR
            // LF, not two.
            if (i + 1 < trimmed.size() && trimmed.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            stored += QStringLiteral("\r\n");
        } else {
            stored += c;
        }
    }
    return stored;
}
