#include "project/PromptForName.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestNamePrompt : public QObject {
    Q_OBJECT

private slots:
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

    void layoutFollowsTheFont()
    {
        TNamePrompt shortPrompt(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"),
                                QStringLiteral("模板工程"));
        const QFontMetrics metrics(shortPrompt.font());
        const int x = metrics.horizontalAdvance(
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      52;
        const int y = metrics.height();
        QCOMPARE(shortPrompt.font().family(), QStringLiteral("宋体"));
        QCOMPARE(shortPrompt.font().pointSize(), 9);
        QCOMPARE(shortPrompt.width(), MulDiv(200, x, 4));
        QCOMPARE(shortPrompt.label->geometry().topLeft(), QPoint(MulDiv(8, x, 4), MulDiv(8, y, 8)));
        QCOMPARE(
            shortPrompt.edit->geometry(),
            QRect(MulDiv(8, x, 4), shortPrompt.label->geometry().bottom() + 1 + 5, MulDiv(184, x, 4), 160));
        QCOMPARE(shortPrompt.ok->geometry(),
                 QRect(MulDiv(90, x, 4), shortPrompt.edit->geometry().bottom() + 1 + 10, MulDiv(50, x, 4),
                       MulDiv(14, y, 8)));
        QCOMPARE(shortPrompt.cancel->x(), MulDiv(143, x, 4));
        QCOMPARE(shortPrompt.height(), shortPrompt.cancel->geometry().bottom() + 1 + 10);
        QCOMPARE(shortPrompt.edit->textCursor().selectedText(), QStringLiteral("模板工程"));

        // A long prompt wraps and pushes everything below it down.
        TNamePrompt longPrompt(QStringLiteral("重命名"), QString(40, u'长'), {});
        QVERIFY(longPrompt.label->height() > shortPrompt.label->height());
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
        QTimer::singleShot(0, this, [accept, byEnter] {
            auto* dialog = qobject_cast<TNamePrompt*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->edit->insertPlainText(QStringLiteral("钢筋")); // replaces the selected initial text
            QTest::keyClick(dialog->edit, Qt::Key_Return, Qt::ShiftModifier); // a line break, not OK
            dialog->edit->insertPlainText(QStringLiteral("工程"));
            if (byEnter)
                QTest::keyClick(dialog->edit, Qt::Key_Return);
            else
                (accept ? dialog->ok : dialog->cancel)->click();
        });
        QString name = QStringLiteral("原名");
        QCOMPARE(PromptForName(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"), name), result);
        QCOMPARE(name, text);
    }
};

QTEST_MAIN(TestNamePrompt)
#include "tst_nameprompt.moc"
