/*
 * Wraps one text document loaded through LibreOfficeKit and reaches it in two ways: the
 * lok::Document for view-bound calls and commands, and a UNO XModel found by comparing the
 * desktop's components before and after the load. Most UNO work runs inside unoGuard, which turns
 * uno::Exception into an AppError carrying a Chinese message, with the engine's text as detail.
 * Every save path goes through storeTo, which writes a ".partial" file beside the target and moves
 * it over the target after checking. Engine notifications arrive on the engine's thread via
 * CallbackSink and are re-emitted as engineEvent on the document's thread.
 */
#include "frame/OfficeDocument.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "frame/DocumentEngine.h"
#include "frame/PageNumberFooters.h"
#include "frame/UnoContext.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XRelativeTextContentInsert.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/DateTime.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <cstdio>
#include <mutex>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <vector>

using namespace css;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// Commands that would open one of LibreOffice's own dialogs, or save behind the
// frame's back. The frame offers its own dialogs where one is needed. Inserting a
// table, a picture, a header or a footer stays open: the frame always sends them with
// arguments, which open no dialog.
constexpr const char* blockedCommands =
    ".uno:PrintPreview .uno:Print .uno:PrintDefault .uno:PrinterSetup .uno:Save .uno:SaveAs .uno:SaveACopy "
    ".uno:SaveAll .uno:Open .uno:OpenUrl .uno:OpenRemote .uno:CloseDoc .uno:ExportTo .uno:ExportToPDF "
    ".uno:ExportDirectToPDF .uno:ExportToEPUB .uno:SendMail .uno:PageDialog .uno:PageFormatDialog "
    ".uno:FontDialog .uno:ParagraphDialog .uno:BulletsAndNumberingDialog .uno:OutlineBullet "
    ".uno:TableDialog .uno:TableNumberFormatDialog .uno:SearchDialog "
    ".uno:SpellingAndGrammarDialog "
    ".uno:SpellDialog .uno:ThesaurusDialog .uno:HyperlinkDialog .uno:EditHyperlink .uno:InsertBookmark "
    ".uno:InsertBreak .uno:InsertFrame .uno:InsertObject .uno:InsertObjectChart "
    ".uno:InsertSection .uno:EditRegion .uno:InsertFootnoteDialog .uno:FootnoteDialog "
    ".uno:InsertIndexesEntry "
    ".uno:InsertMultiIndex .uno:InsertCaptionDialog .uno:InsertSymbol .uno:CharmapControl .uno:InsertField "
    ".uno:InsertFieldCtrl .uno:InsertDoc .uno:InsertAuthoritiesEntry .uno:InsertEnvelope .uno:EditGlossary "
    ".uno:OptionsTreeDialog .uno:SetDocumentProperties .uno:EditStyle .uno:StyleNewByExample "
    ".uno:ChapterNumberingDialog .uno:LineNumberingDialog .uno:WordCountDialog .uno:AutoCorrectDlg "
    ".uno:ChineseConversion .uno:HangulHanjaConversion .uno:Zoom .uno:TransformDialog .uno:FormatArea "
    ".uno:FormatLine .uno:TextAttributes .uno:RunMacro .uno:MacroDialog .uno:ScriptOrganizer .uno:About "
    ".uno:EditDoc .uno:Signature .uno:ChangeCaseToHalfWidth .uno:FormatColumns .uno:ContourDialog "
    ".uno:GraphicDialog .uno:FrameDialog .uno:ObjectMenue .uno:SetAnchorToChar "
    ".uno:InsertContentControl .uno:ContentControlProperties .uno:Quit .uno:CloseWin "
    ".uno:AddDirect .uno:NewDoc .uno:NewWindow .uno:SplitCell .uno:FormatCellDialog .uno:ContextMenu";

// The function-local static is computed once, on first use. A reference is returned, so
// setAuthorName replaces the value for every later reader. The GECOS field is cut at its first
// comma, which keeps only the full-name part.
QString& author()
{
    // The account's full name as Word takes it, else its login; the environment may
    // name no user at all (a service, a container).
    static QString name = [] {
        QString login;
        if (const passwd* account = ::getpwuid(::geteuid())) {
            const QString full = QString::fromLocal8Bit(account->pw_gecos).section(u',', 0, 0).trimmed();
            login = full.isEmpty() ? QString::fromLocal8Bit(account->pw_name) : full;
        }
        // Reached when there is no passwd entry or it gives no name.
        if (login.isEmpty())
            login = qEnvironmentVariable("USER");
        return login;
    }();
    return name;
}

// The view's author is who tracked changes and comments are written by.
QByteArray renderingArguments()
{
    // With no author known, no .uno:Author entry is sent and the result is the compact JSON "{}".
    QJsonObject arguments;
    if (!author().isEmpty())
        arguments.insert(QStringLiteral(".uno:Author"),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                     {QStringLiteral("value"), author()}});
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

// Filter names used by storeTo through saveAs, exportWord and load.
const QString word2007 = QStringLiteral("MS Word 2007 XML");
const QString word97 = QStringLiteral("MS Word 97");

QString fromOU(const OUString& text)
{
    // OUString and QString both hold UTF-16, so the code units are reinterpreted and the length is
    // passed explicitly.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

OUString toOU(const QString& text)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

OUString fileUrl(const QString& path)
{
    // Relative paths are made absolute first, and the URL is fully percent-encoded, e.g. a space
    // becomes %20.
    return toOU(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

// Formats a Word user can open: Word's own, RTF and ODF text.
bool isWordProcessing(const QString& filter)
{
    // "MS Word 2007 XML" matches on "Word", and "writer8" matches on its prefix. A spreadsheet
    // filter matches nothing, which makes load reject the file.
    return filter.contains(QLatin1String("Word")) ||
           filter.startsWith(QLatin1String("Office Open XML Text")) ||
           filter == QLatin1String("Rich Text Format") || filter.startsWith(QLatin1String("writer8")) ||
           filter == QLatin1String("StarOffice XML (Writer)");
}

std::set<void*> openComponents(const Reference<frame::XDesktop2>& desktop)
{
    // Collects identity pointers of the desktop's components, querying XInterface for each, so
    // newModel can tell which component a load added.
    std::set<void*> open;
    const Reference<container::XEnumeration> all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
        const Reference<uno::XInterface> component(all->nextElement(), UNO_QUERY);
        open.insert(component.get());
    }
    return open;
}

Reference<frame::XModel> newModel(const Reference<frame::XDesktop2>& desktop, const std::set<void*>& before)
{
    // Returns the first component missing from the snapshot, or an empty reference when none is
    // new.
    const Reference<container::XEnumeration> all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
        const Reference<uno::XInterface> component(all->nextElement(), UNO_QUERY);
        if (component.is() && !before.count(component.get()))
            return Reference<frame::XModel>(component, UNO_QUERY);
    }
    return {};
}

beans::PropertyValue makeProperty(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

template <typename Work> auto unoGuard(const QString& what, Work work) -> decltype(work())
{
    try {
        // Only uno::Exception is converted; an AppError thrown inside the work passes through
        // unchanged.
        return work();
    } catch (const uno::Exception& e) {
        // The engine's words ("SfxBaseModel::impl_store … 0x507") are for the details.
        throw AppError(what, fromOU(e.Message).trimmed());
    }
}

// The engine says only "I/O error" when a store fails; the folder it stored into tells
// the user why (a full or read-only disk), with the engine's words kept as details.
AppError storeRefused(const AppError& error, const QString& path)
{
    // A cause already known is kept; otherwise Refusal examines the target's folder. If Refusal
    // has no sentence for the cause, the original error is returned as it was. Otherwise the
    // original message and detail become the new detail, joined by a newline.
    Refusal::Cause cause = error.cause();
    if (cause == Refusal::Cause::Unknown)
        cause = Refusal::fromStore(QFileInfo(path).absolutePath());
    const QString sentence = Refusal::sentence(cause, path);
    if (sentence.isEmpty())
        return error;
    const QString detail =
        error.detail().isEmpty() ? error.message() : error.message() + u'\n' + error.detail();
    return AppError(sentence, detail, cause);
}

// A paragraph with nothing in it: no text, no picture, frame, field or bookmark.
bool isBlank(const Reference<uno::XInterface>& element)
{
    // Tables and elements that cannot be enumerated never count as blank. Any portion other than
    // an empty Text portion (bookmark, field, frame) makes the paragraph non-blank. A paragraph
    // with no portions is blank.
    const Reference<container::XEnumerationAccess> paragraph(element, UNO_QUERY);
    if (!paragraph.is() || Reference<text::XTextTable>(element, UNO_QUERY).is())
        return false;
    const Reference<container::XEnumeration> portions = paragraph->createEnumeration();
    while (portions->hasMoreElements()) {
        const Reference<beans::XPropertySet> portion(portions->nextElement(), UNO_QUERY);
        OUString type;
        if (!portion.is() || !(portion->getPropertyValue("TextPortionType") >>= type) || type != "Text" ||
            !Reference<text::XTextRange>(portion, UNO_QUERY_THROW)->getString().isEmpty())
            return false;
    }
    return true;
}

// Inserting a file leaves, depending on its format, an empty paragraph before it and
// one after it (the two halves of the paragraph it went into). Both go, so the body
// starts with the inserted text and the body's old first element follows it directly.
void removeBlankEdges(const Reference<text::XText>& body, const Reference<uno::XInterface>& oldFirst)
{
    // Elements are collected only up to the old first element. Example: [blank, inserted, blank,
    // oldFirst] removes index 2 and index 0. Fewer than three elements, or the old first element
    // not found, removes nothing. Index 0 and size−2 are always distinct here.
    std::vector<Reference<uno::XInterface>> elements;
    const Reference<container::XEnumeration> all =
        Reference<container::XEnumerationAccess>(body, UNO_QUERY_THROW)->createEnumeration();
    while (all->hasMoreElements()) {
        elements.emplace_back(all->nextElement(), UNO_QUERY);
        if (elements.back() == oldFirst)
            break;
    }
    if (elements.size() < 3 || elements.back() != oldFirst)
        return;
    const Reference<uno::XInterface> before = elements[elements.size() - 2];
    if (isBlank(before))
        Reference<lang::XComponent>(before, UNO_QUERY_THROW)->dispose();
    if (isBlank(elements.front()))
        Reference<lang::XComponent>(elements.front(), UNO_QUERY_THROW)->dispose();
}

// Portions that mark a place without putting anything there.
bool isMarker(const OUString& type)
{
    // These portions are skipped when counting, so a paragraph holding only a bookmark counts as
    // empty.
    return type == "Bookmark" || type == "SoftPageBreak" || type == "ReferenceMark" ||
           type == "DocumentIndexMark" || type == "Redline" || type == "InContentMetadata";
}

int visibleCharacters(const OUString& text)
{
    // Counts printable characters that are not white space, e.g. "a b\t" gives 2.
    int count = 0;
    for (const QChar c : fromOU(text))
        count += c.isPrint() && !c.isSpace() ? 1 : 0;
    return count;
}

// A paragraph is counted when it has visible text or any portion that is neither text nor a
// marker. Fields and footnotes are also counted on their own, and they make the paragraph count as
// well.
void countParagraph(const Reference<container::XEnumerationAccess>& paragraph, ContentCounts& counts)
{
    bool content = false;
    const Reference<container::XEnumeration> portions = paragraph->createEnumeration();
    while (portions->hasMoreElements()) {
        const Reference<beans::XPropertySet> portion(portions->nextElement(), UNO_QUERY);
        OUString type;
        if (!portion.is() || !(portion->getPropertyValue("TextPortionType") >>= type) || isMarker(type))
            continue;
        if (type == "Text") {
            const int characters =
                visibleCharacters(Reference<text::XTextRange>(portion, UNO_QUERY_THROW)->getString());
            counts.characters += characters;
            content = content || characters > 0;
            continue;
        }
        if (type == "TextField")
            ++counts.fields;
        else if (type == "Footnote")
            ++counts.notes;
        content = true;
    }
    counts.paragraphs += content ? 1 : 0;
}

// Walks the body and its tables' cells with a stack of texts still to read, so a deep
// nesting of tables costs memory, not the call stack.
void countTexts(const Reference<text::XText>& body, ContentCounts& counts)
{
    // Texts are popped last-in first-out, so cells are read in no fixed order, which the totals do
    // not depend on. Each table adds one to the table count and pushes each of its cells. A table
    // nested inside a cell is found when that cell is read.
    std::vector<Reference<text::XText>> pending{body};
    while (!pending.empty()) {
        const Reference<container::XEnumerationAccess> text(pending.back(), UNO_QUERY_THROW);
        pending.pop_back();
        const Reference<container::XEnumeration> elements = text->createEnumeration();
        while (elements->hasMoreElements()) {
            const Reference<uno::XInterface> element(elements->nextElement(), UNO_QUERY);
            const Reference<text::XTextTable> table(element, UNO_QUERY);
            if (table.is()) {
                ++counts.tables;
                for (const OUString& name : table->getCellNames())
                    pending.emplace_back(table->getCellByName(name), UNO_QUERY_THROW);
            } else if (const Reference<container::XEnumerationAccess> paragraph(element, UNO_QUERY);
                       paragraph.is()) {
                countParagraph(paragraph, counts);
            }
        }
    }
}

} // namespace

// Holds the model found at load time. Its helpers use UNO_QUERY_THROW, so a missing interface
// raises uno::Exception, which the callers' unoGuard converts.
struct OfficeDocument::Uno {
    Reference<frame::XModel> model;

    Reference<text::XTextViewCursor> viewCursor() const
    {
        // This is the cursor the user sees; moving it moves the visible caret.
        return Reference<text::XTextViewCursorSupplier>(model->getCurrentController(), UNO_QUERY_THROW)
            ->getViewCursor();
    }

    Reference<container::XNameAccess> bookmarks() const
    {
        return Reference<text::XBookmarksSupplier>(model, UNO_QUERY_THROW)->getBookmarks();
    }

    // An empty reference means there is no bookmark of that name; callers turn that into false or
    // empty text.
    Reference<text::XTextRange> bookmarkAnchor(const QString& name) const
    {
        const Reference<container::XNameAccess> marks = bookmarks();
        if (!marks->hasByName(toOU(name)))
            return {};
        return Reference<text::XTextContent>(marks->getByName(toOU(name)), UNO_QUERY_THROW)->getAnchor();
    }

    // Returns the page style in force at the caret, so page setup reads and writes the pages of
    // that style only.
    Reference<beans::XPropertySet> pageStyle() const
    {
        OUString name;
        Reference<beans::XPropertySet>(viewCursor(), UNO_QUERY_THROW)->getPropertyValue("PageStyleName") >>=
            name;
        const Reference<container::XNameAccess> styles(
            Reference<style::XStyleFamiliesSupplier>(model, UNO_QUERY_THROW)
                ->getStyleFamilies()
                ->getByName("PageStyles"),
            UNO_QUERY_THROW);
        return Reference<beans::XPropertySet>(styles->getByName(name), UNO_QUERY_THROW);
    }
};

// Carries the engine's notifications from its own thread to the document's thread.
// The engine may call at any moment; detach() makes later calls go nowhere.
class OfficeDocument::CallbackSink {
public:
    // The engine gets a raw pointer to this sink, so the sink must stay alive until the engine can
    // call no more; the destructor orders this.
    explicit CallbackSink(OfficeDocument* target)
        : m_target(target)
    {
    }

    static void callback(int type, const char* payload, void* data)
    {
        auto* sink = static_cast<CallbackSink*>(data);
        // The payload is copied before queuing, so the queued call does not refer to the engine's
        // buffer. A null payload becomes empty bytes.
        const QByteArray bytes(payload ? payload : "");
        // The mutex makes the check of m_target and detach exclusive: once detach has returned, no
        // new event is queued. Calls already queued name the target as their context object, so Qt
        // drops them if the target is destroyed.
        std::lock_guard<std::mutex> lock(sink->m_mutex);
        if (OfficeDocument* target = sink->m_target) {
            QMetaObject::invokeMethod(
                target, [target, type, bytes] { emit target->engineEvent(type, bytes); },
                Qt::QueuedConnection);
        }
    }

    void detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    OfficeDocument* m_target;
};

OfficeDocument::OfficeDocument(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_uno(std::make_unique<Uno>())
    , m_sink(new CallbackSink(this))
{
    // A throwing constructor does not run the destructor, so the engine document and the sink are
    // freed here. m_uno frees itself as a member.
    try {
        load();
    } catch (...) {
        delete m_lok;
        delete m_sink;
        throw;
    }
}

OfficeDocument::~OfficeDocument()
{
    // Detaching first makes callbacks that arrive during closing go nowhere. The model reference
    // is released before the engine document is deleted, and the sink is deleted last.
    m_sink->detach();
    m_uno->model.clear();
    delete m_lok; // closes the document; no callback comes after this
    delete m_sink;
}

void OfficeDocument::load()
{
    // An empty file is loaded from the Writer factory and given the Word 2007 filter, so saving
    // writes a real document into that file. Otherwise the filter comes from the model's
    // FilterName argument, and a filter that isWordProcessing rejects fails the load. The
    // component snapshot is taken before documentLoad so that newModel can find the loaded model.
    // A throw inside the guard may leave m_lok set; the constructor frees it.
    const QFileInfo info(m_path);
    if (!info.isFile())
        throw AppError(QStringLiteral("找不到文档文件“%1”。").arg(m_path));
    lok::Office& office = DocumentEngine::instance().office();
    const QString cannotOpen =
        QStringLiteral("无法打开文档“%1”：文件已损坏，或者不是 Word 文档。").arg(info.fileName());

    unoGuard(cannotOpen, [&] {
        const Reference<frame::XDesktop2> desktop = frame::Desktop::create(officeComponentContext());
        const std::set<void*> before = openComponents(desktop);
        // An empty file is a new, empty Word document that saves as Word 2007.
        const bool empty = info.size() == 0;
        const QByteArray url = empty ? QByteArray("private:factory/swriter")
                                     : QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
        m_lok = office.documentLoad(url.constData());
        if (!m_lok)
            throw AppError(cannotOpen);
        m_uno->model = newModel(desktop, before);
        if (!m_uno->model.is())
            throw AppError(cannotOpen);
        if (empty) {
            m_filter = word2007;
        } else {
            for (const beans::PropertyValue& argument : m_uno->model->getArgs()) {
                OUString filter;
                if (argument.Name == "FilterName" && (argument.Value >>= filter))
                    m_filter = fromOU(filter);
            }
        }
        if (!isWordProcessing(m_filter))
            throw AppError(cannotOpen);
    });
    // Registration, the rendering arguments (the view's author) and the blocked-command list
    // follow a successful load. The blocked list applies to the view recorded here.
    m_lok->registerCallback(&CallbackSink::callback, m_sink);
    m_lok->initializeForRendering(renderingArguments().constData());
    m_view = m_lok->getView();
    m_lok->setBlockedCommandList(m_view, blockedCommands);
}

lok::Document& OfficeDocument::lok() const
{
    // Calls on lok::Document act on the engine's current view. Switching to this document's view
    // first keeps its calls from landing on another document's view.
    if (m_lok->getView() != m_view)
        m_lok->setView(m_view);
    return *m_lok;
}

int OfficeDocument::openInEngine()
{
    return unoGuard(QStringLiteral("无法读取文档引擎的状态。"), [] {
        // Counts every component on the desktop, not only this document.
        return int(openComponents(frame::Desktop::create(officeComponentContext())).size());
    });
}

void OfficeDocument::setAuthorName(const QString& name)
{
    // Changes the shared author value. Documents loaded afterwards send it as their view author,
    // and insertComment reads it each time it runs.
    author() = name;
}

QString OfficeDocument::authorName()
{
    return author();
}

bool OfficeDocument::isModified() const
{
    return unoGuard(QStringLiteral("无法读取文档状态。"), [&] {
        return Reference<util::XModifiable>(m_uno->model, UNO_QUERY_THROW)->isModified() == sal_True;
    });
}

void OfficeDocument::setModified(bool modified)
{
    unoGuard(QStringLiteral("无法修改文档状态。"),
             [&] { Reference<util::XModifiable>(m_uno->model, UNO_QUERY_THROW)->setModified(modified); });
}

QString OfficeDocument::bookmarkText(const QString& name) const
{
    return unoGuard(QStringLiteral("无法读取书签“%1”。").arg(name), [&] {
        const Reference<text::XTextRange> anchor = m_uno->bookmarkAnchor(name);
        // A missing bookmark and a bookmark holding no text both give an empty string.
        return anchor.is() ? fromOU(anchor->getString()) : QString();
    });
}

void OfficeDocument::storeTo(const QString& path, const QString& filter, Store store)
{
    // Written beside the target and moved over it, so a failed save never leaves half
    // a file where the document was.
    const QString partial = path + QStringLiteral(".partial");
    // The engine may have left part of a file behind, and its lock file for it.
    const auto removeLeftovers = [&partial] {
        if (QFileInfo(partial).isFile())
            QFile::remove(partial);
        const QFileInfo info(partial);
        QFile::remove(info.dir().filePath(QStringLiteral(".~lock.") + info.fileName() + u'#'));
    };
    try {
        unoGuard(QStringLiteral("无法保存文档“%1”。").arg(path), [&] {
            uno::Sequence<beans::PropertyValue> arguments(2);
            arguments.getArray()[0] = makeProperty("FilterName", uno::Any(toOU(filter)));
            arguments.getArray()[1] = makeProperty("Overwrite", uno::Any(true));
            // storeToURL writes a copy and leaves the model's own location as it was; only saveAs
            // records the new path.
            Reference<frame::XStorable>(m_uno->model, UNO_QUERY_THROW)
                ->storeToURL(fileUrl(partial), arguments);
        });
    } catch (const AppError& error) {
        // Errors are converted through storeRefused; anything else is rethrown after the cleanup.
        removeLeftovers();
        throw storeRefused(error, path);
    } catch (...) {
        removeLeftovers();
        throw;
    }
    // The engine's word that it stored is not enough: the file must be there, whole.
    try {
        VerifiedFile::moveOver(partial, path);
    } catch (const FileError& error) {
        throw storeRefused(AppError(QStringLiteral("无法保存文档“%1”：%2").arg(path, error.reason()),
                                    error.detail(), error.cause()),
                           path);
    }
    // A copy leaves the flag alone: reading and restoring it would lose an edit that
    // the engine takes in meanwhile.
    if (store == Store::Own)
        setModified(false);
}

void OfficeDocument::save()
{
    // Stores to the document's own file with the filter it was loaded with, then clears the
    // modified flag.
    storeTo(m_path, m_filter, Store::Own);
}

void OfficeDocument::saveCopy(const QString& path)
{
    storeTo(path, m_filter, Store::Copy);
}

void OfficeDocument::exportWord(const QString& path)
{
    // The suffix is compared case-insensitively: "x.DOC" gets Word 97, and every other suffix gets
    // Word 2007.
    storeTo(path, QFileInfo(path).suffix().toLower() == QLatin1String("doc") ? word97 : word2007,
            Store::Copy);
}

void OfficeDocument::exportPdf(const QString& path, ChangeMarks marks)
{
    // Pages go out as the document reads with its changes accepted, unless the marks
    // are asked for; the view shows them again afterwards.
    const bool shown = changeMarksShown();
    // Marks are hidden only when the caller asks for that and they are currently shown. They are
    // shown again after both success and failure.
    const bool hide = marks == ChangeMarks::Hidden && shown;
    if (hide)
        setChangeMarksShown(false);
    try {
        storeTo(path, QStringLiteral("writer_pdf_Export"), Store::Copy);
    } catch (...) {
        if (hide)
            setChangeMarksShown(true);
        throw;
    }
    if (hide)
        setChangeMarksShown(true);
}

bool OfficeDocument::changeMarksShown() const
{
    return unoGuard(QStringLiteral("无法读取文档状态。"), [&] {
        // Defaults to true when the property cannot be read as a bool.
        bool shown = true;
        Reference<beans::XPropertySet>(m_uno->model, UNO_QUERY_THROW)->getPropertyValue("ShowChanges") >>=
            shown;
        return shown;
    });
}

void OfficeDocument::setChangeMarksShown(bool shown)
{
    // Hiding lays the text out as if the changes were accepted, which only the view's
    // own command does; it runs here and now, before anything that follows.
    const bool modified = isModified();
    unoGuard(QStringLiteral("无法修改文档状态。"), [&] {
        const Reference<frame::XDispatchProvider> view(m_uno->model->getCurrentController()->getFrame(),
                                                       UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> arguments(1);
        arguments.getArray()[0] = makeProperty("ShowTrackedChanges", uno::Any(shown));
        frame::DispatchHelper::create(officeComponentContext())
            ->executeDispatch(view, ".uno:ShowTrackedChanges", "", 0, arguments);
    });
    // The dispatch may raise the modified flag. It is reset only if the document was unmodified
    // before, so toggling the marks never hides an earlier edit.
    if (!modified && isModified())
        setModified(false);
}

void OfficeDocument::saveAs(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared case-insensitively, e.g. "out.ODT" gets writer8. A suffix not listed
    // here keeps the current filter.
    const QString filter = suffix == QLatin1String("docx")  ? word2007
                           : suffix == QLatin1String("doc") ? word97
                           : suffix == QLatin1String("odt") ? QStringLiteral("writer8")
                                                            : m_filter;
    storeTo(path, filter, Store::Own);
    // The path and filter change only after storeTo succeeds, so a failed save leaves the document
    // tied to its old file.
    m_path = path;
    m_filter = filter;
}

bool OfficeDocument::hasBookmark(const QString& name) const
{
    return unoGuard(QStringLiteral("无法读取文档的书签。"), [&] { return m_uno->bookmarkAnchor(name).is(); });
}

bool OfficeDocument::gotoBookmark(const QString& name)
{
    return unoGuard(QStringLiteral("无法定位到书签“%1”。").arg(name), [&] {
        const Reference<text::XTextRange> anchor = m_uno->bookmarkAnchor(name);
        if (!anchor.is())
            return false;
        // false collapses the cursor at the bookmark's start instead of extending a selection to
        // it.
        m_uno->viewCursor()->gotoRange(anchor->getStart(), false);
        return true;
    });
}

bool OfficeDocument::setBookmarkText(const QString& name, const QString& text)
{
    return unoGuard(QStringLiteral("无法写入书签“%1”。").arg(name), [&] {
        const Reference<container::XNameAccess> marks = m_uno->bookmarks();
        if (!marks->hasByName(toOU(name)))
            return false;
        // A bookmark that holds no text does not grow around text written into it, so
        // the value would pile up at each writing. Put a new bookmark around the value.
        const Reference<text::XTextContent> mark(marks->getByName(toOU(name)), UNO_QUERY_THROW);
        const Reference<text::XTextRange> anchor = mark->getAnchor();
        // Holding the text already (a document shown again): a rewrite would only make
        // the engine lay the page out anew.
        if (fromOU(anchor->getString()) == text)
            return true;
        const Reference<text::XText> body = anchor->getText();
        // The cursor is taken from the anchor before the bookmark is removed, so it keeps the
        // range. setString replaces that range with the value. Inserting the new bookmark with
        // absorb set to true makes it span the whole value, under the same name.
        const Reference<text::XTextCursor> value = body->createTextCursorByRange(anchor);
        body->removeTextContent(mark);
        value->setString(toOU(text));
        const Reference<text::XTextContent> renewed(
            Reference<lang::XMultiServiceFactory>(m_uno->model, UNO_QUERY_THROW)
                ->createInstance("com.sun.star.text.Bookmark"),
            UNO_QUERY_THROW);
        Reference<container::XNamed>(renewed, UNO_QUERY_THROW)->setName(toOU(name));
        body->insertTextContent(Reference<text::XTextRange>(value, UNO_QUERY_THROW), renewed, true);
        // Fields that show the bookmark's text (a style's header repeats the project's
        // name so) show the new value.
        const Reference<util::XRefreshable> fields(
            Reference<text::XTextFieldsSupplier>(m_uno->model, UNO_QUERY_THROW)->getTextFields(), UNO_QUERY);
        if (fields.is())
            fields->refresh();
        return true;
    });
}

void OfficeDocument::insertFile(const QString& path)
{
    // A missing file is reported before the engine is asked to do anything.
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到要插入的文档“%1”。").arg(path));
    unoGuard(QStringLiteral("无法插入文档“%1”。").arg(QFileInfo(path).fileName()), [&] {
        const Reference<text::XTextViewCursor> caret = m_uno->viewCursor();
        // The insertion cursor is collapsed at the start of the caret, so selected text is kept
        // and the file goes in before it.
        const Reference<text::XTextCursor> at = caret->getText()->createTextCursorByRange(caret->getStart());
        Reference<document::XDocumentInsertable>(at, UNO_QUERY_THROW)
            ->insertDocumentFromURL(fileUrl(path), {});
    });
}

void OfficeDocument::insertFileAtStart(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到要插入的文档“%1”。").arg(path));
    unoGuard(QStringLiteral("无法插入文档“%1”。").arg(QFileInfo(path).fileName()), [&] {
        const Reference<text::XText> body =
            Reference<text::XTextDocument>(m_uno->model, UNO_QUERY_THROW)->getText();
        const Reference<container::XEnumeration> parts =
            Reference<container::XEnumerationAccess>(body, UNO_QUERY_THROW)->createEnumeration();
        // Held, so the engine hands out this very object again below.
        const Reference<uno::XInterface> first(parts->hasMoreElements() ? parts->nextElement() : uno::Any(),
                                               UNO_QUERY);
        const Reference<text::XTextTable> table(first, UNO_QUERY);
        Reference<text::XTextCursor> at;
        if (table.is()) {
            // A cursor cannot stand before a leading table: a new paragraph goes there.
            const Reference<text::XTextContent> paragraph(
                Reference<lang::XMultiServiceFactory>(m_uno->model, UNO_QUERY_THROW)
                    ->createInstance("com.sun.star.text.Paragraph"),
                UNO_QUERY_THROW);
            // The only call that puts a paragraph before a table; kept, though marked old.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            Reference<text::XRelativeTextContentInsert>(body, UNO_QUERY_THROW)
                ->insertTextContentBefore(paragraph, Reference<text::XTextContent>(table, UNO_QUERY_THROW));
#pragma GCC diagnostic pop
            // The new paragraph that stands before the table receives the inserted material.
            at = body->createTextCursorByRange(paragraph->getAnchor()->getStart());
        } else {
            // An empty paragraph split off the first one takes the material.
            at = body->createTextCursorByRange(body->getStart());
            body->insertControlCharacter(Reference<text::XTextRange>(at, UNO_QUERY_THROW),
                                         text::ControlCharacter::PARAGRAPH_BREAK, false);
            Reference<text::XParagraphCursor>(at, UNO_QUERY_THROW)->gotoPreviousParagraph(false);
        }
        // The split-off paragraph would lend the first paragraph's heading to the material.
        try {
            Reference<beans::XPropertySet>(at, UNO_QUERY_THROW)
                ->setPropertyValue("ParaStyleName", uno::Any(OUString("Standard")));
        } catch (const uno::Exception&) {
            // A document without that style keeps the paragraph's own: the material still goes in.
        }
        Reference<document::XDocumentInsertable>(at, UNO_QUERY_THROW)
            ->insertDocumentFromURL(fileUrl(path), {});
        // Without a first element there is nothing to tidy against, so the blank edges stay.
        if (first.is())
            removeBlankEdges(body, first);
    });
}

void OfficeDocument::appendEmptyParagraph()
{
    unoGuard(QStringLiteral("无法修改文档。"), [&] {
        const Reference<text::XText> body =
            Reference<text::XTextDocument>(m_uno->model, UNO_QUERY_THROW)->getText();
        // Appends at the end of the main body, whatever the caret's position.
        body->insertControlCharacter(body->getEnd(), text::ControlCharacter::PARAGRAPH_BREAK, false);
    });
}

void OfficeDocument::insertTable(int rows, int columns)
{
    unoGuard(QStringLiteral("无法插入表格。"), [&] {
        const Reference<text::XTextTable> table(
            Reference<lang::XMultiServiceFactory>(m_uno->model, UNO_QUERY_THROW)
                ->createInstance("com.sun.star.text.TextTable"),
            UNO_QUERY_THROW);
        table->initialize(rows, columns);
        const Reference<text::XTextViewCursor> caret = m_uno->viewCursor();
        // absorb is false, so any selection stays, and the table goes in at the start of the
        // caret.
        caret->getText()->insertTextContent(caret->getStart(),
                                            Reference<text::XTextContent>(table, UNO_QUERY_THROW), false);
    });
}

void OfficeDocument::insertComment(const QString& text)
{
    unoGuard(QStringLiteral("无法插入批注。"), [&] {
        const Reference<beans::XPropertySet> note(
            Reference<lang::XMultiServiceFactory>(m_uno->model, UNO_QUERY_THROW)
                ->createInstance("com.sun.star.text.textfield.Annotation"),
            UNO_QUERY_THROW);
        // The comment's author comes from author(), the same value used as the view's author.
        note->setPropertyValue("Author", uno::Any(toOU(author())));
        note->setPropertyValue("Content", uno::Any(toOU(text)));
        // The timestamp is local time to the second; the sub-second fields are left at their
        // defaults.
        const QDateTime now = QDateTime::currentDateTime();
        util::DateTime when;
        when.Year = sal_Int16(now.date().year());
        when.Month = sal_uInt16(now.date().month());
        when.Day = sal_uInt16(now.date().day());
        when.Hours = sal_uInt16(now.time().hour());
        when.Minutes = sal_uInt16(now.time().minute());
        when.Seconds = sal_uInt16(now.time().second());
        note->setPropertyValue("DateTimeValue", uno::Any(when));
        const Reference<text::XTextRange> caret(m_uno->viewCursor(), UNO_QUERY_THROW);
        const bool selected = !Reference<text::XTextCursor>(caret, UNO_QUERY_THROW)->isCollapsed();
        // With a selection, absorb is true and the comment spans the selected text; with a
        // collapsed caret it marks a single point.
        caret->getText()->insertTextContent(caret, Reference<text::XTextContent>(note, UNO_QUERY_THROW),
                                            selected);
    });
}

QString OfficeDocument::text() const
{
    return unoGuard(QStringLiteral("无法读取文档内容。"), [&] {
        // The main body only, through XTextDocument::getText.
        return fromOU(Reference<text::XTextDocument>(m_uno->model, UNO_QUERY_THROW)->getText()->getString());
    });
}

bool OfficeDocument::contains(const QString& text) const
{
    return unoGuard(QStringLiteral("无法读取文档内容。"), [&] {
        const Reference<util::XSearchable> searchable(m_uno->model, UNO_QUERY_THROW);
        const Reference<util::XSearchDescriptor> search = searchable->createSearchDescriptor();
        search->setSearchString(toOU(text));
        // Uses the default search options and looks only for a first match.
        return searchable->findFirst(search).is();
    });
}

int OfficeDocument::graphicCount() const
{
    return unoGuard(QStringLiteral("无法读取文档内容。"), [&] {
    // A text document has one draw page, which only this older interface gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return int(
            Reference<drawing::XDrawPageSupplier>(m_uno->model, UNO_QUERY_THROW)->getDrawPage()->getCount());
#pragma GCC diagnostic pop
    });
}

ContentCounts OfficeDocument::contentCounts() const
{
    return unoGuard(QStringLiteral("无法读取文档内容。"), [&] {
        ContentCounts counts;
        countTexts(Reference<text::XTextDocument>(m_uno->model, UNO_QUERY_THROW)->getText(), counts);
        // Table cells are walked by countTexts, while graphics come from the draw page count.
        counts.graphics = graphicCount();
        return counts;
    });
}

QString OfficeDocument::selectedText() const
{
    // LibreOfficeKit hands out a malloc'd string that the caller frees; a null result gives empty
    // text.
    char* text = lok().getTextSelection("text/plain;charset=utf-8");
    const QString selected = QString::fromUtf8(text ? text : "");
    free(text);
    return selected;
}

QString OfficeDocument::selectedHtml() const
{
    // The same as selectedText, but with the selection in HTML form.
    char* html = lok().getTextSelection("text/html");
    const QString selected = QString::fromUtf8(html ? html : "");
    free(html);
    return selected;
}

bool OfficeDocument::insertPageNumbers()
{
    return unoGuard(QStringLiteral("无法插入页码。"), [&] { return addPageNumberFooters(m_uno->model); });
}

PageSetup OfficeDocument::pageSetup() const
{
    // Sizes are in the engine's page-style units, hundredths of a millimetre. A field keeps its
    // PageSetup default if its property does not read as a 32-bit integer.
    return unoGuard(QStringLiteral("无法读取页面设置。"), [&] {
        const Reference<beans::XPropertySet> style = m_uno->pageStyle();
        PageSetup setup;
        sal_Int32 value = 0;
        auto read = [&](const char* property, int& field) {
            if (style->getPropertyValue(OUString::createFromAscii(property)) >>= value)
                field = value;
        };
        read("Width", setup.width);
        read("Height", setup.height);
        read("LeftMargin", setup.left);
        read("RightMargin", setup.right);
        read("TopMargin", setup.top);
        read("BottomMargin", setup.bottom);
        bool landscape = false;
        style->getPropertyValue("IsLandscape") >>= landscape;
        setup.landscape = landscape;
        return setup;
    });
}

void OfficeDocument::setPageSetup(const PageSetup& setup)
{
    unoGuard(QStringLiteral("无法修改页面设置。"), [&] {
        // Writes to the page style at the caret; pages of other styles keep their settings.
        const Reference<beans::XPropertySet> style = m_uno->pageStyle();
        style->setPropertyValue("IsLandscape", uno::Any(setup.landscape));
        style->setPropertyValue("Width", uno::Any(sal_Int32(setup.width)));
        style->setPropertyValue("Height", uno::Any(sal_Int32(setup.height)));
        style->setPropertyValue("LeftMargin", uno::Any(sal_Int32(setup.left)));
        style->setPropertyValue("RightMargin", uno::Any(sal_Int32(setup.right)));
        style->setPropertyValue("TopMargin", uno::Any(sal_Int32(setup.top)));
        style->setPropertyValue("BottomMargin", uno::Any(sal_Int32(setup.bottom)));
    });
}

void OfficeDocument::postCommand(const QByteArray& command, const QByteArray& arguments)
{
    // Sent through lok(), so the command goes to this document's view, where the blocked-command
    // list set at load applies. Empty arguments are passed as null. false asks for no notice when
    // the command finishes.
    lok().postUnoCommand(command.constData(), arguments.isEmpty() ? nullptr : arguments.constData(), false);
}
