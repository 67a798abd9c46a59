/*
 * Keeps one text journal per project while a generation run goes on. begin() writes the header
 * lines (percent-encoded project path, style, pid, process identity, material list); markDone()
 * and markStored() append "done=" and "stored=material:record" lines; finish() deletes the file;
 * leftFor() reads it back. The file name comes from a hash of the project path, so every call for
 * a project must pass the same path string. Marks without a preceding begin() create a file with
 * no materials line, which leftFor() never reports.
 */
#include "generation/GenerationJournal.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Comma-separated decimal ids; an empty list gives an empty string.
QString idList(const QList<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(u',');
}

QList<qint64> parseIds(const QString& text)
{
    QList<qint64> ids;
    // SkipEmptyParts makes an empty value an empty list; a part that is not a number reads as 0.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        ids << part.toLongLong();
    return ids;
}

} // namespace

GenerationJournal::GenerationJournal(QString folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString GenerationJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/generation");
}

QString GenerationJournal::fileOf(const QString& project) const
{
    // The first 16 hex digits of the SHA-1 of the UTF-8 path name the file; another spelling of
    // the same path gives another journal.
    const QByteArray key =
        QCryptographicHash::hash(project.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return m_folder + u'/' + QString::fromLatin1(key) + QStringLiteral(".journal");
}

void GenerationJournal::begin(const QString& project, qint64 styleId, const QList<qint64>& materials) const
{
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("无法创建文件夹“%1”。").arg(m_folder));
    // Concatenated, not arg(): the encoded path holds "%".
    const QByteArray text = "project=" + project.toUtf8().toPercentEncoding() +
                            "\nstyle=" + QByteArray::number(styleId) +
                            "\npid=" + QByteArray::number(QCoreApplication::applicationPid()) +
                            "\nprocess=" + ProcessIdentity::current().toString().toLatin1() +
                            "\nmaterials=" + idList(materials).toLatin1() + '\n';
    // The whole header goes in one write that replaces any earlier journal, so done lines of an
    // older run do not carry over.
    VerifiedFile::write(fileOf(project), text);
}

void GenerationJournal::markDone(const QString& project, qint64 material) const
{
    markDone(project, QList<qint64>{material});
}

void GenerationJournal::markDone(const QString& project, const QList<qint64>& materials) const
{
    QByteArray lines;
    for (qint64 material : materials)
        lines += "done=" + QByteArray::number(material) + '\n';
    append(project, lines);
}

void GenerationJournal::markStored(const QString& project,
                                   const QList<QPair<qint64, qint64>>& briefings) const
{
    QByteArray lines;
    for (const auto& [material, briefing] : briefings)
        lines += "stored=" + QByteArray::number(material) + ':' + QByteArray::number(briefing) + '\n';
    append(project, lines);
}

// One write for all the lines: a kill leaves a prefix of them.
void GenerationJournal::append(const QString& project, const QByteArray& lines) const
{
    // An empty list neither writes nor creates the file.
    if (lines.isEmpty())
        return;
    QFile file(fileOf(project));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(lines) != lines.size() ||
        !file.flush())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(file.fileName(), file.errorString()));
}

void GenerationJournal::finish(const QString& project) const
{
    // The result is ignored; a missing journal is already finished.
    QFile::remove(fileOf(project));
}

std::optional<GenerationJournal::Run> GenerationJournal::leftFor(const QString& project) const
{
    QFile file(fileOf(project));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Run run;
    bool hasMaterials = false;
    // A line cut off by the kill has no line end and is not counted.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The last piece of the split follows the final '\n': empty when the file ends cleanly, a
    // cut-off line otherwise; both are skipped. "a\nb" reads only "a".
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        // section splits at the first '=', so the value keeps any later '='.
        const QString key = line.section(u'=', 0, 0);
        const QString value = line.section(u'=', 1);
        if (key == QLatin1String("project"))
            run.project = QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1()));
        else if (key == QLatin1String("style"))
            run.styleId = value.toLongLong();
        else if (key == QLatin1String("process"))
            run.process = ProcessIdentity::parse(value);
        else if (key == QLatin1String("pid") && !run.process.isValid())
            run.process = ProcessIdentity::parse(value); // a journal written before identities
        else if (key == QLatin1String("materials")) {
            run.materials = parseIds(value);
            hasMaterials = true;
        } else if (key == QLatin1String("done")) {
            run.done << value.toLongLong();
        } else if (key == QLatin1String("stored")) {
            run.unconfirmed.append(
                {value.section(u':', 0, 0).toLongLong(), value.section(u':', 1).toLongLong()});
        }
    }
    // A stored entry whose material also has a done line was committed: stored=5:12 followed by
    // done=5 drops (5,12).
    run.unconfirmed.removeIf(
        [&run](const QPair<qint64, qint64>& stored) { return run.done.contains(stored.first); });
    // A journal without its materials line, one written for another project path, or one whose
    // process still runs is not reported.
    if (!hasMaterials || run.project != project || run.process.isAlive())
        return std::nullopt;
    return run;
}
