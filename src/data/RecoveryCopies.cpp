/*
 * Keeps crash-recovery copies of records' documents as file pairs sharing one base name, built
 * from a hash of the database name, the table and the id. The caller's callback writes the
 * .document file, then a .ini description of percent-encoded key=value lines is written after it.
 * leftFor reads the descriptions for one database, skips those whose maker still runs elsewhere or
 * whose document is empty, and returns the rest oldest first; discard removes both files.
 */
#include "data/RecoveryCopies.h"

#include "common/AppError.h"
#include "common/ProcessIdentity.h"
#include "common/VerifiedFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString documentSuffix = QStringLiteral(".document");
const QString describedSuffix = QStringLiteral(".ini");

// The process that made a copy; copies written before identities name the pid only.
ProcessIdentity makerOf(const QHash<QString, QString>& values)
{
    const ProcessIdentity process = ProcessIdentity::parse(values.value(QStringLiteral("process")));
    // Older descriptions carry no process entry, so the pid alone serves.
    return process.isValid() ? process : ProcessIdentity::parse(values.value(QStringLiteral("pid")));
}

// This process's own copies are offered too (a window that closed without storing);
// another process's only once it has ended.
bool madeByLiveOther(const ProcessIdentity& maker)
{
    const ProcessIdentity self = ProcessIdentity::current();
    // With a start time the whole identity is compared, so another process that reused this pid is
    // not taken for this one.
    if (maker.hasStartTime() ? maker == self : maker.pid() == self.pid())
        return false;
    return maker.isAlive();
}

} // namespace

RecoveryCopies::RecoveryCopies(QString folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString RecoveryCopies::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

QString RecoveryCopies::baseName(const QString& database, const QString& table, qint64 id) const
{
    // The first 16 hex characters of the SHA-1 of the database name, giving for instance
    // "<folder>/<16 hex>-Docs-42".
    const QByteArray key =
        QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return m_folder + u'/' + QString::fromLatin1(key) + u'-' + table + u'-' + QString::number(id);
}

void RecoveryCopies::save(const QString& database, const QString& table, qint64 id, const QString& name,
                          const std::function<void(const QString&)>& write, qint64 version) const
{
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("无法创建恢复文件夹“%1”。").arg(m_folder));
    const QString base = baseName(database, table, id);
    write(base + documentSuffix);
    // A missing file also reports size 0, so a callback that wrote nothing throws here.
    if (QFileInfo(base + documentSuffix).size() <= 0)
        throw AppError(QStringLiteral("无法写入恢复副本“%1”。").arg(base + documentSuffix));

    // The description is written whole, after the document it describes.
    QString text;
    // Percent-encoding keeps '=' and newlines inside values from splitting lines.
    const auto line = [&text](const char* key, const QString& value) {
        text +=
            QString::fromLatin1(key) + u'=' + QString::fromLatin1(value.toUtf8().toPercentEncoding()) + u'\n';
    };
    line("database", database);
    line("table", table);
    line("id", QString::number(id));
    line("name", name);
    line("version", QString::number(version));
    line("saved", QDateTime::currentDateTime().toString(Qt::ISODate));
    // Both pid and process are written so makerOf can fall back to the pid.
    line("pid", QString::number(QCoreApplication::applicationPid()));
    line("process", ProcessIdentity::current().toString());
    VerifiedFile::write(base + describedSuffix, text.toUtf8());
}

void RecoveryCopies::discard(const QString& database, const QString& table, qint64 id) const
{
    const QString base = baseName(database, table, id);
    // Removal results are ignored, so files already gone are fine.
    QFile::remove(base + describedSuffix);
    QFile::remove(base + documentSuffix);
}

void RecoveryCopies::discard(const Copy& copy) const
{
    discard(copy.database, copy.table, copy.id);
}

QList<RecoveryCopies::Copy> RecoveryCopies::leftFor(const QString& database) const
{
    // With an empty table and id 0 the name is "<hash>--0"; its first section plus '-' gives
    // "<hash>-".
    const QString prefix = QFileInfo(baseName(database, {}, 0)).fileName().section(u'-', 0, 0) + u'-';
    QList<Copy> copies;
    const QDir folder(m_folder);
    for (const QString& entry : folder.entryList({prefix + u'*' + describedSuffix}, QDir::Files)) {
        QFile described(folder.filePath(entry));
        if (!described.open(QIODevice::ReadOnly))
            continue;
        QHash<QString, QString> values;
        for (const QByteArray& line : described.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Lines without a key before '=' are skipped, including the trailing empty line.
            if (equals > 0)
                values.insert(QString::fromLatin1(line.left(equals)),
                              QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(equals + 1))));
        }
        // The file prefix rests on a shortened hash, so the stored database name is compared
        // exactly.
        if (values.value(QStringLiteral("database")) != database || madeByLiveOther(makerOf(values)))
            continue;
        Copy copy{database,
                  values.value(QStringLiteral("table")),
                  values.value(QStringLiteral("id")).toLongLong(),
                  values.value(QStringLiteral("name")),
                  QDateTime::fromString(values.value(QStringLiteral("saved")), Qt::ISODate),
                  {}};
        copy.file = baseName(database, copy.table, copy.id) + documentSuffix;
        copy.version = values.value(QStringLiteral("version")).toLongLong();
        // A copy whose document is missing or empty is not offered.
        if (QFileInfo(copy.file).size() > 0)
            copies << copy;
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.saved < b.saved; });
    return copies;
}
