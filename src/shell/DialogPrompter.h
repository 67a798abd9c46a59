#pragma once

#include "common/Prompter.h"

// The prompter of the running application: real message boxes and file dialogs,
// each parented to the window that is active when it opens.
class DialogPrompter final : public Prompter {
public:
    void information(const QString& caption, const QString& text, const QString& detail = {}) override;
    // A detail goes into the box's 详细信息 part.
    void error(const QString& caption, const QString& text, const QString& detail = {}) override;
    bool question(const QString& caption, const QString& text) override;
    // A message box with one button per answer; Escape and the close box answer cancel.
    int choose(const QString& caption, const QString& text, const QStringList& answers, int cancel) override;
    QString openFile(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    bool promptForName(const QString& caption, const QString& prompt, QString& text) override;
    // A line edit (QInputDialog), the text selected.
    bool promptForLine(const QString& caption, const QString& prompt, QString& text) override;
    // A small dialog (object name "PasswordPrompt"): the prompt, a line edit that
    // shows no characters ("password"), 确定 and 取消.
    bool promptForPassword(const QString& caption, const QString& prompt, QString& text) override;
};
