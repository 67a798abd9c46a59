#pragma once

#include "data/ADOClass.h"

#include <QByteArray>
#include <QDialog>

class Connection;
class QButtonGroup;
class QLineEdit;
class QPushButton;

// Asks for the style and the name of a new blank briefing; opens with the name box
// focused, and Enter there confirms. On OK it holds the style's document and stays on
// screen for one second before it closes; the caller then makes the briefing.
class TFrmJDStyles : public QDialog {
    Q_OBJECT

public:
    explicit TFrmJDStyles(Connection& library, QWidget* parent = nullptr);
    ~TFrmJDStyles() override;

    // 1 after OK, -1 otherwise.
    int result() const { return m_accepted ? 1 : -1; }
    const QString& briefingName() const { return m_name; }
    const QByteArray& styleDocument() const { return m_style; }
    QStringList styleNames() const;

    QButtonGroup* RGroupStyles;
    QLineEdit* TxtName;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

public slots:
    void BtnOKClick();

private:
    void fillStyles(QWidget* box);

    TADOClass StyleListQuery;
    bool m_accepted = false;
    QString m_name;
    QByteArray m_style;
};
