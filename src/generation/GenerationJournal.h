#pragma once

#include "common/ProcessIdentity.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// What a generation run has done, kept on disk while it runs, so that a run cut off by
// a crash or a kill is noticed the next time generation opens for that project. One
// journal per project file: a text file in the user's application data folder
// (QStandardPaths::AppLocalDataLocation + "/generation"); Qt 6.4 has no state location.
// Briefings are stored in batches (StoreBatch): before a batch is committed the journal
// gets its briefings' records ("stored"), after the commit its materials ("done"). A
// kill between the two leaves briefings whose commit is unknown; whoever resumes the run
// looks for those records in the project file.
class GenerationJournal {
public:
    struct Run {
        QString project; // canonical path of the project file
        qint64 styleId = 0;
        QList<qint64> materials; // in the order of the run
        QList<qint64> done;      // materials whose briefings were stored
        // Materials and the records of their briefings, written in a batch whose commit
        // was not confirmed: stored when the project file holds the record.
        QList<QPair<qint64, qint64>> unconfirmed;
        ProcessIdentity process; // the process that ran it
    };

    // folder: where journals live; the default folder when empty.
    explicit GenerationJournal(QString folder = {});
    static QString defaultFolder();

    // Starts the journal of a run, replacing one left for the project. Throws AppError
    // when it cannot be written.
    void begin(const QString& project, qint64 styleId, const QList<qint64>& materials) const;
    // The material's briefing is stored. Throws AppError when it cannot be written.
    void markDone(const QString& project, qint64 material) const;
    void markDone(const QString& project, const QList<qint64>& materials) const;
    // Briefings (material, record) about to be committed. Throws AppError.
    void markStored(const QString& project, const QList<QPair<qint64, qint64>>& briefings) const;
    // The run reached its end: the journal goes.
    void finish(const QString& project) const;
    // A run of the project that did not reach its end and whose process no longer runs.
    std::optional<Run> leftFor(const QString& project) const;

private:
    QString fileOf(const QString& project) const;
    void append(const QString& project, const QByteArray& lines) const;

    QString m_folder;
};
