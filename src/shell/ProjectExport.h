#pragma once

#include "data/Connection.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "render/PdfBook.h"

#include <QString>
#include <memory>

// A project file opened for export from the command line: read-only (nothing is
// written beside it, not even a journal), its index as a tree, and its overview values.
// A project open in a window elsewhere is read as it was last stored.
// A project on a server is read through the connection of the window that has it open,
// by the statements of its own rows.
class ProjectExport {
public:
    // Throws AppError when the file is missing or is not a project file.
    explicit ProjectExport(const QString& path);
    // Borrows the open project's connection; it must outlive this.
    ProjectExport(Connection& project, const SqlStatement& index, const SqlStatement& overview);
    ~ProjectExport();

    Connection& connection() { return *m_project; }
    Recordset& index() { return m_index; }
    const RecordTreeModel& tree() const { return m_tree; }
    // Whether a window of a running program has the project open (and may hold
    // changes it has not stored yet).
    bool isOpenElsewhere() const { return m_openElsewhere; }

    // The folder of the index with this name (blanks around it ignored); 0 for an empty
    // name, the whole project. Throws AppError naming the folders there are when no
    // folder or several have that name.
    qint64 folderNamed(const QString& name) const;
    // The node of a folder's id; the invisible root for 0.
    QModelIndex nodeOf(qint64 folderId) const;
    // Overview values and title for the book, with the outline.
    PdfBookOptions bookOptions();

private:
    // "上级 / 名称" for a message.
    QString pathOf(const QModelIndex& node) const;

    Connection m_file;
    Connection* m_project = &m_file;
    SqlStatement m_overview;
    Recordset m_index;
    RecordTreeModel m_tree;
    bool m_openElsewhere = false;
};
