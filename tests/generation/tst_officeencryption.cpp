/*
 * Checks OfficeEncryption::isEncrypted, which says whether bytes are an encrypted Office document.
 * The inputs are files made by the test engine, small compound files built here by hand, and
 * broken or randomly altered copies. compoundFile lays out a version 3 compound file with one FAT
 * sector, one directory sector, a mini stream and large streams at fixed places. putEntry, put16
 * and put32 write its little-endian fields. The hostile rows start from encryptedWord and
 * overwrite single fields, so each row tests one false claim; mutatedFilesAreAnswered repeats that
 * at random.
 */
#include "composer/OfficeEncryption.h"
#include "support/EngineForTests.h"
#include "support/WordFixtures.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>
#include <functional>

namespace {

constexpr int sectorSize = 512;
// FAT values: the end of a chain, an unused sector, and a sector that holds the FAT itself.
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSector = 0xFFFFFFFF;
constexpr quint32 fatMark = 0xFFFFFFFD;

// Where the compound files made below keep their parts: the FAT in sector 0, the
// directory in sector 1, the mini stream from sector 2, then the large streams.
constexpr int fatAt = sectorSize;
// Sector n starts at byte (n + 1) × 512 because the 512-byte header comes first: sector 0 at 512,
// sector 1 at 1024.
constexpr int directoryAt = 2 * sectorSize;

// Writes the value little-endian at a byte offset; the offset plus the value's width must lie
// within bytes.
void put16(QByteArray& bytes, qint64 at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qint64 at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// A directory entry to be written. Type 2 is a stream; the row that passes 1 makes a storage of
// the same name.
struct Stream {
    QString name;
    QByteArray data;
    quint8 type = 2;
};

// The first bytes of a Word 97 document stream of size bytes, with or without the
// encrypted flag in its FIB.
QByteArray wordStream(int size, bool encrypted)
{
    // The stream is all zeros apart from the first two words and the flag word at 0x0A. The two
    // flag values differ only in bit 0x0100, which is what encrypted sets.
    QByteArray data(size, '\0');
    put16(data, 0, 0xA5EC);
    put16(data, 2, 0x00C1);
    put16(data, 0x0A, encrypted ? 0x1300 : 0x1200);
    return data;
}

void putEntry(QByteArray& file, int index, const QString& name, quint8 type, quint32 start, quint32 size)
{
    // Entries are 128 bytes, four to the 512-byte directory sector. The name is UTF-16 from the
    // entry's start, and its length at 0x40 counts the terminating zero, so WordDocument's 12
    // characters give 26.
    const int at = directoryAt + index * 128;
    for (int i = 0; i < name.size(); ++i)
        put16(file, at + 2 * i, name.at(i).unicode());
    put16(file, at + 0x40, quint16(2 * name.size() + 2));
    file[at + 0x42] = char(type);
    put32(file, at + 0x44, freeSector); // siblings and child: none
    put32(file, at + 0x48, freeSector);
    // Only the root links to a child, entry 1; every sibling link and every other child link is
    // left free.
    put32(file, at + 0x4C, index == 0 && file.size() > 0 ? 1 : freeSector);
    put32(file, at + 0x74, start);
    put32(file, at + 0x78, size);
}

// A version 3 compound file (512-byte sectors) holding up to three streams: those below
// 4096 bytes in the mini stream, the others in sectors of their own.
QByteArray compoundFile(const QList<Stream>& streams)
{
    QByteArray mini;
    QList<QPair<quint32, quint32>> placed; // start, size
    QByteArray large;
    quint32 nextSector = 0;
    QList<int> largeIndexes;
    for (const Stream& stream : streams) {
        // Streams under 4096 bytes go to the mini stream, with a start given in 64-byte mini
        // sectors and padding to a whole one. A 1000-byte stream starts at 0 and takes 1024 bytes,
        // so the next small one would start at 16.
        if (stream.data.size() < 4096) {
            placed.append({quint32(mini.size() / 64), quint32(stream.data.size())});
            mini += stream.data + QByteArray((64 - stream.data.size() % 64) % 64, '\0');
        } else {
            // A large stream's start is filled in only once the mini stream's size is known.
            placed.append({0, quint32(stream.data.size())});
            largeIndexes << int(placed.size() - 1);
        }
    }
    // The mini stream is rounded up to whole sectors from sector 2, and the large streams follow.
    // For encryptedWord, the 600-byte 1Table pads to 640 and takes 2 sectors, and the 8192-byte
    // WordDocument gets sectors 4 to 19.
    const quint32 miniSectors = quint32((mini.size() + sectorSize - 1) / sectorSize);
    mini.resize(miniSectors * sectorSize);
    nextSector = 2 + miniSectors;
    // Each run is chained in the FAT from sector to next sector, the last ending the chain; the
    // directory is a one-sector run.
    QList<QPair<quint32, quint32>> runs{{1, 1}}; // the directory
    if (miniSectors > 0)
        runs.append({2, miniSectors});
    for (const int index : largeIndexes) {
        const quint32 count = quint32((streams[index].data.size() + sectorSize - 1) / sectorSize);
        placed[index].first = nextSector;
        runs.append({nextSector, count});
        QByteArray data = streams[index].data;
        data.resize(count * sectorSize);
        large += data;
        nextSector += count;
    }
    // One FAT sector holds 128 entries, so no file made here may reach sector 128.
    Q_ASSERT(nextSector <= 128);

    // Header, FAT sector and directory sector come first; the mini stream and large streams are
    // appended after them.
    QByteArray file(sectorSize * 3, '\0');
    file.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    // Header fields: minor version, major version 3, byte order mark, sector shift 9 (512-byte
    // sectors), mini sector shift 6 (64-byte ones), one FAT sector, the directory in sector 1, and
    // 4096 as the mini stream cutoff that matches the test above.
    put16(file, 0x18, 0x3E);
    put16(file, 0x1A, 3);
    put16(file, 0x1C, 0xFFFE);
    put16(file, 0x1E, 9);
    put16(file, 0x20, 6);
    put32(file, 0x2C, 1);
    put32(file, 0x30, 1);
    put32(file, 0x38, 4096);
    // No mini FAT chain and no DIFAT sectors.
    put32(file, 0x3C, endOfChain);
    put32(file, 0x44, endOfChain);
    // The header's 109 FAT-sector slots: the first names sector 0 and the rest are free.
    put32(file, 0x4C, 0);
    for (int i = 1; i < 109; ++i)
        put32(file, 0x4C + 4 * i, freeSector);
    for (int i = 0; i < 128; ++i)
        put32(file, fatAt + 4 * i, freeSector);
    // Sector 0 is marked as FAT before the runs are chained.
    put32(file, fatAt, fatMark);
    for (const auto& [first, count] : runs) {
        for (quint32 s = first; s < first + count; ++s)
            put32(file, fatAt + 4 * qint64(s), s + 1 < first + count ? s + 1 : endOfChain);
    }
    // All four entries are first written empty, so slots past the last stream stay unused.
    for (int i = 0; i < 4; ++i)
        putEntry(file, i, {}, 0, freeSector, 0);
    // The root's start and size describe the mini stream; with no small streams it has no start.
    putEntry(file, 0, QStringLiteral("Root Entry"), 5, miniSectors > 0 ? 2 : endOfChain,
             quint32(mini.size()));
    for (int i = 0; i < streams.size(); ++i)
        putEntry(file, i + 1, streams[i].name, streams[i].type, placed[i].first, placed[i].second);
    return file + mini + large;
}

// The default of 8192 keeps WordDocument out of the mini stream.
QByteArray encryptedWord(int size = 8192)
{
    return compoundFile({{QStringLiteral("WordDocument"), wordStream(size, true)},
                         {QStringLiteral("1Table"), QByteArray(600, 'x')}});
}

// bytes is taken by value, so change alters a copy and the base stays intact for the next row.
QByteArray changed(QByteArray bytes, const std::function<void(QByteArray&)>& change)
{
    change(bytes);
    return bytes;
}

// Bytes from a fixed seed, so that a failure repeats.
QByteArray noise(int size, quint32 seed, bool withSignature)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    if (withSignature && size >= 8)
        bytes.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    return bytes;
}

} // namespace

class TestOfficeEncryption : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void madeByTheEngine_data();
    void madeByTheEngine();
    void compoundFiles_data();
    void compoundFiles();
    void hostileFiles_data();
    void hostileFiles();
    void mutatedFilesAreAnswered();
};

void TestOfficeEncryption::initTestCase()
{
    useTestEngineProfile();
}

void TestOfficeEncryption::madeByTheEngine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("encrypted");

    const QString text = QStringLiteral("钢筋工程技术交底");
    const QByteArray rtf = WordFixtures::rtfDocument(WordFixtures::rtfParagraph(text));
    // These come from the test engine, so the answer is checked against real files and not only
    // against the layout built here.
    QTest::newRow("encrypted docx") << WordFixtures::encrypted(text) << true;
    QTest::newRow("encrypted Word 97") << WordFixtures::encryptedDoc(text) << true;
    QTest::newRow("plain docx") << WordFixtures::convert(rtf) << false;
    QTest::newRow("plain Word 97") << WordFixtures::convert(rtf, QStringLiteral("doc")) << false;
    QTest::newRow("rtf") << rtf << false;
}

void TestOfficeEncryption::madeByTheEngine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, encrypted);
    // An empty file would mean the engine failed, not that the answer is wrong.
    QVERIFY2(!bytes.isEmpty(), "the engine made no file");
    QCOMPARE(OfficeEncryption::isEncrypted(bytes), encrypted);
}

void TestOfficeEncryption::compoundFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("encrypted");

    const QString word = QStringLiteral("WordDocument");
    QTest::newRow("Word 97 with the flag") << encryptedWord() << true;
    QTest::newRow("Word 97 without the flag")
        << compoundFile({{word, wordStream(8192, false)}, {QStringLiteral("1Table"), QByteArray(600, 'x')}})
        << false;
    // At 1000 bytes the WordDocument stream lies in the mini stream, so its flag is reached
    // through the root's mini stream.
    QTest::newRow("Word 97 stream in the mini stream")
        << compoundFile({{word, wordStream(1000, true)}}) << true;
    QTest::newRow("mini stream, flag clear") << compoundFile({{word, wordStream(1000, false)}}) << false;
    // Only the first word differs from the flagged row, and that change alone makes the expected
    // answer false.
    QTest::newRow("another program's FIB")
        << compoundFile({{word, changed(wordStream(8192, true), [](QByteArray& b) { put16(b, 0, 0x1234); })}})
        << false;
    QTest::newRow("encrypted package")
        << compoundFile({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')},
                         {QStringLiteral("EncryptedPackage"), QByteArray(9000, 'p')}})
        << true;
    // An EncryptionInfo stream is enough for true, even without EncryptedPackage.
    QTest::newRow("encryption info alone")
        << compoundFile({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')}}) << true;
    QTest::newRow("storage of that name is no stream")
        << compoundFile({{QStringLiteral("EncryptedPackage"), {}, 1}}) << false;
    QTest::newRow("unrelated streams")
        << compoundFile({{QStringLiteral("Workbook"), QByteArray(5000, 'w')}}) << false;
}

void TestOfficeEncryption::compoundFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, encrypted);
    QCOMPARE(OfficeEncryption::isEncrypted(bytes), encrypted);
}

void TestOfficeEncryption::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("encrypted");

    const QByteArray base = encryptedWord();
    const auto hostile = [&](const char* name, bool encrypted,
                             const std::function<void(QByteArray&)>& change) {
        QTest::newRow(name) << changed(base, change) << encrypted;
    };
    // Sector 1's FAT entry names itself, so the directory chain never ends; the next row names
    // sector 90,000, past the file's end.
    hostile("directory chain loops", false, [](QByteArray& b) { put32(b, fatAt + 4, 1); });
    hostile("directory chain leaves the file", false, [](QByteArray& b) { put32(b, fatAt + 4, 90000); });
    hostile("directory starts outside the file", false, [](QByteArray& b) { put32(b, 0x30, 0xFFFFFFF0); });
    hostile("FAT sector outside the file", false, [](QByteArray& b) { put32(b, 0x4C, 0x7FFFFFFF); });
    hostile("no FAT sector", false, [](QByteArray& b) { put32(b, 0x2C, 0); });
    // Even with a FAT count of 0xFFFFFFFF, the expected answer stays true.
    hostile("FAT count far above the file", true, [](QByteArray& b) { put32(b, 0x2C, 0xFFFFFFFF); });
    // More sectors than the header's 109 FAT entries cover, so that the DIFAT chain is read.
    const QByteArray large = encryptedWord(60000);
    // The 60,000-byte stream needs 118 sectors, ending at sector 121, below 128. The header then
    // claims 5,000 FAT sectors, fills slots 1 to 108 with sector 0 and points the DIFAT at start,
    // so the reader must go to the DIFAT chain.
    const auto difat = [&](const char* name, bool encrypted, quint32 start,
                           const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = large;
        put32(bytes, 0x2C, 5000);
        for (int i = 1; i < 109; ++i)
            put32(bytes, 0x4C + 4 * i, 0);
        put32(bytes, 0x44, start);
        change(bytes);
        QTest::newRow(name) << bytes << encrypted;
    };
    // Sector 2 (the mini stream) made a DIFAT sector without entries whose last word
    // names itself.
    difat("DIFAT chain loops", false, 2, [](QByteArray& b) {
        // Sector 2 begins at byte 1536; its last word, at byte 2044, names sector 2 again.
        b.replace(3 * sectorSize, sectorSize, QByteArray(sectorSize, '\xFF'));
        put32(b, 4 * sectorSize - 4, 2);
    });
    difat("DIFAT outside the file", false, 0x00FFFFFF, [](QByteArray&) {});
    // The first FAT sector already covers every sector of the file: the others named
    // are never read.
    difat("FAT sector past the file's needs", true, 2, [](QByteArray& b) {
        put32(b, 3 * sectorSize, 0x00FFFFFF);
        put32(b, 4 * sectorSize - 4, endOfChain);
    });
    // directoryAt + 128 is entry 1, WordDocument; offset 0x78 holds its size and 0x74 its start.
    hostile("stream claims 4 GB", true,
            [](QByteArray& b) { put32(b, directoryAt + 128 + 0x78, 0xFFFFFFFF); });
    hostile("stream starts outside the file", false,
            [](QByteArray& b) { put32(b, directoryAt + 128 + 0x74, 0xFFFFFFF0); });
    hostile("mini stream claims 4 GB", false, [](QByteArray& b) {
        // Entry 1 shrinks to 100 bytes, which moves it into the mini stream, whose claimed size
        // becomes 4 GB. Its start of 0x03FFFFFF mini sectors lies 0xFFFFFFC0 bytes in: within the
        // claim, but far past the real bytes.
        put32(b, directoryAt + 128 + 0x78, 100);
        put32(b, directoryAt + 0x78, 0xFFFFFFFF);
        put32(b, directoryAt + 128 + 0x74, 0x03FFFFFF);
    });
    hostile("root is no root", false, [](QByteArray& b) { b[directoryAt + 0x42] = 1; });
    hostile("name length past the field", true,
            [](QByteArray& b) { put16(b, directoryAt + 128 + 0x40, 0xFFFF); });
    // 64 letters fill the whole name field with no terminating zero, and the length says 64.
    hostile("name without its end", false, [](QByteArray& b) {
        b.replace(directoryAt + 128, 64, QByteArray(64, 'W'));
        put16(b, directoryAt + 128 + 0x40, 64);
    });
    // Sector shifts of 32 and 65535 are beyond any usable size; 12 would mean 4096-byte sectors,
    // larger than this small file's layout.
    hostile("sector shift 32", false, [](QByteArray& b) { put16(b, 0x1E, 32); });
    hostile("sector shift 65535", false, [](QByteArray& b) { put16(b, 0x1E, 0xFFFF); });
    hostile("sector shift 12 in a small file", false, [](QByteArray& b) { put16(b, 0x1E, 12); });
    hostile("byte order mark wrong", false, [](QByteArray& b) { put16(b, 0x1C, 0xFEFF); });
    QTest::newRow("truncated in the header") << base.left(300) << false;
    QTest::newRow("truncated after the header") << base.left(sectorSize) << false;
    QTest::newRow("truncated in the directory") << base.left(2 * sectorSize + 200) << false;
    // The WordDocument stream is the last 8192 bytes, from byte 2560. Its flag word at 0x0A covers
    // bytes 2570 and 2571, so keeping 11 bytes of the stream cuts the word and keeping 12 leaves
    // it whole.
    QTest::newRow("truncated in the stream's first sector") << base.left(base.size() - 8192 + 11) << false;
    QTest::newRow("truncated after the FIB flags") << base.left(base.size() - 8192 + 12) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("signature only") << QByteArray::fromHex("D0CF11E0A1B11AE1") << false;
    QTest::newRow("noise") << noise(64 * 1024, 7, false) << false;
    QTest::newRow("noise with the signature") << noise(64 * 1024, 11, true) << false;

    // A long file whose directory chain runs through all its sectors and back to the start.
    QByteArray looping = base;
    // 120 sectors follow the header; sector 1 chains through to 119 and back to 1, so a reader
    // with no bound on the sectors it visits would not finish.
    const int sectors = 120;
    looping.resize((sectors + 1) * sectorSize);
    for (int s = 1; s < sectors; ++s)
        put32(looping, fatAt + 4 * s, s + 1 < sectors ? quint32(s + 1) : 1);
    QTest::newRow("long chain back to its start") << looping << false;
}

void TestOfficeEncryption::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, encrypted);
    QCOMPARE(OfficeEncryption::isEncrypted(bytes), encrypted);
}

// Valid files with words of their structure overwritten at random (a fixed seed): every
// one is answered, none reads outside the bytes (run under the sanitizer build).
void TestOfficeEncryption::mutatedFilesAreAnswered()
{
    // Three bases: the usual file, one whose large stream needs 118 sectors, and one whose only
    // stream is in the mini stream.
    const QByteArray bases[] = {encryptedWord(), encryptedWord(60000),
                                compoundFile({{QStringLiteral("WordDocument"), wordStream(1000, true)}})};
    QRandomGenerator random(2024);
    // Half the writes take one of these values, which carry meaning in the FAT and header; the
    // rest are fully random.
    const quint32 values[] = {0,          1,          2,          5,          0x7F,   0xFFFF,
                              0x7FFFFFFF, 0xFFFFFFFA, endOfChain, freeSector, fatMark};
    int encrypted = 0;
    for (const QByteArray& base : bases) {
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = base;
            // Mostly the header, the FAT and the directory, where the claims are.
            for (int change = 0; change < 1 + int(random.bounded(4)); ++change) {
                // Three writes in four stay in the first 1536 bytes (header, FAT and directory).
                // The offset is rounded down to a multiple of four and is at most limit minus 5,
                // so the whole word fits.
                const qint64 limit =
                    random.bounded(4) == 0 ? bytes.size() : std::min<qint64>(bytes.size(), 3 * sectorSize);
                const qint64 at = random.bounded(limit - 4) & ~qint64(3);
                put32(bytes, at,
                      random.bounded(2) ? values[random.bounded(int(std::size(values)))] : random.generate());
            }
            // One file in eight is then cut at a random length.
            if (random.bounded(8) == 0)
                bytes.truncate(random.bounded(bytes.size()));
            encrypted += OfficeEncryption::isEncrypted(bytes) ? 1 : 0;
        }
    }
    // Most changes miss what the answer depends on.
    QVERIFY(encrypted > 0);
}

QTEST_MAIN(TestOfficeEncryption)
#include "tst_officeencryption.moc"
