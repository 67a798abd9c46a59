#include "support/ReadOnlyMount.h"

#include <QProcess>

namespace {

bool run(const QStringList& arguments)
{
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels); // a refusal stays out of the log
    mount.start(QStringLiteral("mount"), arguments);
    return mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit &&
           mount.exitCode() == 0;
}

} // namespace

ReadOnlyMount::ReadOnlyMount(const QString& source, const QString& target)
    : m_target(target)
{
    if (!run({QStringLiteral("--bind"), source, target}))
        return;
    m_mounted = true;
    if (!run({QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), target})) {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_target});
        m_mounted = false;
    }
}

ReadOnlyMount::~ReadOnlyMount()
{
    // Lazily: a database connection of the test may still hold a file open.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_target});
}
