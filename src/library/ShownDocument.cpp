#include "library/ShownDocument.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "data/DocumentRecords.h"
#include "data/RecoveryCopies.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "render/WordFileCheck.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int pollInterval = 500;
// A copy once typing pauses this long, and at least this often while it goes on: a
// killed program loses at most the last moments of typing.
constexpr int pauseBeforeCopy = 1000;
constexpr int copyWhileTyping = 10 * 1000;
// Changes made otherwise (the toolbar, the mouse) are copied this often.
constexpr int copyInterval = 30 * 1000;

} // namespace

ShownDocument::ShownDocument(TFramerControl& frame, QString file, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_file(std::move(file))
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &ShownDocument::poll);
    connect(&m_frame, &TFramerControl::documentEdited, this, [this] {
        m_sinceInput.start();
        m_inputSinceCopy = true;
    });
}

ShownDocument::~ShownDocument() = default;

void ShownDocument::keepRecoveryCopies(const RecoveryCopies* copies, const QString& database)
{
    m_copies = copies;
    m_database = database;
}

// The frame's messages name the temporary file; the user knows the record by its name.
AppError ShownDocument::naming(const AppError& error, const QString& name) const
{
    QString message = error.message();
    message.replace(m_file, name);
    message.replace(QFileInfo(m_file).fileName(), name);
    return AppError(message, error.detail(), error.cause());
}

void ShownDocument::show(const Record& record, Recordset& records)
{
    forget();
    DocumentRecords::writeDocumentToFile(records, m_file);
    // The engine that shows it is the only one in this process that reads a document:
    // the parsing worker looks at it first, so a bomb or an encrypted file never gets
    // that far.
    const WordFileCheck::Result looked = lookAt();
    if (looked == WordFileCheck::Result::encrypted)
        throw AppError(QStringLiteral("无法打开文档“%1”：文件已加密（有打开密码）。").arg(record.name));
    if (looked == WordFileCheck::Result::refused)
        throw AppError(QStringLiteral("无法打开文档“%1”：文档过大或嵌套过深。").arg(record.name));
    try {
        m_frame.OpenDocument(m_file);
    } catch (const AppError& error) {
        throw naming(error, record.name);
    }
    tie(record);
}

WordFileCheck::Result ShownDocument::lookAt()
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return WordFileCheck::Result::word; // the engine's own message follows
    if (file.size() > WordFileCheck::maxFileBytes)
        return WordFileCheck::Result::refused;
    if (!m_parser) {
        m_parser = std::make_unique<WorkerChannel>(WorkerPrograms::parse());
        m_parser->setTimeout(10000);
    }
    try {
        return WordFileCheck::sniff(file.readAll(), *m_parser);
    } catch (const WorkerFailure&) {
        // A document that kills the worker looking at it is not shown.
        return WordFileCheck::Result::refused;
    }
}

void ShownDocument::tie(const Record& record)
{
    m_record = record;
    m_changes = false;
    m_inputSinceCopy = false;
    m_sinceCopy.start();
    m_poll.start();
    emit recordChanged();
}

void ShownDocument::renamed(const QString& table, qint64 id, const QString& name)
{
    if (!m_record || m_record->table != table || m_record->id != id)
        return;
    m_record->name = name;
    emit recordChanged();
}

bool ShownDocument::shows(const QString& table, qint64 id) const
{
    return m_record && m_record->table == table && m_record->id == id && m_frame.DocumentPath() == m_file;
}

bool ShownDocument::hasChanges() const
{
    return m_record && m_frame.DocumentPath() == m_file && m_frame.DocumentModified();
}

void ShownDocument::store(const Post& post)
{
    if (!hasChanges())
        return;
    // The copy is a safety net: a copy that cannot be written (say, the user's data
    // folder is full) must not stop the document from reaching its record.
    try {
        keepRecoveryCopy();
    } catch (const std::exception&) {
        // Ignored on purpose: see above; poll() tells the user when copies fail.
    }
    try {
        m_frame.SaveDocument();
    } catch (const AppError& error) {
        throw naming(error, m_record->name);
    }
    try {
        post(m_file);
    } catch (...) {
        // The file holds the changes but the record does not: they stay changes.
        m_frame.setDocumentModified(true);
        throw;
    }
    discardRecoveryCopy();
    poll();
}

void ShownDocument::forget()
{
    m_poll.stop();
    if (m_record)
        discardRecoveryCopy();
    const bool had = m_record.has_value();
    m_record.reset();
    m_frame.CloseDocument();
    if (m_changes) {
        m_changes = false;
        emit changesChanged(false);
    }
    if (had)
        emit recordChanged();
}

void ShownDocument::keepRecoveryCopy()
{
    if (!m_copies || !hasChanges())
        return;
    OfficeDocument* document = m_frame.document();
    m_copies->save(m_database, m_record->table, m_record->id, m_record->name,
                   [document](const QString& path) { document->saveCopy(path); });
    m_sinceCopy.start();
    m_inputSinceCopy = false;
}

void ShownDocument::discardRecoveryCopy()
{
    if (m_copies && m_record)
        m_copies->discard(m_database, m_record->table, m_record->id);
}

void ShownDocument::poll()
{
    const bool changes = hasChanges();
    // A copy as soon as changes appear, when typing pauses, every few seconds of
    // continuous typing, and every half minute whatever changed. A failing copy is
    // reported once, not at each of these.
    const bool typed = m_inputSinceCopy &&
                       (m_sinceInput.hasExpired(pauseBeforeCopy) || m_sinceCopy.hasExpired(copyWhileTyping));
    if (changes && (!m_changes || typed || m_sinceCopy.hasExpired(copyInterval))) {
        m_sinceCopy.start();
        m_inputSinceCopy = false;
        bool copied = false;
        if (m_copyFailed) {
            try {
                keepRecoveryCopy();
                copied = true;
            } catch (...) {
                // Told once when copies began to fail; quiet until a copy works again.
            }
        } else {
            runCommand([&] {
                keepRecoveryCopy();
                copied = true;
            });
        }
        m_copyFailed = !copied;
    }
    if (changes != m_changes) {
        m_changes = changes;
        emit changesChanged(changes);
    }
}
