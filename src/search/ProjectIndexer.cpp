#include "search/ProjectIndexer.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "search/DocumentTextReader.h"
#include "search/SearchIndex.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Stores are grouped so that the window's own updates wait at most one batch.
constexpr int batchSize = 100;

// What the status line shows: SQLite's own (English) text says nothing to a user.
AppError unreadableProject()
{
    return AppError(QStringLiteral("工程文件无法读取。"));
}

} // namespace

ProjectIndexer::Outcome ProjectIndexer::update(const QString& projectPath, SearchIndex& index,
                                               const TextReader& reader, const Progress& progress)
{
    std::unique_ptr<DocumentTextReader> ownReader;
    TextReader textOf = reader;
    if (!textOf) {
        ownReader = std::make_unique<DocumentTextReader>();
        textOf = [&ownReader](const QByteArray& document) { return (*ownReader)(document); };
    }
    Connection project(projectPath);
    project.setReadOnly(true);
    QSqlDatabase db;
    try {
        db = project.database();
    } catch (const AppError&) {
        throw unreadableProject();
    }

    QList<qint64> briefings;
    {
        QSqlQuery list(db);
        list.setForwardOnly(true);
        if (!list.exec(QStringLiteral("SELECT ID FROM JdIndex WHERE Tid = 1 ORDER BY ID")))
            throw unreadableProject();
        while (list.next())
            briefings << list.value(0).toLongLong();
    }

    const QSet<qint64> present(briefings.cbegin(), briefings.cend());
    for (const qint64 id : index.ids()) {
        if (!present.contains(id))
            index.remove(id);
    }

    const int total = int(briefings.size());
    QSqlQuery read(db);
    read.setForwardOnly(true);
    read.prepare(QStringLiteral("SELECT Name, OLE FROM JdIndex WHERE ID = ?"));
    int done = 0;
    Outcome outcome;
    index.begin();
    try {
        for (const qint64 id : briefings) {
            read.addBindValue(id);
            if (!read.exec())
                throw unreadableProject();
            if (read.next()) {
                const QString name = read.value(0).toString();
                const QByteArray document = read.value(1).toByteArray();
                const DocumentFingerprint fingerprint = DocumentFingerprint::of(document);
                if (!index.isCurrent(id, fingerprint)) {
                    // One that cannot be read is found by its name, and not read again
                    // until it changes.
                    const std::optional<QString> text = textOf(document);
                    if (!text)
                        ++outcome.unreadable;
                    index.store(id, name, text.value_or(QString()), fingerprint);
                }
            }
            read.finish();
            ++done;
            if (done % batchSize == 0) {
                index.commit();
                index.begin();
            }
            if (progress && !progress(done, total)) {
                index.commit();
                outcome.complete = false;
                return outcome;
            }
        }
        index.commit();
    } catch (...) {
        index.commit();
        throw;
    }
    return outcome;
}
