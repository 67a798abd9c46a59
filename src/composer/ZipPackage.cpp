/*
 * Reads a zip into an in-memory package through libzip and writes one back by hand. Reading
 * enforces PackageLimits on the entry count and on per-entry and total inflated bytes. For each
 * entry it also keeps the compressed bytes when their method, size and CRC check out, so writing
 * can copy them unchanged instead of deflating again. The package keeps its entries in insertion
 * order with a name-to-position hash. Changing an entry's bytes drops its stored form. Writing
 * checks the limits again, then ZipWriter emits each local header and data, gathers the central
 * directory and appends the end record.
 */
#include "composer/ZipPackage.h"

#include "composer/ComposeDeclined.h"
#include "composer/DocumentRefused.h"

#include <QtEndian>
#include <zip.h>
#include <zlib.h>

namespace {

// The message is read before zip_error_fini releases the error, then thrown.
[[noreturn]] void fail(const char* what, zip_error_t* error)
{
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw ComposeDeclined(QStringLiteral("%1: %2").arg(QLatin1String(what), detail));
}

// Deleters for unique_ptr; zip_discard closes the archive without writing anything back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Inflated data arrives in pieces of this size; the buffer grows only as it does.
constexpr qsizetype chunkBytes = 64 * 1024;

// zlib's crc32 takes a uInt length, so large arrays go in pieces of at most 1 GiB; an empty array
// gives 0.
quint32 crcOf(const QByteArray& bytes)
{
    uLong crc = crc32(0, nullptr, 0);
    for (qsizetype at = 0; at < bytes.size();) {
        const uInt piece = uInt(qMin<qsizetype>(bytes.size() - at, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData() + at), piece);
        at += piece;
    }
    return quint32(crc);
}

// Raw deflate, as zip entries hold it.
QByteArray deflated(const QByteArray& bytes)
{
    // Window bits of -15 make zlib produce raw deflate with no header or checksum; level 6 and
    // memory level 8 are zlib's defaults.
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ComposeDeclined(QStringLiteral("deflate init"));
    // deflateBound sizes the buffer so that a single deflate call with Z_FINISH reaches the
    // stream's end; any other result declines.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype produced = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw ComposeDeclined(QStringLiteral("deflate"));
    out.truncate(produced);
    return out;
}

// Zip fields are little-endian.
void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A plain zip (no zip64: the limits keep every size and offset far below 4 GB), names
// in UTF-8, every entry dated 1980-01-01 so that equal packages give equal bytes.
class ZipWriter {
public:
    // The offset, data size and name length are checked against their 32-bit and 16-bit fields
    // before anything is written. size is the inflated size; entry.data is what goes into the zip.
    void add(const QString& name, const StoredEntry& entry, qint64 size)
    {
        const QByteArray utf8 = name.toUtf8();
        if (m_out.size() > 0xFFFFFFFFll - 1024 || entry.data.size() > 0xFFFFFFFFll || utf8.size() > 0xFFFF)
            throw ComposeDeclined(QStringLiteral("zip too large to write"));
        // The offset of the local header, which the central directory entry records.
        const quint32 offset = quint32(m_out.size());
        header(m_out, false, utf8, entry, size, offset);
        m_out += entry.data;
        header(m_directory, true, utf8, entry, size, offset);
        ++m_count;
    }

    QByteArray finish()
    {
        if (m_count > 0xFFFF || m_out.size() + m_directory.size() > 0xFFFFFFFFll)
            throw ComposeDeclined(QStringLiteral("zip too large to write"));
        const quint32 directoryAt = quint32(m_out.size());
        m_out += m_directory;
        // End of central directory: signature, this disk and the directory's disk (both 0),
        // entries on this disk and in total, directory size, its offset, and an empty comment. The
        // buffer is moved out, so finish runs once.
        put32(m_out, 0x06054b50);
        put16(m_out, 0);
        put16(m_out, 0);
        put16(m_out, quint16(m_count));
        put16(m_out, quint16(m_count));
        put32(m_out, quint32(m_directory.size()));
        put32(m_out, directoryAt);
        put16(m_out, 0);
        return std::move(m_out);
    }

private:
    // Local and central headers share most fields. The central one adds the version made by in
    // front and, after the name and extra lengths, the comment length, disk, internal and external
    // attributes and the local header's offset.
    static void header(QByteArray& out, bool central, const QByteArray& name, const StoredEntry& entry,
                       qint64 size, quint32 offset)
    {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(out, 20); // made by: MS-DOS attributes, version 2.0
        put16(out, 20);
        put16(out, 0x0800); // the name is UTF-8
        put16(out, entry.method);
        put16(out, 0);    // 00:00
        // MS-DOS date: (year - 1980) << 9 | month << 5 | day, so 0 << 9 | 1 << 5 | 1 = 0x21.
        put16(out, 0x21); // 1980-01-01
        put32(out, entry.crc);
        put32(out, quint32(entry.data.size()));
        put32(out, quint32(size));
        put16(out, quint16(name.size()));
        put16(out, 0);
        if (central) {
            put16(out, 0);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, offset);
        }
        out += name;
    }

    QByteArray m_out;
    QByteArray m_directory;
    qint64 m_count = 0;
};

} // namespace

struct ZipReader::Archive {
    std::unique_ptr<zip_t, ArchiveCloser> zip;
};

ZipReader::ZipReader(const QByteArray& zip, const PackageLimits& limits)
    : m_archive(std::make_unique<Archive>())
    , m_limits(limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source with freep 0 neither copies nor frees zip's bytes, so they must outlive the
    // reader.
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    if (!source)
        fail("zip source", &error);
    m_archive->zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    // libzip owns the source only once the archive opens, so on failure it is freed here.
    if (!m_archive->zip) {
        zip_source_free(source);
        fail("not a zip archive", &error);
    }
    zip_error_fini(&error);
    // A negative count is libzip's error. Too many entries are refused before any entry is read.
    m_count = zip_get_num_entries(m_archive->zip.get(), 0);
    if (m_count < 0)
        throw ComposeDeclined(QStringLiteral("unreadable zip directory"));
    if (m_count > m_limits.maxEntries)
        throw DocumentRefused(
            QStringLiteral("zip holds %1 entries, more than %2").arg(m_count).arg(m_limits.maxEntries));
}

ZipReader::~ZipReader() = default;

QString ZipReader::name(qint64 index) const
{
    const char* name = zip_get_name(m_archive->zip.get(), zip_uint64_t(index), 0);
    return name ? QString::fromUtf8(name) : QString();
}

qint64 ZipReader::indexOf(const QString& name) const
{
    // -1 when no entry has exactly this name.
    return zip_name_locate(m_archive->zip.get(), name.toUtf8().constData(), 0);
}

QByteArray ZipReader::read(qint64 index)
{
    return read(index, nullptr);
}

// Inflates in 64 KiB chunks and checks both limits before each append, so neither the entry nor
// the reader's running total passes its limit. m_total counts every read on this reader, repeated
// ones included.
QByteArray ZipReader::read(qint64 index, StoredEntry* stored)
{
    const QString entryName = name(index);
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(m_archive->zip.get(), zip_uint64_t(index), 0));
    if (!file)
        throw ComposeDeclined(QStringLiteral("cannot open zip entry %1: %2")
                                  .arg(entryName, QString::fromUtf8(zip_strerror(m_archive->zip.get()))));
    QByteArray bytes;
    char chunk[chunkBytes];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            throw ComposeDeclined(QStringLiteral("unreadable zip entry %1").arg(entryName));
        if (got == 0)
            break;
        if (bytes.size() + got > m_limits.maxEntryBytes)
            throw DocumentRefused(QStringLiteral("zip entry %1 inflates beyond %2 bytes")
                                      .arg(entryName)
                                      .arg(m_limits.maxEntryBytes));
        if (m_total + got > m_limits.maxTotalBytes)
            throw DocumentRefused(
                QStringLiteral("zip inflates beyond %1 bytes in all").arg(m_limits.maxTotalBytes));
        m_total += got;
        bytes.append(chunk, qsizetype(got));
    }
    // Closed before storedForm opens the same entry again.
    file.reset();
    // An empty entry becomes a non-null empty array, since entry() answers a missing name with a
    // null one.
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    if (stored)
        *stored = storedForm(index, bytes);
    return bytes;
}

// The entry's compressed bytes, when the directory's method, size and CRC are those of
// what was just inflated from them: copied out again, they make a valid entry with the
// same content. Null data otherwise (the entry is then deflated anew).
StoredEntry ZipReader::storedForm(qint64 index, const QByteArray& inflated)
{
    zip_t* zip = m_archive->zip.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    // A missing stat field, encryption, a method other than stored or deflate, or an inflated size
    // or CRC that disagrees gives null data.
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0 || (stat.valid & needed) != needed ||
        stat.encryption_method != ZIP_EM_NONE ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) ||
        stat.size != zip_uint64_t(inflated.size()) || stat.crc != crcOf(inflated))
        return {};
    // A stored entry holds the inflated bytes themselves; 0 is the stored method.
    if (stat.comp_method == ZIP_CM_STORE)
        return {inflated, 0, stat.crc};
    // Deflate never grows data by much; a longer claim is not copied.
    if (stat.comp_size > zip_uint64_t(inflated.size()) + zip_uint64_t(inflated.size() / 8) + 1024)
        return {};
    // ZIP_FL_COMPRESSED reads the raw deflate data. A short or failed read gives null data, and
    // the entry is deflated anew; 8 is the deflate method.
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(zip, zip_uint64_t(index), ZIP_FL_COMPRESSED));
    if (!file)
        return {};
    QByteArray data(qsizetype(stat.comp_size), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < data.size()) {
        const zip_int64_t got = zip_fread(file.get(), data.data() + at, zip_uint64_t(data.size() - at));
        if (got <= 0)
            return {};
        at += qsizetype(got);
    }
    return {data, 8, stat.crc};
}

// Entries keep the archive's order. A nameless entry or a name seen twice declines, and folder
// entries are skipped.
ZipPackage ZipPackage::read(const QByteArray& zip, const PackageLimits& limits)
{
    ZipReader reader(zip, limits);
    ZipPackage package;
    for (qint64 i = 0; i < reader.count(); ++i) {
        const QString name = reader.name(i);
        if (name.isEmpty())
            throw ComposeDeclined(QStringLiteral("unreadable zip entry %1").arg(i));
        if (name.endsWith(u'/'))
            continue; // a folder entry
        if (package.contains(name))
            throw ComposeDeclined(QStringLiteral("zip entry twice: %1").arg(name));
        StoredEntry stored;
        // The name is new here, so setEntry appends and last() is this entry, which then takes the
        // stored form.
        const QByteArray bytes = reader.read(i, &stored);
        package.setEntry(name, bytes);
        package.m_entries.last().stored = std::move(stored);
    }
    return package;
}

QByteArray ZipPackage::entry(const QString& name) const
{
    const auto found = m_index.constFind(name);
    return found == m_index.constEnd() ? QByteArray() : m_entries[*found].bytes;
}

// New names are appended, which keeps insertion order. Unchanged bytes keep the stored form;
// changed bytes drop it, so write deflates them anew.
void ZipPackage::setEntry(const QString& name, const QByteArray& bytes)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.constEnd()) {
        m_index.insert(name, m_entries.size());
        m_entries.append({name, bytes, {}});
        return;
    }
    Entry& entry = m_entries[*found];
    if (entry.bytes == bytes)
        return;
    entry.bytes = bytes;
    entry.stored = {};
}

// The stored form comes along, since it is valid for identical bytes; a missing source declines.
void ZipPackage::copyEntry(const ZipPackage& from, const QString& fromName, const QString& name)
{
    const auto source = from.m_index.constFind(fromName);
    if (source == from.m_index.constEnd())
        throw ComposeDeclined(QStringLiteral("zip entry missing: %1").arg(fromName));
    const Entry& copied = from.m_entries[*source];
    setEntry(name, copied.bytes);
    m_entries[m_index.value(name)].stored = copied.stored;
}

bool ZipPackage::isStored(const QString& name) const
{
    const auto found = m_index.constFind(name);
    // True when write will copy the entry's compressed bytes instead of deflating them.
    return found != m_index.constEnd() && !m_entries[*found].stored.data.isNull();
}

QList<QString> ZipPackage::names() const
{
    QList<QString> names;
    for (const Entry& e : m_entries)
        names << e.name;
    return names;
}

QByteArray ZipPackage::write(const PackageLimits& limits) const
{
    // Limits are checked on inflated sizes before any deflating. total is a running sum, so the
    // message reports the total at the first entry past a limit.
    if (m_entries.size() > limits.maxEntries)
        throw DocumentRefused(QStringLiteral("package would hold %1 entries").arg(m_entries.size()));
    qint64 total = 0;
    for (const Entry& e : m_entries) {
        total += e.bytes.size();
        if (e.bytes.size() > limits.maxEntryBytes || total > limits.maxTotalBytes)
            throw DocumentRefused(QStringLiteral("package would hold more than %1 bytes").arg(total));
    }
    ZipWriter writer;
    for (const Entry& e : m_entries) {
        // A verified stored form is copied as it is. An empty entry is written with the stored
        // method and no data. Anything else is deflated, with its CRC computed here.
        if (!e.stored.data.isNull())
            writer.add(e.name, e.stored, e.bytes.size());
        else if (e.bytes.isEmpty())
            writer.add(e.name, {e.bytes, 0, crcOf(e.bytes)}, 0);
        else
            writer.add(e.name, {deflated(e.bytes), 8, crcOf(e.bytes)}, e.bytes.size());
    }
    return writer.finish();
}
