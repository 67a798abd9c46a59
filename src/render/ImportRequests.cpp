/*
 * Turns a Word file into a stored copy and its text. The file must start like a Word file and load
 * as a text document, and its bookmark fields are filled. It is exported as .docx or saved as a
 * copy, chosen by the target's extension. The result is loaded again and its content counts
 * compared with the original before the text is read from a .docx rendition.
 */
#include "render/ImportRequests.h"

#include "common/AppError.h"
#include "frame/ContentCounts.h"
#include "frame/OfficeDocument.h"
#include "search/DocxText.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// The engine loads almost anything as a text document (plain text too): a Word file
// is told by how it starts.
bool startsLikeWord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 8 bytes are compared against three fixed signatures; a file shorter than a
    // signature cannot match it.
    const QByteArray head = file.read(8);
    return head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) ||
           head.startsWith(QByteArrayLiteral("{\\rtf")) || head.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

// Whether the written file, loaded again, holds everything the original held.
bool holdsAll(const ContentCounts& again, const ContentCounts& original)
{
    // Unlike the generation check, no count may fall short here, paragraphs included.
    return again.paragraphs >= original.paragraphs && again.characters >= original.characters &&
           again.tables >= original.tables && again.graphics >= original.graphics &&
           again.fields >= original.fields && again.notes >= original.notes;
}

std::optional<QString> docxText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DocxText::extract(file.readAll());
}

} // namespace

WorkerAnswer ImportRequests::importWord(const WorkerRequest& request)
{
    if (!startsLikeWord(request.source))
        return WorkerAnswer::failure(WorkerReason::notWord);
    std::unique_ptr<OfficeDocument> document;
    try {
        document = std::make_unique<OfficeDocument>(request.source);
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::unreadable, error.message());
    }
    // A file whose signature passed but that loads as another kind of document is still rejected
    // as not Word.
    if (document->lok().getDocumentType() != LOK_DOCTYPE_TEXT)
        return WorkerAnswer::failure(WorkerReason::notWord);
    for (const auto& [field, value] : request.fields)
        document->setBookmarkText(field, value);
    // Counted after the fields are written, so the written file is measured against the filled
    // document.
    const ContentCounts original = document->contentCounts();

    const bool toDocx = request.target.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
    QFile::remove(request.target);
    if (toDocx)
        document->exportWord(request.target);
    else
        document->saveCopy(request.target);
    document.reset();

    std::unique_ptr<OfficeDocument> again;
    try {
        again = std::make_unique<OfficeDocument>(request.target);
    } catch (const AppError& error) {
        return WorkerAnswer::failure(WorkerReason::resultUnreadable, error.message());
    }
    if (!holdsAll(again->contentCounts(), original))
        return WorkerAnswer::failure(WorkerReason::resultUnreadable,
                                     QStringLiteral("写出的文档少了原文件的内容。"));

    // The text as a stored .docx gives it: tables, headers and footers too.
    std::optional<QString> text;
    if (toDocx) {
        text = docxText(request.target);
    } else {
        // A copy saved in another format is exported to a scratch .docx that goes with the
        // temporary directory. If the directory cannot be made, text stays empty and the request
        // fails.
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("text.docx"));
        if (scratch.isValid()) {
            again->exportWord(copy);
            text = docxText(copy);
        }
    }
    if (!text)
        return WorkerAnswer::failure(WorkerReason::resultUnreadable,
                                     QStringLiteral("读不出写出文档的文字。"));
    WorkerAnswer answer = WorkerAnswer::success();
    answer.text = *text;
    return answer;
}
