/*
 * Formats a server address as one line of text for messages and keys, and lists the sslmode values
 * offered for it.
 */
#include "data/ServerAddress.h"

#include <QStringList>

QString ServerAddress::display() const
{
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QStringList ServerAddress::sslModes()
{
    return {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require"),
            QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}
