/*
 * Turns a QSqlError into a Refusal cause, and builds from that cause the AppError whose message
 * and detail the user sees.
 */
#include "data/DatabaseFailure.h"

Refusal::Cause causeOf(const QSqlError& error)
{
    const QString code = error.nativeErrorCode().trimmed();
    const QString text = error.text();
    const bool sqlState = code.size() == 5;
    // A five-character code is treated as a SQLSTATE, and its answer is final even when Unknown.
    // An empty code lets fromServer judge the text, then falls through. Any other code, say "5",
    // is parsed as a SQLite number.
    if (sqlState || code.isEmpty()) {
        const Refusal::Cause server =
            Refusal::fromServer(code, text, error.type() == QSqlError::ConnectionError && code.isEmpty());
        if (server != Refusal::Cause::Unknown || sqlState)
            return server;
    }
    bool number = false;
    const int result = code.toInt(&number);
    return number ? Refusal::fromSqlite(result) : Refusal::Cause::Unknown;
}

AppError databaseFailure(const QString& what, const QSqlError& error, const QString& file)
{
    const Refusal::Cause cause = causeOf(error);
    const QString driver = error.text().trimmed();
    const QString sentence = Refusal::sentence(cause, file);
    // Without a sentence for the cause, what becomes the message and the driver's text the detail.
    if (sentence.isEmpty())
        return AppError(what, driver, cause);
    return AppError(sentence, driver.isEmpty() ? what : what + u'\n' + driver, cause);
}
