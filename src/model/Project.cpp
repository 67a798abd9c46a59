#include "model/Project.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/ADOClass.h"
#include "data/BriefingEditLock.h"
#include "data/DatabaseFailure.h"
#include "data/DocumentRecords.h"
#include "data/LibrarySource.h"
#include "data/ProjectLock.h"
#include "data/ProjectSchema.h"
#include "data/RecordConflict.h"
#include "data/Recordset.h"
#include "data/ServerProjects.h"
#include "data/ServerSessionWatch.h"
#include "data/Statements.h"
#include "search/ProjectSearch.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {

const QString nameField = QStringLiteral("Name");
const QString versionField = QStringLiteral("RowVersion");

} // namespace

Project::Project(ProjectLocation location, QObject* parent)
    : QObject(parent)
    , m_location(std::move(location))
{
}

// The search's thread and the result sets end before the connection they use; a
// server is told at once that this program's briefings are free.
Project::~Project()
{
    m_connection.setReopened({});
    m_session.reset();
    m_editLock.reset();
    m_search.reset();
    m_info.reset();
    m_index.reset();
}

void Project::setLock(std::unique_ptr<ProjectLock> lock)
{
    m_lock = std::move(lock);
}

void Project::open(bool readOnly, const QString& password)
{
    m_connection.setReadOnly(readOnly);
    m_location.configure(m_connection, password);
    if (m_location.isServerProject())
        m_connection.setPurpose(QStringLiteral("工程所在的服务器"));
    // Projects live in the team library's database: the library's login serves them.
    const LibrarySource& library = LibrarySource::current();
    if (m_location.isServerProject() && password.isEmpty() && library.onServer() &&
        library.server() == m_location.server())
        library.configure(m_connection);
    if (m_location.isServerProject())
        openOnServer(readOnly);
    m_index = std::make_unique<TADOFileClass>(m_connection);
    m_info = std::make_unique<TADOFileClass>(m_connection);
    if (m_location.isServerProject())
        m_index->Query()->setFixedValue(QStringLiteral("ProjectId"), m_location.projectId());
    m_index->Search(indexStatement());
    loadFields();
}

// The role decides whether this program may write; the connection then listens on the
// project's channel and notes who has the project open.
void Project::openOnServer(bool readOnly)
{
    ServerProjects projects(m_connection);
    if (!readOnly && !projects.mayWrite()) {
        m_readOnlyByRole = true;
        m_connection.setReadOnly(true);
    }
    QSqlDatabase db = m_connection.database();
    QSqlQuery query(db);
    prepareStatement(query, Statements::ServerProject::name(m_location.projectId()));
    if (!query.exec())
        throw databaseFailure(QStringLiteral("无法读取服务器上的工程。"), query.lastError(),
                              m_connection.describe());
    if (!query.next())
        throw AppError(QStringLiteral("服务器上已没有这个工程（可能已被删除）。"));
    m_location =
        ProjectLocation::ofServer(m_location.server(), m_location.projectId(), query.value(0).toString());
    m_editLock = std::make_unique<BriefingEditLock>(m_connection, m_location.projectId());
    const ProjectLock::Holder self = ProjectLock::Holder::ofThisProcess();
    m_editLock->setEditor(m_editorName.isEmpty() ? self.login : m_editorName, QSysInfo::machineHostName());
    m_session = std::make_unique<ServerSessionWatch>(m_connection);
    connect(m_session.get(), &ServerSessionWatch::lost, this, &Project::serverLost);
    connect(m_session.get(), &ServerSessionWatch::back, this, [this] {
        try {
            reread();
        } catch (const AppError&) {
            m_session->stillLost();
            return;
        }
        emit serverBack();
    });
    listen();
    m_connection.setReopened([this] { reconnected(); });
}

// On the connection's present session: listens on the project's channel and notes who
// has the project open.
void Project::listen()
{
    QSqlDatabase db = m_connection.database();
    QSqlQuery query(db);
    prepareStatement(query, Statements::ServerProject::backendPid());
    if (!query.exec() || !query.next())
        throw databaseFailure(QStringLiteral("无法连接服务器上的工程。"), query.lastError(),
                              m_connection.describe());
    m_backendPid = query.value(0).toLongLong();
    QSqlDriver* driver = db.driver();
    if (!driver->subscribeToNotification(ProjectSchema::channelOf(m_location.projectId())))
        qWarning("project %lld: the server's notifications are not available", m_location.projectId());
    connect(driver, &QSqlDriver::notification, this, &Project::onNotification, Qt::UniqueConnection);
    m_session->watch();
    if (!m_connection.isReadOnly())
        m_editLock->joinProject();
}

// The server was gone and the connection is back on a new session: the old one's
// notifications, its place among those in the project and its briefings went with it.
// What others changed meanwhile was never told, so it is read again once the statement
// that reconnected is done (it may be reading the index itself).
void Project::reconnected()
{
    m_lostBriefings += m_editLock->forgetSession();
    try {
        listen();
    } catch (const AppError& error) {
        qWarning("project %lld: %s", m_location.projectId(), qPrintable(error.message()));
    }
    if (m_catchUpPending)
        return;
    m_catchUpPending = true;
    QMetaObject::invokeMethod(this, &Project::catchUp, Qt::QueuedConnection);
}

void Project::catchUp()
{
    if (!m_catchUpPending)
        return; // read already (F5)
    m_followingOthers = true;
    const auto done = qScopeGuard([this] { m_followingOthers = false; });
    try {
        reread();
    } catch (const AppError& error) {
        qWarning("project %lld: %s", m_location.projectId(), qPrintable(error.message()));
    }
}

SqlStatement Project::indexStatement() const
{
    return m_location.isServerProject() ? Statements::indexOfProject(m_location.projectId())
                                        : Statements::indexAll();
}

SqlStatement Project::overviewStatement() const
{
    return m_location.isServerProject() ? Statements::projectInfoOfProject(m_location.projectId())
                                        : Statements::projectInfoAll();
}

void Project::setEditorName(const QString& name)
{
    m_editorName = name.trimmed();
    if (m_editLock && !m_editorName.isEmpty())
        m_editLock->setEditor(m_editorName, QSysInfo::machineHostName());
}

Recordset* Project::index() const
{
    return m_index ? m_index->Query() : nullptr;
}

void Project::reload()
{
    requireIndex();
    emit indexRereading();
    m_index->Search(indexStatement());
    emit indexReread();
    // Bulk changes (generation) are picked up by a background pass.
    if (m_search)
        m_search->refresh();
}

void Project::reconnectIfLost()
{
    // A server that went away unnoticed is found by asking it; asked, the driver knows.
    if (m_location.isServerProject() && !m_connection.isAlive())
        m_connection.database();
}

void Project::reread()
{
    requireIndex();
    reconnectIfLost();
    m_catchUpPending = false;
    reload();
    loadFields();
    if (m_location.isServerProject())
        emit overviewChanged();
    // Held before the connection was lost, and perhaps someone else's now.
    const QList<qint64> lost = std::exchange(m_lostBriefings, {});
    for (const qint64 id : lost)
        emit editorChanged(id);
}

void Project::loadFields()
{
    if (!m_info)
        return;
    m_info->Search(overviewStatement());
    // A failed statement was reported already; the list keeps what it had.
    if (m_info->Query()->isOpen())
        m_fields.load(*m_info->Query());
}

Recordset* Project::briefing(qint64 id)
{
    if (!m_info)
        return nullptr;
    m_info->Search(m_location.isServerProject() ? Statements::indexByIdInProject(id, m_location.projectId())
                                                : Statements::indexById(id));
    Recordset* record = m_info->Query();
    if (!record->isOpen() || record->recordCount() == 0)
        return nullptr;
    if (record->hasField(versionField))
        m_shownVersion.insert(id, record->value(versionField).toLongLong());
    return record;
}

qint64 Project::addFolder(const QString& name, qint64 parentId)
{
    const qint64 id = DocumentRecords::appendFolder(requireIndex(), name, parentId);
    emit added(id);
    return id;
}

qint64 Project::addBriefing(const QString& name, qint64 folderId, const QString& file)
{
    const qint64 id = DocumentRecords::appendBriefing(requireIndex(), name, folderId, file);
    noteSearch([&](ProjectSearch& search) { search.noteStoredFile(id, name, file); });
    emit added(id);
    return id;
}

qint64 Project::addBriefing(const QString& name, qint64 folderId, const QByteArray& document)
{
    const qint64 id = DocumentRecords::appendBriefing(requireIndex(), name, folderId, document);
    noteSearch([&](ProjectSearch& search) { search.noteStored(id, name, document); });
    emit added(id);
    return id;
}

void Project::rename(qint64 id, const QString& name)
{
    Recordset& index = requireIndex();
    const int row = rowOf(id);
    if (row < 0)
        throw AppError(QStringLiteral("要重命名的记录已不在工程中。"));
    if (index.currentRow() != row)
        index.moveTo(row);
    const QString before = index.valueAt(row, nameField).toString();
    index.edit();
    index.setValue(nameField, name);
    try {
        index.post();
    } catch (const RecordConflict&) {
        index.cancel();
        throwConflict(id, before, QStringLiteral("重命名"));
    } catch (...) {
        index.cancel();
        throw;
    }
    noteSearch([&](ProjectSearch& search) { search.noteRenamed(id, name); });
    emit renamed(id, name);
}

void Project::remove(const QList<qint64>& ids)
{
    Recordset& index = requireIndex();
    QList<int> rows;
    for (const qint64 id : ids) {
        const int row = rowOf(id);
        if (row >= 0)
            rows.append(row);
    }
    // A briefing that someone is editing stays; what this takes for the removal is let
    // go again either way.
    QList<qint64> taken;
    auto releaseTaken = [&] {
        for (const qint64 id : std::as_const(taken))
            releaseBriefing(id);
    };
    if (m_editLock) {
        for (const qint64 id : ids) {
            const bool held = m_editLock->holds(id);
            const QString refusal = takeBriefing(id);
            if (!refusal.isEmpty()) {
                releaseTaken();
                throw AppError(QStringLiteral("%1，没有删除。").arg(refusal));
            }
            if (!held)
                taken.append(id);
        }
    }
    try {
        index.removeRows(rows);
    } catch (const RecordConflict&) {
        releaseTaken();
        throw AppError(QStringLiteral(
            "要删除的记录已被他人删除或改动，没有删除。请关闭工程后重新打开，看到他人的修改。"));
    } catch (...) {
        releaseTaken();
        throw;
    }
    releaseTaken();
    for (const qint64 id : ids)
        m_shownVersion.remove(id);
    noteSearch([&](ProjectSearch& search) { search.noteRemoved(ids); });
    emit removed(ids);
}

bool Project::storeDocument(qint64 id, const QString& name, const QString& file)
{
    if (!m_info)
        throw AppError(QStringLiteral("工程还没有打开，交底“%1”的修改没有保存。").arg(name));
    if (m_editLock) {
        const QString refusal = takeBriefing(id);
        if (!refusal.isEmpty() && m_connection.isReadOnly())
            throw AppError(QStringLiteral("%1，交底“%2”的修改没有保存。").arg(refusal, name));
        if (!refusal.isEmpty())
            throw RecordConflict(RecordConflict::Kind::Changed,
                                 QStringLiteral("%1，交底“%2”的修改没有保存。").arg(refusal, name));
    }
    m_info->Search(m_location.isServerProject() ? Statements::indexByIdInProject(id, m_location.projectId())
                                                : Statements::indexById(id));
    Recordset& record = *m_info->Query();
    if (!record.isOpen())
        throw AppError(QStringLiteral("无法读取交底“%1”的记录，修改没有保存。").arg(name));
    if (record.recordCount() == 0)
        return false;
    if (record.hasField(versionField)) {
        // The document was shown from an older version: someone stored theirs since.
        const auto shown = m_shownVersion.constFind(id);
        if (shown != m_shownVersion.constEnd() && *shown != record.value(versionField).toLongLong())
            throw RecordConflict(
                RecordConflict::Kind::Changed,
                QStringLiteral("交底“%1”在您打开之后已被他人修改并保存，您的修改没有保存。").arg(name));
    }
    try {
        DocumentRecords::storeFileIntoRecord(record, file);
    } catch (const RecordConflict& conflict) {
        throw RecordConflict(conflict.kind(),
                             QStringLiteral("交底“%1”已被他人修改或删除，您的修改没有保存。").arg(name));
    }
    if (record.hasField(versionField))
        m_shownVersion.insert(id, record.value(versionField).toLongLong());
    noteSearch([&](ProjectSearch& search) { search.noteStoredFile(id, name, file); });
    emit documentStored(id);
    return true;
}

bool Project::storeDocumentBasedOn(qint64 id, qint64 version, const QString& name, const QString& file)
{
    // Versions start at 1: changes made on an unknown version count as made on an old one.
    if (m_location.isServerProject())
        m_shownVersion.insert(id, version);
    return storeDocument(id, name, file);
}

qint64 Project::shownVersion(qint64 id) const
{
    return m_shownVersion.value(id, 0);
}

qint64 Project::parentOf(qint64 id) const
{
    const int row = rowOf(id);
    return row < 0 ? -1 : requireIndex().valueAt(row, QStringLiteral("Pid")).toLongLong();
}

void Project::copyTo(const QString& path)
{
    if (m_location.isServerProject()) {
        ServerProjects(m_connection).download(m_location.projectId(), path, {});
        return;
    }
    try {
        VerifiedFile::copy(m_location.filePath(), path);
    } catch (const FileError& error) {
        throw AppError(QStringLiteral("无法复制工程文件到“%1”：%2").arg(path, error.reason()));
    }
}

ProjectSearch* Project::startSearch()
{
    if (m_search)
        return m_search.get();
    try {
        // Texts are read by worker processes, never by this process; a run reads the
        // project through a connection of its own, logged in as this one.
        m_search = std::make_unique<ProjectSearch>(m_connection, m_location);
    } catch (const AppError&) {
        return nullptr; // no cache folder: content search is unavailable, nothing else changes
    }
    followOthersInSearch();
    return m_search.get();
}

// What others change on a server arrives as this project's signals: renames and
// removals go into the index at once, new rows and documents by a refresh pass.
void Project::followOthersInSearch()
{
    connect(this, &Project::renamed, m_search.get(), [this](qint64 id, const QString& name) {
        if (m_followingOthers)
            noteSearch([&](ProjectSearch& search) { search.noteRenamed(id, name); });
    });
    connect(this, &Project::removed, m_search.get(), [this](const QList<qint64>& ids) {
        if (m_followingOthers)
            noteSearch([&](ProjectSearch& search) { search.noteRemoved(ids); });
    });
    for (const auto signal : {&Project::added, &Project::documentStored}) {
        connect(this, signal, m_search.get(), [this] {
            if (m_followingOthers)
                m_search->refresh();
        });
    }
}

QString Project::takeBriefing(qint64 id)
{
    if (!m_editLock)
        return {};
    if (m_connection.isReadOnly())
        return QStringLiteral("您只能查看服务器上的这个工程");
    const std::optional<BriefingEditLock::Holder> holder = m_editLock->take(id);
    return holder ? BriefingEditLock::refusal(*holder) : QString();
}

bool Project::holdsBriefing(qint64 id) const
{
    return m_editLock && m_editLock->holds(id);
}

void Project::releaseBriefing(qint64 id)
{
    if (!m_editLock)
        return;
    try {
        m_editLock->release(id);
    } catch (const AppError&) {
        // A lost connection let go of it already.
    }
}

void Project::releaseBriefingsBut(qint64 keep)
{
    if (!m_editLock)
        return;
    for (const qint64 id : m_editLock->held()) {
        if (id != keep)
            releaseBriefing(id);
    }
}

QString Project::briefingHolder(qint64 id)
{
    if (!m_editLock || m_editLock->holds(id) || m_connection.isReadOnly())
        return {};
    // A look that others are not told of: they would look again in turn.
    const std::optional<BriefingEditLock::Holder> holder = m_editLock->holder(id);
    return holder ? BriefingEditLock::refusal(*holder) : QString();
}

// What the rename or removal met: the row's name now, or that it is gone.
void Project::throwConflict(qint64 id, const QString& before, const QString& verb)
{
    Recordset& index = requireIndex();
    index.refreshRow(id);
    const int row = rowOf(id);
    if (row < 0)
        throw RecordConflict(RecordConflict::Kind::Removed,
                             QStringLiteral("“%1”已被他人删除，没有%2。").arg(before, verb));
    const QString now = index.valueAt(row, nameField).toString();
    if (now != before)
        throw RecordConflict(RecordConflict::Kind::Changed,
                             QStringLiteral("“%1”已被他人改名为“%2”，没有%3。").arg(before, now, verb));
    throw RecordConflict(RecordConflict::Kind::Changed,
                         QStringLiteral("“%1”已被他人改动，没有%2。请再试一次。").arg(before, verb));
}

void Project::onNotification(const QString& channel, QSqlDriver::NotificationSource source,
                             const QVariant& payload)
{
    if (source == QSqlDriver::SelfSource || channel != ProjectSchema::channelOf(m_location.projectId()))
        return;
    // "<what> <row ID> <backend pid>", see schema/project.pg.sql.
    const QStringList parts = payload.toString().split(u' ');
    if (parts.size() != 3 || parts[2].toLongLong() == m_backendPid)
        return;
    m_followingOthers = true;
    const auto done = qScopeGuard([this] { m_followingOthers = false; });
    try {
        followElsewhere(parts[0], parts[1].toLongLong());
    } catch (const AppError& error) {
        // Never thrown into the event loop: the next change or a reload catches up.
        qWarning("project %lld: %s", m_location.projectId(), qPrintable(error.message()));
    }
}

void Project::followElsewhere(const QString& what, qint64 id)
{
    if (what == QLatin1String("editor")) {
        emit editorChanged(id);
        return;
    }
    if (what == QLatin1String("overview")) {
        loadFields();
        emit overviewChanged();
        return;
    }
    if (!m_index || !m_index->Query()->isOpen())
        return;
    Recordset& index = *m_index->Query();
    const int before = rowOf(id);
    const QString oldName = before >= 0 ? index.valueAt(before, nameField).toString() : QString();
    index.refreshRow(id);
    const int after = rowOf(id);
    if (before < 0 && after >= 0) {
        emit added(id);
    } else if (before >= 0 && after < 0) {
        m_shownVersion.remove(id);
        emit removed({id});
    } else if (after >= 0 && what == QLatin1String("document")) {
        emit documentStored(id);
    } else if (after >= 0) {
        const QString newName = index.valueAt(after, nameField).toString();
        if (newName != oldName)
            emit renamed(id, newName);
    }
}

Recordset& Project::requireIndex() const
{
    if (!m_index || !m_index->Query()->isOpen())
        throw AppError(QStringLiteral("工程目录没有读出，无法修改。请关闭工程后重新打开。"));
    return *m_index->Query();
}

int Project::rowOf(qint64 id) const
{
    const Recordset& index = requireIndex();
    for (int row = 0; row < index.recordCount(); ++row) {
        if (index.valueAt(row, QStringLiteral("ID")).toLongLong() == id)
            return row;
    }
    return -1;
}

void Project::noteSearch(const std::function<void(ProjectSearch&)>& change)
{
    if (!m_search)
        return;
    try {
        change(*m_search);
    } catch (const AppError&) {
        // The record is stored; the next pass finds the entry out of date.
        m_search->refresh();
    }
}
