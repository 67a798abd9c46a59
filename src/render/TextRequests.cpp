#include "render/TextRequests.h"

#include "frame/OfficeDocument.h"

QJsonObject TextRequests::text(const QJsonObject& request)
{
    // A failure to load throws AppError, which the dispatch turns into {ok: false}.
    const OfficeDocument document(request.value(QStringLiteral("path")).toString());
    return {{QStringLiteral("ok"), true}, {QStringLiteral("text"), document.text()}};
}
