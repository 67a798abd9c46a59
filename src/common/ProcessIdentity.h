#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Which process made a record (a lock, a recovery copy, a journal, a temporary folder).
// A pid alone is reused quickly, after a reboot at once, so a process is named by its
// pid, its start time (clock ticks since boot, field 22 of /proc/PID/stat) and the boot
// it ran in (/proc/sys/kernel/random/boot_id). Written as "PID:START:BOOT"; a record
// from before (a bare pid) reads as an identity with the pid only.
class ProcessIdentity {
public:
    ProcessIdentity() = default;
    ProcessIdentity(qint64 pid, quint64 startTime, QByteArray bootId);

    static ProcessIdentity current();
    // The running process with this pid; an identity with the pid only when its start
    // time cannot be read (no such process, or /proc hides it).
    static ProcessIdentity ofPid(qint64 pid);

    QString toString() const;
    // Reads what toString() wrote, or a bare pid. Invalid for anything else.
    static ProcessIdentity parse(const QString& text);

    bool isValid() const { return m_pid > 0; }
    // False for records that named the pid only.
    bool hasStartTime() const { return m_startTime > 0; }
    qint64 pid() const { return m_pid; }
    quint64 startTime() const { return m_startTime; }
    const QByteArray& bootId() const { return m_bootId; }

    // The recorded process still runs: same boot, a process with the pid exists and it
    // started when the recorded one did. For a pid-only record: a process with the pid
    // exists. When /proc cannot tell (hidden), a process with the pid is taken as alive:
    // what it made is kept rather than lost.
    bool isAlive() const;

    // The start time in a /proc/PID/stat line. The command name (field 2) may hold
    // spaces and parentheses, so the fields are counted after the last ')'.
    static std::optional<quint64> startTimeFromStat(const QByteArray& stat);
    // This boot's id; empty when it cannot be read.
    static QByteArray currentBootId();

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;

private:
    qint64 m_pid = 0;
    quint64 m_startTime = 0;
    QByteArray m_bootId;
};
