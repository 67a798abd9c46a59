#pragma once

#include "data/ProjectLocation.h"
#include "data/ServerProjects.h"

#include <QDialog>

class Connection;
class QTreeWidget;

// The server's projects to choose one from: name, who made it, last change and who has
// it open now.
class ServerProjectDialog : public QDialog {
    Q_OBJECT

public:
    ServerProjectDialog(const QList<ServerProjects::Entry>& entries, QWidget* parent = nullptr);
    // The chosen project's ID; 0 for none.
    qint64 chosen() const;

private:
    QTreeWidget* m_list;
};

// 文件 › 上传工程到服务器…, 打开服务器上的工程… and 下载到本机文件…: a site office's
// projects live in the team library's database, reached with the library's login.
namespace ServerProjectCommands {

// The library's server and login. Throws AppError while the library is a file.
void requireLibraryServer();
// Uploads the project file under a name the user gives, with progress. False when the
// user cancelled before anything was sent.
bool upload(QWidget* parent, const QString& projectFile, const QString& createdBy);
// Where a download of the project is offered to go: the home folder, the project's
// name made a safe file name, with the project file's extension.
QString suggestedFile(const ProjectLocation& location);
// Writes the server project (read on server, the project's own connection) into the
// project file at path with progress, and tells the user where it went. False when the
// user cancelled. Throws AppError.
bool download(QWidget* parent, Connection& server, const ProjectLocation& location, const QString& path);
// Lists the server's projects and lets the user choose one; empty when none was chosen.
ProjectLocation choose(QWidget* parent);
// The location a recent-files entry names: a server project's key read with the
// library's login, or the file.
ProjectLocation locationOf(const QString& entry);
bool isServerEntry(const QString& entry);
// How the recent-files list and the window menu name a server project:
// "一号楼（服务器 10.0.0.5）".
QString entryName(const ProjectLocation& location);

} // namespace ServerProjectCommands
