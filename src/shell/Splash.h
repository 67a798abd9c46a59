#pragma once

#include <QTimer>
#include <QWidget>

// The start-up picture: 480 × 260, centred, without a frame, for 2500 ms; shorter, but
// never under a second, once the document engine started in the background runs.
class TFrmSplash : public QWidget {
    Q_OBJECT

public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    // Shows the splash and processes events until its timer fires, the splash is
    // closed, or the engine's start in the background has ended and the splash has been
    // seen for a second, whichever comes first.
    void showAndWait();

    QTimer Timer1;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
