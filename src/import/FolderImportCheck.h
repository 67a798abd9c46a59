#pragma once

#include "worker/WorkerProtocol.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

struct FolderImportPlan;

// Documents already there that an imported file must not repeat: by their bytes' hash
// and by their text with blanks removed.
struct KnownDocuments {
    QHash<QByteArray, QString> byHash; // → the record's name
    QHash<QString, QString> byText;

    // The hash used for both (SHA-256).
    static QByteArray hashOf(const QByteArray& bytes);
    // Text with every blank removed; what duplicates are compared by.
    static QString normalised(const QString& text);
};

struct ImportOptions {
    // Old formats (.doc, .rtf, .dot, .docm, .dotx) stored as .docx made by the engine.
    bool convert = true;
    // A file repeating a known document or an earlier file of the run is skipped.
    bool skipDuplicates = true;
    // Written into the bookmarks of these names in every document (project import).
    FieldValues fields;
    // Rendering workers at once.
    int workers = 1;
    // The worker programs; the installed ones when empty.
    QString renderProgram;
    QString parseProgram;
};

// Gives every file of a scanned plan its verdict before anything is written. The bytes
// are read here but looked into only by workers: the parsing worker tells encrypted and
// oversized files and reads a .docx's text; the rendering workers (several at once)
// load everything else, convert it and write the overview values when asked, and give
// its text. Converted copies go to the plan's scratch folder.
class FolderImportCheck {
public:
    // done: files decided so far; skipped: how many of them will not come. Returns
    // false to cancel.
    using Progress = std::function<bool(int done, int total, int skipped)>;

    FolderImportCheck(FolderImportPlan& plan, ImportOptions options);

    void setKnown(KnownDocuments known) { m_known = std::move(known); }

    // Decides every file. False when cancelled: the verdicts are then incomplete.
    // Throws AppError when the scratch folder or a worker cannot be had at all.
    bool run(const Progress& progress = {});

private:
    void markDuplicates();

    FolderImportPlan& m_plan;
    ImportOptions m_options;
    KnownDocuments m_known;
};
