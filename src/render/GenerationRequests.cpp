#include "render/GenerationRequests.h"

#include "common/AppError.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "render/GenerationProtocol.h"
#include "render/RenderWorker.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

namespace P = GenerationProtocol;

// Set when the engine asked for a password while loading; reset before each load.
std::atomic<bool> passwordAsked{false};

// The engine asks the office's callback for a password and waits for the answer; it is
// answered with none, which makes the load fail.
void officeCallback(int type, const char* payload, void* data)
{
    if (type != LOK_CALLBACK_DOCUMENT_PASSWORD)
        return;
    passwordAsked = true;
    static_cast<lok::Office*>(data)->setDocumentPassword(payload, nullptr);
}

void watchPasswordRequests()
{
    static bool watching = false;
    if (watching)
        return;
    lok::Office& office = DocumentEngine::instance().office();
    office.registerCallback(&officeCallback, &office);
    office.setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD);
    watching = true;
}

struct Loaded {
    std::unique_ptr<OfficeDocument> document;
    QString reason; // when document is null: P::unreadable or P::encrypted
    QString error;
};

// Loads a Word document; an empty file only when allowEmpty (the engine takes it for a
// new document).
Loaded load(const QString& path, bool allowEmpty)
{
    watchPasswordRequests();
    if (!allowEmpty && QFileInfo(path).size() == 0)
        return {nullptr, QLatin1String(P::unreadable), QStringLiteral("文件是空的。")};
    passwordAsked = false;
    try {
        auto document = std::make_unique<OfficeDocument>(path);
        return {std::move(document), {}, {}};
    } catch (const AppError& error) {
        return {nullptr, QLatin1String(passwordAsked ? P::encrypted : P::unreadable), error.message()};
    }
}

QJsonObject failure(const QString& reason, const QString& error)
{
    return {
        {QStringLiteral("ok"), false}, {QStringLiteral("reason"), reason}, {QStringLiteral("error"), error}};
}

// Whether the engine put the material into the style: each count of the briefing's body
// is at least the style's and the material's together. Only the paragraphs may come one
// short, where the material's first and last paragraphs joined the two halves of a
// paragraph with text that it went into; their text still counts in full.
bool holdsMaterial(const ContentCounts& briefing, const ContentCounts& style, const ContentCounts& material)
{
    return briefing.paragraphs >= style.paragraphs + material.paragraphs - 1 &&
           briefing.characters >= style.characters + material.characters &&
           briefing.tables >= style.tables + material.tables &&
           briefing.graphics >= style.graphics + material.graphics &&
           briefing.fields >= style.fields + material.fields &&
           briefing.notes >= style.notes + material.notes;
}

// Whether a saved briefing read back holds all that was saved: nothing joins on the way.
bool holdsAll(const ContentCounts& loaded, const ContentCounts& saved)
{
    return loaded.paragraphs >= saved.paragraphs && holdsMaterial(loaded, saved, {});
}

// Test-only: halves the file, as a broken export would leave it.
void spoil(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.resize(file.size() / 2);
}

} // namespace

QJsonObject GenerationRequests::check(const QJsonObject& request)
{
    const Loaded loaded = load(request.value(QStringLiteral("path")).toString(),
                               request.value(QStringLiteral("allowEmpty")).toBool());
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("result"), loaded.document ? QLatin1String(P::word) : loaded.reason},
            {QStringLiteral("error"), loaded.error}};
}

QJsonObject GenerationRequests::generate(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QByteArray abortOn = qgetenv(RenderProtocol::abortOnVariable);
    if (!abortOn.isEmpty() && QString::fromUtf8(abortOn) == name)
        std::abort();
    const QString stylePath = request.value(QStringLiteral("style")).toString();
    const QString target = request.value(QStringLiteral("target")).toString();
    const QString materialPath = request.value(QStringLiteral("material")).toString();
    const QString copyPath = target + QStringLiteral(".material.odt");
    struct Cleanup {
        QString path;
        ~Cleanup() { QFile::remove(path); }
    } cleanup{copyPath};

    // The material alone first: what the engine cannot load is never inserted.
    Loaded material = load(materialPath, false);
    if (!material.document)
        return failure(material.reason, material.error);
    ContentCounts materialCounts;
    try {
        materialCounts = material.document->contentCounts();
    } catch (const AppError& error) {
        return failure(QLatin1String(P::unreadable), error.message());
    }

    std::unique_ptr<OfficeDocument> briefing;
    ContentCounts saved;
    try {
        for (const QString& inserted : {materialPath, copyPath}) {
            Loaded style = load(stylePath, true);
            if (!style.document) {
                QJsonObject answer = failure(QLatin1String(P::style), style.error);
                answer.insert(QStringLiteral("encrypted"), style.reason == QLatin1String(P::encrypted));
                return answer;
            }
            const ContentCounts styleCounts = style.document->contentCounts();
            if (inserted == copyPath) {
                // Some files load but do not insert (the insert then returns quietly):
                // the loaded material goes in again as ODF, the engine's own format.
                // An empty last paragraph takes the paragraph it is inserted into.
                material.document->appendEmptyParagraph();
                material.document->saveAs(copyPath);
            }
            if (style.document->gotoBookmark(QString::fromUtf8(P::mainCell)))
                style.document->insertFile(inserted);
            else
                style.document->insertFileAtStart(inserted);
            if (holdsMaterial(style.document->contentCounts(), styleCounts, materialCounts)) {
                briefing = std::move(style.document);
                break;
            }
        }
    } catch (const AppError& error) {
        return failure(QLatin1String(P::engine), error.message());
    }
    material.document.reset();
    if (!briefing)
        return failure(QLatin1String(P::unreadable), QStringLiteral("素材插入后没有出现在文档中。"));
    try {
        for (const QJsonValue& pair : request.value(QStringLiteral("fields")).toArray())
            briefing->setBookmarkText(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
        saved = briefing->contentCounts();
        // A scratch file, read back at once: written without the sync to disk of a store.
        QFile::remove(target);
        const QByteArray url = QUrl::fromLocalFile(target).toEncoded();
        if (!briefing->lok().saveAs(url.constData(), "docx") || QFileInfo(target).size() <= 0)
            throw AppError(QStringLiteral("文档引擎没有写出生成的文档。"));
    } catch (const AppError& error) {
        QFile::remove(target);
        return failure(QLatin1String(P::engine), error.message());
    }
    briefing.reset();

    const QByteArray corruptOn = qgetenv(P::corruptOnVariable);
    if (!corruptOn.isEmpty() && QString::fromUtf8(corruptOn) == name)
        spoil(target);

    // The result must load again and hold the material, not only the style.
    const Loaded result = load(target, false);
    QString error = result.error;
    bool complete = false;
    if (result.document) {
        try {
            complete = holdsAll(result.document->contentCounts(), saved);
            if (!complete)
                error = QStringLiteral("生成的文档中没有素材的内容。");
        } catch (const AppError& failed) {
            error = failed.message();
        }
    }
    if (!complete) {
        QFile::remove(target);
        return failure(QLatin1String(P::resultUnreadable), error);
    }
    return {{QStringLiteral("ok"), true}};
}
