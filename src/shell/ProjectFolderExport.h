#pragma once

#include <QString>

class Connection;
class Prompter;
class QWidget;
struct SqlStatement;

// 工程 › 导出为文件夹… and 导出为压缩包…: the project's briefings (or a folder's) as
// Word files in a tree mirroring the index (DocxExport), with progress, 取消 and a
// summary; the archive is one .zip of the same tree. The project is read as last stored.
namespace ProjectFolderExport {

enum class Form { folder, zip };

// folderId 0: the whole project. target empty: the user chooses it (a new or empty
// folder, or the .zip file). Returns whether something was written.
bool run(QWidget* parent, const QString& projectPath, qint64 folderId, Form form, Prompter& prompter,
         const QString& target = {});

// The same for a project open in a window, read through its connection by the
// statements of its rows (a project on a server); projectName names the archive's folder.
bool run(QWidget* parent, Connection& project, const SqlStatement& index, const SqlStatement& overview,
         const QString& projectName, qint64 folderId, Form form, Prompter& prompter,
         const QString& target = {});

} // namespace ProjectFolderExport
