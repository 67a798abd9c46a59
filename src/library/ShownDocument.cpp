#include "library/ShownDocument.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "data/DocumentRecords.h"
#include "data/RecoveryCopies.h"
#include "frame/DocumentCache.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "render/WordFileCheck.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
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
// A document is loaded ahead only after this long without a key, click or wheel: a load
// blocks the window for up to a tenth of a second, and typing or clicking on goes first.
constexpr int idleBeforePreload = 300;

QByteArray hashOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DocumentCache::hashOf(file.readAll());
}

} // namespace

ShownDocument::ShownDocument(TFramerControl& frame, QString file, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_file(std::move(file))
    , m_shownFile(m_file)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &ShownDocument::preloadNext);
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &ShownDocument::poll);
    connect(&m_frame, &TFramerControl::documentEdited, this, [this] {
        m_sinceInput.start();
        m_inputSinceCopy = true;
    });
}

ShownDocument::~ShownDocument()
{
    if (m_kept)
        qApp->removeEventFilter(this);
}

void ShownDocument::keepLoaded(int count)
{
    if (!m_kept)
        qApp->installEventFilter(this);
    m_kept = std::make_unique<DocumentCache>(count);
}

int ShownDocument::keptCount() const
{
    return m_kept ? m_kept->size() : 0;
}

bool ShownDocument::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod: m_sinceUserInput.start(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

QString ShownDocument::cacheKey(const Record& record) const
{
    return record.table + u':' + QString::number(record.id);
}

QString ShownDocument::freeFile() const
{
    if (!m_kept)
        return m_file;
    QStringList used = m_kept->files();
    used << m_frame.DocumentPath();
    const QFileInfo base(m_file);
    for (int n = 1;; ++n) {
        const QString file =
            base.path() + u'/' + base.completeBaseName() + u'-' + QString::number(n) + u'.' + base.suffix();
        if (!used.contains(file))
            return file;
    }
}

std::pair<QString, QByteArray> ShownDocument::writeRecord(Recordset& records) const
{
    const QString file = freeFile();
    DocumentRecords::writeDocumentToFile(records, file);
    return {file, hashOfFile(file)};
}

void ShownDocument::keepRecoveryCopies(const RecoveryCopies* copies, const QString& database,
                                       VersionOf versionOf)
{
    m_copies = copies;
    m_database = database;
    m_versionOf = std::move(versionOf);
}

// The frame's messages name the temporary file; the user knows the record by its name.
AppError ShownDocument::naming(const AppError& error, const QString& file, const QString& name) const
{
    QString message = error.message();
    message.replace(file, name);
    message.replace(QFileInfo(file).fileName(), name);
    return AppError(message, error.detail(), error.cause());
}

void ShownDocument::show(const Record& record, Recordset& records)
{
    forget();
    const auto [file, hash] = writeRecord(records);
    // A document kept loaded since it was last shown or loaded ahead, as long as its
    // record holds the same bytes: it was looked at then.
    if (std::unique_ptr<OfficeDocument> kept = m_kept ? m_kept->take(cacheKey(record), hash) : nullptr) {
        QFile::remove(file);
        m_frame.showLoaded(std::move(kept));
    } else {
        loadIntoFrame(record, file);
    }
    // One more than kept waits until the window is idle to be closed: closing takes
    // the engine a while, and a click that shows a kept document closes none.
    if (m_kept)
        m_kept->trim(1);
    m_shownFile = m_frame.DocumentPath();
    m_shownHash = hash;
    tie(record);
    if (m_kept)
        m_idle.start(idleBeforePreload);
}

void ShownDocument::loadIntoFrame(const Record& record, const QString& file)
{
    // The engine that shows it is the only one in this process that reads a document:
    // the parsing worker looks at it first, so a bomb or an encrypted file never gets
    // that far.
    const WordFileCheck::Result looked = lookAt(file);
    if (looked == WordFileCheck::Result::encrypted)
        throw AppError(QStringLiteral("无法打开文档“%1”：文件已加密（有打开密码）。").arg(record.name));
    if (looked == WordFileCheck::Result::refused)
        throw AppError(QStringLiteral("无法打开文档“%1”：文档过大或嵌套过深。").arg(record.name));
    try {
        m_frame.OpenDocument(file);
    } catch (const AppError& error) {
        throw naming(error, file, record.name);
    }
}

void ShownDocument::preloadWhenIdle(QList<Likely> likely)
{
    if (!m_kept || m_kept->capacity() == 0)
        return;
    m_likely = std::move(likely);
    m_idle.start(idleBeforePreload);
}

void ShownDocument::preloadNext()
{
    if (!m_kept)
        return;
    const qint64 idle = m_sinceUserInput.isValid() ? m_sinceUserInput.elapsed() : idleBeforePreload;
    if (idle < idleBeforePreload) {
        m_idle.start(int(idleBeforePreload - idle));
        return;
    }
    m_kept->trim();
    // Loading ahead is a bonus: whatever stops it shows nowhere, the click loads then.
    // Each step blocks the window once, loading or painting one document.
    try {
        if (m_unpainted) {
            m_frame.view()->prepare(std::exchange(m_unpainted, nullptr));
        } else if (!m_likely.isEmpty()) {
            preload(m_likely.takeFirst());
        }
    } catch (const std::exception&) {
    }
    if (m_unpainted || !m_likely.isEmpty())
        m_idle.start(idleBeforePreload);
}

void ShownDocument::preload(const Likely& likely)
{
    if (m_record && m_record->table == likely.record.table && m_record->id == likely.record.id)
        return;
    Recordset* records = likely.read();
    if (!records)
        return;
    const auto [file, hash] = writeRecord(*records);
    const QString key = cacheKey(likely.record);
    std::unique_ptr<OfficeDocument> document;
    if (!m_kept->contains(key, hash) && lookAt(file) == WordFileCheck::Result::word) {
        try {
            document = std::make_unique<OfficeDocument>(file);
        } catch (const AppError&) {
        }
    }
    if (document) {
        m_unpainted = document.get();
        m_kept->put(key, hash, std::move(document));
        m_kept->trim();
    } else
        QFile::remove(file);
}

WordFileCheck::Result ShownDocument::lookAt(const QString& path)
{
    QFile file(path);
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
    // The frame was given its document by someone else: which bytes it holds is unknown.
    if (m_frame.DocumentPath() != m_shownFile) {
        m_shownFile = m_frame.DocumentPath();
        m_shownHash.clear();
    }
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
    return m_record && m_record->table == table && m_record->id == id &&
           m_frame.DocumentPath() == m_shownFile;
}

bool ShownDocument::hasChanges() const
{
    return m_record && m_frame.DocumentPath() == m_shownFile && m_frame.DocumentModified();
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
        throw naming(error, m_shownFile, m_record->name);
    }
    try {
        post(m_shownFile);
    } catch (...) {
        // The file holds the changes but the record does not: they stay changes.
        m_frame.setDocumentModified(true);
        throw;
    }
    m_shownHash = hashOfFile(m_shownFile);
    m_stored = true;
    discardRecoveryCopy();
    poll();
}

void ShownDocument::forget()
{
    m_likely.clear();
    m_unpainted = nullptr;
    m_poll.stop();
    if (m_record)
        discardRecoveryCopy();
    const bool had = m_record.has_value();
    if (keepable())
        m_kept->put(cacheKey(*m_record), m_shownHash, m_frame.takeDocument());
    else
        m_frame.CloseDocument();
    m_record.reset();
    m_stored = false;
    if (m_changes) {
        m_changes = false;
        emit changesChanged(false);
    }
    if (had)
        emit recordChanged();
}

void ShownDocument::closeAll()
{
    forget();
    if (m_kept)
        m_kept->clear();
}

// Only a document that holds exactly what its record holds is kept loaded.
bool ShownDocument::keepable() const
{
    if (!m_kept || m_kept->capacity() == 0 || !m_record || m_shownHash.isEmpty() ||
        m_frame.DocumentPath() != m_shownFile)
        return false;
    try {
        return !m_frame.DocumentModified();
    } catch (const std::exception&) {
        return false;
    }
}

void ShownDocument::keepRecoveryCopy()
{
    if (!m_copies || !hasChanges())
        return;
    OfficeDocument* document = m_frame.document();
    m_copies->save(
        m_database, m_record->table, m_record->id, m_record->name,
        [document](const QString& path) { document->saveCopy(path); },
        m_versionOf ? m_versionOf(*m_record) : 0);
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
