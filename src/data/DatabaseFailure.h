#pragma once

#include "common/AppError.h"
#include "common/Refusal.h"

#include <QSqlError>

// What a failed statement or connection means to the user. SQLite gives its result
// code as a number, a server its five-character SQLSTATE; a lost server often gives
// none, only its text.
Refusal::Cause causeOf(const QSqlError& error);

// The failure of one database step. When the cause is known, the message is its
// sentence (file: the database file, for sentences that name it); otherwise the
// message is what. The driver's text goes into the detail, after what.
AppError databaseFailure(const QString& what, const QSqlError& error, const QString& file = {});

// Runs a transfer's work; a lost server is said for the whole transfer in sentence (what
// was not done and what stayed), the driver's words kept as the detail.
template <typename Work> void sayingLostServer(const QString& sentence, Work work)
{
    try {
        work();
    } catch (const AppError& failure) {
        if (failure.cause() != Refusal::Cause::ConnectionLost)
            throw;
        throw AppError(sentence, failure.detail(), failure.cause());
    }
}
