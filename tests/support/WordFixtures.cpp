/*
 * Makes small Word test documents. RTF is built from pieces (escaped text, paragraphs, a picture,
 * a document frame) and then either handed to OfficeDocument for conversion or loaded into the
 * engine through UNO and stored with a password. paragraphs reads a .docx body back into text with
 * two regular expressions. Each conversion uses its own temporary folder, which is removed when
 * the call returns.
 */
#include "support/WordFixtures.h"

#include "frame/OfficeDocument.h"
#include "frame/UnoContext.h"
#include "support/DocxReader.h"
#include "support/Files.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <functional>

using namespace css;

namespace {

QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'{' || c == u'}')
            out += '\\';
        out += c.unicode() < 128 ? QByteArray(1, char(c.unicode()))
                                 : "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    }
    return out;
}

rtl::OUString toOU(const QString& text)
{
    // sal_Unicode is a 16-bit unit, so the QString's UTF-16 data is copied unit for unit.
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

} // namespace

namespace WordFixtures {

QByteArray rtfText(const QString& text)
{
    return escaped(text);
}

QByteArray rtfParagraph(const QString& text, bool heading)
{
    // Style s1 is bold at 16 pt (\fs counts half-points, so fs32) and s0 is plain at 10.5 pt.
    // These match the stylesheet that rtfDocument writes.
    return (heading ? QByteArray("\\pard\\s1\\b\\fs32 ") : QByteArray("\\pard\\s0\\plain\\fs21 ")) +
           escaped(text) + "\\par\n";
}

QByteArray rtfDocument(const QByteArray& paragraphs)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Noto Sans CJK SC;}}"
           "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 heading 1;}}\\f0\\uc1\n" +
           paragraphs + "}";
}

QByteArray convert(const QByteArray& rtf, const QString& suffix)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.rtf"));
    const QString target = dir.filePath(QStringLiteral("converted.") + suffix);
    writeFile(source, rtf);
    OfficeDocument(source).exportWord(target);
    return readFile(target);
}

QByteArray rtfPicture()
{
    // Draws a 48×48 white image with a 32×32 dark blue square inset by 8 pixels. The picture's
    // goal size of 720 twips is half an inch.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(8, 8, 32, 32, Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // RTF's \pngblip takes the PNG bytes as hex digits.
    return "{\\pict\\pngblip\\picw48\\pich48\\picwgoal720\\pichgoal720 " + png.toHex() + "}";
}

QByteArray pictureOnly()
{
    // The "\par" ends the only paragraph, which holds nothing but the picture.
    return convert(rtfDocument(rtfPicture() + "\\par\n"));
}

namespace {

// The text as RTF loaded into the engine and stored at target with the filter and the
// store arguments given.
QByteArray storeWith(const QString& text, const QString& targetName, const rtl::OUString& filter,
                     const beans::PropertyValue& protection)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.rtf"));
    const QString target = dir.filePath(targetName);
    writeFile(source, rtfDocument(rtfParagraph(text)));
    // Any UNO exception from loading or storing propagates to the caller, which is
    // reportingFailure in both uses below.
    const uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(officeComponentContext());
    uno::Sequence<beans::PropertyValue> load(1);
    // The document is loaded hidden, so no window appears while a test runs.
    load.getArray()[0] = property("Hidden", uno::Any(true));
    const uno::Reference<lang::XComponent> document = desktop->loadComponentFromURL(
        toOU(QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded)), "_blank", 0, load);
    uno::Sequence<beans::PropertyValue> store(2);
    store.getArray()[0] = property("FilterName", uno::Any(filter));
    store.getArray()[1] = protection;
    uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
        ->storeToURL(toOU(QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)), store);
    // Closes the document once it is stored, so the engine keeps no copy of it open after the
    // call.
    uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
    return readFile(target);
}

// Turns a UNO exception into a warning and empty bytes. costsOnlyItself checks for empty bytes, so
// a fixture that could not be made fails that check instead of posing as a hostile file.
QByteArray reportingFailure(const std::function<QByteArray()>& make)
{
    try {
        return make();
    } catch (const uno::Exception& e) {
        qWarning("The engine did not store with a password: %s", e.Message.toUtf8().getStr());
        return {};
    }
}

} // namespace

QByteArray encrypted(const QString& text, const QString& password)
{
    return reportingFailure([&] {
        // The Office Open XML filter encrypts for the password it finds here.
        uno::Sequence<beans::NamedValue> encryption(2);
        // The password goes in as encryption data together with a crypto type, both inside the
        // EncryptionData store argument.
        encryption.getArray()[0] = beans::NamedValue("OOXPassword", uno::Any(toOU(password)));
        encryption.getArray()[1] =
            beans::NamedValue("CryptoType", uno::Any(rtl::OUString("StrongEncryptionDataSpace")));
        return storeWith(text, QStringLiteral("locked.docx"), "MS Word 2007 XML",
                         property("EncryptionData", uno::Any(encryption)));
    });
}

QByteArray encryptedDoc(const QString& text, const QString& password)
{
    return reportingFailure([&] {
        // The Word 97 filter takes the password as a plain Password store argument instead.
        return storeWith(text, QStringLiteral("locked.doc"), "MS Word 97",
                         property("Password", uno::Any(toOU(password))));
    });
}

QStringList paragraphs(const QByteArray& docx)
{
    // The match is non-greedy, so each paragraph is matched on its own. "[ >]" keeps elements such
    // as <w:pPr> from matching, and an empty <w:p/> yields an empty string.
    static const QRegularExpression paragraph(QStringLiteral("<w:p[ >].*?</w:p>|<w:p/>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    // Matches w:t with or without attributes such as xml:space and captures only its text.
    static const QRegularExpression run(QStringLiteral("<w:t(?: [^>]*)?>([^<]*)</w:t>"));
    QStringList texts;
    const QString xml = DocxReader::documentXml(docx);
    for (auto p = paragraph.globalMatch(xml); p.hasNext();) {
        QString text;
        for (auto r = run.globalMatch(p.next().captured()); r.hasNext();)
            text += r.next().captured(1);
        texts << text;
    }
    return texts;
}

} // namespace WordFixtures
