/*
 * Loads a Word file hidden in the office engine through UNO with a chosen import filter, writes
 * overview values into named bookmarks, exports it to PDF and returns the page count. The helpers
 * pass UTF-16 text between Qt and UNO strings and build the property sequences that loading and
 * storing take. Loaded holds the loaded component and closes it on every way out of render,
 * including the early return for tracked changes and every throw.
 */
#include "render/PdfRendering.h"

#include "common/AppError.h"
#include "frame/UnoContext.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XRedlinesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <initializer_list>

using namespace css;
using rtl::OUString;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {

// Reads the QString's UTF-16 code units directly as sal_Unicode by count, with no re-encoding;
// both are 16-bit units.
OUString toOU(const QString& text)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

QString fromOU(const OUString& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

// A relative path is made absolute first, since the engine loads and stores by URL. FullyEncoded
// percent-encodes spaces and non-ASCII characters in the path.
OUString fileUrl(const QString& path)
{
    return toOU(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// Copies the listed properties into a UNO sequence of the same length, in the order given.
uno::Sequence<beans::PropertyValue> properties(std::initializer_list<beans::PropertyValue> list)
{
    uno::Sequence<beans::PropertyValue> sequence(sal_Int32(list.size()));
    std::copy(list.begin(), list.end(), sequence.getArray());
    return sequence;
}

// Closes the document however the render ends.
class Loaded {
public:
    explicit Loaded(Reference<lang::XComponent> component)
        : m_component(std::move(component))
    {
    }
    // Prefers XCloseable::close and falls back to dispose for a component without it; a null
    // component does neither. Exceptions are swallowed because this runs while render may already
    // be unwinding.
    ~Loaded()
    {
        try {
            const Reference<util::XCloseable> closeable(m_component, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else if (m_component.is())
                m_component->dispose();
        } catch (const uno::Exception&) {
            // Closed already, or the engine is going: nothing is left to free.
        }
    }
    // Not copyable, so exactly one Loaded closes a given document.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    const Reference<lang::XComponent>& get() const { return m_component; }

private:
    Reference<lang::XComponent> m_component;
};

// As OfficeDocument::setBookmarkText: a bookmark that holds no text does not grow around
// text written into it, so the value gets a new bookmark of the same name.
void writeBookmark(const Reference<lang::XComponent>& document, const QString& name, const QString& value)
{
    // UNO_QUERY_THROW raises a UNO exception when the document has no bookmarks, which render
    // turns into an AppError. A name with no bookmark is left alone, so fields without a bookmark
    // are ignored.
    const Reference<container::XNameAccess> marks =
        Reference<text::XBookmarksSupplier>(document, UNO_QUERY_THROW)->getBookmarks();
    if (!marks->hasByName(toOU(name)))
        return;
    const Reference<text::XTextContent> mark(marks->getByName(toOU(name)), UNO_QUERY_THROW);
    const Reference<text::XTextRange> anchor = mark->getAnchor();
    const Reference<text::XText> body = anchor->getText();
    // The cursor is made over the anchor before the bookmark is removed, so the range still exists
    // to be written into.
    const Reference<text::XTextCursor> cursor = body->createTextCursorByRange(anchor);
    body->removeTextContent(mark);
    cursor->setString(toOU(value));
    const Reference<text::XTextContent> renewed(
        Reference<lang::XMultiServiceFactory>(document, UNO_QUERY_THROW)
            ->createInstance("com.sun.star.text.Bookmark"),
        UNO_QUERY_THROW);
    Reference<container::XNamed>(renewed, UNO_QUERY_THROW)->setName(toOU(name));
    // Absorb is true, so the new bookmark spans exactly the value just written.
    body->insertTextContent(Reference<text::XTextRange>(cursor, UNO_QUERY_THROW), renewed, true);
}

// A document without a redlines supplier counts as having no tracked changes.
bool hasTrackedChanges(const Reference<lang::XComponent>& document)
{
    const Reference<document::XRedlinesSupplier> redlines(document, UNO_QUERY);
    return redlines.is() && redlines->getRedlines()->createEnumeration()->hasMoreElements();
}

// The count comes from the view cursor jumped to the last page; page numbers start at 1, so that
// page's number is the count. A missing controller throws through UNO_QUERY_THROW.
int pageCount(const Reference<lang::XComponent>& document)
{
    const Reference<frame::XModel> model(document, UNO_QUERY_THROW);
    const Reference<text::XTextViewCursorSupplier> view(model->getCurrentController(), UNO_QUERY_THROW);
    const Reference<text::XPageCursor> pages(view->getViewCursor(), UNO_QUERY_THROW);
    pages->jumpToLastPage();
    return pages->getPage();
}

} // namespace

namespace PdfRendering {

// The prefixes are tested in this order; a head matching none of them gets an empty string.
QString filterOf(const QByteArray& head)
{
    if (head.startsWith("PK\x03\x04"))
        return QStringLiteral("MS Word 2007 XML");
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return QStringLiteral("MS Word 97");
    if (head.startsWith("{\\rtf"))
        return QStringLiteral("Rich Text Format");
    return {};
}

std::optional<int> render(const QString& source, const QString& target, const QString& filter,
                          const FieldValues& fields, const QString& name, bool changeMarks)
{
    // Built before the try so the null-load case can throw it. AppError is not a uno::Exception,
    // so it passes the catch below unchanged.
    const QString cannotOpen = QStringLiteral("无法打开交底“%1”：文件已损坏，或者不是 Word 文档。").arg(name);
    try {
        const Reference<frame::XDesktop2> desktop = frame::Desktop::create(officeComponentContext());
        // Hidden opens no window, macros are never run and links are not updated, so loading
        // depends only on the file. An explicit filter skips the engine's type detection.
        const uno::Sequence<beans::PropertyValue> arguments = properties({
            property("Hidden", uno::Any(true)),
            property("FilterName", uno::Any(toOU(filter))),
            property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
            property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
        });
        // "_blank" loads into a new frame. The result goes into Loaded even when null, so nothing
        // leaks before the check below.
        const Loaded document(desktop->loadComponentFromURL(fileUrl(source), "_blank", 0, arguments));
        if (!document.get().is())
            throw AppError(cannotOpen);
        // Fields are written in the map's order; a field with no matching bookmark changes
        // nothing.
        for (const auto& [field, value] : fields)
            writeBookmark(document.get(), field, value);
        // Returning nullopt exports nothing and leaves target untouched; the document is still
        // closed by Loaded.
        if (!changeMarks && hasTrackedChanges(document.get()))
            return std::nullopt;
        const uno::Sequence<beans::PropertyValue> pdf = properties({
            property("FilterName", uno::Any(OUString("writer_pdf_Export"))),
            property("Overwrite", uno::Any(true)),
        });
        // Exports a copy to target; the loaded document keeps its source location. Overwrite
        // replaces a target file left from an earlier run.
        Reference<frame::XStorable>(document.get(), UNO_QUERY_THROW)->storeToURL(fileUrl(target), pdf);
        const int pages = pageCount(document.get());
        // A missing file also reports size 0, so both an absent and an empty export end here.
        if (QFileInfo(target).size() <= 0)
            throw AppError(QStringLiteral("无法把交底“%1”导出为PDF。").arg(name));
        return pages;
    } catch (const uno::Exception& e) {
        // The engine's own message goes along as the detail, with its surrounding whitespace
        // trimmed.
        throw AppError(QStringLiteral("无法把交底“%1”导出为PDF。").arg(name), fromOU(e.Message).trimmed());
    }
}

} // namespace PdfRendering
