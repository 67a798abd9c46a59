#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QTemporaryDir;

// A folder of the disk that becomes a category (library) or an index folder (project).
struct ImportFolder {
    QString name;
    QString relative; // below the chosen folder, for lists
    int parent = -1;  // index into FolderImportPlan::folders; -1: the chosen folder itself
};

// What becomes of one Word file.
enum class ImportVerdict {
    comes,
    notWord,    // "不是 Word 文件"
    encrypted,  // "文件已加密"
    unreadable, // "无法读取"
    empty,      // "文件是空的"
    tooLarge,   // "文件过大"
    duplicate,  // "与素材“X”内容相同", or "与本次导入的“X”内容相同"
};

struct ImportFile {
    QString path;     // on disk
    QString relative; // below the chosen folder, for lists
    QString name;     // of the record: the file's name without its extension
    int folder = -1;  // index into FolderImportPlan::folders; -1: the chosen folder itself
    ImportVerdict verdict = ImportVerdict::comes;
    QString sameAs;          // duplicate: the material, or the file of this import, it repeats
    bool sameAsFile = false; // sameAs is a file of this import
    QString stored;          // the file whose bytes are stored: a converted copy, or path
    QByteArray hash;         // of the file's bytes as checked
    QString text;            // as a worker read it, blanks removed
};

// A folder on disk as it would be imported: its sub-folders and Word files in the order
// of the disk, each file with its verdict once checked (FolderImportCheck). Converted
// copies live in a temporary folder that the plan keeps while it lives.
struct FolderImportPlan {
    QString root;
    QList<ImportFolder> folders; // parents before their sub-folders
    QList<ImportFile> files;
    std::shared_ptr<QTemporaryDir> scratch;

    // The reason shown for a skipped file; empty for one that comes.
    static QString reasonText(const ImportFile& file);
    // Files that come, at folder or below it (-1: all).
    int comingBelow(int folder) const;
    int comingCount() const { return comingBelow(-1); }
    // Whether folder is at or below ancestor (-1: everything is).
    bool isBelow(int folder, int ancestor) const;
};
