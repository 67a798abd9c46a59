#pragma once

#include "data/ProgramPaths.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class TFramerControl;

// The window of one open project file. Its caption is the file's full path; Tag is 2
// when it was created for a new project file. It loads itself 500 ms after it is
// first shown and asks its own question before it closes.
class TFrmChild : public QWidget {
    Q_OBJECT

public:
    explicit TFrmChild(const ProgramPaths& paths, QWidget* parent = nullptr);
    ~TFrmChild() override;

    int Tag = 0;
    int TempNumber() const { return m_tempNumber; }
    TFramerControl* FramerOffice;
    QLabel* PanelImage;

    // The close question. Yes empties the frame and removes the window's temporary
    // files; the window may then close.
    bool FormCloseQuery();
    // The question was already answered Yes (when the program exits).
    void closeAgreed() { m_closeAgreed = true; }

    // Commands the main window forwards to the active project window.
    void dxBarAddDirClick();
    void dxBarAddDirChildClick();
    void dxBarAutoJDClick();
    void dxBarNewJDClick();
    void dxBarDelDocClick();
    void dxBarReNameDocClick();
    void dxBarFindDocClick();
    void dxBarGcInfoClick();

signals:
    // The load step has finished: the window's frame now takes the Office settings.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TimerLoadindexTimer();

    ProgramPaths m_paths;
    int m_tempNumber;
    QTimer TimerLoadindex;
    bool m_shown = false;
    bool m_closeAgreed = false;
};
