#pragma once

#include <QString>
#include <QTemporaryDir>

// Small file systems for tests of full disks (Linux). A test program calls
// enterPrivateMounts() first thing in main(), before any thread starts: the process then
// has mounts of its own (as root of a user namespace of its own when it is not root),
// and whatever it mounts vanishes with it, even when it crashes.
void enterPrivateMounts();

// A tmpfs of a few kilobytes mounted on a new temporary folder.
class SmallFilesystem {
public:
    explicit SmallFilesystem(qint64 bytes = 64 * 1024);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool isMounted() const { return m_mounted; }
    // Why it is not mounted, for QSKIP.
    const QString& reason() const { return m_reason; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Takes every free byte with a filler file; true when not one byte is left.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

// main() for a test class that mounts small file systems.
#define QTEST_MAIN_WITH_MOUNTS(TestObject)                                                                   \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        enterPrivateMounts();                                                                                \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
