#pragma once

#include <QString>
#include <memory>

class QLockFile;

// A lock on one project file across every running instance of the program: a
// QLockFile named by a hash of the file's canonical path, in the user's runtime folder
// (the temporary folder when there is none). Two spellings of one file (a symlink,
// "a/../x") take the same lock. A lock whose process has died is taken over.
class ProjectLock {
public:
    enum class State {
        Unlocked,      // not asked for yet, or released
        Locked,        // held by this object
        HeldElsewhere, // held by a live process (or another object)
        Unavailable,   // the lock file cannot be made: the project is not protected
    };

    // folder empty: defaultFolder().
    explicit ProjectLock(const QString& projectPath, const QString& folder = {});
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Takes the lock without waiting; a stale lock is taken over silently.
    State lock();
    void unlock();
    State state() const { return m_state; }
    bool isLocked() const { return m_state == State::Locked; }
    // The project's key: its canonical path.
    const QString& key() const { return m_key; }
    const QString& lockFilePath() const { return m_lockFile; }

    // The canonical path of a file; for a file that does not exist yet, its folder's
    // canonical path and its name, so the key does not change once it is made.
    static QString keyOf(const QString& path);
    static QString defaultFolder();

private:
    QString m_key;
    QString m_lockFile;
    std::unique_ptr<QLockFile> m_lock;
    State m_state = State::Unlocked;
};
