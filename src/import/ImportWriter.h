#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class Connection;
struct FolderImportPlan;

// Where a plan is written: the library's materials or a project's index.
struct ImportTarget {
    QString table;     // TableName::Materials or TableName::Index
    int folderKind;    // the Tid of a category or folder
    int documentKind;  // the Tid of a material or briefing
    qint64 parent = 0; // the category or folder written into; 0: the top
    // A project on a server: the ID its rows carry (0 for a file, whose index is the
    // whole table) and its name as the user reads it.
    qint64 serverProjectId = 0;
    QString projectName = {};

    static ImportTarget library(qint64 category);
    static ImportTarget project(qint64 folder);
    static ImportTarget serverProject(qint64 folder, qint64 projectId, const QString& name);
};

struct ImportOutcome {
    QList<qint64> folders;    // made, parents first
    QList<qint64> topFolders; // of those, the ones made directly in the target's parent
    int documents = 0;
    // Files that could not be stored after all (changed or gone since the check):
    // their path below the chosen folder and the reason.
    QList<QPair<QString, QString>> skipped;
};

// Writes what a checked plan says comes, and the folders that hold it, in one
// transaction: all of it, or (cancelled, or on a failure) nothing. A project on a
// server gets rows of its own ID only, and reuses only its own folders.
namespace ImportWriter {

// done: documents written so far. Returns false to cancel.
using Progress = std::function<bool(int done, int total)>;

// leftOut: indexes of plan files the user left out. Nothing when cancelled; throws
// AppError when the database refuses (nothing is then stored either).
std::optional<ImportOutcome> write(Connection& database, const FolderImportPlan& plan,
                                   const ImportTarget& target, const QSet<int>& leftOut,
                                   const Progress& progress = {});

} // namespace ImportWriter
