#include "render/TextRequests.h"

#include "common/AppError.h"
#include "frame/OfficeDocument.h"
#include "search/DocxText.h"

#include <QFile>
#include <QTemporaryDir>

WorkerAnswer TextRequests::text(const WorkerRequest& request)
{
    // A failure to load throws AppError, which the service turns into a failed answer.
    OfficeDocument document(request.source);
    // The engine's body text leaves tables out: a .docx copy read like any stored .docx
    // gives tables, headers and footers too (about 30 ms more per document).
    QTemporaryDir scratch;
    if (scratch.isValid()) {
        const QString copy = scratch.filePath(QStringLiteral("text.docx"));
        try {
            document.exportWord(copy);
            QFile file(copy);
            if (file.open(QIODevice::ReadOnly)) {
                if (const auto text = DocxText::extract(file.readAll())) {
                    WorkerAnswer answer = WorkerAnswer::success();
                    answer.text = *text;
                    return answer;
                }
            }
        } catch (const AppError&) {
            // The body's text below is still worth having.
        }
    }
    WorkerAnswer answer = WorkerAnswer::success();
    answer.text = document.text();
    return answer;
}
