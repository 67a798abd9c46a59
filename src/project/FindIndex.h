#pragma once

#include <QDialog>

class OfficeDocument;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QRadioButton;
class QLabel;
class QPushButton;
class TFrmChild;

// Finds nodes of a project window's index whose name holds a keyword: each hit is
// focused and shown, and the user says after each whether to go on.
class TFrmFindIndex : public QDialog {
    Q_OBJECT

public:
    explicit TFrmFindIndex(TFrmChild& project, QWidget* parent = nullptr);

    QPlainTextEdit* TxtInput;
    QPushButton* BtnOK;
    QPushButton* BtnCancle;
    // 名称: the names in the index (as always); 内容: names and document text, listed.
    QRadioButton* RbName;
    QRadioButton* RbContent;
    QListWidget* ListResults;
    QLabel* LabelResults;

    // Selects the next (or previous) occurrence of text in the document through the
    // engine's own search.
    static void selectInDocument(OfficeDocument& document, const QString& text, bool backward = false);

public slots:
    void BtnOKClick();
    // Lists the briefings whose name or text holds every word; the dialog stays open.
    void searchContent();
    // Shows the result's briefing as a click on the index does, its first hit selected.
    void showResult(QListWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setContentMode(bool content);
    // Moves the dialog off the document's selection (or caret) when it hides it.
    void uncoverSelection();
    QString folderPath(qint64 id) const;

    TFrmChild& m_project;
    QString m_lastHit;
    QLabel* m_prompt = nullptr;
};
