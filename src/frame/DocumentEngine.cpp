#include "frame/DocumentEngine.h"

#include "common/AppError.h"
#include "frame/UnoContext.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <dlfcn.h>

namespace {

const QString missingEngine = QStringLiteral("找不到文档引擎（LibreOffice），无法显示文档。\n请安装 "
                                             "LibreOffice，或在 Config.ini 中设置它的程序文件夹。");

} // namespace

DocumentEngine& DocumentEngine::instance()
{
    static DocumentEngine engine;
    return engine;
}

DocumentEngine::DocumentEngine()
    : m_programFolder(defaultProgramFolder())
    , m_profileFolder(defaultProfileFolder())
{
}

DocumentEngine::~DocumentEngine() = default;

QString DocumentEngine::defaultProgramFolder()
{
    return QStringLiteral(BRIEFING_LO_PROGRAM_DIR);
}

QString DocumentEngine::defaultProfileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/office-profile");
}

void DocumentEngine::configure(const QString& programFolder, const QString& profileFolder)
{
    if (m_office)
        return;
    if (!programFolder.isEmpty())
        m_programFolder = programFolder;
    if (!profileFolder.isEmpty())
        m_profileFolder = profileFolder;
    m_failed = false;
}

bool DocumentEngine::isAvailable() const
{
    const QDir folder(m_programFolder);
    return folder.exists(QStringLiteral("libmergedlo.so")) ||
           folder.exists(QStringLiteral("libsofficeapp.so"));
}

lok::Office& DocumentEngine::office()
{
    if (m_office)
        return *m_office;
    if (m_failed || !isAvailable())
        throw AppError(missingEngine);
    QDir().mkpath(m_profileFolder);
    const QByteArray program = QFile::encodeName(m_programFolder);
    const QByteArray profile = QUrl::fromLocalFile(QFileInfo(m_profileFolder).absoluteFilePath()).toEncoded();
    m_office = lok::lok_cpp_init(program.constData(), profile.constData());
    if (!m_office) {
        m_failed = true; // a second start in the same process would not work either
        throw AppError(QStringLiteral("文档引擎（LibreOffice）启动失败，无法显示文档。"));
    }
    disableBackgroundChecks();
    return *m_office;
}

// Spelling and grammar run in the background of every open document; a briefing tool
// has no use for them, and they slow down generating many documents in a row.
void DocumentEngine::disableBackgroundChecks()
{
    try {
        const css::uno::Reference<css::uno::XComponentContext> context = officeComponentContext();
        const css::uno::Reference<css::beans::XPropertySet> linguistic(
            context->getServiceManager()->createInstanceWithContext(
                "com.sun.star.linguistic2.LinguProperties", context),
            css::uno::UNO_QUERY_THROW);
        linguistic->setPropertyValue("IsSpellAuto", css::uno::Any(false));
        linguistic->setPropertyValue("IsGrammarAuto", css::uno::Any(false));
    } catch (const css::uno::Exception&) {
        // Documents work the same with the checks on; only slower.
    }
}

// getProcessComponentContext lives in the office library that LibreOfficeKit loaded.
css::uno::Reference<css::uno::XComponentContext> officeComponentContext()
{
    using Getter = css::uno::Reference<css::uno::XComponentContext> (*)();
    static Getter getter = nullptr;
    if (!getter) {
        DocumentEngine::instance().office();
        const QByteArray library =
            QFile::encodeName(DocumentEngine::instance().programFolder() + QStringLiteral("/libmergedlo.so"));
        if (void* handle = dlopen(library.constData(), RTLD_LAZY | RTLD_NOLOAD))
            getter = reinterpret_cast<Getter>(dlsym(handle, "_ZN10comphelper26getProcessComponentContextEv"));
        if (!getter)
            throw AppError(QStringLiteral("文档引擎（LibreOffice）不提供编程接口，无法处理文档。"));
    }
    css::uno::Reference<css::uno::XComponentContext> context = getter();
    if (!context.is())
        throw AppError(QStringLiteral("文档引擎（LibreOffice）不提供编程接口，无法处理文档。"));
    return context;
}
