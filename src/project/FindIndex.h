#pragma once

#include <QDialog>

class QPlainTextEdit;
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

public slots:
    void BtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrmChild& m_project;
};
