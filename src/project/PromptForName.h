#pragma once

#include "common/Names.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// a × b / c rounded to the nearest integer, halves away from zero (Windows' MulDiv).
int MulDiv(int a, int b, int c);

// The small dialog that asks for a name: a prompt, a multi-line text box holding the
// initial text fully selected, OK and Cancel. Laid out in steps of the average
// character size of its font (宋体, 9 points).
class TNamePrompt : public QDialog {
    Q_OBJECT

public:
    TNamePrompt(const QString& caption, const QString& prompt, const QString& text,
                QWidget* parent = nullptr);

    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QLabel* label;
    QPlainTextEdit* edit;
    QPushButton* ok;
    QPushButton* cancel;
};

// Asks for a name. OK answers true and puts the text box's whole content into text;
// Cancel and the close box answer false and leave text as it was.
bool PromptForName(const QString& caption, const QString& prompt, QString& text, QWidget* parent = nullptr);
