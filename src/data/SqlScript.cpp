/*
 * Splits a schema script into statements in one left-to-right scan, and loads such a script from
 * the program's resources.
 */
#include "data/SqlScript.h"

#include <QFile>
#include <stdexcept>

namespace SqlScript {

QStringList statements(const QString& script)
{
    QStringList result;
    QString current;
    const auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            result << statement;
        current.clear();
    };
    qsizetype i = 0;
    const qsizetype size = script.size();
    while (i < size) {
        const QChar c = script.at(i);
        if (c == u'-' && i + 1 < size && script.at(i + 1) == u'-') {
            const qsizetype end = script.indexOf(u'\n', i);
            // The newline itself is kept for the next round, so the comment's text is dropped but
            // the line break stays; a comment with no newline ends the scan.
            i = end < 0 ? size : end;
        } else if (c == u'\'') {
            // '' inside text is a quote, not its end: the scan goes on from there alike.
            const qsizetype end = script.indexOf(u'\'', i + 1);
            // An unclosed quote takes the rest of the script, so "x 'a;b" stays one statement.
            const qsizetype stop = end < 0 ? size : end + 1;
            current += script.mid(i, stop - i);
            i = stop;
        } else if (c == u'$' && i + 1 < size && script.at(i + 1) == u'$') {
            const qsizetype end = script.indexOf(QStringLiteral("$$"), i + 2);
            const qsizetype stop = end < 0 ? size : end + 2;
            current += script.mid(i, stop - i);
            i = stop;
        } else if (c == u';') {
            finish();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // A last statement with no semicolon is still kept.
    finish();
    return result;
}

QStringList statementsOf(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("schema missing from the build: " + resource.toStdString());
    return statements(QString::fromUtf8(file.readAll()));
}

} // namespace SqlScript
