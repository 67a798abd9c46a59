#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace lok {
class Office;
}

// The one LibreOffice of the process, loaded in-process through LibreOfficeKit, at
// program start in the background or else on first use, and kept until the process
// ends; it can never be started twice.
class DocumentEngine {
public:
    static DocumentEngine& instance();

    // Where LibreOffice's program folder is and where its profile lives. Takes effect
    // only before the engine has tried to start.
    void configure(const QString& programFolder, const QString& profileFolder);
    static QString defaultProgramFolder();
    static QString defaultProfileFolder();
    const QString& programFolder() const { return m_programFolder; }
    // The profile the engine runs on: the configured one, or a fresh one of this
    // process under the temporary folder when the configured one cannot be written.
    const QString& profileFolder() const { return m_profileFolder; }

    // Runs the engine on a fresh profile of this process under the temporary folder,
    // removed when the process ends; for programs that run side by side (tests).
    // Throws AppError when no such folder can be made. Only before the engine starts.
    void useProcessProfile();

    // A quick look for LibreOffice in the program folder; starts nothing.
    bool isAvailable() const;
    bool isStarted() const { return m_office.load() != nullptr; }
    // The running office, started on the first call; while a start in the background
    // is under way, waits for it. Throws AppError when LibreOffice is missing,
    // incomplete, has no profile folder it can write, or does not start; later calls
    // throw the same message without trying again.
    lok::Office& office();

    // Starts the engine on a thread of its own, so that the first document finds it
    // running; nothing when it has started or tried to. The quick checks run here, so
    // a missing engine is known on return. Call on the window thread, which ends the
    // process. LibreOfficeKit's start only waits on the calling thread for the
    // engine's own main thread; later calls from any thread take the engine's lock.
    void startInBackground();
    bool isStarting() const;
    bool wasStartedInBackground() const { return m_background; }
    // Why the engine cannot start; empty while it runs, may still start, or starts.
    QString failure() const;
    // Calls done on the window thread once no start in the background is under way
    // (queued, also when none is); not when context is gone by then.
    void whenStarted(QObject* context, std::function<void()> done);

    // Ends the process with status once everything is stored and every window is gone:
    // flushes the standard streams and ends without running exit handlers, because
    // LibreOffice 7.4's own teardown at exit is not safe once it has loaded a document
    // with a picture (a static destructor writes into freed memory; the heap breaks
    // and the process hangs). Destructors of static objects do not run either. A
    // profile of this process's own is removed. Once the engine has started, a plain
    // exit() or a return from main() ends the same way, before any exit handler.
    [[noreturn]] static void endProcess(int status);

private:
    DocumentEngine();
    ~DocumentEngine();
    QString missingParts() const;
    bool useWritableProfile();
    static QString makeProcessProfile();
    bool beginStart();
    lok::Office* launch() const;
    void endStart(lok::Office* office);
    void disableBackgroundChecks() const;
    void callWaiting();

    QString m_programFolder;
    QString m_profileFolder;
    std::atomic<lok::Office*> m_office = nullptr;
    // Guards the start's state below; the folders are set before any start.
    mutable std::mutex m_mutex;
    std::condition_variable m_startEnded;
    bool m_startTried = false; // LibreOffice cannot be started twice in a process
    bool m_starting = false;
    QString m_failure; // why the engine cannot start, once known
    // On the window thread only: who waits for the start in the background.
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> done;
    };
    std::vector<Waiting> m_waiting;
    QObject* m_notice = nullptr; // lives on the window thread
    bool m_background = false;
};
