// The rendering worker: a process with a document engine of its own. It reads one JSON
// request a line on stdin and writes one JSON answer a line on stdout, until stdin
// closes. Anything else that writes to stdout (the engine does) goes to stderr.

#include "common/AppError.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "render/GenerationProtocol.h"
#include "render/GenerationRequests.h"
#include "render/RenderWorker.h"
#include "render/TextRequests.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

QJsonObject render(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QByteArray abortOn = qgetenv(RenderProtocol::abortOnVariable);
    if (!abortOn.isEmpty() && QString::fromUtf8(abortOn) == name)
        std::abort();

    const QString target = request.value(QStringLiteral("target")).toString();
    OfficeDocument document(request.value(QStringLiteral("source")).toString());
    for (const QJsonValue& pair : request.value(QStringLiteral("fields")).toArray())
        document.setBookmarkText(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    QFile::remove(target);
    const QByteArray url = QUrl::fromLocalFile(target).toEncoded();
    if (!document.lok().saveAs(url.constData(), "pdf") || QFileInfo(target).size() <= 0)
        throw AppError(QStringLiteral("无法把交底“%1”导出为PDF。").arg(name));
    return {{QStringLiteral("ok"), true}, {QStringLiteral("pages"), document.lok().getParts()}};
}

QJsonObject answer(const QJsonObject& request)
{
    try {
        const QString kind = request.value(QLatin1String(RenderProtocol::kind)).toString();
        if (kind == QLatin1String(RenderProtocol::render))
            return render(request);
        if (kind == QLatin1String(GenerationProtocol::generate))
            return GenerationRequests::generate(request);
        if (kind == QLatin1String(GenerationProtocol::check))
            return GenerationRequests::check(request);
        if (kind == QLatin1String(TextRequests::kind))
            return TextRequests::text(request);
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), QStringLiteral("未知的请求：%1").arg(kind)}};
    } catch (const AppError& error) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error.message()}};
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Answers go to the stdout we were given; everything else printed goes to stderr.
    FILE* answers = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);

    QCoreApplication app(argc, argv);
    const QSettings config(ProgramPaths::ofApplication().configFile(), QSettings::IniFormat);
    DocumentEngine& engine = DocumentEngine::instance();
    engine.configure(config.value(QStringLiteral("Engine/ProgramFolder")).toString(), {});
    // Beside the window's engine: a profile of this process's own.
    try {
        engine.useProcessProfile();
    } catch (const AppError& error) {
        std::cerr << error.message().toStdString() << std::endl;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonDocument request = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        QJsonObject reply = answer(request.object());
        reply.insert(QStringLiteral("id"), request.object().value(QStringLiteral("id")));
        const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), answers);
        std::fflush(answers);
    }
    std::fclose(answers);
    DocumentEngine::endProcess(0);
}
