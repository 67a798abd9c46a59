#include "render/PdfBook.h"

#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/ProcessTempFolder.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "render/BookJoin.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace {

// A node of the outline: a briefing, or a folder that holds briefings.
struct Entry {
    QString name;
    int row = -1; // result-set row of a briefing, -1 for a folder
    std::vector<Entry> children;
    int firstPage = -1; // in the book, once rendered
};

Entry entryOf(const RecordTreeModel& model, const QModelIndex& node)
{
    Entry entry;
    entry.name = model.cellText(node, QStringLiteral("Name"));
    const int kind = model.recordKind(node);
    if (kind == RecordKind::Briefing) {
        entry.row = model.recordRow(node);
        return entry;
    }
    if (kind != RecordKind::Folder)
        return entry; // a record of an unknown kind: neither briefing nor folder
    for (int i = 0; i < model.rowCount(node); ++i)
        entry.children.push_back(entryOf(model, model.index(i, 0, node)));
    return entry;
}

void collectBriefings(std::vector<Entry*>& briefings, Entry& entry)
{
    if (entry.row >= 0)
        briefings.push_back(&entry);
    for (Entry& child : entry.children)
        collectBriefings(briefings, child);
}

// Drops folders without a rendered briefing; a folder's page is its first briefing's.
bool prune(Entry& entry)
{
    if (entry.row >= 0)
        return entry.firstPage >= 0;
    std::erase_if(entry.children, [](Entry& child) { return !prune(child); });
    if (entry.children.empty())
        return false;
    entry.firstPage = entry.children.front().firstPage;
    return true;
}

// Links the entries as outline items under parent; returns how many items there are
// below parent, all open.
int addOutlineItems(QPDF& pdf, QPDFObjectHandle parent, const std::vector<Entry>& entries,
                    const std::vector<QPDFObjectHandle>& pages)
{
    int count = 0;
    QPDFObjectHandle previous;
    for (const Entry& entry : entries) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.name.toStdString()));
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest", QPDFObjectHandle::newArray(
                                     {pages.at(size_t(entry.firstPage)), QPDFObjectHandle::newName("/Fit")}));
        if (previous.isInitialized()) {
            item.replaceKey("/Prev", previous);
            previous.replaceKey("/Next", item);
        } else {
            parent.replaceKey("/First", item);
        }
        parent.replaceKey("/Last", item);
        previous = item;
        ++count;
        if (!entry.children.empty()) {
            const int below = addOutlineItems(pdf, item, entry.children, pages);
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            count += below;
        }
    }
    return count;
}

void addOutline(QPDF& pdf, const std::vector<Entry>& entries)
{
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const int count = addOutlineItems(pdf, outlines, entries, pages);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

// The current briefing's document for the worker. A scratch file that lives for one
// render: written whole and checked, but not synced to disk, which would cost more
// than the render.
void writeSource(const QByteArray& document, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.flush())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
}

} // namespace

namespace PdfBook {

QString skippedMessage(const QStringList& names)
{
    return QStringLiteral("以下交底无法生成，已跳过：\n") + names.join(u'\n');
}

PdfBookResult write(Connection& project, qint64 folderId, const QString& target, RenderWorker& worker,
                    const PdfBookOptions& options, const PdfBookProgress& progress)
{
    return write(project, folderId, target, std::vector<RenderWorker*>{&worker}, options, progress);
}

PdfBookResult write(Connection& project, qint64 folderId, const QString& target,
                    const std::vector<RenderWorker*>& workers, const PdfBookOptions& options,
                    const PdfBookProgress& progress)
{
    RenderPool pool(workers);
    return write(project, folderId, target, pool, options, progress);
}

PdfBookResult write(Connection& project, qint64 folderId, const QString& target, RenderPool& pool,
                    const PdfBookOptions& options, const PdfBookProgress& progress)
{
    // The index without its documents: each blob is read when its briefing's turn comes.
    Recordset index(project);
    index.open(options.index);
    RecordTreeModel model({QStringLiteral("ID"), QStringLiteral("Pid"), -1, {QStringLiteral("Name")}});
    model.setDataSet(&index);

    Entry top;
    QModelIndex scope;
    for (const QModelIndex& node : model.nodes()) {
        if (model.cellText(node, QStringLiteral("ID")).toLongLong() == folderId &&
            model.recordKind(node) == RecordKind::Folder)
            scope = node;
    }
    for (int i = 0; i < model.rowCount(scope); ++i)
        top.children.push_back(entryOf(model, model.index(i, 0, scope)));
    std::vector<Entry*> briefings;
    collectBriefings(briefings, top);
    if (briefings.empty())
        throw AppError(QStringLiteral("所选范围内没有交底。"));

    QTemporaryDir work(ProcessTempFolder::exchangeFolder() + QStringLiteral("book-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));

    PdfBookResult result;
    const int total = int(briefings.size());
    BookJoin book;
    // Each worker with room in its queue takes the next briefing (it starts on it as
    // soon as it has answered the one before); the results join the book in tree
    // order as soon as every briefing before them has. A briefing whose document is
    // byte for byte one rendered before (a copy in another folder) reuses its pages.
    enum class State { Waiting, Rendered, Failed, Copy };
    std::vector<State> states(size_t(total), State::Waiting);
    std::vector<int> originals(size_t(total), -1);
    QHash<QByteArray, int> rendered; // a document's digest: the first briefing with it
    struct Job {
        RenderWorker* worker;
        int briefing;
    };
    std::vector<Job> jobs; // in the order sent
    std::deque<int> retry; // briefings sent to a worker that died before it started on them
    const auto source = [&](int n) { return work.filePath(QStringLiteral("%1.dat").arg(n)); };
    const auto pdf = [&](int n) { return work.filePath(QStringLiteral("%1.pdf").arg(n)); };
    int next = 0;                       // the next briefing to hand out
    int merged = 0;                     // briefings joined to the book (or skipped) so far
    std::optional<QByteArray> document; // the next briefing's, once read
    while (merged < total) {
        // Answers first, so that a free worker gets its next briefing before the book
        // takes the pages it made. Only a worker's oldest briefing can have an answer.
        bool answered = false;
        std::vector<Job> waiting;
        std::set<RenderWorker*> polled;
        std::set<RenderWorker*> died;
        for (const Job& job : jobs) {
            if (died.count(job.worker)) { // never started on: another worker takes it
                retry.push_back(job.briefing);
                continue;
            }
            if (!polled.insert(job.worker).second) {
                waiting.push_back(job);
                continue;
            }
            try {
                if (!job.worker->finished()) {
                    waiting.push_back(job);
                    continue;
                }
                states[size_t(job.briefing)] = State::Rendered;
            } catch (const WorkerFailure&) { // the worker died on it
                states[size_t(job.briefing)] = State::Failed;
                died.insert(job.worker);
            } catch (const AppError&) { // the engine's refusal
                states[size_t(job.briefing)] = State::Failed;
            }
            QFile::remove(source(job.briefing));
            answered = true;
        }
        jobs = std::move(waiting);
        while (!retry.empty()) {
            RenderWorker* worker = pool.workerWithRoom();
            if (!worker)
                break;
            const int briefing = retry.front();
            retry.pop_front();
            try {
                worker->begin(source(briefing), pdf(briefing), briefings[size_t(briefing)]->name,
                              options.fields, options.changeMarks);
                jobs.push_back({worker, briefing});
            } catch (const AppError&) {
                states[size_t(briefing)] = State::Failed;
            }
        }
        while (retry.empty() && next < total) {
            const Entry& briefing = *briefings[size_t(next)];
            if (!document) {
                try {
                    index.moveTo(briefing.row);
                    document = index.value(QStringLiteral("OLE")).toByteArray();
                } catch (const AppError&) {
                    states[size_t(next++)] = State::Failed;
                    continue;
                }
            }
            const QByteArray digest = QCryptographicHash::hash(*document, QCryptographicHash::Sha256);
            const int original = rendered.value(digest, -1);
            RenderWorker* worker = original >= 0 ? nullptr : pool.workerWithRoom();
            if (original < 0 && !worker)
                break;
            if (progress && !progress(merged, total, briefing.name)) {
                for (const Job& job : jobs)
                    job.worker->channel().kill();
                result.cancelled = true;
                return result;
            }
            if (original >= 0) {
                states[size_t(next)] = State::Copy;
                originals[size_t(next)] = original;
            } else {
                try {
                    writeSource(*document, source(next));
                    worker->begin(source(next), pdf(next), briefing.name, options.fields,
                                  options.changeMarks);
                    jobs.push_back({worker, next});
                    rendered.insert(digest, next);
                } catch (const AppError&) {
                    states[size_t(next)] = State::Failed;
                }
            }
            document.reset();
            ++next;
        }
        const int before = merged;
        for (; merged < total && states[size_t(merged)] != State::Waiting; ++merged) {
            Entry& briefing = *briefings[size_t(merged)];
            const int from = states[size_t(merged)] == State::Copy ? originals[size_t(merged)] : merged;
            const int first = states[size_t(from)] == State::Rendered ? book.append(pdf(from)) : -1;
            if (first < 0) {
                result.skipped.append(briefing.name);
                continue;
            }
            briefing.firstPage = first;
            ++result.briefings;
        }
        // Nothing moved: every worker is busy.
        if (!answered && merged == before)
            pool.waitForAny(1000);
    }
    if (progress && !progress(total, total, {})) {
        result.cancelled = true;
        return result;
    }
    if (result.briefings == 0)
        throw AppError(PdfBook::skippedMessage(result.skipped));
    result.pages = book.pageCount();

    QPDF& joined = book.document();
    if (options.outline && prune(top))
        addOutline(joined, top.children);
    if (!options.title.isEmpty()) {
        QPDFObjectHandle info = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(options.title.toStdString()));
        joined.getTrailer().replaceKey("/Info", info);
    }

    const QString partial = target + QStringLiteral(".partial");
    try {
        book.write(partial);
    } catch (const std::exception& error) {
        QFile::remove(partial);
        throw FileError(
            QStringLiteral("无法写入文件“%1”：%2").arg(target, QString::fromLocal8Bit(error.what())), target,
            QString::fromLocal8Bit(error.what()));
    }
    VerifiedFile::moveOver(partial, target);
    return result;
}

} // namespace PdfBook
