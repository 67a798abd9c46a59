#pragma once

#include <QTimer>
#include <QWidget>

// The start-up picture: 480 × 260, centred, without a frame, for 2500 ms.
class TFrmSplash : public QWidget {
    Q_OBJECT

public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    // Shows the splash and processes events until its timer fires or the splash is
    // closed, whichever comes first.
    void showAndWait();

    QTimer Timer1;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
