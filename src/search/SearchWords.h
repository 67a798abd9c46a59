#pragma once

#include <QString>
#include <QStringList>

// The matching rules of the content search, shared by the project index and the
// generation dialog's material filter: a query is words separated by blanks, and a
// text matches when it holds every word; Latin letters match in any case, any other
// character (Chinese text has no word breaks) as it is.
namespace SearchWords {

// The words of a query as typed.
QStringList split(const QString& query);
// Only Latin letters A-Z fold, as SQLite's lower() does: the index and a scan agree.
QString fold(const QString& text);
// True when each folded word is in the folded name or the folded text.
bool allIn(const QStringList& foldedWords, const QString& foldedName, const QString& foldedText);

} // namespace SearchWords
