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

QByteArray encryptedOrThrow(const QString& text, const QString& password);

QByteArray rtfText(const QString& text)
{
    return escaped(text);
}

QByteArray rtfParagraph(const QString& text, bool heading)
{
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
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(8, 8, 32, 32, Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "{\\pict\\pngblip\\picw48\\pich48\\picwgoal720\\pichgoal720 " + png.toHex() + "}";
}

QByteArray pictureOnly()
{
    return convert(rtfDocument(rtfPicture() + "\\par\n"));
}

QByteArray encrypted(const QString& text, const QString& password)
{
    try {
        return encryptedOrThrow(text, password);
    } catch (const uno::Exception& e) {
        qWarning("The engine did not store with a password: %s", e.Message.toUtf8().getStr());
        return {};
    }
}

QByteArray encryptedOrThrow(const QString& text, const QString& password)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.rtf"));
    const QString target = dir.filePath(QStringLiteral("locked.docx"));
    writeFile(source, rtfDocument(rtfParagraph(text)));
    const uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(officeComponentContext());
    uno::Sequence<beans::PropertyValue> load(1);
    load.getArray()[0] = property("Hidden", uno::Any(true));
    const uno::Reference<lang::XComponent> document = desktop->loadComponentFromURL(
        toOU(QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded)), "_blank", 0, load);
    uno::Sequence<beans::PropertyValue> store(2);
    store.getArray()[0] = property("FilterName", uno::Any(rtl::OUString("MS Word 2007 XML")));
    // The Office Open XML filter encrypts for the password it finds here.
    uno::Sequence<beans::NamedValue> encryption(2);
    encryption.getArray()[0] = beans::NamedValue("OOXPassword", uno::Any(toOU(password)));
    encryption.getArray()[1] =
        beans::NamedValue("CryptoType", uno::Any(rtl::OUString("StrongEncryptionDataSpace")));
    store.getArray()[1] = property("EncryptionData", uno::Any(encryption));
    uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
        ->storeToURL(toOU(QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)), store);
    uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
    return readFile(target);
}

QStringList paragraphs(const QByteArray& docx)
{
    static const QRegularExpression paragraph(QStringLiteral("<w:p[ >].*?</w:p>|<w:p/>"),
                                              QRegularExpression::DotMatchesEverythingOption);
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
