#pragma once

#include "data/Connection.h"
#include "data/ProjectLocation.h"
#include "model/ProjectFields.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <memory>

class BriefingEditLock;
class ProjectLock;
class ProjectSearch;
class ServerSessionWatch;
class Recordset;
class TADOFileClass;

// One open project without its window: the connection to the project file, the index
// and the record read for one briefing, the overview values, the lock that others
// see and the content search. The index commands run here, so they work and are
// tested without a window or the document engine. Views bind to index() and follow
// its changes; the signals say what a command changed.
// A project on a server (ProjectLocation::isServerProject) reads and writes the rows
// of its ID there: changes are row-versioned, a briefing has one editor at a time
// (takeBriefing), and what others change arrives through the server's notifications
// as the same signals, with the index brought up to date row by row. A role that may
// not write opens it read-only (isReadOnlyByRole).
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
    // A project on a server logs in with the password, or without one with the team
    // library's login when the library is on that server.
    void open(bool readOnly, const QString& password = {});
    bool isOpen() const { return m_index != nullptr; }
    bool isReadOnly() const { return m_connection.isReadOnly(); }
    // The server's role for this user may only read.
    bool isReadOnlyByRole() const { return m_readOnlyByRole; }
    // The statements of the index and of the overview entries, for this project's rows.
    SqlStatement indexStatement() const;
    SqlStatement overviewStatement() const;
    // The name noted with the briefings this program edits on a server (the author of
    // Config.ini); the login by default.
    void setEditorName(const QString& name);
    Connection& connection() { return m_connection; }
    // The index's result set: null before open(). Its current row follows the focused node.
    Recordset* index() const;
    // Reads the whole index again (after bulk changes).
    void reload();
    // Reads the index and the overview values again, for changes others made that were
    // not told (F5). On a server it first connects again when the connection was lost.
    void reread();
    // On a server, asks whether the connection still answers and connects again when it
    // does not. Throws AppError when the server cannot be reached.
    void reconnectIfLost();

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
    // On a server, a store is refused (RecordConflict) when someone else stored the
    // briefing since it was read, or has it in hand now.
    bool storeDocument(qint64 id, const QString& name, const QString& file);
    // The same for changes made on the given row version (a recovery copy's).
    bool storeDocumentBasedOn(qint64 id, qint64 version, const QString& name, const QString& file);
    // The row version the briefing was read or stored at on a server; 0 for a file.
    qint64 shownVersion(qint64 id) const;
    // The folder the record is in (0: the top); -1 when the index has no such record.
    qint64 parentOf(qint64 id) const;
    // Copies the project file whole to path (Save As); a project on a server is
    // written into a project file there.
    void copyTo(const QString& path);

    // On a server, the first change to a briefing takes it for this program. Empty when
    // it is ours now (and always for a file); else who has it, as the user reads it:
    // "张三 正在编辑此交底（自 10:32 起）".
    QString takeBriefing(qint64 id);
    bool holdsBriefing(qint64 id) const;
    // Lets others edit the briefing again (after it was stored, when moving on).
    void releaseBriefing(qint64 id);
    // Lets go of every briefing this program holds but keep (0: all of them).
    void releaseBriefingsBut(qint64 keep);
    // Who has the briefing, without taking it: empty when no one else has it.
    QString briefingHolder(qint64 id);
    // True while the signals tell a change that another program made.
    bool changeIsFromOthers() const { return m_followingOthers; }

    // Starts the content search; null without a cache folder (search is then unavailable).
    ProjectSearch* startSearch();
    ProjectSearch* search() const { return m_search.get(); }

signals:
    void added(qint64 id);
    void renamed(qint64 id, const QString& name);
    void removed(const QList<qint64>& ids);
    void documentStored(qint64 id);
    // Another program changed the overview entries (fields() is read again).
    void overviewChanged();
    // Another program took or let go of a briefing on the server.
    void editorChanged(qint64 id);
    // The whole index is read again (reload): views note what they show before, and
    // show it again after.
    void indexRereading();
    void indexReread();
    // The server went away while nothing was asked of it (said once); it answers again and
    // what changed meanwhile has been read.
    void serverLost(const QString& message);
    void serverBack();

private:
    void openOnServer(bool readOnly);
    void listen();
    void reconnected();
    void catchUp();
    void onNotification(const QString& channel, QSqlDriver::NotificationSource source,
                        const QVariant& payload);
    void followElsewhere(const QString& what, qint64 id);
    [[noreturn]] void throwConflict(qint64 id, const QString& before, const QString& verb);
    Recordset& requireIndex() const;
    int rowOf(qint64 id) const; // -1 when the index has no such record
    void noteSearch(const std::function<void(ProjectSearch&)>& change);
    void followOthersInSearch();

    ProjectLocation m_location;
    Connection m_connection;
    // Destroyed in reverse: the search and the result sets go before the connection.
    std::unique_ptr<TADOFileClass> m_index;
    std::unique_ptr<TADOFileClass> m_info;
    std::unique_ptr<ProjectSearch> m_search;
    std::unique_ptr<ProjectLock> m_lock;
    ProjectFieldList m_fields;
    std::unique_ptr<BriefingEditLock> m_editLock;
    std::unique_ptr<ServerSessionWatch> m_session;
    bool m_readOnlyByRole = false;
    qint64 m_backendPid = 0;
    bool m_followingOthers = false;
    // Reconnected: the reading of what others changed meanwhile is still to come.
    bool m_catchUpPending = false;
    // Briefings held before the connection was lost: the window looks at them again.
    QList<qint64> m_lostBriefings;
    QString m_editorName;
    // The row version of each briefing as it was read to be shown: a store made on an
    // older version than the server holds is refused.
    QHash<qint64, qint64> m_shownVersion;
};
