#include "render/RenderWorker.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

QString RenderWorker::defaultProgram()
{
    // Test programs live elsewhere and name the worker.
    const QString named = qEnvironmentVariable(RenderProtocol::workerVariable);
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/briefing-render");
}

RenderWorker::RenderWorker(const QString& program)
    : m_channel(program)
{
}

void RenderWorker::begin(const QString& source, const QString& pdf, const QString& name,
                         const FieldValues& fields)
{
    QJsonArray values;
    for (const auto& [field, value] : fields)
        values.append(QJsonArray{field, value});
    m_channel.send({
        {QLatin1String(RenderProtocol::kind), QLatin1String(RenderProtocol::render)},
        {QStringLiteral("source"), source},
        {QStringLiteral("target"), pdf},
        {QStringLiteral("name"), name},
        {QStringLiteral("fields"), values},
    });
}

std::optional<int> RenderWorker::finished()
{
    if (const std::optional<QJsonObject> answer = m_channel.answer())
        return pagesOf(*answer);
    return std::nullopt;
}

int RenderWorker::pagesOf(const QJsonObject& answer)
{
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw AppError(answer.value(QStringLiteral("error")).toString());
    return answer.value(QStringLiteral("pages")).toInt();
}

int RenderWorker::render(const QString& source, const QString& pdf, const QString& name,
                         const FieldValues& fields)
{
    begin(source, pdf, name, fields);
    for (;;) {
        if (const std::optional<int> pages = finished())
            return *pages;
        WorkerChannel::waitForAny({&m_channel}, m_channel.timeout());
    }
}
