#include "composer/OfficeEncryption.h"

#include <QtEndian>
#include <optional>
#include <vector>

namespace {

constexpr char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSector = 0xFFFFFFFF;
constexpr quint32 lastRegularSector = 0xFFFFFFFA;
constexpr int headerSize = 512;
constexpr int headerDifatEntries = 109;
constexpr int directoryEntrySize = 128;
constexpr int miniSectorShift = 6;
constexpr quint8 streamObject = 2;
constexpr quint8 rootObject = 5;

// The FIB's first words: the Word 97-2003 identifier (Word 6 and 95 share the layout
// of these two words), and the flags with fEncrypted.
constexpr quint16 word97Ident = 0xA5EC;
constexpr quint16 word95Ident = 0xA5DC;
constexpr int fibFlagsOffset = 0x0A;
constexpr quint16 encryptedFlag = 0x0100;

struct Entry {
    QString name;
    quint8 type = 0;
    quint32 start = 0;
    quint64 size = 0;
};

// The parts of a compound file this check needs, read without trusting any claim in
// it: the FAT, the directory, and the first bytes of a stream.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    bool open()
    {
        if (m_bytes.size() < headerSize || !m_bytes.startsWith(QByteArray::fromRawData(signature, 8)))
            return false;
        const quint16 shift = u16(0x1E);
        if (u16(0x1C) != 0xFFFE || (shift != 9 && shift != 12))
            return false;
        m_sectorSize = 1 << shift;
        if (m_bytes.size() < m_sectorSize)
            return false;
        // The header takes the first sector; a last sector cut short still counts.
        m_sectorCount = quint32((m_bytes.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize);
        m_miniCutoff = u32(0x38);
        return readFat() && readDirectory();
    }

    const std::vector<Entry>& entries() const { return m_entries; }

    // Up to count first bytes of the entry's stream: no more than the stream's size,
    // the sector (or mini sector) it starts in, and the bytes that are really there.
    QByteArray head(const Entry& entry, int count) const
    {
        const quint64 wanted = std::min<quint64>(quint64(count), entry.size);
        if (entry.size < m_miniCutoff)
            return miniHead(entry.start, wanted);
        if (entry.start >= m_sectorCount)
            return {};
        return slice(sectorOffset(entry.start), std::min<quint64>(wanted, quint64(m_sectorSize)));
    }

private:
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    qint64 sectorOffset(quint32 sector) const { return (qint64(sector) + 1) * m_sectorSize; }

    QByteArray slice(qint64 at, quint64 length) const
    {
        if (at >= m_bytes.size())
            return {};
        return m_bytes.mid(at, qint64(std::min<quint64>(length, quint64(m_bytes.size() - at))));
    }

    // The 32-bit word at index of a sector, when the file holds it.
    std::optional<quint32> sectorWord(quint32 sector, quint32 index) const
    {
        const qint64 at = sectorOffset(sector) + qint64(index) * 4;
        if (sector >= m_sectorCount || at + 4 > m_bytes.size())
            return std::nullopt;
        return u32(at);
    }

    // The FAT sectors named by the header and the DIFAT chain, then their entries for
    // the sectors the file has (entries past its end could only point nowhere).
    bool readFat()
    {
        const quint32 claimed = std::min(u32(0x2C), m_sectorCount);
        std::vector<quint32> fatSectors;
        for (int i = 0; i < headerDifatEntries && fatSectors.size() < claimed; ++i) {
            const quint32 sector = u32(0x4C + 4 * i);
            if (sector == freeSector)
                break;
            fatSectors.push_back(sector);
        }
        const quint32 perDifat = quint32(m_sectorSize / 4 - 1);
        quint32 difat = u32(0x44);
        for (quint32 steps = 0; fatSectors.size() < claimed && difat <= lastRegularSector; ++steps) {
            if (steps >= m_sectorCount)
                return false; // a loop
            for (quint32 i = 0; i < perDifat && fatSectors.size() < claimed; ++i) {
                const std::optional<quint32> sector = sectorWord(difat, i);
                if (!sector)
                    return false;
                if (*sector == freeSector)
                    break;
                fatSectors.push_back(*sector);
            }
            const std::optional<quint32> next = sectorWord(difat, perDifat);
            if (!next)
                return false;
            difat = *next;
        }
        const quint32 perFat = quint32(m_sectorSize / 4);
        m_fat.reserve(std::min<size_t>(size_t(m_sectorCount), fatSectors.size() * perFat));
        for (const quint32 sector : fatSectors) {
            for (quint32 i = 0; i < perFat && m_fat.size() < m_sectorCount; ++i) {
                const std::optional<quint32> next = sectorWord(sector, i);
                if (!next)
                    return false;
                m_fat.push_back(*next);
            }
        }
        return !m_fat.empty();
    }

    // The sectors of the chain from start, in order; nothing when the chain leaves the
    // file or the FAT, or comes back on itself (it then runs longer than the file).
    std::optional<std::vector<quint32>> chain(quint32 start) const
    {
        std::vector<quint32> sectors;
        for (quint32 sector = start; sector != endOfChain;) {
            if (sector >= m_sectorCount || sector >= m_fat.size() || sectors.size() >= m_sectorCount)
                return std::nullopt;
            sectors.push_back(sector);
            sector = m_fat[sector];
        }
        return sectors;
    }

    bool readDirectory()
    {
        const std::optional<std::vector<quint32>> sectors = chain(u32(0x30));
        if (!sectors || sectors->empty())
            return false;
        m_entries.reserve(sectors->size() * size_t(m_sectorSize / directoryEntrySize));
        for (const quint32 sector : *sectors) {
            for (qint64 at = sectorOffset(sector);
                 at + directoryEntrySize <= sectorOffset(sector) + m_sectorSize &&
                 at + directoryEntrySize <= m_bytes.size();
                 at += directoryEntrySize)
                m_entries.push_back(entryAt(at));
        }
        m_root = m_entries.empty() || m_entries.front().type != rootObject ? nullptr : &m_entries.front();
        return m_root != nullptr;
    }

    Entry entryAt(qint64 at) const
    {
        Entry entry;
        const int nameBytes = std::min<int>(u16(at + 0x40), 64);
        for (int i = 0; i + 2 <= nameBytes - 2 && u16(at + i) != 0; i += 2)
            entry.name += QChar(u16(at + i));
        entry.type = quint8(m_bytes.at(at + 0x42));
        entry.start = u32(at + 0x74);
        // Version 3 files may leave garbage in the high word.
        entry.size = m_sectorSize == 512 ? u32(at + 0x78)
                                         : qFromLittleEndian<quint64>(m_bytes.constData() + at + 0x78);
        return entry;
    }

    // Mini sectors live in the root entry's stream; the first one of a stream is named
    // by the entry itself, and one mini sector (64 bytes) is all this check reads.
    QByteArray miniHead(quint32 start, quint64 wanted) const
    {
        const quint64 miniOffset = quint64(start) << miniSectorShift;
        if (miniOffset + (1u << miniSectorShift) > m_root->size)
            return {};
        const std::optional<std::vector<quint32>> sectors = chain(m_root->start);
        const quint64 index = miniOffset / quint64(m_sectorSize);
        if (!sectors || index >= sectors->size())
            return {};
        return slice(sectorOffset((*sectors)[index]) + qint64(miniOffset % quint64(m_sectorSize)),
                     std::min<quint64>(wanted, 1u << miniSectorShift));
    }

    const QByteArray& m_bytes;
    int m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<Entry> m_entries;
    const Entry* m_root = nullptr;
};

bool isEncryptedWord97(const CompoundFile& file, const Entry& entry)
{
    const QByteArray fib = file.head(entry, fibFlagsOffset + 2);
    if (fib.size() < fibFlagsOffset + 2)
        return false;
    const quint16 ident = qFromLittleEndian<quint16>(fib.constData());
    const quint16 flags = qFromLittleEndian<quint16>(fib.constData() + fibFlagsOffset);
    return (ident == word97Ident || ident == word95Ident) && (flags & encryptedFlag) != 0;
}

} // namespace

namespace OfficeEncryption {

bool isEncrypted(const QByteArray& bytes)
{
    CompoundFile file(bytes);
    if (!file.open())
        return false;
    for (const Entry& entry : file.entries()) {
        if (entry.type != streamObject)
            continue;
        if (entry.name.compare(QLatin1String("EncryptionInfo"), Qt::CaseInsensitive) == 0 ||
            entry.name.compare(QLatin1String("EncryptedPackage"), Qt::CaseInsensitive) == 0)
            return true;
        if (entry.name.compare(QLatin1String("WordDocument"), Qt::CaseInsensitive) == 0 &&
            isEncryptedWord97(file, entry))
            return true;
    }
    return false;
}

} // namespace OfficeEncryption
