/*
 * Pulls one entry out of a zip archive held in memory and reads the Word document body with
 * regular expressions, without a zip or XML library. zipEntry finds the archive's
 * end-of-central-directory record, walks the central directory to the named entry, then follows
 * its local header to the data, which it returns as stored or inflates with zlib. documentXml,
 * bookmarks and text each go through zipEntry for word/document.xml, so a missing or broken entry
 * gives empty results rather than an error.
 */
#include "support/DocxReader.h"

#include <QRegularExpression>
#include <QtEndian>
#include <zlib.h>

namespace {

// Little-endian fields at a byte offset; 0 when the field would run past the end, so a truncated
// archive ends the walk instead of being read beyond its size.
quint32 u32(const QByteArray& data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromLittleEndian<quint32>(data.constData() + at) : 0;
}

quint16 u16(const QByteArray& data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromLittleEndian<quint16>(data.constData() + at) : 0;
}

// Raw deflate (negative window bits, no zlib header) inflated in one Z_FINISH call into exactly
// size bytes; a buffer too small or a broken stream gives an empty array.
QByteArray inflateRaw(const QByteArray& packed, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace

namespace DocxReader {

QByteArray zipEntry(const QByteArray& zip, const QString& name)
{
    // The last match, since the record sits at the archive's end; the entry count is at offset 10
    // and the directory's start at offset 16.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    const int entries = u16(zip, end + 10);
    qsizetype at = u32(zip, end + 16);
    const QByteArray wanted = name.toUtf8();
    // Stops at the entry count or at the first header whose signature does not match, whichever
    // comes first.
    for (int i = 0; i < entries && u32(zip, at) == 0x02014b50; ++i) {
        const int method = u16(zip, at + 10);
        const quint32 packedSize = u32(zip, at + 20);
        const quint32 size = u32(zip, at + 24);
        const int nameLength = u16(zip, at + 28);
        const int extraLength = u16(zip, at + 30);
        const int commentLength = u16(zip, at + 32);
        const quint32 local = u32(zip, at + 42);
        if (zip.mid(at + 46, nameLength) == wanted) {
            // The data follows the 30-byte local header plus that header's own name and extra
            // fields, whose lengths can differ from the central directory's.
            const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
            const QByteArray packed = zip.mid(data, packedSize);
            // Method 0 is stored as is; any other method is inflated as deflate.
            return method == 0 ? packed : inflateRaw(packed, size);
        }
        // Each central record is 46 bytes plus its name, extra field and comment.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return {};
}

QString documentXml(const QByteArray& docx)
{
    return QString::fromUtf8(zipEntry(docx, QStringLiteral("word/document.xml")));
}

QStringList bookmarks(const QByteArray& docx)
{
    // Takes the w:name attribute of each bookmarkStart in document order, skipping any attributes
    // before it.
    static const QRegularExpression start(QStringLiteral(R"re(<w:bookmarkStart\b[^>]*\bw:name="([^"]*)")re"));
    QStringList names;
    for (const auto& match : start.globalMatch(documentXml(docx)))
        names << match.captured(1);
    return names;
}

QString text(const QByteArray& docx)
{
    // Matches w:t elements with or without attributes; entities such as &amp; stay as written.
    static const QRegularExpression run(QStringLiteral(R"re(<w:t(?:\s[^>]*)?>([^<]*)</w:t>)re"));
    QString all;
    for (const auto& match : run.globalMatch(documentXml(docx)))
        all += match.captured(1);
    return all;
}

} // namespace DocxReader
