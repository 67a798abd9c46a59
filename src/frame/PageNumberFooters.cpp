/*
 * Adds a centred "第 X 页 共 Y 页" line to the footers of every page style the document uses, where no
 * page number shows yet. addPageNumberFooters walks the model's page styles, skips those no page
 * uses, switches their footers on and collects each footer text through footersOf. showsPageNumber
 * decides whether a footer is skipped, and appendPageNumber writes the line. All edits happen
 * inside one undo context, which is closed on both normal and exceptional exit so that they undo
 * together.
 */
#include "frame/PageNumberFooters.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/NumberingType.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/style/XStyle.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/PageNumberType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <rtl/ustring.hxx>
#include <vector>

using namespace css;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// The Chinese literals are UTF-8 bytes, which createFromAscii cannot take; rtl_str_getLength
// counts bytes up to the terminator, not characters.
OUString utf8(const char* text)
{
    return OUString(text, rtl_str_getLength(text), RTL_TEXTENCODING_UTF8);
}

// Only the footer's top-level paragraphs are searched, and only a current-page field counts: a
// page-count field on its own does not.
bool showsPageNumber(const Reference<text::XText>& footer)
{
    const Reference<container::XEnumeration> paragraphs =
        Reference<container::XEnumerationAccess>(footer, UNO_QUERY_THROW)->createEnumeration();
    while (paragraphs->hasMoreElements()) {
        // Tables in a footer have no portions; their cells are not looked into.
        const Reference<container::XEnumerationAccess> paragraph(paragraphs->nextElement(), UNO_QUERY);
        if (!paragraph.is())
            continue;
        const Reference<container::XEnumeration> portions = paragraph->createEnumeration();
        while (portions->hasMoreElements()) {
            const Reference<beans::XPropertySet> portion(portions->nextElement(), UNO_QUERY);
            OUString type;
            // Only portions typed "TextField" carry a field; plain text and other portion types
            // are passed over.
            if (!portion.is() || !(portion->getPropertyValue("TextPortionType") >>= type) ||
                type != "TextField")
                continue;
            const Reference<lang::XServiceInfo> field(portion->getPropertyValue("TextField"), UNO_QUERY);
            if (field.is() && field->supportsService("com.sun.star.text.textfield.PageNumber"))
                return true;
        }
    }
    return false;
}

// Every field made here numbers in Arabic digits; an unknown service name or a missing property
// interface throws.
Reference<text::XTextContent> field(const Reference<lang::XMultiServiceFactory>& factory, const char* service)
{
    const Reference<beans::XPropertySet> made(factory->createInstance(OUString::createFromAscii(service)),
                                              UNO_QUERY_THROW);
    made->setPropertyValue("NumberingType", uno::Any(style::NumberingType::ARABIC));
    return Reference<text::XTextContent>(made, UNO_QUERY_THROW);
}

void appendPageNumber(const Reference<text::XText>& footer,
                      const Reference<lang::XMultiServiceFactory>& factory)
{
    const Reference<text::XTextCursor> cursor = footer->createTextCursor();
    // The cursor collapses at the footer's end, so everything below is appended after the existing
    // content.
    cursor->gotoEnd(false);
    const Reference<text::XTextRange> at(cursor, UNO_QUERY_THROW);
    // A footer holding text gets a new paragraph, so that text keeps its own line; an empty footer
    // reuses its only paragraph.
    if (!footer->getString().isEmpty())
        footer->insertControlCharacter(at, text::ControlCharacter::PARAGRAPH_BREAK, false);
    const Reference<text::XTextContent> page = field(factory, "com.sun.star.text.TextField.PageNumber");
    Reference<beans::XPropertySet>(page, UNO_QUERY_THROW)
        ->setPropertyValue("SubType", uno::Any(text::PageNumberType_CURRENT));
    // All five pieces are inserted at the same range in reading order: the current page, then the
    // total page count.
    footer->insertString(at, utf8("第 "), false);
    footer->insertTextContent(at, page, false);
    footer->insertString(at, utf8(" 页 共 "), false);
    footer->insertTextContent(at, field(factory, "com.sun.star.text.TextField.PageCount"), false);
    footer->insertString(at, utf8(" 页"), false);
    // The cursor ends in the paragraph just written, so only the page-number line is centred.
    Reference<beans::XPropertySet>(cursor, UNO_QUERY_THROW)
        ->setPropertyValue("ParaAdjust", uno::Any(style::ParagraphAdjust_CENTER));
}

// The footers a page style shows: one for all pages, or separate ones for left and
// first pages when the style has them.
std::vector<Reference<text::XText>> footersOf(const Reference<beans::XPropertySet>& style)
{
    const Reference<beans::XPropertySetInfo> info = style->getPropertySetInfo();
    // A style without the property counts as shared. Then only FooterText is read.
    auto shared = [&](const char* property) {
        bool value = true;
        if (info->hasPropertyByName(OUString::createFromAscii(property)))
            style->getPropertyValue(OUString::createFromAscii(property)) >>= value;
        return value;
    };
    // For example, FooterIsShared false and FirstIsShared true yield FooterText and
    // FooterTextLeft.
    std::vector<const char*> names{"FooterText"};
    if (!shared("FooterIsShared"))
        names.push_back("FooterTextLeft");
    if (!shared("FirstIsShared"))
        names.push_back("FooterTextFirst");
    std::vector<Reference<text::XText>> footers;
    for (const char* name : names) {
        Reference<text::XText> footer;
        // A name the style lacks, or one that holds no text object, adds no footer.
        if (info->hasPropertyByName(OUString::createFromAscii(name)) &&
            (style->getPropertyValue(OUString::createFromAscii(name)) >>= footer) && footer.is())
            footers.push_back(footer);
    }
    return footers;
}

} // namespace

bool addPageNumberFooters(const Reference<frame::XModel>& model)
{
    const Reference<container::XNameAccess> styles(
        Reference<style::XStyleFamiliesSupplier>(model, UNO_QUERY_THROW)
            ->getStyleFamilies()
            ->getByName("PageStyles"),
        UNO_QUERY_THROW);
    const Reference<lang::XMultiServiceFactory> factory(model, UNO_QUERY_THROW);
    const Reference<document::XUndoManager> undo =
        Reference<document::XUndoManagerSupplier>(model, UNO_QUERY_THROW)->getUndoManager();
    // Opened before any change, so every footer edit below lands in one undo step named "插入页码".
    undo->enterUndoContext(utf8("插入页码"));
    bool added = false;
    try {
        for (const OUString& name : styles->getElementNames()) {
            const Reference<style::XStyle> style(styles->getByName(name), UNO_QUERY_THROW);
            // A style that no page uses is left alone, so no footers are added to it.
            if (!style->isInUse())
                continue;
            const Reference<beans::XPropertySet> properties(style, UNO_QUERY_THROW);
            bool on = false;
            properties->getPropertyValue("FooterIsOn") >>= on;
            // A style whose footer was off gets one switched on, so that it has a footer to write
            // into.
            if (!on)
                properties->setPropertyValue("FooterIsOn", uno::Any(true));
            for (const Reference<text::XText>& footer : footersOf(properties)) {
                if (showsPageNumber(footer))
                    continue;
                appendPageNumber(footer, factory);
                added = true;
            }
        }
    } catch (...) {
        // The context is closed before rethrowing, so a failure does not leave the undo manager
        // with a context still open.
        undo->leaveUndoContext();
        throw;
    }
    undo->leaveUndoContext();
    // False when every footer already showed a page number, or when no style yielded a footer.
    return added;
}
