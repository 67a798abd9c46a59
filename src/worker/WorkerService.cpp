#include "worker/WorkerService.h"

#include "common/AppError.h"

#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

void WorkerService::add(WorkerTask task, Handler handler)
{
    m_handlers.insert(int(task), std::move(handler));
}

WorkerAnswer WorkerService::answer(const WorkerRequest& request) const
{
    const auto handler = m_handlers.constFind(int(request.task));
    if (handler == m_handlers.constEnd())
        return WorkerAnswer::failure(
            WorkerReason::failed,
            QStringLiteral("未知的请求：%1").arg(WorkerProtocol::taskName(request.task)));
    try {
        return (*handler)(request);
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::failed, error.message());
    } catch (const std::bad_alloc&) {
        return WorkerAnswer::failure(WorkerReason::refused, QStringLiteral("文档所需的内存超出限制。"));
    } catch (const std::exception& error) {
        return WorkerAnswer::failure(WorkerReason::failed, QString::fromLocal8Bit(error.what()));
    }
}

QByteArray WorkerService::answerLine(const QByteArray& line, bool* last) const
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(line, &error);
    const std::optional<WorkerRequest> request =
        json.isObject() ? WorkerRequest::fromJson(json.object()) : std::nullopt;
    const bool goOn = !m_beforeEach || m_beforeEach();
    if (last)
        *last = !goOn;
    QJsonObject reply =
        request ? answer(*request).toJson()
                : WorkerAnswer::failure(WorkerReason::failed, QStringLiteral("请求无法识别。")).toJson();
    reply.insert(QLatin1String(WorkerProtocol::idKey),
                 json.object().value(QLatin1String(WorkerProtocol::idKey)));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

int WorkerService::serve() const
{
    // Answers go to the stdout we were given; everything else printed goes to stderr.
    FILE* answers = fdopen(dup(STDOUT_FILENO), "w");
    if (!answers || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    // getline(3) takes a line from stdin's buffer at once; std::cin reads it a character
    // at a time, a tenth of a millisecond on a composing request.
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&buffer, &capacity, stdin)) >= 0) {
        if (length > 0 && buffer[length - 1] == '\n')
            --length;
        bool last = false;
        const QByteArray text = answerLine(QByteArray::fromRawData(buffer, qsizetype(length)), &last);
        if (std::fwrite(text.constData(), 1, size_t(text.size()), answers) != size_t(text.size()) ||
            std::fflush(answers) != 0)
            break; // the window has gone
        if (last)
            break;
    }
    std::free(buffer);
    std::fclose(answers);
    return 0;
}
