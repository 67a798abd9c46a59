#pragma once

#include "data/Connection.h"
#include "data/ProjectLocation.h"
#include "model/ProjectFields.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class ProjectLock;
class ProjectSearch;
class Recordset;
class TADOFileClass;

// One open project without its window: the connection to the project file, the index
// and the record read for one briefing, the overview values, the lock that others
// see and the content search. The index commands run here, so they work and are
// tested without a window or the document engine. Views bind to index() and follow
// its changes; the signals say what a command changed.
class Project : public QObject {
    Q_OBJECT

public:
    explicit Project(ProjectLocation location, QObject* parent = nullptr);
    ~Project() override;

    const ProjectLocation& location() const { return m_location; }
    // The name recovery copies, locks and the search cache know this project by.
    QString key() const { return m_location.key(); }

    // Held until the project is destroyed; null for none (read-only or not asked for).
    void setLock(std::unique_ptr<ProjectLock> lock);
    const ProjectLock* lock() const { return m_lock.get(); }

    // Connects and reads the index and the overview values. A statement that fails is
    // reported by the query wrapper and leaves its result set closed.
    void open(bool readOnly);
    bool isOpen() const { return m_index != nullptr; }
    bool isReadOnly() const { return m_connection.isReadOnly(); }
    Connection& connection() { return m_connection; }
    // The index's result set: null before open(). Its current row follows the focused node.
    Recordset* index() const;
    // Reads the whole index again (after bulk changes).
    void reload();

    const ProjectFieldList& fields() const { return m_fields; }
    void loadFields();

    // The briefing's record, ready to show its document; null when it is not in the
    // project or could not be read (the wrapper has said so).
    Recordset* briefing(qint64 id);

    qint64 addFolder(const QString& name, qint64 parentId);
    qint64 addBriefing(const QString& name, qint64 folderId, const QString& file);
    qint64 addBriefing(const QString& name, qint64 folderId, const QByteArray& document);
    void rename(qint64 id, const QString& name);
    // Deletes the records in one transaction: all go, or, when one is refused, none
    // (and it throws).
    void remove(const QList<qint64>& ids);
    // Puts the file into the briefing's record. False when the briefing is no longer
    // in the project; throws when its record cannot be read or does not take the file.
    bool storeDocument(qint64 id, const QString& name, const QString& file);
    // Copies the project file whole to path (Save As).
    void copyTo(const QString& path) const;

    // Starts the content search; null without a cache folder (search is then unavailable).
    ProjectSearch* startSearch();
    ProjectSearch* search() const { return m_search.get(); }

signals:
    void added(qint64 id);
    void renamed(qint64 id, const QString& name);
    void removed(const QList<qint64>& ids);
    void documentStored(qint64 id);

private:
    Recordset& requireIndex() const;
    int rowOf(qint64 id) const; // -1 when the index has no such record
    void noteSearch(const std::function<void(ProjectSearch&)>& change);

    ProjectLocation m_location;
    Connection m_connection;
    // Destroyed in reverse: the search and the result sets go before the connection.
    std::unique_ptr<TADOFileClass> m_index;
    std::unique_ptr<TADOFileClass> m_info;
    std::unique_ptr<ProjectSearch> m_search;
    std::unique_ptr<ProjectLock> m_lock;
    ProjectFieldList m_fields;
};
