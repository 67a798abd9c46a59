/*
 * Tests PromptForName and its dialog TNamePrompt: the MulDiv rounding helper, widget sizes scaled
 * from the 宋体 9-point font's average letter width and text height, the vertical stacking that
 * grows with a wrapped prompt, and how OK, Enter and Cancel decide both the returned flag and the
 * name. The answers test drives the modal dialog from a zero-delay timer that fires inside the
 * dialog's own event loop.
 */
#include "project/PromptForName.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

class TestNamePrompt : public QObject {
    Q_OBJECT

private slots:
    // Expected value is a × b / c rounded half away from zero, e.g. 1 × 3 = 3 and 3 / 2 = 1.5
    // gives 2, while -1 × 3 / 2 = -1.5 gives -2.
    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << 8 << 6 << 4 << 12;
        QTest::newRow("half rounds up") << 1 << 3 << 2 << 2;
        QTest::newRow("below half") << 200 << 7 << 4 << 350;
        QTest::newRow("negative half away from zero") << -1 << 3 << 2 << -2;
        // A zero divisor returns -1 instead of dividing.
        QTest::newRow("divide by zero") << 1 << 1 << 0 << -1;
    }

    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(MulDiv(a, b, c), result);
    }

    // The Part's layout table: value = a × X / b (or a × Y / b), rounded half away from
    // zero, where X is the width of "A".."Z""a".."z" divided by 52 and Y the text height.
    void layoutFollowsTheFont_data()
    {
        QTest::addColumn<QString>("what");
        // With 'p' the measure is 1, so the expected value is a / b pixels whatever the font; the
        // edit height is always 160.
        QTest::addColumn<char>("unit"); // 'X', 'Y', or 'p' for plain pixels
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        // If the average letter width came out at 7, the dialog would be 200 × 7 / 4 = 350 pixels
        // wide.
        QTest::newRow("client width") << "dialog width" << 'X' << 200 << 4;
        QTest::newRow("label left") << "label left" << 'X' << 8 << 4;
        QTest::newRow("label top") << "label top" << 'Y' << 8 << 8;
        QTest::newRow("label wrapping width") << "label width" << 'X' << 184 << 4;
        QTest::newRow("text box left") << "edit left" << 'X' << 8 << 4;
        QTest::newRow("text box width") << "edit width" << 'X' << 184 << 4;
        QTest::newRow("text box height") << "edit height" << 'p' << 160 << 1;
        QTest::newRow("button width") << "ok width" << 'X' << 50 << 4;
        QTest::newRow("button height") << "ok height" << 'Y' << 14 << 8;
        QTest::newRow("cancel width") << "cancel width" << 'X' << 50 << 4;
        QTest::newRow("OK left") << "ok left" << 'X' << 90 << 4;
        QTest::newRow("Cancel left") << "cancel left" << 'X' << 143 << 4;
    }

    void layoutFollowsTheFont()
    {
        QFETCH(QString, what);
        QFETCH(char, unit);
        QFETCH(int, a);
        QFETCH(int, b);
        TNamePrompt prompt(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"),
                           QStringLiteral("模板工程"));
        // Checked first because the expected values are measured on a separately built font and
        // only hold if the dialog uses the same family and size.
        QCOMPARE(prompt.font().family(), QStringLiteral("宋体"));
        QCOMPARE(prompt.font().pointSize(), 9);
        // Measured here as the Part says, on a font of the test's own.
        const QFontMetrics metrics(QFont(QStringLiteral("宋体"), 9));
        QString letters;
        for (char c = 'A'; c <= 'Z'; ++c)
            letters += QLatin1Char(c);
        letters += letters.toLower();
        // Integer division truncates the average before scaling, so a total advance of 370 gives X
        // = 7, not 7.1.
        const int x = metrics.horizontalAdvance(letters) / 52;
        const int y = metrics.height();
        const int measure = unit == 'X' ? x : unit == 'Y' ? y : 1;
        // lround rounds halves away from zero as MulDiv does; with Y = 13 the button height is 14
        // × 13 / 8 = 22.75, so 23.
        const int expected = int(std::lround(double(a) * measure / b));

        // Each data row picks one measurement by name, and the check below fails a row whose name
        // has no entry.
        const QMap<QString, int> actual{
            {"dialog width", prompt.width()},
            {"label left", prompt.label->x()},
            {"label top", prompt.label->y()},
            {"label width", prompt.label->width()},
            {"edit left", prompt.edit->x()},
            {"edit width", prompt.edit->width()},
            {"edit height", prompt.edit->height()},
            {"ok width", prompt.ok->width()},
            {"ok height", prompt.ok->height()},
            {"cancel width", prompt.cancel->width()},
            {"ok left", prompt.ok->x()},
            {"cancel left", prompt.cancel->x()},
        };
        QVERIFY(actual.contains(what));
        QCOMPARE(actual.value(what), expected);
    }

    // Vertical steps between the elements, and a long prompt that wraps.
    void layoutStacksDown()
    {
        TNamePrompt shortPrompt(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"),
                                QStringLiteral("模板工程"));
        const QRect label = shortPrompt.label->geometry();
        const QRect edit = shortPrompt.edit->geometry();
        // The gaps here are plain pixels, not font-scaled: 5 between label and edit, 10 below the
        // 160-pixel edit, 10 under the buttons.
        QCOMPARE(edit.y(), label.y() + label.height() + 5);
        QCOMPARE(shortPrompt.ok->y(), edit.y() + 160 + 10);
        QCOMPARE(shortPrompt.cancel->y(), shortPrompt.ok->y());
        QCOMPARE(shortPrompt.height(), shortPrompt.cancel->y() + shortPrompt.cancel->height() + 10);
        // The initial name starts selected, so the first typed text replaces it.
        QCOMPARE(shortPrompt.edit->textCursor().selectedText(), QStringLiteral("模板工程"));

        // A long prompt wraps and pushes everything below it down.
        TNamePrompt longPrompt(QStringLiteral("重命名"), QString(40, u'长'), {});
        QVERIFY(longPrompt.label->height() > shortPrompt.label->height());
        // The dialog grows by exactly the label's extra height, so the label is the only element
        // whose size depends on the prompt text.
        QCOMPARE(longPrompt.height() - shortPrompt.height(),
                 longPrompt.label->height() - shortPrompt.label->height());
    }

    void answers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("OK") << true << true << "钢筋\n工程" << false;
        QTest::newRow("Enter") << true << true << "钢筋\n工程" << true;
        QTest::newRow("Cancel") << false << false << "原名" << false;
    }

    void answers()
    {
        QFETCH(bool, accept);
        QFETCH(bool, result);
        QFETCH(QString, text);
        QFETCH(bool, byEnter);
        // PromptForName blocks in the modal loop; the zero-delay timer fires once that loop runs
        // and finds the dialog as the active modal widget.
        QTimer::singleShot(0, this, [accept, byEnter] {
            auto* dialog = qobject_cast<TNamePrompt*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->edit->insertPlainText(QStringLiteral("钢筋")); // replaces the selected initial text
            // Shift+Return inserts a line break instead of accepting, so an accepted name can hold
            // a newline as in 钢筋\n工程.
            QTest::keyClick(dialog->edit, Qt::Key_Return, Qt::ShiftModifier); // a line break, not OK
            dialog->edit->insertPlainText(QStringLiteral("工程"));
            if (byEnter)
                QTest::keyClick(dialog->edit, Qt::Key_Return);
            else
                (accept ? dialog->ok : dialog->cancel)->click();
        });
        // The name is both input and output: the dialog starts from it, and Cancel leaves 原名 even
        // though the edit's text was changed.
        QString name = QStringLiteral("原名");
        QCOMPARE(PromptForName(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"), name), result);
        QCOMPARE(name, text);
    }
};

QTEST_MAIN(TestNamePrompt)
#include "tst_nameprompt.moc"
