#pragma once

#include <QString>

namespace lok {
class Office;
}

// The one LibreOffice of the process, loaded in-process through LibreOfficeKit on
// first use and kept until the process ends; it can never be started twice.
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
    bool isStarted() const { return m_office != nullptr; }
    // The running office, started on the first call. Throws AppError when LibreOffice
    // is missing, incomplete, has no profile folder it can write, or does not start;
    // later calls throw the same message without trying again.
    lok::Office& office();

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
    void disableBackgroundChecks();

    QString m_programFolder;
    QString m_profileFolder;
    lok::Office* m_office = nullptr;
    bool m_startTried = false; // LibreOffice cannot be started twice in a process
    QString m_failure;         // why the engine cannot start, once known
};
