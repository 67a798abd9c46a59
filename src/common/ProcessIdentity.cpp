/*
 * Names a process by its pid, its start time from /proc/PID/stat and the boot id, so that a reused
 * pid is not taken for the recorded process. ofPid reads the live values, toString and parse turn
 * them into "PID:START:BOOT" text and back, and isAlive compares a stored identity with what /proc
 * shows now.
 */
#include "common/ProcessIdentity.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Reads a small /proc file whole; QFile::readAll works on their zero size.
QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool pidExists(qint64 pid)
{
    // Signal 0 only checks: success, or EPERM for another user's process, both mean a process with
    // this pid exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool isBootId(const QByteArray& text)
{
    // Only up to 64 hex digits and dashes pass, which also keeps ':' out of the text toString
    // writes.
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-')
            return false;
    }
    return true;
}

} // namespace

ProcessIdentity::ProcessIdentity(qint64 pid, quint64 startTime, QByteArray bootId)
    : m_pid(pid)
    , m_startTime(startTime)
    , m_bootId(std::move(bootId))
{
}

ProcessIdentity ProcessIdentity::current()
{
    // Not cached: after a fork the child is another process.
    return ofPid(::getpid());
}

ProcessIdentity ProcessIdentity::ofPid(qint64 pid)
{
    if (pid <= 0)
        return {};
    const std::optional<quint64> start =
        startTimeFromStat(readProcFile(QStringLiteral("/proc/%1/stat").arg(pid)));
    // The start time cannot be read: the pid is kept so that isAlive still checks that it exists.
    if (!start)
        return {pid, 0, {}};
    return {pid, *start, currentBootId()};
}

QString ProcessIdentity::toString() const
{
    if (!isValid())
        return {};
    if (!hasStartTime())
        return QString::number(m_pid);
    return QStringLiteral("%1:%2:%3").arg(m_pid).arg(m_startTime).arg(QString::fromLatin1(m_bootId));
}

ProcessIdentity ProcessIdentity::parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(u':');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return {};
    if (parts.size() == 1)
        return {pid, 0, {}};
    const quint64 start = parts.value(1).toULongLong(&ok);
    const QByteArray boot = parts.value(2).toLatin1();
    // This needs exactly three fields and a nonzero start. An empty boot part passes, so "12:345:"
    // parses with no boot id.
    if (parts.size() != 3 || !ok || start == 0 || !(boot.isEmpty() || isBootId(boot)))
        return {};
    return {pid, start, boot};
}

bool ProcessIdentity::isAlive() const
{
    if (!isValid())
        return false;
    if (!hasStartTime())
        return pidExists(m_pid);
    const QByteArray boot = currentBootId();
    // Two known boot ids that differ mean a reboot ended the process. An unreadable id on either
    // side skips this test.
    if (!m_bootId.isEmpty() && !boot.isEmpty() && m_bootId != boot)
        return false;
    if (!pidExists(m_pid))
        return false;
    const std::optional<quint64> start =
        startTimeFromStat(readProcFile(QStringLiteral("/proc/%1/stat").arg(m_pid)));
    // A stat that cannot be read now counts as alive. Otherwise a different start time means the
    // pid was reused.
    return !start || *start == m_startTime;
}

std::optional<quint64> ProcessIdentity::startTimeFromStat(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name: field 3 (state) onwards; the start time is field 22.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // This is index 19 of the list, because field 3 sits at index 0 after the ')'.
    constexpr qsizetype startField = 22 - 3;
    if (fields.size() <= startField)
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields[startField].toULongLong(&ok);
    if (!ok || start == 0)
        return std::nullopt;
    return start;
}

QByteArray ProcessIdentity::currentBootId()
{
    // It is read once per process, since the boot does not change while the process runs.
    static const QByteArray id = [] {
        const QByteArray text = readProcFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
        return isBootId(text) ? text : QByteArray();
    }();
    return id;
}
