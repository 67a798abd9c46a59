/*
 * Reads and writes zip archives in memory through libzip. ZipReader opens a byte array as an
 * archive and refuses it when it has too many entries. It inflates entries in fixed chunks while
 * counting bytes per entry and across the whole reader. ZipPackage::read drives a reader over
 * every entry into an ordered list kept with a name index. write() checks the same limits before
 * it builds a fresh archive in a growable libzip buffer and copies it out.
 */
#include "generation/ZipPackage.h"

#include "generation/ComposeDeclined.h"
#include "generation/DocumentRefused.h"

#include <zip.h>

namespace {

// Frees the libzip error before throwing, because the exception carries only its text.
[[noreturn]] void fail(const char* what, zip_error_t* error)
{
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw ComposeDeclined(QStringLiteral("%1: %2").arg(QLatin1String(what), detail));
}

struct ArchiveCloser {
    // Discards the archive without writing it; write() releases its handle after a successful
    // zip_close, so this never runs on a closed archive.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Inflated data arrives in pieces of this size; the buffer grows only as it does.
constexpr qsizetype chunkBytes = 64 * 1024;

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
    // With freep 0, libzip does not take over the bytes, so the caller's array must stay alive and
    // unchanged while the reader reads entries.
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    if (!source)
        fail("zip source", &error);
    m_archive->zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    // After a failed open the source still belongs to this code, so it is freed here.
    if (!m_archive->zip) {
        zip_source_free(source);
        fail("not a zip archive", &error);
    }
    zip_error_fini(&error);
    m_count = zip_get_num_entries(m_archive->zip.get(), 0);
    if (m_count < 0)
        throw ComposeDeclined(QStringLiteral("unreadable zip directory"));
    // Checked before any entry is inflated.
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
    return zip_name_locate(m_archive->zip.get(), name.toUtf8().constData(), 0);
}

QByteArray ZipReader::read(qint64 index)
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
        // Both limits are checked before the chunk is appended, so the data held never exceeds
        // them; e.g. with a 1 MiB entry limit, an entry already holding 1,000,000 bytes refuses a
        // further 64 KiB chunk. m_total spans every entry read by this reader.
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
    // An empty entry comes back as a non-null empty array, which keeps it distinct from the null
    // array that ZipPackage::entry gives for a missing name.
    return bytes.isNull() ? QByteArray("", 0) : bytes;
}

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
        // Two entries under one name would make the package ambiguous, so the archive is declined.
        if (package.contains(name))
            throw ComposeDeclined(QStringLiteral("zip entry twice: %1").arg(name));
        package.setEntry(name, reader.read(i));
    }
    return package;
}

QByteArray ZipPackage::entry(const QString& name) const
{
    const auto found = m_index.constFind(name);
    return found == m_index.constEnd() ? QByteArray() : m_entries[*found].bytes;
}

void ZipPackage::setEntry(const QString& name, const QByteArray& bytes)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.constEnd()) {
        // A new name takes the next position, so names() and write() keep the archive order.
        m_index.insert(name, m_entries.size());
        m_entries.append({name, bytes});
    } else {
        m_entries[*found].bytes = bytes;
    }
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
    if (m_entries.size() > limits.maxEntries)
        throw DocumentRefused(QStringLiteral("package would hold %1 entries").arg(m_entries.size()));
    // The running total is checked at each entry; e.g. three 4 MiB entries against a 10 MiB total
    // fail at the third.
    qint64 total = 0;
    for (const Entry& e : m_entries) {
        total += e.bytes.size();
        if (e.bytes.size() > limits.maxEntryBytes || total > limits.maxTotalBytes)
            throw DocumentRefused(QStringLiteral("package would hold more than %1 bytes").arg(total));
    }
    zip_error_t error;
    zip_error_init(&error);
    // Created empty; libzip grows it as the archive is written.
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        fail("zip buffer", &error);
    // The archive's close writes into the buffer, which must outlive it.
    zip_source_keep(buffer.get());
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(buffer.get());
        fail("zip writer", &error);
    }
    zip_error_fini(&error);
    for (const Entry& e : m_entries) {
        // With freep 0 these sources point at the entries' own bytes, which stay untouched until
        // zip_close below has read them.
        zip_source_t* data = zip_source_buffer(archive.get(), e.bytes.constData(), e.bytes.size(), 0);
        if (!data)
            throw ComposeDeclined(QStringLiteral("zip entry source: %1").arg(e.name));
        const zip_int64_t index = zip_file_add(archive.get(), e.name.toUtf8().constData(), data,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A failed zip_file_add leaves the source with the caller, so it is freed here.
            zip_source_free(data);
            throw ComposeDeclined(QStringLiteral("zip entry add: %1").arg(e.name));
        }
        // Every entry is deflated at level 6; the return value is not checked.
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(archive.get()) != 0)
        throw ComposeDeclined(
            QStringLiteral("zip close: %1").arg(QString::fromUtf8(zip_strerror(archive.get()))));
    // zip_close has freed the archive on success; releasing the handle stops the deleter from
    // discarding it a second time.
    archive.release();

    // The buffer now holds the finished archive; it is reopened as a source and read out in 64 KiB
    // pieces.
    if (zip_source_open(buffer.get()) != 0)
        throw ComposeDeclined(QStringLiteral("zip buffer open"));
    QByteArray out;
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(got));
    zip_source_close(buffer.get());
    // The loop also ends at the end of data; only a negative count marks an error.
    if (got < 0)
        throw ComposeDeclined(QStringLiteral("zip buffer read"));
    return out;
}
