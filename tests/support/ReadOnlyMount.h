#pragma once

#include <QString>

// Shows a file or folder read-only at another path with a read-only bind mount, so
// a test run as root still meets a file it may not write (root ignores file modes,
// not a read-only mount). Needs the right to mount; isValid() says whether it worked.
// The mount goes when the object does.
class ReadOnlyMount {
public:
    // target must exist: a folder for a folder, a file for a file.
    ReadOnlyMount(const QString& source, const QString& target);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool isValid() const { return m_mounted; }

private:
    QString m_target;
    bool m_mounted = false;
};
