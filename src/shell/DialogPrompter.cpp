/*
 * Implements Prompter with Qt dialogs run modally through exec(). Each dialog is parented to
 * owner(): the active window, else the active modal widget, else a visible main window. Message
 * boxes share the window flags set in showMessage, while choose builds its own buttons. Open and
 * save requests go through runFileDialog, which converts the filter syntax and can add a check box
 * whose state is written back through the request. On cancel, the prompts return false or an empty
 * string, and the text passed in is left unchanged.
 */
#include "shell/DialogPrompter.h"

#include "project/PromptForName.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The window a dialog belongs to: the active one, else the program's main window, so
// that no box opens without an owner (and with a task-bar entry of its own).
QWidget* owner()
{
    // When no window has focus, an open modal dialog is used; then the first visible main window;
    // otherwise the box opens with no owner.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

// The caption exactly as given; a title bar with a close box only.
int showMessage(QMessageBox::Icon icon, const QString& caption, const QString& text,
                QMessageBox::StandardButtons buttons, const QString& detail = {})
{
    // Returns the clicked standard button from exec(), which question() compares with Yes.
    QMessageBox box(icon, caption, text, buttons, owner());
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
        // Qt names the button in English unless its translation is loaded.
        for (QAbstractButton* button : box.buttons()) {
            // Only the details button carries ActionRole in a box built from standard buttons, so
            // it alone is relabelled.
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                button->setText(QStringLiteral("详细信息..."));
        }
    }
    // The flags leave a title and a close box but no minimise or maximise, and the fixed-size hint
    // stops resizing on Windows.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    return box.exec();
}

// "description|pattern;pattern" becomes Qt's "description (pattern pattern)". A
// description that already shows its patterns ("文件(*.KXF)") is taken as it is.
QString qtFilter(const QString& filter)
{
    // With no bar the filter is already in Qt's form. "工程|*.KXF;*.kxf" becomes "工程 (*.KXF *.kxf)",
    // and "文件(*.KXF)|*.KXF" stays "文件(*.KXF)".
    const int bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    const QString description = filter.left(bar);
    const QString patterns = filter.mid(bar + 1).split(u';').join(u' ');
    if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
        return description;
    return description + QStringLiteral(" (") + patterns + QStringLiteral(")");
}

QString runFileDialog(const FileRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner(), request.title, request.directory, qtFilter(request.filter));
    // Qt's own dialog: in Chinese with Qt's translation on every desktop, and its
    // patterns ignore letter case ("*.KXF" lists "a.kxf").
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // AnyFile accepts names that do not exist yet, in open mode as well.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is added when the typed name has none.
    dialog.setDefaultSuffix(request.defaultSuffix);
    QCheckBox* option = nullptr;
    // The box is added only when there is both a label and somewhere to write its state.
    if (!request.option.isEmpty() && request.optionChecked) {
        // Qt's dialog lays itself out on a grid; the box goes on a row of its own below.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            option = new QCheckBox(request.option, &dialog);
            option->setObjectName(QStringLiteral("FileOption"));
            option->setChecked(*request.optionChecked);
            // rowCount() is the first free row, and the box spans every column.
            grid->addWidget(option, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // A cancelled dialog returns an empty string and does not touch the option's state.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (option)
        *request.optionChecked = option->isChecked();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void DialogPrompter::information(const QString& caption, const QString& text, const QString& detail)
{
    showMessage(QMessageBox::Information, caption, text, QMessageBox::Ok, detail);
}

void DialogPrompter::error(const QString& caption, const QString& text, const QString& detail)
{
    // An empty caption falls back to the application title.
    showMessage(QMessageBox::Critical, caption.isEmpty() ? applicationTitle() : caption, text,
                QMessageBox::Ok, detail);
}

bool DialogPrompter::question(const QString& caption, const QString& text)
{
    // The program's questions carry the information icon.
    return showMessage(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

int DialogPrompter::choose(const QString& caption, const QString& text, const QStringList& answers,
                           int cancel)
{
    // NoButton, so only the given answers appear.
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, owner());
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i)
        buttons << box.addButton(answers[i], i == cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    // The first answer is the default, taken by Enter.
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.constFirst());
    // Escape is bound only when cancel names a button; a negative or too-large cancel leaves
    // Escape to Qt.
    if (cancel >= 0 && cancel < buttons.size())
        box.setEscapeButton(buttons[cancel]);
    box.exec();
    // If no button of ours was clicked (for example, the close box), indexOf gives -1 and cancel
    // is returned.
    const qsizetype chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return chosen >= 0 ? int(chosen) : cancel;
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

bool DialogPrompter::promptForLine(const QString& caption, const QString& prompt, QString& text)
{
    // text is changed only when the dialog is accepted.
    QInputDialog dialog(owner());
    dialog.setObjectName(QStringLiteral("LinePrompt"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

bool DialogPrompter::promptForPassword(const QString& caption, const QString& prompt, QString& text)
{
    QDialog dialog(owner(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("PasswordPrompt"));
    dialog.setWindowTitle(caption);
    auto* label = new QLabel(prompt, &dialog);
    label->setWordWrap(true);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("password"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(320);
    // The buddy lets a mnemonic in the prompt move focus to the edit.
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus starts in the edit, so typing goes straight into it.
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}
