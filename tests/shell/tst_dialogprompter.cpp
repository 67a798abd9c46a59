/*
 * Drives DialogPrompter's real message boxes, choice box, file dialogs and password prompt with
 * the settings Startup::configure gives the application. Every test arms a zero-delay timer before
 * making the blocking prompter call. The timer fires inside the dialog's own event loop, finds the
 * dialog through QApplication::activeModalWidget, records what it shows into local variables, and
 * closes it by clicking, typing keys, done, accept or reject. The prompter call then returns, and
 * both its result and the recorded values are compared with the data row. Comparisons of recorded
 * values happen after the call, because a failed check inside the lambda cannot stop the test
 * function.
 */
#include "shell/DialogPrompter.h"
#include "shell/Startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The real message boxes and file dialogs of the running program, after the program's
// own start-up settings.
class TestDialogPrompter : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any dialog exists, so every dialog is created with the program's start-up
    // settings.
    void initTestCase() { Startup::configure(*qApp); }

    void messageBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        // shownCaption differs from caption only when the caption is empty.
        QTest::addColumn<QString>("shownCaption");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("information") << "information"
                                     << "提示"
                                     << "提示" << QStringList{"确定"};
        QTest::newRow("error") << "error"
                               << "系统提示"
                               << "系统提示" << QStringList{"确定"};
        // An empty caption makes an error box show the general title.
        QTest::newRow("general error box") << "error"
                                           << ""
                                           << "墨川施工交底" << QStringList{"确定"};
        // A question shows Yes and No buttons in place of OK.
        QTest::newRow("question") << "question"
                                  << "提示"
                                  << "提示" << QStringList{"是(&Y)", "否(&N)"};
    }

    void messageBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, shownCaption);
        QFETCH(QStringList, buttons);
        // No window is active: the box still belongs to the main window.
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // With no active window, the prompter cannot take the active window as the parent; the
        // check at the end proves that it falls back to the main window.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());

        QString title;
        Qt::WindowFlags flags;
        QWidget* parent = nullptr;
        QStringList texts;
        // A zero delay runs the lambda only once the event loop turns, which is inside the modal
        // box's exec.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            flags = box->windowFlags();
            parent = box->parentWidget();
            for (QAbstractButton* button : box->buttons())
                texts << button->text();
            // done(No) closes every kind of box; for a question it makes the answer false, which
            // the call below checks.
            box->done(QMessageBox::No);
        });
        DialogPrompter prompter;
        if (kind == QLatin1String("information"))
            prompter.information(caption, QStringLiteral("正文"));
        else if (kind == QLatin1String("error"))
            prompter.error(caption, QStringLiteral("正文"));
        else
            QVERIFY(!prompter.question(caption, QStringLiteral("正文")));

        QCOMPARE(title, shownCaption);
        QCOMPARE(parent, &main);
        // The box offers a close button but neither minimize nor maximize.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Both lists are sorted because button order depends on the platform style.
        std::sort(texts.begin(), texts.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(texts, buttons);
        // The window system appends Qt's display name to every caption once one is set.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }

    // A choice shows one button per answer, the first the default; a click answers its
    // index, Escape answers the cancel index.
    void choice_data()
    {
        QTest::addColumn<int>("clicked"); // -1: Escape
        QTest::addColumn<int>("answer");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 2 << 2;
        // Escape returns the cancel index passed to choose, here 1, not the index of a clicked
        // button.
        QTest::newRow("escape") << -1 << 1;
    }

    void choice()
    {
        QFETCH(int, clicked);
        QFETCH(int, answer);
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The third answer is a button of its own, beyond the usual Yes and No.
        const QStringList answers{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"),
                                  QStringLiteral("强制打开(&F)")};
        QStringList texts;
        QString title;
        QString shownText;
        bool firstIsDefault = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            shownText = box->text();
            QAbstractButton* toClick = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                texts << button->text();
                // answers.value(-1) returns an empty string, so no button matches and Escape is
                // sent instead.
                if (button->text() == answers.value(clicked))
                    toClick = button;
            }
            // The default button has to be the one with the first answer.
            firstIsDefault = box->defaultButton() && box->defaultButton()->text() == answers.first();
            if (toClick)
                toClick->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        DialogPrompter prompter;
        // The last argument, 1, is the index returned when the box is cancelled.
        QCOMPARE(prompter.choose(QStringLiteral("提示"), QStringLiteral("正文"), answers, 1), answer);
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(shownText, QStringLiteral("正文"));
        std::sort(texts.begin(), texts.end());
        QStringList expected = answers;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(texts, expected);
        QVERIFY(firstIsDefault);
    }

    // Qt's own dialog, in Chinese, listing the project files whatever their letter case,
    // with the patterns shown once.
    void fileDialog()
    {
        QTemporaryDir folder;
        // Two names have the project extension in different letter case; the third has another
        // extension and must not be listed.
        for (const char* name : {"甲.KXF", "乙.kxf", "丙.txt"}) {
            QFile file(folder.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList filters;
        QString lookIn;
        QString fileType;
        QString fileName;
        QStringList listed;
        // Starts true so the check below fails if the timer never saw the dialog.
        bool native = true;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filters = dialog->nameFilters();
            // Qt's own widget dialog, rather than the platform's, is what lets its labels and list
            // view be read here.
            native = dialog->testOption(QFileDialog::DontUseNativeDialog) == false;
            lookIn = dialog->labelText(QFileDialog::LookIn);
            fileType = dialog->labelText(QFileDialog::FileType);
            fileName = dialog->labelText(QFileDialog::FileName);
            // "listView" is the object name of the file list inside Qt's widget file dialog.
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            // Reads the rows below the list's root index and sorts them; this returns an empty
            // list if no list view was found.
            const auto names = [&] {
                QStringList shown;
                for (int row = 0; list && row < list->model()->rowCount(list->rootIndex()); ++row)
                    shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
                shown.sort();
                return shown;
            };
            (void)QTest::qWaitFor([&] { return names().size() >= 2; }, 5000); // compared below
            listed = names();
            dialog->reject();
        });
        DialogPrompter prompter;
        const QString chosen = prompter.openFile(
            {QStringLiteral("打开"), folder.path(), QStringLiteral("墨川施工交底文件(*.KXF)|*.KXF"), "KXF"});
        QVERIFY(chosen.isEmpty());
        // The label already holds the pattern, so the dialog shows "(*.KXF)" once, with no second
        // copy appended.
        QCOMPARE(filters, QStringList{QStringLiteral("墨川施工交底文件(*.KXF)")});
        QVERIFY(!native);
        QCOMPARE(lookIn, QStringLiteral("查找范围："));
        QCOMPARE(fileType, QStringLiteral("文件类型："));
        QCOMPARE(fileName, QStringLiteral("文件名称(&N)："));
        // Both letter cases of the extension are listed and the .txt file is not; names are in
        // sorted order.
        QCOMPARE(listed, (QStringList{QStringLiteral("乙.kxf"), QStringLiteral("甲.KXF")}));
    }

    // A choice that goes with the file: its check box is shown ticked as asked, and the
    // user's tick comes back only when the file is chosen.
    void fileDialogOption_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void fileDialogOption()
    {
        QFETCH(bool, accept);
        QTemporaryDir folder;
        // Starts true so an unseen dialog fails the check that the box was shown unticked.
        bool shownTicked = true;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The option check box is found by its object name "FileOption".
            auto* box = dialog ? dialog->findChild<QCheckBox*>(QStringLiteral("FileOption")) : nullptr;
            if (!box) {
                if (dialog)
                    dialog->reject();
                return;
            }
            shownTicked = box->isChecked();
            QVERIFY(box->isVisible());
            QCOMPARE(box->text(), QStringLiteral("带修订标记导出(&M)"));
            // The box is ticked in both rows, so only the dialog's outcome decides whether the
            // tick comes back.
            box->setChecked(true);
            if (accept) {
                dialog->selectFile(QStringLiteral("book.pdf"));
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
            } else {
                dialog->reject();
            }
        });
        DialogPrompter prompter;
        bool marks = false;
        FileRequest request{QStringLiteral("导出"), folder.path(), QStringLiteral("PDF 文件|*.pdf"), "pdf"};
        request.option = QStringLiteral("带修订标记导出(&M)");
        // marks starts false, which is why the box is expected unticked; the prompter writes
        // through this pointer only when a file is chosen.
        request.optionChecked = &marks;
        const QString chosen = prompter.saveFile(request);
        QVERIFY(!shownTicked);
        QCOMPARE(chosen.isEmpty(), !accept);
        QCOMPARE(marks, accept);
    }

    // The password prompt: typed without echo; 确定 (Enter) gives what was typed,
    // 取消 (Esc) leaves the text as it was.
    void passwordPrompt_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Enter") << true << "pa55 word";
        QTest::newRow("Esc") << false << "before";
    }

    void passwordPrompt()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, expected);
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QString title;
        QString prompt;
        // Starts as Normal, so a Password result can only come from the dialog.
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QStringList buttons;
        QWidget* parent = nullptr;
        QTimer::singleShot(0, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // The dialog is recognised by its line edit named "password".
            auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("password")) : nullptr;
            if (!edit)
                return;
            title = dialog->windowTitle();
            parent = dialog->parentWidget();
            // The first QLabel found is taken as the prompt text.
            prompt = dialog->findChild<QLabel*>()->text();
            echo = edit->echoMode();
            for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                buttons << button->text();
            // The typed text includes a space, so the whole string has to arrive unchanged.
            QTest::keyClicks(edit, QStringLiteral("pa55 word"));
            // Return accepts the dialog and Escape rejects it.
            QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        DialogPrompter prompter;
        // text is both input and output: it is overwritten on confirm and left as "before" on
        // cancel.
        QString text = QStringLiteral("before");
        QCOMPARE(
            prompter.promptForPassword(QStringLiteral("素材库服务器"), QStringLiteral("请输入密码："), text),
            confirm);
        QCOMPARE(text, expected);
        QCOMPARE(title, QStringLiteral("素材库服务器"));
        QCOMPARE(prompt, QStringLiteral("请输入密码："));
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(parent, &main);
        buttons.sort();
        // Exactly these two buttons are expected, shown in Chinese.
        QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    }
};

QTEST_MAIN(TestDialogPrompter)
#include "tst_dialogprompter.moc"
