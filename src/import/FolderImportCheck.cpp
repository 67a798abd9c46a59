/*
 * Checks every file of an import plan and gives each one a verdict, using one parsing worker
 * alongside one or more rendering engine workers. FileRun::prepare reads a file, hashes it and
 * asks the parser. A plain .docx read there needs no engine; other files are copied into the
 * plan's scratch folder and queued as engine requests. run() keeps that queue at most twice the
 * engine count, hands queued requests to idle engines, polls each engine for an answer and passes
 * it to FileRun::finish, calling progress every round. Once every file is decided,
 * markDuplicates() marks later copies of an already seen document using the content hash and the
 * whitespace-free text.
 */
#include "import/FolderImportCheck.h"

#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "import/FolderImportPlan.h"
#include "render/RenderWorker.h"
#include "render/WordFileCheck.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

QByteArray KnownDocuments::hashOf(const QByteArray& bytes)
{
    // SHA-256 of the whole file, so identical bytes match regardless of name or folder.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString KnownDocuments::normalised(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Every whitespace character is dropped, so texts that differ only in spacing or line breaks
    // compare equal; "a b\nc" and "abc" both give "abc".
    for (const QChar c : text) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

namespace {

bool isZipPackage(const QByteArray& bytes)
{
    // Office Open XML packages are zip archives; only files that begin like one are sent to the
    // text reader.
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

ImportVerdict verdictOf(WorkerReason reason)
{
    switch (reason) {
    case WorkerReason::notWord: return ImportVerdict::notWord;
    case WorkerReason::encrypted: return ImportVerdict::encrypted;
    // A refusal by the worker is reported as tooLarge; any reason not listed here counts as
    // unreadable.
    case WorkerReason::refused: return ImportVerdict::tooLarge;
    default: return ImportVerdict::unreadable;
    }
}

// One file on its way through the workers.
class FileRun {
public:
    FileRun(FolderImportPlan& plan, const ImportOptions& options, WorkerChannel& parser)
        : m_plan(plan)
        , m_options(options)
        , m_parser(parser)
    {
    }

    // Reads the file and asks the parsing worker; the verdict when that decides it,
    // nothing when the file needs an engine (its request is then in engineRequest).
    std::optional<ImportVerdict> prepare(int n, WorkerRequest& engineRequest)
    {
        ImportFile& file = m_plan.files[n];
        const QFileInfo info(file.path);
        // Cheap checks on the file's metadata come before the file is read.
        if (!info.isFile())
            return ImportVerdict::unreadable;
        if (info.size() > WordFileCheck::maxFileBytes)
            return ImportVerdict::tooLarge;
        QFile source(file.path);
        if (!source.open(QIODevice::ReadOnly))
            return ImportVerdict::unreadable;
        // One byte past the limit is read, so a file that grew after the size check is still
        // caught.
        const QByteArray bytes = source.read(WordFileCheck::maxFileBytes + 1);
        if (bytes.size() > WordFileCheck::maxFileBytes)
            return ImportVerdict::tooLarge;
        if (bytes.isEmpty())
            return ImportVerdict::empty;
        // The hash is kept for every file that reaches the parser, however it is decided later.
        file.hash = KnownDocuments::hashOf(bytes);
        try {
            switch (WordFileCheck::sniff(bytes, m_parser)) {
            case WordFileCheck::Result::encrypted: return ImportVerdict::encrypted;
            case WordFileCheck::Result::refused: return ImportVerdict::tooLarge;
            case WordFileCheck::Result::unreadable: return ImportVerdict::unreadable;
            case WordFileCheck::Result::word: break;
            }
            const bool plainDocx = info.suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0;
            // Only a .docx that is a zip and needs no fields filled in can be taken as it is: it
            // is stored at its own path, and the engine never sees it.
            if (plainDocx && isZipPackage(bytes) && m_options.fields.isEmpty()) {
                WorkerRequest read{WorkerTask::readText};
                read.bytes = bytes;
                const WorkerAnswer answer = m_parser.ask(read);
                if (answer.ok) {
                    file.text = KnownDocuments::normalised(answer.text);
                    file.stored = file.path;
                    return ImportVerdict::comes;
                }
                // What our reader cannot read the engine may still repair.
            }
        } catch (const WorkerFailure&) {
            // A parser that fails or stalls costs only this file.
            return ImportVerdict::unreadable;
        }
        return engineRequestFor(n, bytes, engineRequest);
    }

    // The engine's answer for file n.
    ImportVerdict finish(int n, const WorkerAnswer& answer, const WorkerRequest& request)
    {
        ImportFile& file = m_plan.files[n];
        // The input copy is removed whatever the answer.
        QFile::remove(request.source);
        if (!answer.ok) {
            QFile::remove(request.target);
            return verdictOf(answer.reason);
        }
        file.text = KnownDocuments::normalised(answer.text);
        // The target is kept only when it is the file to be stored, that is when the engine wrote
        // a converted or filled-in copy.
        if (file.stored != request.target)
            QFile::remove(request.target);
        return ImportVerdict::comes;
    }

private:
    std::optional<ImportVerdict> engineRequestFor(int n, const QByteArray& bytes, WorkerRequest& request)
    {
        ImportFile& file = m_plan.files[n];
        const QString suffix = QFileInfo(file.path).suffix().toLower();
        // The worker sees only the exchange folder: the bytes go there under a plain name.
        const QString input = m_plan.scratch->filePath(QStringLiteral("in-%1.%2").arg(n).arg(suffix));
        QFile copy(input);
        // A short write or a failed flush fails the whole check with AppError, not just this one
        // file.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
            throw AppError(QStringLiteral("无法在临时文件夹中复制文件“%1”。").arg(file.path));
        copy.close();
        // Without conversion or fields the engine only reads the file, and the original path
        // remains the stored one.
        const bool written = m_options.convert || !m_options.fields.isEmpty();
        const QString targetSuffix = m_options.convert ? QStringLiteral("docx") : suffix;
        request = WorkerRequest{WorkerTask::importWord};
        request.name = file.name;
        request.source = input;
        request.target = m_plan.scratch->filePath(QStringLiteral("out-%1.%2").arg(n).arg(targetSuffix));
        request.fields = m_options.fields;
        // stored is set before the engine runs; a later verdict other than comes clears it through
        // decide() in run().
        file.stored = written ? request.target : file.path;
        return std::nullopt;
    }

    FolderImportPlan& m_plan;
    const ImportOptions& m_options;
    WorkerChannel& m_parser;
};

struct Engine {
    std::unique_ptr<WorkerChannel> channel;
    // -1 while the engine is idle.
    int file = -1; // in work
    WorkerRequest request;
};

} // namespace

FolderImportCheck::FolderImportCheck(FolderImportPlan& plan, ImportOptions options)
    : m_plan(plan)
    , m_options(std::move(options))
{
}

bool FolderImportCheck::run(const Progress& progress)
{
    // The scratch folder is shared with the plan; a plan that already has one keeps it.
    if (!m_plan.scratch) {
        m_plan.scratch = std::make_shared<QTemporaryDir>(ProcessTempFolder::exchangeFolder() +
                                                         QStringLiteral("import-XXXXXX"));
    }
    if (!m_plan.scratch->isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(m_plan.scratch->errorString()));

    WorkerChannel parser(m_options.parseProgram.isEmpty() ? WorkerPrograms::parse() : m_options.parseProgram);
    // Each parser request gets ten seconds.
    parser.setTimeout(10000);
    const QString renderProgram =
        m_options.renderProgram.isEmpty() ? RenderWorker::defaultProgram() : m_options.renderProgram;
    const QStringList renderArguments = RenderWorker::arguments();
    // There is at least one engine, however small the configured count.
    std::vector<Engine> engines(size_t(qMax(1, m_options.workers)));
    for (Engine& engine : engines)
        engine.channel = std::make_unique<WorkerChannel>(renderProgram, renderArguments);

    FileRun files(m_plan, m_options, parser);
    std::deque<std::pair<int, WorkerRequest>> waiting;
    const int total = int(m_plan.files.size());
    int next = 0;
    int done = 0;
    int skipped = 0;
    // Each file is decided once, either straight from prepare or from its engine's answer. done
    // counts these decisions and ends the loop; skipped counts every verdict other than comes.
    auto decide = [&](int n, ImportVerdict verdict) {
        m_plan.files[n].verdict = verdict;
        if (verdict != ImportVerdict::comes) {
            m_plan.files[n].stored.clear();
            ++skipped;
        }
        ++done;
    };

    while (done < total) {
        // The parsing worker is quick: it keeps a few files ready for each engine.
        if (next < total && waiting.size() < engines.size() * 2) {
            WorkerRequest request;
            const int n = next++;
            if (const std::optional<ImportVerdict> verdict = files.prepare(n, request))
                decide(n, *verdict);
            else
                waiting.emplace_back(n, std::move(request));
        }
        QList<WorkerChannel*> busy;
        for (Engine& engine : engines) {
            // An idle engine takes the oldest waiting request before it is polled.
            if (engine.file < 0 && !waiting.empty()) {
                engine.file = waiting.front().first;
                engine.request = std::move(waiting.front().second);
                waiting.pop_front();
                engine.channel->send(engine.request);
            }
            if (engine.file < 0)
                continue;
            try {
                // When no answer is in hand yet, the engine stays in busy for the wait below.
                if (const std::optional<WorkerAnswer> answer = engine.channel->typedAnswer()) {
                    decide(engine.file, files.finish(engine.file, *answer, engine.request));
                    engine.file = -1;
                    continue;
                }
            } catch (const WorkerFailure&) {
                // A file that kills or stalls the engine costs that worker only.
                decide(engine.file, files.finish(engine.file, WorkerAnswer::failure(WorkerReason::engine),
                                                 engine.request));
                engine.file = -1;
                continue;
            }
            busy << engine.channel.get();
        }
        // When progress returns false the check stops at once and run() returns false.
        if (progress && !progress(done, total, skipped))
            return false; // the workers end with their channels
        const bool moreToPrepare = next < total && waiting.size() < engines.size() * 2;
        // The wait is skipped while files can still be prepared, so preparing never waits on the
        // engines; when it does happen, it lasts at most 100 ms.
        if (!busy.isEmpty() && !moreToPrepare)
            WorkerChannel::waitForAny(busy, 100);
    }
    markDuplicates();
    if (progress)
        progress(total, total, total - m_plan.comingCount());
    return true;
}

void FolderImportCheck::markDuplicates()
{
    if (!m_options.skipDuplicates)
        return;
    // Works on a copy, so documents met in this run do not change m_known.
    KnownDocuments seen = m_known;
    // Of copies in several formats, the .docx one stays (generation composes it
    // natively), then the one nearest the chosen folder; the disk's order decides last.
    QList<int> order;
    for (int n = 0; n < m_plan.files.size(); ++n)
        order << n;
    const auto depth = [](const ImportFile& file) { return file.relative.count(u'/'); };
    const auto isDocx = [](const ImportFile& file) {
        return file.path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
    };
    // stable_sort keeps the disk's order among ties. For example, a/b/c/x.docx comes before a
    // top-level x.doc, and of two .doc files at the same depth the earlier one stays.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const ImportFile& left = m_plan.files[a];
        const ImportFile& right = m_plan.files[b];
        if (isDocx(left) != isDocx(right))
            return isDocx(left);
        return depth(left) < depth(right);
    });
    QSet<QString> fromThisRun;
    for (int n : std::as_const(order)) {
        ImportFile& file = m_plan.files[n];
        if (file.verdict != ImportVerdict::comes)
            continue;
        // Identical bytes are tried first. Matching text is tried only when the file has text, so
        // two files that both lack text are never called duplicates by text.
        QString sameAs = seen.byHash.value(file.hash);
        if (sameAs.isNull() && !file.text.isEmpty())
            sameAs = seen.byText.value(file.text);
        if (!sameAs.isNull()) {
            file.verdict = ImportVerdict::duplicate;
            file.sameAs = sameAs;
            // Tells whether the original is a file of this run rather than a document known before
            // the run.
            file.sameAsFile = fromThisRun.contains(sameAs);
            // A scratch copy written by the engine is removed; the user's own file never is.
            if (file.stored != file.path)
                QFile::remove(file.stored);
            file.stored.clear();
            continue;
        }
        // A file of this run is named by its path below the chosen folder: two files may
        // share a name.
        seen.byHash.insert(file.hash, file.relative);
        if (!file.text.isEmpty())
            seen.byText.insert(file.text, file.relative);
        fromThisRun.insert(file.relative);
    }
}
