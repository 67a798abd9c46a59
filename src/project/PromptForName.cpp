/*
 * Builds the name dialog by hand, placing each widget in units of the font's average character
 * width and height. PromptForName runs it modally and copies the text back only on acceptance. An
 * event filter on the text box turns Enter into acceptance and Shift+Enter into a line break.
 */
#include "project/PromptForName.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits so that two large ints multiply without losing digits before
    // the division.
    const long long product = static_cast<long long>(a) * b;
    const long long quotient = std::llabs(product) / std::llabs(c);
    const long long remainder = std::llabs(product) % std::llabs(c);
    // Rounds on magnitudes, then restores the sign. 7×3/4 is 21/4: quotient 5, remainder 1, and 2
    // < 4 keeps 5. 6×3/4 is 18/4 with remainder 2, and 4 ≥ 4 rounds up to 5. Likewise −18/4 gives
    // −5.
    const long long rounded = quotient + (2 * remainder >= std::llabs(c) ? 1 : 0);
    return static_cast<int>((product < 0) != (c < 0) ? -rounded : rounded);
}

TNamePrompt::TNamePrompt(const QString& caption, const QString& prompt, const QString& text, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , label(new QLabel(prompt, this))
    , edit(new QPlainTextEdit(this))
    , ok(new QPushButton(QStringLiteral("确定(&O)"), this))
    , cancel(new QPushButton(QStringLiteral("取消(&C)"), this))
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);
    setWindowTitle(caption);

    const QFontMetrics metrics(font);
    // Average character width: the advance of the 52 Latin letters divided by 52, in whole pixels.
    const int x =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    const int y = metrics.height();

    // Horizontal positions are in quarters of x and vertical ones in eighths of y. With x = 6,
    // left is 8·6/4 = 12 pixels and the width 184·6/4 = 276.
    const int left = MulDiv(8, x, 4);
    const int width = MulDiv(184, x, 4);
    label->setWordWrap(true);
    // The label is as tall as the prompt wraps to at that width, so the text box below moves down
    // with a long prompt.
    const int labelHeight =
        metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, prompt).height();
    label->setGeometry(left, MulDiv(8, y, 8), width, labelHeight);

    const int editTop = label->geometry().top() + labelHeight + 5;
    edit->setGeometry(left, editTop, width, 160);
    edit->setTabChangesFocus(true); // Tab goes on to the buttons
    edit->installEventFilter(this);
    edit->setPlainText(text);
    edit->selectAll();

    const int buttonTop = editTop + 160 + 10;
    const QSize button(MulDiv(50, x, 4), MulDiv(14, y, 8));
    ok->setGeometry(QRect(QPoint(MulDiv(90, x, 4), buttonTop), button));
    cancel->setGeometry(QRect(QPoint(MulDiv(143, x, 4), buttonTop), button));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(MulDiv(200, x, 4), buttonTop + button.height() + 10);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    edit->setFocus();
}

// Enter confirms, as in every other dialog; Shift+Enter keeps a line break in the name.
bool TNamePrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                edit->insertPlainText(QStringLiteral("\n"));
            else
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TNamePrompt::text() const
{
    return edit->toPlainText();
}

bool PromptForName(const QString& caption, const QString& prompt, QString& text, QWidget* parent)
{
    TNamePrompt dialog(caption, prompt, text, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.text();
    return true;
}
