#pragma once

#include "ParserPaths.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <functional>
#include <zlib.h>

// Builders of hostile .docx files: zips whose directory says what it likes, bombs that
// cost no time to make, deep nesting. For the tests of every path a document from
// outside takes.
namespace HostileDocx {

using namespace ParserPaths;

// A zip written byte by byte, so that its directory can claim what it likes.
class HandZip {
public:
    struct Data {
        QByteArray bytes; // as stored
        quint32 crc = 0;
        quint64 size = 0; // inflated
        bool deflated = false;
    };

    // Deflates prefix, count copies of fill, suffix. The fill is deflated once as a
    // block that refers to nothing before it and repeated, so bombs cost no time.
    static Data deflate(const QByteArray& prefix, char fill = 0, qint64 count = 0,
                        const QByteArray& suffix = {})
    {
        Data data;
        data.deflated = true;
        append(data, segment(prefix, Z_FULL_FLUSH), prefix);
        const QByteArray chunk(1 << 20, fill);
        const QByteArray chunkSegment = segment(chunk, Z_FULL_FLUSH);
        for (qint64 left = count; left > 0; left -= chunk.size()) {
            if (left >= chunk.size())
                append(data, chunkSegment, chunk);
            else
                append(data, segment(chunk.left(left), Z_FULL_FLUSH), chunk.left(left));
        }
        append(data, segment(suffix, Z_FINISH), suffix);
        return data;
    }

    static Data stored(const QByteArray& bytes)
    {
        return {bytes,
                quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))),
                quint64(bytes.size()), false};
    }

    // claimedSize: what the directory says the entry inflates to (zip64 beyond 4 GB).
    void add(const QString& name, const Data& data, quint64 claimedSize = 0)
    {
        const QByteArray utf8 = name.toUtf8();
        const quint32 offset = quint32(m_body.size());
        const quint64 size = claimedSize ? claimedSize : data.size;
        const bool zip64 = size >= 0xFFFFFFFFull;
        const auto header = [&](QByteArray& out, bool central) {
            put32(out, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(out, 45);
            put16(out, zip64 ? 45 : 20);
            put16(out, 0x0800); // names in UTF-8
            put16(out, data.deflated ? 8 : 0);
            put16(out, 0);
            put16(out, 0x21);
            put32(out, data.crc);
            put32(out, quint32(data.bytes.size()));
            put32(out, central && zip64 ? 0xFFFFFFFFu : quint32(central ? size : data.size));
            put16(out, quint16(utf8.size()));
            put16(out, central && zip64 ? 12 : 0);
            if (central) {
                put16(out, 0);
                put16(out, 0);
                put16(out, 0);
                put32(out, 0);
                put32(out, offset);
            }
            out += utf8;
            if (central && zip64) {
                put16(out, 1);
                put16(out, 8);
                put32(out, quint32(size));
                put32(out, quint32(size >> 32));
            }
        };
        header(m_body, false);
        m_body += data.bytes;
        header(m_directory, true);
        ++m_count;
    }

    void add(const QString& name, const QByteArray& bytes) { add(name, deflate(bytes)); }

    QByteArray bytes() const
    {
        QByteArray out = m_body + m_directory;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint16(m_count));
        put16(out, quint16(m_count));
        put32(out, quint32(m_directory.size()));
        put32(out, quint32(m_body.size()));
        put16(out, 0);
        return out;
    }

private:
    // Raw deflate of bytes from a fresh stream, ending byte-aligned (flush) or final.
    static QByteArray segment(const QByteArray& bytes, int flush)
    {
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size())) + 64), Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        ::deflate(&stream, flush);
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

    static void append(Data& data, const QByteArray& segment, const QByteArray& plain)
    {
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), uInt(plain.size()));
        data.crc = quint32(crc32_combine(data.crc, crc, z_off_t(plain.size())));
        data.size += quint64(plain.size());
        data.bytes += segment;
    }

    static void put16(QByteArray& out, quint16 value)
    {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    }
    static void put32(QByteArray& out, quint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    }

    QByteArray m_body;
    QByteArray m_directory;
    int m_count = 0;
};

// A package of the parts with every entry written by HandZip; change() may alter the
// zip before its directory is written.
inline QByteArray handDocx(const Parts& parts, const std::function<void(HandZip&)>& change = {})
{
    HandZip zip;
    for (const auto& [name, bytes] : entries(parts))
        zip.add(name, bytes);
    if (change)
        change(zip);
    return zip.bytes();
}

inline QByteArray repeated(const QByteArray& piece, int times)
{
    return piece.repeated(times);
}

inline QByteArray nested(const QByteArray& open, const QByteArray& inner, const QByteArray& close, int depth)
{
    return repeated(open, depth) + inner + repeated(close, depth);
}

inline QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target,
                               bool external = false)
{
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" +
           type + "\" Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

inline QByteArray header(const QByteArray& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + wordNamespaces + ">" + content + "</w:hdr>";
}

inline Parts withBody(const QByteArray& body)
{
    Parts parts;
    parts.body = paragraph("开始") + body + paragraph("结束");
    return parts;
}

inline const QByteArray intMax = "2147483647";

} // namespace HostileDocx
