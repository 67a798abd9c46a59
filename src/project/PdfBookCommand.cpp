#include "project/PdfBookCommand.h"

#include "common/Prompter.h"
#include "data/RecordTreeModel.h"
#include "project/ProjectFields.h"

#include <QApplication>
#include <QProgressDialog>

namespace PdfBookCommand {

Scope scopeOf(const RecordTreeModel& index, const QModelIndex& focused)
{
    if (focused.isValid() && index.cellText(focused, QStringLiteral("Tid")) == QLatin1String("0"))
        return {index.cellText(focused, QStringLiteral("ID")).toLongLong(),
                QStringLiteral("文件夹“%1”").arg(index.cellText(focused, QStringLiteral("Name")))};
    return {0, QStringLiteral("整个工程")};
}

PdfBookOptions optionsOf(const ProjectFieldList& fields, bool outline)
{
    PdfBookOptions options;
    options.outline = outline;
    options.title = fields.valueOf(QStringLiteral("工程名称")).trimmed();
    fields.forEach([&](const QString& name, const QString& value) { options.fields.append({name, value}); });
    return options;
}

bool run(QWidget* parent, Connection& project, const Scope& scope, const QString& target,
         const PdfBookOptions& options, const QString& verb)
{
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    RenderWorker worker;
    const PdfBookResult result = PdfBook::write(
        project, scope.folderId, target, worker, options, [&](int done, int total, const QString& name) {
            dialog.setMaximum(total);
            dialog.setLabelText(QStringLiteral("正在%1%2的交底（%3/%4）\n%5")
                                    .arg(verb, scope.description)
                                    .arg(done)
                                    .arg(total)
                                    .arg(name));
            dialog.setValue(done);
            QApplication::processEvents();
            return !dialog.wasCanceled();
        });
    dialog.reset();
    if (result.cancelled)
        return false;
    if (!result.skipped.isEmpty())
        Prompter::current().information(QApplication::applicationDisplayName(),
                                        PdfBook::skippedMessage(result.skipped));
    return true;
}

} // namespace PdfBookCommand
