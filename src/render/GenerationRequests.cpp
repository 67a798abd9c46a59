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

// A piece of the material's text to look for in the result: the longest run of plain
// characters, cut short. Empty when the body has no text.
QString sampleOf(const QString& text)
{
    QString best;
    QString run;
    auto finish = [&] {
        const QString trimmed = run.trimmed();
        if (trimmed.size() > best.size())
            best = trimmed;
        run.clear();
    };
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool plain = c != u'\t' && category != QChar::Other_Control &&
                           category != QChar::Other_Format && category != QChar::Other_PrivateUse &&
                           category != QChar::Other_Surrogate && category != QChar::Other_NotAssigned &&
                           category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
        if (plain)
            run += c;
        else
            finish();
    }
    finish();
    return best.left(24).trimmed();
}

// What shows that a document holds the material: a piece of its text, or for a
// material without text, more pictures than the style has.
struct Content {
    QString sample;
    int pictures = 0;
    int stylePictures = 0;

    bool isIn(const OfficeDocument& document) const
    {
        if (!sample.isEmpty())
            return document.contains(sample);
        return pictures == 0 || document.graphicCount() > stylePictures;
    }
};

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
    Content content;
    try {
        content.sample = sampleOf(material.document->text());
        content.pictures = material.document->graphicCount();
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::unreadable, error.message());
    }

    std::unique_ptr<OfficeDocument> briefing;
    try {
        for (const QString& inserted : {materialPath, copyPath}) {
            Loaded style = load(stylePath, true);
            if (!style.document) {
                return WorkerAnswer::failure(WorkerReason::style, style.error);
            }
            content.stylePictures = style.document->graphicCount();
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
            if (content.isIn(*style.document)) {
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
            complete = content.isIn(*result.document);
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
