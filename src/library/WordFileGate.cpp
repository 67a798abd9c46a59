/*
 * Checks a file before it enters the library. The file must exist and pass WordFileCheck::check.
 * Each result the engine cannot load becomes an AppError whose message names the file and ends
 * with the caller's refusal text.
 */
#include "library/WordFileGate.h"

#include "common/AppError.h"
#include "render/WordFileCheck.h"
#include "worker/WorkerChannel.h"

#include <QApplication>
#include <QFileInfo>

void WordFileGate::require(const QString& path, const QString& refusal)
{
    // The engine of a worker process loads the file, so one that crashes the engine
    // costs the worker only.
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到文件“%1”，%2。").arg(path, refusal));
    WordFileCheck::Result result;
    // The wait cursor is restored on every path. A worker failure is rethrown as an AppError
    // carrying the worker's message, and any other exception passes through unchanged.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = WordFileCheck::check(path);
        QApplication::restoreOverrideCursor();
    } catch (const WorkerFailure& failure) {
        QApplication::restoreOverrideCursor();
        throw AppError(
            QStringLiteral("检查“%1”时文档引擎出错，%2：%3").arg(name, refusal, failure.message()));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    if (result == WordFileCheck::Result::encrypted)
        throw AppError(QStringLiteral("“%1”已加密（有打开密码），%2。").arg(name, refusal));
    if (result == WordFileCheck::Result::refused)
        throw AppError(QStringLiteral("“%1”过大或嵌套过深，无法读取，%2。").arg(name, refusal));
    // Any other result returns without throwing.
    if (result == WordFileCheck::Result::unreadable)
        throw AppError(
            QStringLiteral("无法读取“%1”：文件已损坏，或者不是 Word 文档，%2。").arg(name, refusal));
}
