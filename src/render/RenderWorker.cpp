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

int RenderWorker::render(const QString& source, const QString& pdf, const QString& name,
                         const FieldValues& fields)
{
    QJsonArray values;
    for (const auto& [field, value] : fields)
        values.append(QJsonArray{field, value});
    const QJsonObject answer = m_channel.request({
        {QLatin1String(RenderProtocol::kind), QLatin1String(RenderProtocol::render)},
        {QStringLiteral("source"), source},
        {QStringLiteral("target"), pdf},
        {QStringLiteral("name"), name},
        {QStringLiteral("fields"), values},
    });
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw AppError(answer.value(QStringLiteral("error")).toString());
    return answer.value(QStringLiteral("pages")).toInt();
}
