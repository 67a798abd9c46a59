#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ProjectExport;
class RenderWorker;

struct DocxExportResult {
    int written = 0;     // .docx files written
    QStringList skipped; // briefings that could not be read, in tree order
};

// Called before each briefing (done: how many were handled so far; its name).
using DocxExportProgress = std::function<void(int done, int total, const QString& name)>;

// Writes the briefings of a project as Word 2007 files into a folder tree that mirrors
// the index: a folder of the index becomes a sub-folder, a briefing NAME.docx. Names are
// made safe file names (SafeFileName), numbered when two are alike, and nothing is
// written outside the target folder. A briefing stored as .docx is written as stored;
// one in another format (.doc) is converted by the rendering worker; one that the
// worker cannot read is skipped and listed.
namespace DocxExport {

// The briefings under folderId (0: the whole project) into target, which must not
// exist yet or be empty: nothing there is overwritten. Throws AppError when target
// cannot be used or made, or when the scope holds no briefing.
DocxExportResult write(ProjectExport& project, qint64 folderId, const QString& target, RenderWorker& worker,
                       const DocxExportProgress& progress);

// "以下交底无法导出，已跳过：" and the names, one a line.
QString skippedMessage(const QStringList& names);

} // namespace DocxExport
