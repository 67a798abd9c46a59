#pragma once

#include <QString>

// A folder of this process's own for its temporary files, so that two running
// instances never mix each other's files. It is "<root>/process-XXXXXX/", holding a
// file "owner" with the process's identity (pid, start time, boot) for as long as the
// object lives; the object removes the folder when it goes. Making one first removes
// the folders under root left by processes that have ended (by their identity, so a
// reused pid keeps nothing alive). Nothing else under root is touched: only folders
// named "process-" and six letters or digits that name their owner (or hold the
// "owner.lock" of older versions).
class ProcessTempFolder {
public:
    // Throws AppError when the folder cannot be made.
    explicit ProcessTempFolder(const QString& root);
    ~ProcessTempFolder();
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    // Ends with "/".
    const QString& path() const { return m_path; }

    // The running process's folder, made on first use under defaultRoot() (or, when that
    // cannot be written, under the system's temporary folder). Throws AppError when
    // neither works; the next call tries again.
    static const ProcessTempFolder& ofProcess();
    // The folder inside it where this process and its rendering workers exchange files
    // ("workers/", made on first use): a confined worker sees this and not the rest.
    // Throws AppError when it cannot be made.
    static QString exchangeFolder();
    // Removes the running process's folder now: the process ends without running static
    // destructors. Nothing may use the folder afterwards.
    static void removeOfProcess();
    // The user's cache folder for this program, then "temp/".
    static QString defaultRoot();
    // Removes the folders under root whose process has ended; returns how many.
    static int removeStale(const QString& root);

private:
    QString m_path;
};
