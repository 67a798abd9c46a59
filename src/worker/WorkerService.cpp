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

QByteArray WorkerService::answerLine(const QByteArray& line, bool* last, const QByteArray& bytes) const
{
    return answerMessage(QJsonDocument::fromJson(line), bytes, last);
}

QByteArray WorkerService::answerMessage(const QJsonDocument& json, const QByteArray& bytes, bool* last) const
{
    const std::optional<WorkerRequest> request =
        json.isObject() ? WorkerRequest::fromMessage(json.object(), bytes) : std::nullopt;
    const bool goOn = !m_beforeEach || m_beforeEach();
    if (last)
        *last = !goOn;
    const WorkerAnswer answer =
        request ? this->answer(*request)
                : WorkerAnswer::failure(WorkerReason::failed, QStringLiteral("请求无法识别。"));
    return answer.toMessage(json.object().value(QLatin1String(WorkerProtocol::idKey)));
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
        // The document's bytes follow the line as they are.
        const QJsonDocument json =
            QJsonDocument::fromJson(QByteArray::fromRawData(buffer, qsizetype(length)));
        const std::optional<qint64> count =
            json.isObject() ? WorkerProtocol::byteCount(json.object()) : std::optional<qint64>(-1);
        if (!count)
            break; // where the next message starts is unknown: the window starts another worker
        QByteArray bytes;
        if (*count >= 0) {
            try {
                bytes = QByteArray(qsizetype(*count), Qt::Uninitialized);
            } catch (const std::bad_alloc&) {
                break;
            }
            if (std::fread(bytes.data(), 1, size_t(*count), stdin) != size_t(*count))
                break;
        }
        bool last = false;
        const QByteArray text = answerMessage(json, bytes, &last);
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
