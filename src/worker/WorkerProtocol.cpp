/*
 * Converts worker requests and answers to and from JSON in two forms. toJson and fromJson hold
 * everything in one object, with the bytes as base64. toMessage and fromMessage hold everything
 * but the bytes on one compact line, add the id and a byteCount, and put the raw bytes after a
 * newline. Both forms share lineJson for the other fields. Tasks and reasons travel as names from
 * the two tables below. A reader calls byteCount on a parsed line to learn how many raw bytes to
 * read before it calls fromMessage.
 */
#include "worker/WorkerProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <utility>

namespace {

using TaskName = std::pair<WorkerTask, const char*>;
// Each task's name on the wire: fromJson rejects any name not listed here, and taskName gives an
// empty string for a task not listed.
constexpr std::array taskNames = {
    TaskName{WorkerTask::render, "render"},         TaskName{WorkerTask::generate, "generate"},
    TaskName{WorkerTask::check, "check"},           TaskName{WorkerTask::text, "text"},
    TaskName{WorkerTask::setStyle, "setStyle"},     TaskName{WorkerTask::compose, "compose"},
    TaskName{WorkerTask::readText, "readText"},     TaskName{WorkerTask::sniff, "sniff"},
    TaskName{WorkerTask::convert, "convert"},       TaskName{WorkerTask::composeMany, "composeMany"},
    TaskName{WorkerTask::importWord, "importWord"},
};

using ReasonName = std::pair<WorkerReason, const char*>;
// none has the empty name. lineJson never writes it, and reasonOf reads an absent or empty reason
// back as none.
constexpr std::array reasonNames = {
    ReasonName{WorkerReason::none, ""},
    ReasonName{WorkerReason::unreadable, "unreadable"},
    ReasonName{WorkerReason::encrypted, "encrypted"},
    ReasonName{WorkerReason::refused, "refused"},
    ReasonName{WorkerReason::declined, "declined"},
    ReasonName{WorkerReason::notDocx, "notDocx"},
    ReasonName{WorkerReason::resultUnreadable, "resultUnreadable"},
    ReasonName{WorkerReason::engine, "engine"},
    ReasonName{WorkerReason::style, "style"},
    ReasonName{WorkerReason::failed, "failed"},
    ReasonName{WorkerReason::notWord, "notWord"},
};

// Field names of both directions.
const QString taskKey = QStringLiteral("task");
const QString nameKey = QStringLiteral("name");
const QString sourceKey = QStringLiteral("source");
const QString styleKey = QStringLiteral("style");
const QString targetKey = QStringLiteral("target");
const QString bytesKey = QStringLiteral("bytes");
const QString fieldsKey = QStringLiteral("fields");
const QString allowEmptyKey = QStringLiteral("allowEmpty");
const QString changeMarksKey = QStringLiteral("changeMarks");
// ok, reason and error also key each item inside outcomes.
const QString okKey = QStringLiteral("ok");
const QString reasonKey = QStringLiteral("reason");
const QString errorKey = QStringLiteral("error");
const QString pagesKey = QStringLiteral("pages");
const QString textKey = QStringLiteral("text");
// Only message lines carry byteCount; toJson never writes it.
const QString byteCountKey = QStringLiteral("byteCount");
const QString sizesKey = QStringLiteral("sizes");
const QString outcomesKey = QStringLiteral("outcomes");
const QString sizeKey = QStringLiteral("size");

void insertIfAny(QJsonObject& json, const QString& key, const QString& value)
{
    // Empty strings are left out, and the reader's toString on a missing key gives an empty string
    // back.
    if (!value.isEmpty())
        json.insert(key, value);
}

void insertBytes(QJsonObject& json, const QByteArray& bytes)
{
    // A null array is left out; an empty array that is not null is still written.
    if (!bytes.isNull())
        json.insert(bytesKey, QString::fromLatin1(bytes.toBase64()));
}

// The line, its byte count in it, and the bytes raw after it.
QByteArray message(QJsonObject line, const QByteArray& bytes)
{
    // This follows the same null rule as insertBytes. A byteCount of 0 still announces bytes, so
    // fromMessage takes the empty bytes instead of keeping none.
    if (!bytes.isNull())
        line.insert(byteCountKey, bytes.size());
    // The compact form keeps the whole object on one line, so the newline marks its end. With 3
    // bytes, the message is the line, a newline, and then those 3 bytes.
    QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    text.reserve(text.size() + 1 + bytes.size());
    text += '\n';
    text += bytes;
    return text;
}

// A reason this side does not know is a failure.
WorkerReason reasonOf(const QJsonObject& json)
{
    // A missing or non-string reason reads as empty, and so as none.
    const QString reason = json.value(reasonKey).toString();
    if (reason.isEmpty())
        return WorkerReason::none;
    for (const auto& [value, name] : reasonNames) {
        if (reason == QLatin1String(name))
            return value;
    }
    return WorkerReason::failed;
}

QByteArray bytesOf(const QJsonObject& json)
{
    const QJsonValue value = json.value(bytesKey);
    // A missing or non-string field gives a null array, the same as a message that carried no
    // bytes.
    if (!value.isString())
        return {};
    // Malformed base64 is not rejected here.
    return QByteArray::fromBase64(value.toString().toLatin1());
}

} // namespace

// Searches the table in order and gives a null string for a task that is not listed.
QString WorkerProtocol::taskName(WorkerTask task)
{
    for (const auto& [value, name] : taskNames) {
        if (value == task)
            return QString::fromLatin1(name);
    }
    return {};
}

QString WorkerProtocol::reasonName(WorkerReason reason)
{
    for (const auto& [value, name] : reasonNames) {
        if (value == reason)
            return QString::fromLatin1(name);
    }
    return {};
}

// Gives -1 when the key is absent, meaning no bytes follow. Gives the count when it is a whole
// number that is not negative. Gives nullopt otherwise.
std::optional<qint64> WorkerProtocol::byteCount(const QJsonObject& line)
{
    const QJsonValue count = line.value(byteCountKey);
    if (count.isUndefined())
        return -1;
    // toInteger gives 0 for a fractional or out-of-range double, so this check rejects 2.5 and
    // 1e300 along with strings and negative numbers.
    if (!count.isDouble() || count.toDouble() < 0 || count.toDouble() != double(count.toInteger()))
        return std::nullopt;
    return count.toInteger();
}

// The one-object form: the bytes go inline as base64, and no id or byteCount is written.
QJsonObject WorkerRequest::toJson() const
{
    QJsonObject json = lineJson();
    insertBytes(json, bytes);
    return json;
}

// The id goes on the line so that the answer can be paired with this request; message() appends
// the bytes raw.
QByteArray WorkerRequest::toMessage(qint64 id) const
{
    QJsonObject line = lineJson();
    line.insert(QLatin1String(WorkerProtocol::idKey), id);
    return message(line, bytes);
}

// The bytes are taken only when the line announces a byteCount, and they then replace any base64
// bytes the line held. A line without a byteCount ignores the bytes passed in.
std::optional<WorkerRequest> WorkerRequest::fromMessage(const QJsonObject& line, const QByteArray& bytes)
{
    std::optional<WorkerRequest> request = fromJson(line);
    if (request && line.contains(byteCountKey))
        request->bytes = bytes;
    return request;
}

QJsonObject WorkerRequest::lineJson() const
{
    QJsonObject json{{taskKey, WorkerProtocol::taskName(task)}};
    insertIfAny(json, nameKey, name);
    insertIfAny(json, sourceKey, source);
    insertIfAny(json, styleKey, style);
    insertIfAny(json, targetKey, target);
    // Lists are written only when they are not empty; the reader gets empty lists back from absent
    // keys.
    if (!sizes.isEmpty()) {
        QJsonArray list;
        for (const qint64 size : sizes)
            list.append(size);
        json.insert(sizesKey, list);
    }
    if (!fields.isEmpty()) {
        QJsonArray values;
        // Each field becomes a two-element array [name, value]. This keeps their order and allows
        // repeated names.
        for (const auto& [field, value] : fields)
            values.append(QJsonArray{field, value});
        json.insert(fieldsKey, values);
    }
    // Flags are written only when true; an absent flag reads back as false.
    if (allowEmpty)
        json.insert(allowEmptyKey, true);
    if (changeMarks)
        json.insert(changeMarksKey, true);
    return json;
}

std::optional<WorkerRequest> WorkerRequest::fromJson(const QJsonObject& json)
{
    // A missing or non-string task reads as empty, matches no name in the table, and gives
    // nullopt.
    const QString task = json.value(taskKey).toString();
    WorkerRequest request;
    bool known = false;
    for (const auto& [value, name] : taskNames) {
        if (task == QLatin1String(name)) {
            request.task = value;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    request.name = json.value(nameKey).toString();
    request.source = json.value(sourceKey).toString();
    request.style = json.value(styleKey).toString();
    request.target = json.value(targetKey).toString();
    request.bytes = bytesOf(json);
    for (const QJsonValue& size : json.value(sizesKey).toArray())
        request.sizes.append(size.toInteger(-1));
    for (const QJsonValue& pair : json.value(fieldsKey).toArray())
        request.fields.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    request.allowEmpty = json.value(allowEmptyKey).toBool();
    request.changeMarks = json.value(changeMarksKey).toBool();
    return request;
}

QJsonObject WorkerAnswer::toJson() const
{
    QJsonObject json = lineJson();
    insertBytes(json, bytes);
    return json;
}

// The id is a JSON value, so the worker sends back the request's id exactly as it came.
QByteArray WorkerAnswer::toMessage(const QJsonValue& id) const
{
    QJsonObject line = lineJson();
    line.insert(QLatin1String(WorkerProtocol::idKey), id);
    return message(line, bytes);
}

// Unlike a request, every line gives an answer: missing fields take their defaults, so an empty
// object reads as a failure with reason none.
WorkerAnswer WorkerAnswer::fromMessage(const QJsonObject& line, const QByteArray& bytes)
{
    WorkerAnswer answer = fromJson(line);
    if (line.contains(byteCountKey))
        answer.bytes = bytes;
    return answer;
}

QJsonObject WorkerAnswer::lineJson() const
{
    // ok is always written. Other fields are written only when they differ from their defaults,
    // and pages only when it is positive.
    QJsonObject json{{okKey, ok}};
    if (reason != WorkerReason::none)
        json.insert(reasonKey, WorkerProtocol::reasonName(reason));
    insertIfAny(json, errorKey, error);
    if (pages > 0)
        json.insert(pagesKey, pages);
    // Text is tested for null, not for empty, so that an empty text is still written.
    if (!text.isNull())
        json.insert(textKey, text);
    if (!outcomes.isEmpty()) {
        QJsonArray list;
        for (const WorkerOutcome& outcome : outcomes) {
            // Every outcome carries ok and size; size is this document's share of the answer's
            // bytes.
            QJsonObject item{{okKey, outcome.ok}, {sizeKey, outcome.size}};
            if (outcome.reason != WorkerReason::none)
                item.insert(reasonKey, WorkerProtocol::reasonName(outcome.reason));
            insertIfAny(item, errorKey, outcome.error);
            list.append(item);
        }
        json.insert(outcomesKey, list);
    }
    return json;
}

WorkerAnswer WorkerAnswer::fromJson(const QJsonObject& json)
{
    WorkerAnswer answer;
    answer.ok = json.value(okKey).toBool();
    answer.reason = reasonOf(json);
    answer.error = json.value(errorKey).toString();
    for (const QJsonValue& value : json.value(outcomesKey).toArray()) {
        const QJsonObject outcome = value.toObject();
        answer.outcomes.append({outcome.value(okKey).toBool(), reasonOf(outcome),
                                outcome.value(errorKey).toString(), outcome.value(sizeKey).toInteger(-1)});
    }
    answer.pages = json.value(pagesKey).toInt();
    // Absent text stays null, so a reader can tell it apart from text that was sent.
    if (json.contains(textKey))
        answer.text = json.value(textKey).toString();
    answer.bytes = bytesOf(json);
    return answer;
}
