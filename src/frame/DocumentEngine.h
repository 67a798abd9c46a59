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
    // only before the engine has started.
    void configure(const QString& programFolder, const QString& profileFolder);
    static QString defaultProgramFolder();
    static QString defaultProfileFolder();
    const QString& programFolder() const { return m_programFolder; }

    // A quick look for LibreOffice in the program folder; starts nothing.
    bool isAvailable() const;
    bool isStarted() const { return m_office != nullptr; }
    // The running office, started on the first call. Throws AppError when LibreOffice
    // is missing or does not start.
    lok::Office& office();

private:
    DocumentEngine();
    ~DocumentEngine();
    void disableBackgroundChecks();

    QString m_programFolder;
    QString m_profileFolder;
    lok::Office* m_office = nullptr;
    bool m_failed = false;
};
