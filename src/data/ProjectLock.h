#pragma once

#include "common/ProcessIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// A lock on one project file that every instance of the program sees, of every user on
// every computer that reaches the file's folder: a hidden file beside the project,
// ".~lock.NAME#", as office programs make them. It holds one line naming who opened the
// project, in the form of LibreOffice's lock files:
//   full name,login,host,time opened (ISO),process identity,machine id;
// (",", ";" and "\" escaped with "\"). The machine id tells apart two computers that
// share a host name, whose processes cannot be looked up here. It is made with
// O_CREAT|O_EXCL, so two
// processes never both take it, and only a lock whose content is ours is removed.
// The lock sits beside the file's canonical path: every spelling of a file (a symlink,
// "a/../x") takes the same lock.
class ProjectLock {
public:
    // Who holds a lock.
    struct Holder {
        QString fullName; // may be empty
        QString login;
        QString host;
        QDateTime opened;
        ProcessIdentity process;
        QByteArray machine; // /etc/machine-id; empty in other programs' locks

        static Holder ofThisProcess();
        QByteArray toLine() const;
        // Empty for text that is not a lock line.
        static std::optional<Holder> parse(const QByteArray& line);
        // The user as a person reads it: the full name with the login, or the login.
        QString userName() const;
        // The host name and, when the lock names one, the machine id are ours.
        bool isThisHost() const;
        bool isThisUser() const; // this login on this host
    };

    enum class State {
        Unlocked,      // not asked for yet, or released
        Locked,        // held by this object
        HeldElsewhere, // held by a live process of this user on this computer
        HeldByOther,   // held by another user or on another computer
        Unavailable,   // no lock file can be made beside the project (read-only folder, full disk)
    };

    explicit ProjectLock(const QString& projectPath);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Takes the lock without waiting. A lock of this computer whose process has ended
    // (by its identity) is taken over silently.
    State lock();
    // Takes a lock held by someone else over, once the user has agreed: it replaces the
    // lock that lock() met, unless that has changed since.
    State takeOver();
    // Removes the lock file if it is still ours.
    void unlock();

    State state() const { return m_state; }
    bool isLocked() const { return m_state == State::Locked; }
    // Who holds the lock after HeldElsewhere or HeldByOther.
    const Holder& holder() const { return m_holder; }
    // The project's key: its canonical path.
    const QString& key() const { return m_key; }
    const QString& lockFilePath() const { return m_lockFile; }

    // The project's key (ProjectLocation::key).
    static QString keyOf(const QString& path);
    // ".~lock.NAME#" beside the file's canonical path.
    static QString lockFileOf(const QString& projectPath);

private:
    enum class Made { Made, Exists, Failed };
    Made make();
    State judge(const QByteArray& content);

    QString m_key;
    QString m_lockFile;
    QByteArray m_written; // our line while we hold the lock
    QByteArray m_met;     // the other lock's content when lock() met one
    Holder m_holder;
    State m_state = State::Unlocked;
};
