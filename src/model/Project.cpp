#include "model/Project.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/ADOClass.h"
#include "data/DocumentRecords.h"
#include "data/ProjectLock.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "search/ProjectSearch.h"

Project::Project(ProjectLocation location, QObject* parent)
    : QObject(parent)
    , m_location(std::move(location))
{
}

// The search's thread and the result sets end before the connection they use.
Project::~Project()
{
    m_search.reset();
    m_info.reset();
    m_index.reset();
}

void Project::setLock(std::unique_ptr<ProjectLock> lock)
{
    m_lock = std::move(lock);
}

void Project::open(bool readOnly)
{
    m_connection.setReadOnly(readOnly);
    m_location.configure(m_connection);
    m_index = std::make_unique<TADOFileClass>(m_connection);
    m_info = std::make_unique<TADOFileClass>(m_connection);
    m_index->Search(Statements::indexAll());
    loadFields();
}

Recordset* Project::index() const
{
    return m_index ? m_index->Query() : nullptr;
}

void Project::reload()
{
    requireIndex();
    m_index->Search(Statements::indexAll());
    // Bulk changes (generation) are picked up by a background pass.
    if (m_search)
        m_search->refresh();
}

void Project::loadFields()
{
    if (!m_info)
        return;
    m_info->Search(Statements::projectInfoAll());
    // A failed statement was reported already; the list keeps what it had.
    if (m_info->Query()->isOpen())
        m_fields.load(*m_info->Query());
}

Recordset* Project::briefing(qint64 id)
{
    if (!m_info)
        return nullptr;
    m_info->Search(Statements::indexById(id));
    Recordset* record = m_info->Query();
    return record->isOpen() && record->recordCount() > 0 ? record : nullptr;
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
    index.edit();
    index.setValue(QStringLiteral("Name"), name);
    try {
        index.post();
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
    index.removeRows(rows);
    noteSearch([&](ProjectSearch& search) { search.noteRemoved(ids); });
    emit removed(ids);
}

bool Project::storeDocument(qint64 id, const QString& name, const QString& file)
{
    if (!m_info)
        throw AppError(QStringLiteral("工程还没有打开，交底“%1”的修改没有保存。").arg(name));
    m_info->Search(Statements::indexById(id));
    Recordset& record = *m_info->Query();
    if (!record.isOpen())
        throw AppError(QStringLiteral("无法读取交底“%1”的记录，修改没有保存。").arg(name));
    if (record.recordCount() == 0)
        return false;
    DocumentRecords::storeFileIntoRecord(record, file);
    noteSearch([&](ProjectSearch& search) { search.noteStoredFile(id, name, file); });
    emit documentStored(id);
    return true;
}

void Project::copyTo(const QString& path) const
{
    try {
        VerifiedFile::copy(m_location.filePath(), path);
    } catch (const FileError& error) {
        throw AppError(QStringLiteral("无法复制工程文件到“%1”：%2").arg(path, error.reason()));
    }
}

ProjectSearch* Project::startSearch()
{
    if (m_search || m_location.isServer())
        return m_search.get();
    try {
        // Texts are read by worker processes, never by this process.
        m_search = std::make_unique<ProjectSearch>(m_location.filePath());
    } catch (const AppError&) {
        return nullptr; // no cache folder: content search is unavailable, nothing else changes
    }
    return m_search.get();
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
