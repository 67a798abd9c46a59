#pragma once

#include "data/Statements.h"
#include "render/RenderPool.h"
#include "render/RenderWorker.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Connection;

struct PdfBookOptions {
    bool outline = true;      // the bookmarks pane mirrors the folder tree
    QString title;            // the document's title; empty for none
    FieldValues fields;       // overview values written into every briefing
    bool changeMarks = false; // tracked changes as marks; else read as accepted
    // The project's own rows: a project on a server shares its tables with others.
    SqlStatement index = Statements::indexAll();
};

struct PdfBookResult {
    int briefings = 0; // briefings in the book
    int pages = 0;
    QStringList skipped; // briefings that could not be rendered, in tree order
    bool cancelled = false;
};

// Called before each briefing is handed to a worker (done: how many have joined the
// book or been skipped so far; the briefing's name) and once at the end (done ==
// total, empty name); answering false cancels the run.
using PdfBookProgress = std::function<bool(int done, int total, const QString& name)>;

// One PDF of the briefings under a folder of a project's index, in tree order, each
// rendered by the worker and starting on a new page, merged with qpdf.
namespace PdfBook {

// The briefings under folderId (sub-folders included), or the whole project when
// folderId names no folder. The book is written to a partial file and moved over
// target at the end; a cancelled or failed run leaves no partial file and target as it
// was. A briefing the worker cannot render (or dies on) is skipped and listed; one whose
// document is byte for byte that of an earlier one takes that one's pages. Throws
// AppError when the scope holds no briefing, none could be rendered, or the file
// cannot be written.
PdfBookResult write(Connection& project, qint64 folderId, const QString& target, RenderWorker& worker,
                    const PdfBookOptions& options, const PdfBookProgress& progress);

// The same with several workers rendering at once (one briefing each at a time).
PdfBookResult write(Connection& project, qint64 folderId, const QString& target,
                    const std::vector<RenderWorker*>& workers, const PdfBookOptions& options,
                    const PdfBookProgress& progress);

// The same with the workers of a pool, kept running for the next book: each briefing
// goes to the next worker that is free, and a worker past the pool's memory limit is
// replaced between briefings. A cancelled run ends the workers that were at it.
PdfBookResult write(Connection& project, qint64 folderId, const QString& target, RenderPool& pool,
                    const PdfBookOptions& options, const PdfBookProgress& progress);

// "以下交底无法生成，已跳过：" and the names, one a line.
QString skippedMessage(const QStringList& names);

} // namespace PdfBook
