#include "shell/ServerProjectCommands.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "common/SafeFileName.h"
#include "data/Connection.h"
#include "data/LibrarySource.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString caption = QStringLiteral("服务器上的工程");

QString shortTime(const QDateTime& time)
{
    // An invalid time shows as an empty cell.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Runs a transfer under a progress window that shows itself when the transfer takes
// longer than half a second. False when the user cancelled it (the transfer threw);
// other failures go on as thrown.
bool withProgress(QWidget* parent, const QString& text, const QString& name,
                  const std::function<void(const ServerProjects::Progress&)>& transfer)
{
    // A range of 0 to 0 shows a busy bar until the transfer reports its first total.
    QProgressDialog progress(text, QStringLiteral("取消"), 0, 0, parent);
    progress.setObjectName(name);
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    try {
        // Returning false asks the transfer to stop. cancelled is set first so that the catch can
        // tell that throw apart from a real failure.
        transfer([&](int done, int total) {
            if (progress.maximum() != total)
                progress.setMaximum(total);
            progress.setValue(done);
            cancelled = progress.wasCanceled();
            return !cancelled;
        });
    } catch (const AppError&) {
        // An AppError after a cancel counts as the cancel; any other AppError reaches the caller.
        if (!cancelled)
            throw;
        return false;
    }
    return true;
}

} // namespace

ServerProjectDialog::ServerProjectDialog(const QList<ServerProjects::Entry>& entries, QWidget* parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ServerProjectDialog"));
    setWindowTitle(QStringLiteral("打开服务器上的工程"));
    resize(640, 360);
    m_list->setObjectName(QStringLiteral("ServerProjectList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("工程"), QStringLiteral("建立者"), QStringLiteral("最后修改"),
                             QStringLiteral("正在使用")});
    for (const ServerProjects::Entry& entry : entries) {
        auto* item = new QTreeWidgetItem(m_list, {entry.name, entry.createdBy, shortTime(entry.changedAt),
                                                  entry.openBy.join(QStringLiteral("、"))});
        // The project id is stored in the first column's user data for chosen().
        item->setData(0, Qt::UserRole, entry.id);
    }
    // The name takes what is left; the time and the names are read whole.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < m_list->columnCount(); ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The first project is preselected so that 打开 works at once.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("打开(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts the dialog just like 打开.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择要打开的工程："), this));
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
}

qint64 ServerProjectDialog::chosen() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // Gives 0 when no row is current, and choose treats that as a cancel.
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

namespace ServerProjectCommands {

void requireLibraryServer()
{
    if (!LibrarySource::current().onServer())
        throw AppError(QStringLiteral("服务器上的工程与素材库存放在同一个数据库中。\n"
                                      "请先在“资源 › 素材库设置”中把素材库设为服务器上的素材库。"));
}

bool upload(QWidget* parent, const QString& projectFile, const QString& createdBy)
{
    requireLibraryServer();
    QString name = QFileInfo(projectFile).completeBaseName();
    // The file's base name is offered. A cancel, or a name made only of blanks, uploads nothing.
    if (!Prompter::current().promptForLine(QStringLiteral("上传工程到服务器"),
                                           QStringLiteral("服务器上的工程名称："), name) ||
        name.trimmed().isEmpty())
        return false;
    // The local file is read through its own connection and sent over a fresh server connection
    // configured from the library source.
    Connection file(projectFile);
    Connection server;
    LibrarySource::current().configure(server);
    const bool done =
        withProgress(parent, QStringLiteral("正在上传工程“%1”...").arg(name),
                     QStringLiteral("uploadProgress"), [&](const ServerProjects::Progress& progress) {
                         ServerProjects(server).upload(file, name, createdBy, progress);
                     });
    if (!done) {
        Prompter::current().information(caption,
                                        QStringLiteral("已取消上传，服务器上没有留下这个工程的任何内容。"));
        return false;
    }
    Prompter::current().information(
        caption, QStringLiteral(
                     "工程已上传为服务器上的“%1”。\n要与他人一起编辑，请用“文件 › 打开服务器上的工程”打开它；"
                     "本机的工程文件保持不变，之后在其中的修改不会到服务器上。")
                     .arg(name.trimmed()));
    return true;
}

QString suggestedFile(const ProjectLocation& location)
{
    // A project without a name is offered as 工程 plus its id, such as 工程12.KXF, in the home folder.
    const QString name = location.projectName().isEmpty() ? QStringLiteral("工程%1").arg(location.projectId())
                                                          : location.projectName();
    return QDir::home().filePath(SafeFileName::component(name) + QStringLiteral(".KXF"));
}

// Unlike upload and choose, this takes the server connection from the caller and does not check
// the library source.
bool download(QWidget* parent, Connection& server, const ProjectLocation& location, const QString& path)
{
    const bool done =
        withProgress(parent, QStringLiteral("正在下载工程“%1”...").arg(location.projectName()),
                     QStringLiteral("downloadProgress"), [&](const ServerProjects::Progress& progress) {
                         ServerProjects(server).download(location.projectId(), path, progress);
                     });
    if (!done) {
        Prompter::current().information(caption, QStringLiteral("已取消下载，本机的文件保持原样。"));
        return false;
    }
    Prompter::current().information(
        caption,
        QStringLiteral("已下载到“%1”。\n这个文件是服务器上的工程此刻的副本，在其中的修改不会到服务器上。")
            .arg(QDir::toNativeSeparators(path)));
    return true;
}

ProjectLocation choose(QWidget* parent)
{
    requireLibraryServer();
    Connection server;
    LibrarySource::current().configure(server);
    // Lists through a connection made for this call. An empty list ends with a hint and no dialog.
    const QList<ServerProjects::Entry> entries = ServerProjects(server).list();
    if (entries.isEmpty()) {
        Prompter::current().information(
            caption,
            QStringLiteral(
                "服务器上还没有工程。\n请先打开本机的工程文件，再用“文件 › 上传工程到服务器”上传。"));
        return {};
    }
    ServerProjectDialog dialog(entries, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen() == 0)
        return {};
    // The chosen id is looked up again among the listed entries, to carry its name into the
    // location.
    for (const ServerProjects::Entry& entry : entries) {
        if (entry.id == dialog.chosen())
            return ProjectLocation::ofServer(LibrarySource::current().server(), entry.id, entry.name);
    }
    return {};
}

bool isServerEntry(const QString& entry)
{
    // Only the scheme prefix is checked; everything else is taken as a file path.
    return entry.startsWith(QLatin1String("postgresql://"));
}

QString entryName(const ProjectLocation& location)
{
    const QString name = location.projectName().isEmpty() ? QStringLiteral("工程%1").arg(location.projectId())
                                                          : location.projectName();
    // A project named Bridge on host db1 is shown as "Bridge（服务器 db1）".
    return QStringLiteral("%1（服务器 %2）").arg(name, location.server().host);
}

ProjectLocation locationOf(const QString& entry)
{
    if (!isServerEntry(entry))
        return ProjectLocation::ofFile(entry);
    requireLibraryServer();
    // The key is parsed against the current server. An empty result, or a different server, is
    // refused, so a server project opens only through the server the library already uses.
    const ProjectLocation location = ProjectLocation::ofServerKey(entry, LibrarySource::current().server());
    if (location.isEmpty() || location.server() != LibrarySource::current().server())
        throw AppError(
            QStringLiteral("工程“%1”在另一个服务器上。\n请先在“资源 › 素材库设置”中改用该服务器上的素材库。")
                .arg(entry));
    return location;
}

} // namespace ServerProjectCommands
