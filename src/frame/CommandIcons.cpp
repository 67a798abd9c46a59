/*
 * Opens the icon archive once and indexes every "cmd/sc_" entry by name. It then adds the aliases
 * from links.txt, each pointing at the entry index of its target. icon() turns a command into an
 * entry name, reads that entry and draws its SVG at three sizes. The result is cached per command,
 * null icons included, so a failed lookup is not repeated.
 */
#include "frame/CommandIcons.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <zip.h>

namespace {

// A command picture is a few KB; anything much larger is not one.
constexpr zip_uint64_t maxEntryBytes = 1 << 20;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

QByteArray readEntry(zip_t* archive, qint64 index)
{
    zip_stat_t stat;
    // An entry of unknown size or over 1 MiB yields empty bytes, and the SVG reader then gives a
    // null icon.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > maxEntryBytes)
        return {};
    const std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!file)
        return {};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    // A short read returns nothing rather than part of a picture.
    if (zip_fread(file.get(), bytes.data(), stat.size) != zip_int64_t(stat.size))
        return {};
    return bytes;
}

// ".uno:LeftPara" → "cmd/sc_leftpara.svg"
QString entryName(const QByteArray& command)
{
    QByteArray name = command;
    if (name.startsWith(".uno:"))
        name.remove(0, 5);
    // A command without the ".uno:" prefix is used whole; either way it is lowercased to match the
    // archive's entry names.
    return QStringLiteral("cmd/sc_%1.svg").arg(QString::fromLatin1(name).toLower());
}

// Drawn at a few sizes by Qt's SVG image plugin; without the plugin there is no icon.
QIcon iconFrom(const QByteArray& svg)
{
    QIcon icon;
    for (const int side : {16, 24, 32}) {
        // Each size gets a fresh buffer and reader, since a reader reads its device through once.
        QBuffer buffer;
        buffer.setData(svg);
        QImageReader reader(&buffer, "svg");
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        // If any size fails, the result is a null icon rather than one with some sizes missing.
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

void CommandIcons::Closer::operator()(zip* archive) const
{
    zip_discard(archive);
}

CommandIcons& CommandIcons::installed()
{
    static CommandIcons icons(
        QStringLiteral(BRIEFING_LO_PROGRAM_DIR "/../share/config/images_colibre_svg.zip"));
    return icons;
}

CommandIcons::CommandIcons(const QString& archive)
{
    int error = 0;
    m_zip.reset(zip_open(archive.toLocal8Bit().constData(), ZIP_RDONLY, &error));
    if (!m_zip)
        return;
    const zip_int64_t count = zip_get_num_entries(m_zip.get(), 0);
    // -1 means the archive has no links.txt.
    qint64 links = -1;
    for (zip_int64_t index = 0; index < count; ++index) {
        const QString name = QString::fromUtf8(zip_get_name(m_zip.get(), zip_uint64_t(index), 0));
        if (name.startsWith(QLatin1String("cmd/sc_")))
            m_entries.insert(name, index);
        else if (name == QLatin1String("links.txt"))
            links = index;
    }
    // Many commands share a picture: links.txt names the one each of them uses.
    if (links < 0)
        return;
    for (const QByteArray& line : readEntry(m_zip.get(), links).split('\n')) {
        // simplified() collapses runs of spaces, so only lines of exactly two fields, the alias
        // and its target, are used.
        const QList<QByteArray> pair = line.simplified().split(' ');
        if (pair.size() != 2 || !pair[0].startsWith("cmd/sc_"))
            continue;
        const QString name = QString::fromUtf8(pair[0]);
        const qint64 target = m_entries.value(QString::fromUtf8(pair[1]), -1);
        // A name that has a picture of its own keeps it. A target is found only among real entries
        // and aliases from earlier lines, so a link to an alias that comes later is dropped.
        if (target >= 0 && !m_entries.contains(name))
            m_entries.insert(name, target);
    }
}

CommandIcons::~CommandIcons() = default;

QIcon CommandIcons::icon(const QByteArray& command) const
{
    if (const auto cached = m_icons.constFind(command); cached != m_icons.cend())
        return *cached;
    const qint64 index = m_entries.value(entryName(command), -1);
    const QIcon icon = index < 0 ? QIcon() : iconFrom(readEntry(m_zip.get(), index));
    // Misses are cached too, so an unknown command costs a single lookup.
    m_icons.insert(command, icon);
    return icon;
}
