#include "frame/DocumentEngine.h"

#include "common/AppError.h"
#include "common/ProcessIdentity.h"
#include "common/VerifiedFile.h"
#include "frame/UnoContext.h"
#include "resources/Fonts.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString missingEngine = QStringLiteral("找不到文档引擎（LibreOffice），无法显示文档。\n请安装 "
                                             "LibreOffice，或在 Config.ini 中设置它的程序文件夹。");

// What LibreOfficeKit reads from the program folder while it starts. Without any of
// them LibreOffice 7.4 does not fail politely: it crashes inside its start.
const char* const requiredParts[] = {
    "sofficerc",
    "fundamentalrc",
    "unorc",
    "types.rdb",
    "types/offapi.rdb",
    "services.rdb",
    "services/services.rdb",
    "libuno_sal.so.3",
    "libuno_cppu.so.3",
    "libuno_cppuhelpergcc3.so.3",
    "libuno_salhelpergcc3.so.3",
};

// A profile made for this process only (see makeProcessProfile); it goes when the
// process ends.
QString processProfile;

const QString profilePrefix = QStringLiteral("briefing-office-profile-");

void removeProcessProfile()
{
    if (!processProfile.isEmpty())
        QDir(processProfile).removeRecursively();
}

// Beside the engine's "user" folder: the identity of the process the profile is for.
const QString profileOwner = QStringLiteral("owner");

// The process a profile was made for: the identity in it, or (made before identities,
// or not yet written) the pid in its name.
ProcessIdentity profileMaker(const QString& folder, const QString& pidInName)
{
    QFile owner(folder + u'/' + profileOwner);
    if (owner.open(QIODevice::ReadOnly)) {
        const ProcessIdentity identity = ProcessIdentity::parse(QString::fromLatin1(owner.read(256)));
        if (identity.isValid())
            return identity;
    }
    return ProcessIdentity::parse(pidInName);
}

// Profiles of this user's processes that ended without removing theirs (killed or
// crashed): "briefing-office-profile-PID-XXXXXX" whose process is gone.
void removeStaleProfiles(const QString& temp)
{
    static const QRegularExpression name(QStringLiteral("^%1(\\d+)-\\w{6}$").arg(profilePrefix));
    const QFileInfoList folders = QDir(temp).entryInfoList(
        {profilePrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const QRegularExpressionMatch match = name.match(folder.fileName());
        if (match.hasMatch() && folder.ownerId() == getuid() &&
            !profileMaker(folder.filePath(), match.captured(1)).isAlive())
            QDir(folder.filePath()).removeRecursively();
    }
}

// The first Word document of a process costs several times a later one: Writer, the
// Word filters and the layout load then. A blank one of our own, written as Word and
// loaded and painted once, takes that off the first document the user opens.
void warmUp(lok::Office& office)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return;
    const QByteArray url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("warm-up.docx"))).toEncoded();
    std::unique_ptr<lok::Document> blank(office.documentLoad("private:factory/swriter"));
    if (!blank || !blank->saveAs(url.constData(), "docx"))
        return;
    blank.reset();
    const std::unique_ptr<lok::Document> word(office.documentLoad(url.constData()));
    if (!word)
        return;
    word->initializeForRendering("{}");
    constexpr int pixels = 256;
    std::vector<unsigned char> tile(size_t(pixels) * pixels * 4);
    word->paintTile(tile.data(), pixels, pixels, 0, 0, pixels * 15, pixels * 15);
}

void endAtExit(int status, void*)
{
    DocumentEngine::endProcess(status);
}

// At exit, glibc runs the exiting thread's thread_local destructors before any atexit
// handler or static destructor. This one puts endAtExit in front of all of them, so
// that exit() and a return from main() never reach LibreOffice's teardown.
struct ExitGuard {
    ~ExitGuard() { on_exit(endAtExit, nullptr); }
};

void armExitGuard()
{
    static thread_local ExitGuard guard;
    (void)guard;
}

// LibreOffice ends the whole process (exit code 77) when it cannot set up its profile,
// so the folder, and the "user" folder it makes inside, are tried with a real file.
bool canWriteFolder(const QString& folder)
{
    for (const QString& path : {folder, folder + QStringLiteral("/user")}) {
        if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
            return false;
        QTemporaryFile probe(path + QStringLiteral("/.write-test-XXXXXX"));
        if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
            return false;
    }
    return true;
}

// The engine's font replacement table (Tools › Options › Fonts), in the registry file of
// the profile's user layer: every document font is drawn with its Debian substitute,
// on screen and in print, always (also where fontconfig would pick another font).
// Settings the engine wrote there keep; an older table of ours is replaced.
const QString substitutionPath = QStringLiteral("/org.openoffice.Office.Common/Font/Substitution");

QString xmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

QByteArray fontReplacementItems()
{
    QString items = QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"Replacement\" oor:op=\"fuse\">"
                                   "<value>true</value></prop></item>\n")
                        .arg(substitutionPath);
    int number = 0;
    for (const Fonts::DocumentFont& font : Fonts::documentFonts()) {
        items +=
            QStringLiteral("<item oor:path=\"%1/FontPairs\"><node oor:name=\"briefing%2\" oor:op=\"replace\">"
                           "<prop oor:name=\"Always\" oor:op=\"fuse\"><value>true</value></prop>"
                           "<prop oor:name=\"OnScreenOnly\" oor:op=\"fuse\"><value>false</value></prop>"
                           "<prop oor:name=\"ReplaceFont\" oor:op=\"fuse\"><value>%3</value></prop>"
                           "<prop oor:name=\"SubstituteFont\" oor:op=\"fuse\"><value>%4</value></prop>"
                           "</node></item>\n")
                .arg(substitutionPath)
                .arg(number++)
                .arg(xmlText(font.name), xmlText(font.substitutes.constFirst()));
    }
    return items.toUtf8();
}

// Writes the table into <profile>/user/registrymodifications.xcu. The engine writes
// that file one item a line, so our lines are found and replaced line by line.
void writeFontReplacements(const QString& profileFolder)
{
    const QString path = profileFolder + QStringLiteral("/user/registrymodifications.xcu");
    static const QByteArray end = "</oor:items>";
    QByteArray kept;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("无法读取文件“%1”：%2").arg(path, existing.errorString()), path,
                            existing.errorString());
        const QByteArray ours = "oor:path=\"" + substitutionPath.toUtf8();
        for (const QByteArray& line : existing.readAll().split('\n')) {
            if (!line.contains(ours) && !line.trimmed().isEmpty())
                kept += line + '\n';
        }
    }
    const qsizetype close = kept.lastIndexOf(end);
    if (!kept.startsWith("<?xml") || close < 0) {
        // No file yet, or one the engine could not read either: a fresh one.
        kept = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
               end + '\n';
    }
    kept.insert(kept.lastIndexOf(end), fontReplacementItems());
    VerifiedFile::write(path, kept);
}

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
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_startTried)
        return;
    if (!programFolder.isEmpty())
        m_programFolder = programFolder;
    if (!profileFolder.isEmpty())
        m_profileFolder = profileFolder;
    m_failure.clear();
}

bool DocumentEngine::isAvailable() const
{
    const QDir folder(m_programFolder);
    return folder.exists(QStringLiteral("libmergedlo.so")) ||
           folder.exists(QStringLiteral("libsofficeapp.so"));
}

// The files of requiredParts that are missing or empty, as full paths.
QString DocumentEngine::missingParts() const
{
    QStringList missing;
    const QDir folder(m_programFolder);
    for (const char* part : requiredParts) {
        const QFileInfo file(folder.filePath(QString::fromLatin1(part)));
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            missing << QDir::toNativeSeparators(file.absoluteFilePath());
    }
    return missing.join(QStringLiteral("、"));
}

// A fresh folder under the temporary folder, kept past this call; empty when none can
// be made and written.
QString DocumentEngine::makeProcessProfile()
{
    if (!processProfile.isEmpty())
        return processProfile;
    // Empty when the folder named by TMPDIR does not exist.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return {};
    removeStaleProfiles(temp);
    QTemporaryDir fresh(temp + QStringLiteral("/%1%2-XXXXXX").arg(profilePrefix).arg(getpid()));
    if (!fresh.isValid() || !canWriteFolder(fresh.path()))
        return {};
    try {
        VerifiedFile::write(fresh.path() + u'/' + profileOwner,
                            ProcessIdentity::current().toString().toLatin1());
    } catch (const FileError&) {
        return {};
    }
    fresh.setAutoRemove(false);
    processProfile = fresh.path();
    // For an exit before the engine has started; after, endProcess removes it.
    std::atexit(removeProcessProfile);
    return processProfile;
}

void DocumentEngine::useProcessProfile()
{
    if (m_startTried)
        return;
    const QString profile = makeProcessProfile();
    if (profile.isEmpty())
        throw AppError(QStringLiteral("无法在临时文件夹中建立文档引擎的配置文件夹。"));
    configure({}, profile);
}

bool DocumentEngine::useWritableProfile()
{
    if (canWriteFolder(m_profileFolder))
        return true;
    const QString fresh = makeProcessProfile();
    if (fresh.isEmpty())
        return false;
    qWarning("The document engine's profile folder %s cannot be written; using %s for this run.",
             qPrintable(m_profileFolder), qPrintable(fresh));
    m_profileFolder = fresh;
    return true;
}

// Under m_mutex. Whether the caller is to start the engine now: not when it runs, is
// starting, or cannot start (m_failure then says why).
bool DocumentEngine::beginStart()
{
    if (m_office.load() || m_starting)
        return false;
    if (m_failure.isEmpty()) {
        if (!isAvailable()) {
            m_failure = missingEngine;
        } else if (const QString missing = missingParts(); !missing.isEmpty()) {
            m_failure = QStringLiteral("无法启动文档引擎：LibreOffice 安装不完整（缺少 %1）。\n请重新安装 "
                                       "LibreOffice，或在 Config.ini 中设置另一个程序文件夹。")
                            .arg(missing);
        } else if (!useWritableProfile()) {
            m_failure =
                QStringLiteral("无法启动文档引擎：它的配置文件夹“%1”无法写入，临时文件夹中也无法建立。")
                    .arg(QDir::toNativeSeparators(m_profileFolder));
        }
    }
    if (!m_failure.isEmpty())
        return false;
    m_startTried = true;
    m_starting = true;
    return true;
}

// Without the lock: the folders no longer change once a start has begun.
lok::Office* DocumentEngine::launch() const
{
    try {
        writeFontReplacements(m_profileFolder);
    } catch (const AppError& error) {
        // Documents still show, in the fonts fontconfig picks.
        qWarning("The document engine's font table was not written: %s", qPrintable(error.message()));
    }
    const QByteArray program = QFile::encodeName(m_programFolder);
    const QByteArray profile = QUrl::fromLocalFile(QFileInfo(m_profileFolder).absoluteFilePath()).toEncoded();
    lok::Office* office = lok::lok_cpp_init(program.constData(), profile.constData());
    if (office) {
        disableBackgroundChecks();
        warmUp(*office);
    }
    return office;
}

void DocumentEngine::endStart(lok::Office* office)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A second start in the same process would not work either.
        if (!office)
            m_failure = QStringLiteral("文档引擎（LibreOffice）启动失败，无法显示文档。");
        m_office = office;
        m_starting = false;
    }
    m_startEnded.notify_all();
    if (m_notice)
        QMetaObject::invokeMethod(
            m_notice, [this] { callWaiting(); }, Qt::QueuedConnection);
}

lok::Office& DocumentEngine::office()
{
    if (lok::Office* running = m_office.load())
        return *running;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_startEnded.wait(lock, [this] { return !m_starting; });
    if (lok::Office* running = m_office.load())
        return *running;
    if (!beginStart())
        throw AppError(m_failure);
    lock.unlock();
    lok::Office* started = launch();
    endStart(started);
    if (!started)
        throw AppError(failure());
    armExitGuard();
    return *started;
}

void DocumentEngine::startInBackground()
{
    if (!m_notice)
        m_notice = new QObject;
    m_background = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!beginStart())
            return;
    }
    // Here, on the thread that ends the process, not on the starting one.
    armExitGuard();
    std::thread([this] { endStart(launch()); }).detach();
}

bool DocumentEngine::isStarting() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_starting;
}

QString DocumentEngine::failure() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

void DocumentEngine::whenStarted(QObject* context, std::function<void()> done)
{
    // The end of a start is queued to this thread, so it cannot slip in between.
    if (isStarting())
        m_waiting.push_back({context, std::move(done)});
    else
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
}

void DocumentEngine::callWaiting()
{
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& one : waiting) {
        if (one.context)
            one.done();
    }
}

void DocumentEngine::endProcess(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    removeProcessProfile();
    std::_Exit(status);
}

namespace {

using ContextGetter = css::uno::Reference<css::uno::XComponentContext> (*)();

// getProcessComponentContext lives in the office library that LibreOfficeKit loaded;
// looked up once it has. Null when the library lacks it.
ContextGetter contextGetter(const QString& programFolder)
{
    static const ContextGetter getter = [&]() -> ContextGetter {
        const QByteArray library = QFile::encodeName(programFolder + QStringLiteral("/libmergedlo.so"));
        if (void* handle = dlopen(library.constData(), RTLD_LAZY | RTLD_NOLOAD))
            return reinterpret_cast<ContextGetter>(
                dlsym(handle, "_ZN10comphelper26getProcessComponentContextEv"));
        return nullptr;
    }();
    return getter;
}

} // namespace

// Spelling and grammar run in the background of every open document; a briefing tool
// has no use for them, and they slow down generating many documents in a row.
void DocumentEngine::disableBackgroundChecks() const
{
    const ContextGetter getter = contextGetter(m_programFolder);
    if (!getter)
        return;
    try {
        const css::uno::Reference<css::uno::XComponentContext> context = getter();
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

css::uno::Reference<css::uno::XComponentContext> officeComponentContext()
{
    DocumentEngine& engine = DocumentEngine::instance();
    engine.office();
    const ContextGetter getter = contextGetter(engine.programFolder());
    if (!getter)
        throw AppError(QStringLiteral("文档引擎（LibreOffice）不提供编程接口，无法处理文档。"));
    css::uno::Reference<css::uno::XComponentContext> context = getter();
    if (!context.is())
        throw AppError(QStringLiteral("文档引擎（LibreOffice）不提供编程接口，无法处理文档。"));
    return context;
}
