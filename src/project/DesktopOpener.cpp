#include "project/DesktopOpener.h"

#include "common/Prompter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace DesktopOpener {

void open(const QString& path, const QString& failure)
{
    // QDesktopServices starts xdg-open detached and only says whether it started; the
    // opener's exit status is what tells that no program could take the file.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failure](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if (status != QProcess::NormalExit || code != 0)
                             Prompter::current().error(QString(), failure);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, path, failure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         opener->deleteLater();
                         // Without xdg-open the platform may still have a way of its own (a portal).
                         if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
                             Prompter::current().error(QString(), failure);
                     });
    opener->start(QStringLiteral("xdg-open"), {path});
}

} // namespace DesktopOpener
