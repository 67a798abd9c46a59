#include "generation/ZipPackage.h"

#include "generation/ComposeDeclined.h"

#include <limits>
#include <memory>
#include <zip.h>

namespace {

[[noreturn]] void fail(const char* what, zip_error_t* error)
{
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw ComposeDeclined(QStringLiteral("%1: %2").arg(QLatin1String(what), detail));
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

ZipPackage ZipPackage::read(const QByteArray& zip)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip.size(), 0, &error);
    if (!source)
        fail("zip source", &error);
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        fail("not a zip archive", &error);
    }
    zip_error_fini(&error);
    ZipPackage package;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
            !(stat.valid & ZIP_STAT_NAME))
            throw ComposeDeclined(QStringLiteral("unreadable zip entry %1").arg(i));
        const QString name = QString::fromUtf8(stat.name);
        if (name.endsWith(u'/'))
            continue; // a folder entry
        if (stat.size > zip_uint64_t(std::numeric_limits<int>::max() / 2))
            throw ComposeDeclined(QStringLiteral("zip entry too large: %1").arg(name));
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), i, 0));
        if (!file)
            throw ComposeDeclined(QStringLiteral("cannot open zip entry %1: %2")
                                      .arg(name, QString::fromUtf8(zip_strerror(archive.get()))));
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                throw ComposeDeclined(QStringLiteral("truncated zip entry %1").arg(name));
            done += got;
        }
        if (package.contains(name))
            throw ComposeDeclined(QStringLiteral("zip entry twice: %1").arg(name));
        package.m_entries.append({name, bytes});
    }
    return package;
}

int ZipPackage::indexOf(const QString& name) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return i;
    }
    return -1;
}

QByteArray ZipPackage::entry(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QByteArray() : m_entries[i].bytes;
}

void ZipPackage::setEntry(const QString& name, const QByteArray& bytes)
{
    const int i = indexOf(name);
    if (i < 0)
        m_entries.append({name, bytes});
    else
        m_entries[i].bytes = bytes;
}

QList<QString> ZipPackage::names() const
{
    QList<QString> names;
    for (const Entry& e : m_entries)
        names << e.name;
    return names;
}

QByteArray ZipPackage::write() const
{
    zip_error_t error;
    zip_error_init(&error);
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
        zip_source_t* data = zip_source_buffer(archive.get(), e.bytes.constData(), e.bytes.size(), 0);
        if (!data)
            throw ComposeDeclined(QStringLiteral("zip entry source: %1").arg(e.name));
        const zip_int64_t index = zip_file_add(archive.get(), e.name.toUtf8().constData(), data,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(data);
            throw ComposeDeclined(QStringLiteral("zip entry add: %1").arg(e.name));
        }
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(archive.get()) != 0)
        throw ComposeDeclined(
            QStringLiteral("zip close: %1").arg(QString::fromUtf8(zip_strerror(archive.get()))));
    archive.release();

    if (zip_source_open(buffer.get()) != 0)
        throw ComposeDeclined(QStringLiteral("zip buffer open"));
    QByteArray out;
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(got));
    zip_source_close(buffer.get());
    if (got < 0)
        throw ComposeDeclined(QStringLiteral("zip buffer read"));
    return out;
}
