/*
 * Each task reads a document's bytes from the request and answers success or a failure reason,
 * without starting any engine. setStyle builds the composer that later compose calls reuse, so
 * compose works only after a successful setStyle. composerAnswer turns the composer's two
 * exception types into declined and refused answers. Every task checks for encryption before
 * trying to parse, and sniff opens zip packages only to let the part reader refuse oversized or
 * too-deeply nested content.
 */
#include "worker/ParseRequests.h"

#include "composer/ComposeDeclined.h"
#include "composer/DocumentRefused.h"
#include "composer/DocxComposer.h"
#include "composer/DocxParts.h"
#include "composer/OfficeEncryption.h"
#include "composer/ZipPackage.h"
#include "search/DocxText.h"

#include <functional>

namespace {

// What the composer made of a style or material: its decline or refusal as an answer.
WorkerAnswer composerAnswer(const std::function<WorkerAnswer()>& work)
{
    // Exceptions of any other type are not caught and pass on to the caller.
    try {
        return work();
    } catch (const ComposeDeclined& declined) {
        return WorkerAnswer::failure(WorkerReason::declined, declined.reason());
    } catch (const DocumentRefused& refused) {
        return WorkerAnswer::failure(WorkerReason::refused, refused.reason());
    }
}

} // namespace

ParseRequests::ParseRequests() = default;
ParseRequests::~ParseRequests() = default;

void ParseRequests::serveOn(WorkerService& service)
{
    service.add(WorkerTask::setStyle, [this](const WorkerRequest& request) { return setStyle(request); });
    service.add(WorkerTask::compose, [this](const WorkerRequest& request) { return compose(request); });
    service.add(WorkerTask::readText, [this](const WorkerRequest& request) { return readText(request); });
    service.add(WorkerTask::sniff, [this](const WorkerRequest& request) { return sniff(request); });
}

WorkerAnswer ParseRequests::setStyle(const WorkerRequest& request)
{
    // The old style is dropped before the new bytes are checked, so an encrypted or declined style
    // leaves none at all and compose then answers declined instead of using the previous one.
    m_composer.reset();
    if (OfficeEncryption::isEncrypted(request.bytes))
        return WorkerAnswer::failure(WorkerReason::encrypted);
    return composerAnswer([&] {
        m_composer = std::make_unique<DocxComposer>(request.bytes);
        return WorkerAnswer::success();
    });
}

WorkerAnswer ParseRequests::compose(const WorkerRequest& request)
{
    if (OfficeEncryption::isEncrypted(request.bytes))
        return WorkerAnswer::failure(WorkerReason::encrypted);
    if (!m_composer)
        return WorkerAnswer::failure(WorkerReason::declined, QStringLiteral("no style to compose into"));
    return composerAnswer([&] {
        WorkerAnswer answer = WorkerAnswer::success();
        // The request's fields are filled into the held style together with its body, and the
        // result goes back in the answer's bytes.
        answer.bytes = m_composer->compose(request.bytes, request.fields);
        return answer;
    });
}

WorkerAnswer ParseRequests::readText(const WorkerRequest& request)
{
    if (OfficeEncryption::isEncrypted(request.bytes))
        return WorkerAnswer::failure(WorkerReason::encrypted);
    // Bytes that are not a zip package answer notDocx, while a package that extract cannot read
    // answers unreadable.
    if (!DocxText::isZipPackage(request.bytes))
        return WorkerAnswer::failure(WorkerReason::notDocx);
    const std::optional<QString> text = DocxText::extract(request.bytes);
    if (!text)
        return WorkerAnswer::failure(WorkerReason::unreadable);
    WorkerAnswer answer = WorkerAnswer::success();
    answer.text = *text;
    return answer;
}

WorkerAnswer ParseRequests::sniff(const WorkerRequest& request)
{
    // An empty file is reported before the encryption check, with a message meant for the user.
    if (request.bytes.isEmpty())
        return WorkerAnswer::failure(WorkerReason::unreadable, QStringLiteral("文件是空的。"));
    if (OfficeEncryption::isEncrypted(request.bytes))
        return WorkerAnswer::failure(WorkerReason::encrypted);
    if (DocxText::isZipPackage(request.bytes)) {
        // A package beyond what we read is refused here, before any engine unpacks it:
        // too large, too many parts, XML nested deeper than documents go.
        try {
            const ZipPackage package = ZipPackage::read(request.bytes);
            // Only parts ending in .xml or .rels are parsed, and their results are discarded;
            // parsing runs only so that the part reader can throw DocumentRefused.
            for (const QString& name : package.names()) {
                if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
                    continue;
                try {
                    XmlPart().parse(package.entry(name), name);
                } catch (const ComposeDeclined&) {
                    // Broken XML: the engine decides what to make of it.
                }
            }
        } catch (const DocumentRefused& refused) {
            return WorkerAnswer::failure(WorkerReason::refused, refused.reason());
        } catch (const ComposeDeclined&) {
            // A damaged zip: the engine may still repair it.
        }
    }
    // Success means only that nothing was refused: bytes that are not a zip, damaged zips and
    // broken XML all pass here.
    return WorkerAnswer::success();
}
