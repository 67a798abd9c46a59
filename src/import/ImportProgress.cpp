/*
 * Wraps a window-modal QProgressDialog that appears only after 300 ms and neither closes nor
 * resets at its maximum, so it stays until this object deletes it. update() sets the bar and
 * label, keeps events flowing and reports whether 取消 was pressed.
 */
#include "import/ImportProgress.h"

#include <QApplication>
#include <QProgressDialog>

ImportProgress::ImportProgress(QWidget* parent, const QString& title)
    : m_dialog(new QProgressDialog(parent))
{
    m_dialog->setObjectName(QStringLiteral("ImportProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setCancelButtonText(QStringLiteral("取消"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(300);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_started.start();
}

ImportProgress::~ImportProgress()
{
    delete m_dialog;
}

bool ImportProgress::update(int done, int total, int skipped)
{
    // The maximum is at least 1, so a run of zero files still has a valid range.
    m_dialog->setMaximum(qMax(total, 1));
    m_dialog->setValue(qMin(done, total));
    QString left = QStringLiteral("正在估计剩余时间");
    if (done > 0 && done < total) {
        // Scales the elapsed time by the share still to do. For example, 20 s spent on 10 of 40
        // files gives 20000*30/10/1000 = 60 s, which is shown as 约剩 2 分钟.
        const qint64 seconds = m_started.elapsed() * (total - done) / done / 1000;
        left = seconds < 60 ? QStringLiteral("约剩 %1 秒").arg(seconds + 1)
                            : QStringLiteral("约剩 %1 分钟").arg(seconds / 60 + 1);
    } else if (done >= total) {
        left.clear();
    }
    m_dialog->setLabelText(
        QStringLiteral("已处理 %1 / %2 个文件，跳过 %3 个。%4").arg(done).arg(total).arg(skipped).arg(left));
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}
