#include "search/ProjectIndexer.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "data/Statements.h"
#include "search/DocumentTextReader.h"
#include "search/SearchIndex.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Stores are grouped so that the window's own updates wait at most one batch.
constexpr int batchSize = 100;

// What the status line shows: SQLite's own (English) text says nothing to a user.
AppError unreadableProject()
{
    return AppError(QStringLiteral("工程文件无法读取。"));
}

void prepareOrRefuse(QSqlQuery& query, const SqlStatement& statement)
{
    try {
        prepareStatement(query, statement);
    } catch (const AppError&) {
        // A file without the index table: the same to the user as one that cannot be read.
        throw unreadableProject();
    }
}

QList<qint64> briefingIds(QSqlDatabase& db, qint64 serverProjectId)
{
    QList<qint64> briefings;
    QSqlQuery list(db);
    list.setForwardOnly(true);
    prepareOrRefuse(list, serverProjectId ? Statements::briefingIdsOfProject(serverProjectId)
                                          : Statements::briefingIds());
    if (!list.exec())
        throw unreadableProject();
    while (list.next())
        briefings << list.value(0).toLongLong();
    return briefings;
}

} // namespace

ProjectIndexer::Outcome ProjectIndexer::update(const QString& projectPath, SearchIndex& index,
                                               const TextReader& reader, const Progress& progress)
{
    Connection project(projectPath);
    project.setReadOnly(true);
    return update(project, index, reader, progress);
}

ProjectIndexer::Outcome ProjectIndexer::update(Connection& project, SearchIndex& index,
                                               const TextReader& reader, const Progress& progress,
                                               qint64 serverProjectId)
{
    // A reader of its own works while this thread reads and stores the next: the text of
    // one briefing is collected after the next one is handed over.
    std::unique_ptr<DocumentTextReader> ownReader;
    QByteArray given; // for a reader that works in one step
    std::function<void(const QByteArray&)> handOver;
    std::function<std::optional<QString>()> collect;
    if (reader) {
        handOver = [&given](const QByteArray& document) { given = document; };
        collect = [&given, &reader] { return reader(std::exchange(given, QByteArray())); };
    } else {
        ownReader = std::make_unique<DocumentTextReader>();
        handOver = [&ownReader](const QByteArray& document) { ownReader->begin(document); };
        collect = [&ownReader] { return ownReader->finish(); };
    }
    QSqlDatabase db;
    try {
        db = project.database();
    } catch (const AppError&) {
        throw unreadableProject();
    }

    const QList<qint64> briefings = briefingIds(db, serverProjectId);

    const QSet<qint64> present(briefings.cbegin(), briefings.cend());
    for (const qint64 id : index.ids()) {
        if (!present.contains(id))
            index.remove(id);
    }

    const int total = int(briefings.size());
    QSqlQuery read(db);
    read.setForwardOnly(true);
    // Prepared once; each briefing binds its own ID.
    prepareOrRefuse(read, serverProjectId ? Statements::briefingDocumentInProject(0, serverProjectId)
                                          : Statements::briefingDocument(0));
    int done = 0;
    Outcome outcome;
    // The briefing whose text is being read.
    struct Reading {
        qint64 id = 0;
        QString name;
        DocumentFingerprint fingerprint;
    };
    std::optional<Reading> reading;
    // One that cannot be read is found by its name, and not read again until it changes.
    const auto store = [&](const Reading& briefing, const std::optional<QString>& text) {
        if (!text)
            ++outcome.unreadable;
        index.store(briefing.id, briefing.name, text.value_or(QString()), briefing.fingerprint);
    };
    const auto storeReading = [&] {
        if (reading)
            store(*std::exchange(reading, std::nullopt), collect());
    };
    index.begin();
    try {
        for (const qint64 id : briefings) {
            read.bindValue(0, id);
            if (!read.exec())
                throw unreadableProject();
            if (read.next()) {
                const QString name = read.value(0).toString();
                const QByteArray document = read.value(1).toByteArray();
                const DocumentFingerprint fingerprint = DocumentFingerprint::of(document);
                if (!index.isCurrent(id, fingerprint)) {
                    std::optional<Reading> previous = std::exchange(reading, std::nullopt);
                    const std::optional<QString> previousText =
                        previous ? collect() : std::optional<QString>();
                    handOver(document);
                    reading = Reading{id, name, fingerprint};
                    if (previous)
                        store(*previous, previousText);
                }
            }
            read.finish();
            ++done;
            if (done % batchSize == 0) {
                storeReading();
                index.commit();
                index.begin();
            }
            if (progress && !progress(done, total)) {
                storeReading();
                index.commit();
                outcome.complete = false;
                return outcome;
            }
        }
        storeReading();
        index.commit();
    } catch (...) {
        index.commit();
        throw;
    }
    return outcome;
}
