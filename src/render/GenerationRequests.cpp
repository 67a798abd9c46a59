#include "render/GenerationRequests.h"

#include "common/AppError.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "worker/WorkerPrograms.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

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
    WorkerReason reason = WorkerReason::none; // when document is null: unreadable or encrypted
    QString error;
};

// Loads a Word document; an empty file only when allowEmpty (the engine takes it for a
// new document).
Loaded load(const QString& path, bool allowEmpty)
{
    watchPasswordRequests();
    if (!allowEmpty && QFileInfo(path).size() == 0)
        return {nullptr, WorkerReason::unreadable, QStringLiteral("文件是空的。")};
    passwordAsked = false;
    try {
        auto document = std::make_unique<OfficeDocument>(path);
        return {std::move(document), WorkerReason::none, {}};
    } catch (const AppError& error) {
        return {nullptr, passwordAsked ? WorkerReason::encrypted : WorkerReason::unreadable, error.message()};
    }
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

WorkerAnswer GenerationRequests::check(const WorkerRequest& request)
{
    const Loaded loaded = load(request.source, request.allowEmpty);
    return loaded.document ? WorkerAnswer::success() : WorkerAnswer::failure(loaded.reason, loaded.error);
}

WorkerAnswer GenerationRequests::generate(const WorkerRequest& request)
{
    const QString& name = request.name;
    const QByteArray abortOn = qgetenv(WorkerPrograms::abortOnVariable);
    if (!abortOn.isEmpty() && QString::fromUtf8(abortOn) == name)
        std::abort();
    const QString& stylePath = request.style;
    const QString& target = request.target;
    const QString& materialPath = request.source;
    const QString copyPath = target + QStringLiteral(".material.odt");
    struct Cleanup {
        QString path;
        ~Cleanup() { QFile::remove(path); }
    } cleanup{copyPath};

    // The material alone first: what the engine cannot load is never inserted.
    Loaded material = load(materialPath, false);
    if (!material.document)
        return WorkerAnswer::failure(material.reason, material.error);
    ContentCounts materialCounts;
    try {
        materialCounts = material.document->contentCounts();
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::unreadable, error.message());
    }

    std::unique_ptr<OfficeDocument> briefing;
    ContentCounts saved;
    try {
        for (const QString& inserted : {materialPath, copyPath}) {
            Loaded style = load(stylePath, true);
            if (!style.document) {
                return WorkerAnswer::failure(WorkerReason::style, style.error);
            }
            const ContentCounts styleCounts = style.document->contentCounts();
            if (inserted == copyPath) {
                // Some files load but do not insert (the insert then returns quietly):
                // the loaded material goes in again as ODF, the engine's own format.
                // An empty last paragraph takes the paragraph it is inserted into.
                material.document->appendEmptyParagraph();
                material.document->saveAs(copyPath);
            }
            if (style.document->gotoBookmark(QStringLiteral("主单元格")))
                style.document->insertFile(inserted);
            else
                style.document->insertFileAtStart(inserted);
            if (holdsMaterial(style.document->contentCounts(), styleCounts, materialCounts)) {
                briefing = std::move(style.document);
                break;
            }
        }
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::engine, error.message());
    }
    material.document.reset();
    if (!briefing)
        return WorkerAnswer::failure(WorkerReason::unreadable,
                                     QStringLiteral("素材插入后没有出现在文档中。"));
    try {
        for (const auto& [field, value] : request.fields)
            briefing->setBookmarkText(field, value);
        saved = briefing->contentCounts();
        // A scratch file, read back at once: written without the sync to disk of a store.
        QFile::remove(target);
        const QByteArray url = QUrl::fromLocalFile(target).toEncoded();
        if (!briefing->lok().saveAs(url.constData(), "docx") || QFileInfo(target).size() <= 0)
            throw AppError(QStringLiteral("文档引擎没有写出生成的文档。"));
    } catch (const AppError& error) {
        QFile::remove(target);
        return WorkerAnswer::failure(WorkerReason::engine, error.message());
    }
    briefing.reset();

    const QByteArray corruptOn = qgetenv(WorkerPrograms::corruptOnVariable);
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
        return WorkerAnswer::failure(WorkerReason::resultUnreadable, error);
    }
    return WorkerAnswer::success();
}
