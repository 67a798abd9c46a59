#include "shell/ProjectFileCopy.h"

#include "common/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void copyProjectFile(const QString& from, const QString& to)
{
    const QString failed = QStringLiteral("无法复制工程文件到“%1”：%2");
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(failed.arg(to, source.errorString()));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        throw AppError(failed.arg(to, target.errorString()));
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            throw AppError(failed.arg(to, target.errorString()));
    }
    if (source.error() != QFileDevice::NoError)
        throw AppError(failed.arg(to, source.errorString()));
    if (!target.commit())
        throw AppError(failed.arg(to, target.errorString()));
}
