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
