#pragma once

#include "data/ServerAddress.h"

#include <QHash>
#include <QString>

// Passwords of library servers in the desktop's keyring (QtKeychain: the secret
// service, KWallet), under "briefing-library/<user@host:port/database>". Never stored
// in plain text: without a keyring service every call answers Unavailable, quickly.
// A password written or kept here is also remembered for the rest of the run, so a
// keyring that refuses it does not lose it before the program ends.
class PasswordKeyring {
public:
    enum class Result { Done, NotFound, Unavailable };

    // timeoutMs bounds each call: a keyring that does not answer counts as unavailable.
    explicit PasswordKeyring(int timeoutMs = 3000);

    // The program's own, shared by start-up and the library settings.
    static PasswordKeyring& program();
    static QString keyFor(const ServerAddress& address);

    // The password remembered this run, else the keyring's. Anything but Done leaves
    // password untouched.
    Result read(const ServerAddress& address, QString& password);
    // Remembers the password for the run and stores it in the keyring.
    Result write(const ServerAddress& address, const QString& password);
    // Forgets the password, in the keyring too. Done also when there was none.
    Result remove(const ServerAddress& address);
    // Remembers the password for this run only (typed at start).
    void keepForRun(const ServerAddress& address, const QString& password);

    // Why the last call answered Unavailable, for a log; empty otherwise.
    const QString& lastError() const { return m_lastError; }
    // True the first time it is asked: that an unavailable keyring is said once a run.
    bool tellUnavailableOnce();

private:
    enum class Job { Read, Write, Remove };
    Result run(Job job, const QString& key, QString& text);

    int m_timeoutMs;
    QHash<QString, QString> m_run;
    QString m_lastError;
    bool m_told = false;
};
