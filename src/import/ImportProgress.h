#pragma once

#include <QElapsedTimer>
#include <QString>

class QProgressDialog;
class QWidget;

// The progress window of a long run: files done of all, files skipped, an estimate of
// the time left, and 取消. Keeps the window's events flowing while it is updated.
class ImportProgress {
public:
    ImportProgress(QWidget* parent, const QString& title);
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // False once the user has pressed 取消.
    bool update(int done, int total, int skipped = 0);

private:
    QProgressDialog* m_dialog;
    QElapsedTimer m_started;
};
