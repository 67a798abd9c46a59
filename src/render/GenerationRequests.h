#pragma once

#include <QJsonObject>

// The worker's side of GenerationProtocol: briefings made and Word files checked with
// the worker's own document engine. Each returns the answer to send back.
namespace GenerationRequests {

QJsonObject generate(const QJsonObject& request);
QJsonObject check(const QJsonObject& request);

} // namespace GenerationRequests
