/*
 * Splits queries on whitespace, lower-cases only ASCII A-Z, and checks every folded word against a
 * folded name or text.
 */
#include "search/SearchWords.h"

#include <QRegularExpression>
#include <algorithm>

QStringList SearchWords::split(const QString& query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return query.split(blanks, Qt::SkipEmptyParts);
}

QString SearchWords::fold(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        // Adding 32 turns 'A' (65) into 'a' (97).
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return result;
}

bool SearchWords::allIn(const QStringList& foldedWords, const QString& foldedName, const QString& foldedText)
{
    // An empty word list matches every name and text.
    return std::all_of(foldedWords.cbegin(), foldedWords.cend(), [&](const QString& word) {
        return foldedName.contains(word) || foldedText.contains(word);
    });
}
