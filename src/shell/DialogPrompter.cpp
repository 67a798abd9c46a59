#include "shell/DialogPrompter.h"

#include "project/PromptForName.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QWidget* owner()
{
    return QApplication::activeWindow();
}

// "description|pattern;pattern" becomes Qt's "description (pattern pattern)".
QString qtFilter(const QString& filter)
{
    const int bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    // File names differ in letter case here: offer "*.doc" beside "*.Doc".
    QStringList patterns;
    for (const QString& pattern : filter.mid(bar + 1).split(u';')) {
        patterns << pattern;
        if (pattern.toLower() != pattern)
            patterns << pattern.toLower();
    }
    return filter.left(bar) + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
}

QString runFileDialog(const FileRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner(), request.title, request.directory, qtFilter(request.filter));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void DialogPrompter::information(const QString& caption, const QString& text)
{
    QMessageBox::information(owner(), caption, text);
}

void DialogPrompter::error(const QString& caption, const QString& text)
{
    QMessageBox::critical(owner(), caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                          text);
}

bool DialogPrompter::question(const QString& caption, const QString& text)
{
    // The program's questions carry the information icon.
    return QMessageBox::information(owner(), caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString DialogPrompter::openFile(const FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

QString DialogPrompter::saveFile(const FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

bool DialogPrompter::promptForName(const QString& caption, const QString& prompt, QString& text)
{
    return PromptForName(caption, prompt, text, owner());
}
