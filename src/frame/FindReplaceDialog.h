#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Word's 查找和替换 box: stays open beside the document while the user goes from one
// hit to the next. It only asks; the frame runs the search in the document and tells
// the box when nothing was found.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    enum class Action { FindNext, Replace, ReplaceAll };

    explicit FindReplaceDialog(QWidget* parent = nullptr);

    // Opens (or raises) the box for finding only, or with the replace row.
    void openForFind();
    void openForReplace();
    // A read-only document can be searched but not changed.
    void setReplaceAllowed(bool allowed);

    QString findText() const;
    QString replaceText() const;
    bool matchCase() const;
    // A line under the fields: what the last search gave.
    void showResult(const QString& text);

    // The engine's search arguments (".uno:ExecuteSearch") for this request.
    static QByteArray searchArguments(const QString& find, const QString& replace, bool matchCase,
                                      Action action);

signals:
    void requested(FindReplaceDialog::Action action);

private:
    void ask(Action action);
    void showReplaceRow(bool shown);

    QLineEdit* m_find;
    QLineEdit* m_replace;
    QLabel* m_replaceLabel;
    QCheckBox* m_matchCase;
    QPushButton* m_findNext;
    QPushButton* m_replaceOne;
    QPushButton* m_replaceAll;
    QLabel* m_result;
    bool m_replaceAllowed = true;
};
