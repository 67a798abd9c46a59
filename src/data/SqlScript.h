#pragma once

#include <QString>
#include <QStringList>

// The statements of a schema file, in order: split at the semicolons that end them,
// "--" comments dropped. Semicolons inside quoted text and $$-quoted bodies belong to
// their statement. Only for the program's own files, never for input.
namespace SqlScript {

QStringList statements(const QString& script);
// The statements of a file compiled into the program (":/schema/…"). Throws
// std::logic_error when it is missing: a build without its schema is broken.
QStringList statementsOf(const QString& resource);

} // namespace SqlScript
