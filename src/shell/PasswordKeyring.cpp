/*
 * Stores server passwords in the system keyring through QtKeychain, one entry per server address,
 * with a cache for the run in front of it. read answers from the cache when it can, write and
 * remove change the cache before the keyring, and keepForRun fills only the cache. Each keyring
 * call goes through run, which waits in a local event loop until the job finishes or the timeout
 * passes.
 */
#include "shell/PasswordKeyring.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString service = QStringLiteral("cn.mochuan.briefing");

} // namespace

PasswordKeyring::PasswordKeyring(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

// A single keyring for the whole program, created on first use.
PasswordKeyring& PasswordKeyring::program()
{
    static PasswordKeyring keyring;
    return keyring;
}

QString PasswordKeyring::keyFor(const ServerAddress& address)
{
    return QStringLiteral("briefing-library/") + address.display();
}

PasswordKeyring::Result PasswordKeyring::read(const ServerAddress& address, QString& password)
{
    const QString key = keyFor(address);
    // Only a successful keyring read is cached, so a NotFound or Unavailable answer is asked again
    // next time.
    if (const auto kept = m_run.constFind(key); kept != m_run.constEnd()) {
        password = *kept;
        return Result::Done;
    }
    QString found;
    const Result result = run(Job::Read, key, found);
    if (result == Result::Done) {
        m_run.insert(key, found);
        password = found;
    }
    return result;
}

PasswordKeyring::Result PasswordKeyring::write(const ServerAddress& address, const QString& password)
{
    const QString key = keyFor(address);
    // The cache keeps the password even when the keyring write fails, so it is still used for the
    // rest of the run.
    m_run.insert(key, password);
    QString text = password;
    return run(Job::Write, key, text);
}

PasswordKeyring::Result PasswordKeyring::remove(const ServerAddress& address)
{
    const QString key = keyFor(address);
    m_run.remove(key);
    QString none;
    const Result result = run(Job::Remove, key, none);
    // Removing an entry that does not exist counts as success.
    return result == Result::NotFound ? Result::Done : result;
}

void PasswordKeyring::keepForRun(const ServerAddress& address, const QString& password)
{
    m_run.insert(keyFor(address), password);
}

bool PasswordKeyring::tellUnavailableOnce()
{
    // True only on the first call, so the message about an unavailable keyring is shown once per
    // run.
    const bool first = !m_told;
    m_told = true;
    return first;
}

PasswordKeyring::Result PasswordKeyring::run(Job kind, const QString& key, QString& text)
{
    QKeychain::Job* job = nullptr;
    switch (kind) {
    case Job::Read: job = new QKeychain::ReadPasswordJob(service); break;
    case Job::Write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(text);
        job = write;
        break;
    }
    case Job::Remove: job = new QKeychain::DeletePasswordJob(service); break;
    }
    // Never a plain-text file in place of a keyring.
    job->setInsecureFallback(false);
    job->setKey(key);
    // The job deletes itself once finished, also after a timeout here.
    job->setAutoDelete(true);

    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        error = done->error();
        errorText = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && error == QKeychain::NoError)
            text = read->textData();
        loop.quit();
    });
    // Either the timer or the job's finished signal quits the loop, whichever comes first; after a
    // timeout, finished stays false.
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // Waits without taking the user's clicks: a dialog may be waiting on this.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    m_lastError.clear();
    // A timed-out job goes on and deletes itself; its late finished signal no longer reaches the
    // lambda, because the connection ends when the loop is destroyed on return.
    if (!finished) {
        m_lastError = QStringLiteral("the keyring did not answer within %1 ms").arg(m_timeoutMs);
        return Result::Unavailable;
    }
    if (error == QKeychain::NoError)
        return Result::Done;
    if (error == QKeychain::EntryNotFound)
        return Result::NotFound;
    m_lastError = errorText;
    return Result::Unavailable;
}
