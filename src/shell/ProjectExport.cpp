/*
 * Opens a project for export in one of two ways: its file read-only on a connection of its own, or
 * through a window's borrowed connection. The index is laid out as a tree built over its ID and
 * Pid columns, with Name shown. Folder lookups walk that tree: folderNamed turns a typed name into
 * an id, nodeOf turns an id back into a node, and pathOf spells a node's ancestors for messages.
 * bookOptions reads the overview statement through whichever connection is in use.
 */
#include "shell/ProjectExport.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "data/ProjectLock.h"
#include "data/Statements.h"
#include "model/ProjectFields.h"
#include "project/PdfBookCommand.h"

#include <QFileInfo>

namespace {

bool isFolder(const RecordTreeModel& tree, const QModelIndex& node)
{
    return tree.recordKind(node) == RecordKind::Folder;
}

// The folders of the index in tree order, walked without recursion: a project from
// elsewhere may nest arbitrarily deep.
QList<QModelIndex> foldersInTreeOrder(const RecordTreeModel& tree)
{
    QList<QModelIndex> folders;
    // The walk starts from the invisible root, which is visited but never listed.
    QList<QModelIndex> stack{QModelIndex()};
    while (!stack.isEmpty()) {
        const QModelIndex node = stack.takeLast();
        if (node.isValid())
            folders << node;
        // Children are pushed last to first, so takeLast pops the first child next and the result
        // is in pre-order: A with folders B and C gives A, B, B's folders, then C. Only folder
        // rows are pushed, so nothing below a non-folder row is visited.
        for (int i = tree.rowCount(node) - 1; i >= 0; --i) {
            const QModelIndex child = tree.index(i, 0, node);
            if (isFolder(tree, child))
                stack << child;
        }
    }
    return folders;
}

} // namespace

ProjectExport::ProjectExport(const QString& path)
    : m_overview(Statements::projectInfoAll())
    , m_index(m_file)
    , m_tree({QStringLiteral("ID"), QStringLiteral("Pid"), -1, {QStringLiteral("Name")}})
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到工程文件“%1”。").arg(path));
    // The lock is only looked at: a window that has the project open keeps it.
    ProjectLock lock(path);
    // Only HeldElsewhere marks the project as open elsewhere. A lock this probe did take is
    // released on the next line.
    m_openElsewhere = lock.lock() == ProjectLock::State::HeldElsewhere;
    lock.unlock();
    // Read-only is set before the path is given and the index is opened on this connection.
    m_file.setReadOnly(true);
    m_file.setDatabasePath(path);
    try {
        m_index.open(Statements::indexAll());
    } catch (const AppError& error) {
        // Wraps the opening failure so that the message also names the path.
        throw AppError(QStringLiteral("“%1”不是可用的工程文件：%2").arg(path, error.message()));
    }
    m_tree.setDataSet(&m_index);
}

ProjectExport::ProjectExport(Connection& project, const SqlStatement& index, const SqlStatement& overview)
    : m_project(&project)
    , m_overview(overview)
    , m_index(project)
    , m_tree({QStringLiteral("ID"), QStringLiteral("Pid"), -1, {QStringLiteral("Name")}})
{
    m_index.open(index);
    m_tree.setDataSet(&m_index);
}

ProjectExport::~ProjectExport() = default;

qint64 ProjectExport::folderNamed(const QString& name) const
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return 0;
    QList<QModelIndex> matches;
    QStringList folders;
    for (const QModelIndex& node : foldersInTreeOrder(m_tree)) {
        folders << pathOf(node);
        // Every folder's path is gathered for the not-found message. Names are compared after
        // trimming both sides, so " 基础 " finds a folder named 基础.
        if (m_tree.cellText(node, QStringLiteral("Name")).trimmed() == wanted)
            matches << node;
    }
    if (matches.size() == 1)
        return m_tree.cellText(matches.front(), QStringLiteral("ID")).toLongLong();
    if (matches.isEmpty()) {
        if (folders.isEmpty())
            throw AppError(QStringLiteral("工程中没有名为“%1”的文件夹，工程中没有文件夹。").arg(wanted));
        throw AppError(QStringLiteral("工程中没有名为“%1”的文件夹。工程中的文件夹有：\n%2")
                           .arg(wanted, folders.join(u'\n')));
    }
    QStringList places;
    for (const QModelIndex& node : std::as_const(matches))
        places << pathOf(node);
    // Two folders with the same name, one under A and one under B, end here listing "A / 基础" and
    // "B / 基础".
    throw AppError(QStringLiteral("工程中有 %1 个名为“%2”的文件夹，请在程序中给它们改用不同的名称：\n%3")
                       .arg(matches.size())
                       .arg(wanted, places.join(u'\n')));
}

QModelIndex ProjectExport::nodeOf(qint64 folderId) const
{
    if (folderId == 0)
        return {};
    // Scans every node of the tree and takes the first folder whose ID cell reads as this number.
    // An unknown id also gives the invisible root.
    for (const QModelIndex& node : m_tree.nodes()) {
        if (isFolder(m_tree, node) && m_tree.cellText(node, QStringLiteral("ID")).toLongLong() == folderId)
            return node;
    }
    return {};
}

PdfBookOptions ProjectExport::bookOptions()
{
    // Reads through the connection in use, either the project file's own or the borrowed one.
    Recordset entries(*m_project);
    entries.open(m_overview);
    ProjectFieldList fields;
    fields.load(entries);
    return PdfBookCommand::optionsOf(fields, true);
}

QString ProjectExport::pathOf(const QModelIndex& node) const
{
    QStringList names;
    // Climbs through the parents up to the invalid root, putting each name in front: C inside B
    // inside A gives "A / B / C".
    for (QModelIndex at = node; at.isValid(); at = m_tree.parent(at))
        names.prepend(m_tree.cellText(at, QStringLiteral("Name")));
    return names.join(QStringLiteral(" / "));
}
