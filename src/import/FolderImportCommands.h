#pragma once

#include "worker/WorkerProtocol.h"

#include <QList>
#include <QSet>
#include <QString>

class Connection;
struct FolderImportPlan;
struct ImportOutcome;
class Prompter;
class QWidget;
struct ImportTarget;

// The menu commands: a folder of Word files into the library or a project, and the
// library's old-format materials converted. Each asks what it needs, checks with a
// progress window, shows the preview, writes in one transaction with progress and
// 取消, and ends with a summary naming every file left out and why. Failures are
// messages through the prompter.

// The end box of an import: what was made, and the files left out with their reasons,
// the first few in the text and every one in the detail (shown on request).
struct ImportSummary {
    QString text;
    QString detail; // empty when nothing was left out

    static ImportSummary of(const FolderImportPlan& plan, const ImportOutcome& outcome, const QString& what,
                            const QSet<int>& leftOut);
};

// Where an import into target puts things, as the preview says it: 素材库分类“地基”,
// 素材库顶层, 工程文件夹“主体”, 工程“滨江花园”的目录顶层.
QString importDestination(Connection& database, const ImportTarget& target);

// 素材库 › 导入文件夹…: the folder's sub-folders become categories under intoCategory
// (0: the top). Returns the categories made directly there (to expand), empty when
// nothing was imported. folder empty: the user chooses it.
namespace LibraryFolderImport {
QList<qint64> run(QWidget* parent, Connection& library, qint64 intoCategory, Prompter& prompter,
                  const QString& folder = {});
}

// 工程 › 导入文件夹为交底…: sub-folders become index folders under the target's
// folder (ImportTarget::project, or serverProject for a project on a server), files
// briefings; old formats converted and the overview values written into their
// bookmarks only when the user ticks it. Returns the folders made directly there.
namespace ProjectFolderImport {
QList<qint64> run(QWidget* parent, Connection& project, const ImportTarget& into, const FieldValues& overview,
                  Prompter& prompter, const QString& folder = {});
}

// 素材库 › 转换旧格式素材…: returns how many materials were converted.
namespace MaterialConversionCommand {
int run(QWidget* parent, Connection& library, Prompter& prompter);
}
