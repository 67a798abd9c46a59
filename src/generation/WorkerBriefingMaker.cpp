/*
 * Generates briefings by sending requests to a worker process over m_channel, passing the
 * documents through scratch files. setStyle() must succeed first: it creates the scratch folder
 * once, writes the style there and asks the worker to check it. m_stylePath stays set only when
 * that check passes, and make() requires it. Each make() writes the material under a numbered
 * name, asks the worker to generate the briefing, turns a failed answer into MaterialSkipped or
 * StyleFailure, and reads the result back. After a material the worker is stopped if its memory
 * has grown past the limit.
 */
#include "generation/WorkerBriefingMaker.h"

#include "data/ProcessTempFolder.h"
#include "render/RenderWorker.h"
#include "worker/WorkerPrograms.h"

#include <QFile>

namespace {

// Scratch files for the worker: written whole, not synced (they live for one request).
void writeScratch(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write, or a size that differs after flushing, counts as failure just like an open
    // error; the partial file is removed before throwing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush() || file.size() != bytes.size()) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        throw AppError(QStringLiteral("无法写入临时文件“%1”：%2").arg(path, reason));
    }
}

} // namespace

WorkerBriefingMaker::WorkerBriefingMaker(const QString& program)
    : m_channel(program.isEmpty() ? WorkerPrograms::render() : program, RenderWorker::arguments())
{
}

WorkerBriefingMaker::~WorkerBriefingMaker() = default;

QString WorkerBriefingMaker::scratch(const QString& name) const
{
    // m_folder exists only after setStyle() has created it. make() reaches this only once
    // m_stylePath is set, which means the folder exists.
    return m_folder->filePath(name);
}

double WorkerBriefingMaker::workerMegabytes() const
{
    const qint64 pid = m_channel.processId();
    if (pid <= 0)
        return 0;
    // Linux reports VmRSS in kilobytes, e.g. "VmRSS:   204800 kB" gives 204800 / 1024 = 200
    // megabytes. A missing process or an unreadable file gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void WorkerBriefingMaker::setStyle(const QByteArray& style, const QString& styleName)
{
    // The folder is created once and kept for later styles and materials; a failed creation leaves
    // m_folder empty, so the next call tries again.
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>(ProcessTempFolder::exchangeFolder() +
                                                   QStringLiteral("generation-XXXXXX"));
        if (!m_folder->isValid()) {
            const QString reason = m_folder->errorString();
            m_folder.reset();
            throw AppError(QStringLiteral("无法在临时文件夹中建立生成交底用的文件夹：%1").arg(reason));
        }
    }
    m_styleName = styleName;
    // Each new style overwrites the same style.dat.
    m_stylePath = scratch(QStringLiteral("style.dat"));
    writeScratch(m_stylePath, style);
    WorkerRequest check{WorkerTask::check};
    check.source = m_stylePath;
    check.allowEmpty = true;
    WorkerAnswer answer;
    // A worker lost while it loads the style is replaced once: one crash of the engine
    // does not stop the run.
    for (int attempt = 1;; ++attempt) {
        try {
            answer = m_channel.askWhileEventsFlow(check);
            break;
        } catch (const WorkerFailure& failure) {
            if (attempt < 2)
                continue;
            // Clearing the path makes make() refuse to work until a later setStyle() succeeds.
            m_stylePath.clear();
            throw StyleFailure(
                QStringLiteral("打开交底样式“%1”时文档引擎出错：%2").arg(styleName, failure.message()));
        }
    }
    if (answer.ok)
        return;
    m_stylePath.clear();
    if (answer.reason == WorkerReason::encrypted)
        throw StyleFailure(QStringLiteral("交底样式“%1”已加密，无法打开，没有生成交底。").arg(styleName));
    throw StyleFailure(QStringLiteral("无法打开交底样式“%1”：文件已损坏，或者不是 Word 文档。没有生成交底。")
                           .arg(styleName));
}

QByteArray WorkerBriefingMaker::make(const QByteArray& material, const QString& materialName,
                                     const BriefingFields& fields)
{
    if (m_stylePath.isEmpty())
        throw StyleFailure(QStringLiteral("没有可用的交底样式，无法生成交底。"));
    // Each call numbers its files, e.g. the third make() uses material-3.dat and briefing-3.docx,
    // so files from different calls never share a name.
    const int number = ++m_made;
    const QString materialPath = scratch(QStringLiteral("material-%1.dat").arg(number));
    const QString target = scratch(QStringLiteral("briefing-%1.docx").arg(number));
    // The destructor removes both files on every way out of make(), including each throw below.
    struct Cleanup {
        QStringList files;
        ~Cleanup()
        {
            for (const QString& file : files)
                QFile::remove(file);
        }
    } cleanup{{materialPath, target}};
    writeScratch(materialPath, material);

    WorkerRequest generate{WorkerTask::generate};
    generate.style = m_stylePath;
    generate.source = materialPath;
    generate.target = target;
    generate.name = materialName;
    generate.fields = fields;
    WorkerAnswer answer;
    try {
        answer = m_channel.askWhileEventsFlow(generate);
    } catch (const WorkerFailure& failure) {
        // The worker is gone; the next material starts a new one.
        throw MaterialSkipped(
            SkipReason::engineFailed,
            QStringLiteral("生成交底“%1”时文档引擎出错：%2").arg(materialName, failure.message()));
    }

    if (!answer.ok) {
        const WorkerReason reason = answer.reason;
        // A style failure inside the worker is reported as StyleFailure with the worker's message,
        // not as a skipped material.
        if (reason == WorkerReason::style)
            throw StyleFailure(QStringLiteral("无法打开交底样式“%1”：%2").arg(m_styleName, answer.error));
        if (reason == WorkerReason::unreadable)
            throw MaterialSkipped(
                SkipReason::unreadable,
                QStringLiteral("素材“%1”无法读取：文件已损坏，或者不是 Word 文档。").arg(materialName));
        if (reason == WorkerReason::encrypted)
            throw MaterialSkipped(SkipReason::encrypted,
                                  QStringLiteral("素材“%1”已加密，无法读取。").arg(materialName));
        if (reason == WorkerReason::resultUnreadable)
            throw MaterialSkipped(SkipReason::resultUnreadable,
                                  QStringLiteral("交底“%1”生成后无法再次打开，没有保存。").arg(materialName));
        // Any other reason counts as an engine failure for this material.
        throw MaterialSkipped(
            SkipReason::engineFailed,
            QStringLiteral("生成交底“%1”时文档引擎出错：%2").arg(materialName, answer.error));
    }

    QFile result(target);
    if (!result.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取生成的交底“%1”：%2").arg(materialName, result.errorString()));
    const QByteArray bytes = result.readAll();
    // An empty file, or a read shorter than the file's size, is treated as unreadable.
    if (bytes.isEmpty() || bytes.size() != result.size())
        throw AppError(QStringLiteral("无法读取生成的交底“%1”。").arg(materialName));
    // The engine's caches grow with every document; a fresh worker starts small.
    if (m_memoryLimit > 0 && workerMegabytes() > m_memoryLimit)
        m_channel.stop();
    return bytes;
}
