#include "compoundfilewriter.h"

#include <QVector>
#include <QtEndian>

#include <algorithm>

namespace {
// Special sector ids, in FAT and DIFAT entries and in the header.
constexpr quint32 kFreeSector = 0xFFFFFFFF;  // FREESECT: unallocated
constexpr quint32 kEndOfChain = 0xFFFFFFFE;  // ENDOFCHAIN: the last sector of a chain
constexpr quint32 kFatSector = 0xFFFFFFFD;   // FATSECT: the sector holds FAT entries
constexpr quint32 kDifatSector = 0xFFFFFFFC; // DIFSECT: the sector holds DIFAT entries
// NOSTREAM: a directory entry without that sibling or child.
constexpr quint32 kNoStream = 0xFFFFFFFF;

// Sector ids per FAT or DIFAT sector.
constexpr int kEntriesPerSector = CompoundFileWriter::kSectorSize / 4;
// The header lists the first FAT sectors itself; DIFAT sectors list the rest.
constexpr int kHeaderDifatEntries = 109;

// Header fields: byte offsets into the 512-byte header, and the values this writer puts there.
constexpr int kSignatureAt = 0x00;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr int kMinorVersionAt = 0x18;
constexpr quint16 kMinorVersion = 0x003E; // the same for both major versions
constexpr int kMajorVersionAt = 0x1A;
constexpr quint16 kMajorVersion = 3; // version 3: 512-byte sectors
constexpr int kByteOrderAt = 0x1C;
constexpr quint16 kLittleEndian = 0xFFFE;
constexpr int kSectorShiftAt = 0x1E;
constexpr quint16 kSectorShift = 9; // 2^9 = kSectorSize
constexpr int kMiniSectorShiftAt = 0x20;
constexpr quint16 kMiniSectorShift = 6; // 64-byte mini sectors, though none are used
// 0x28, the number of directory sectors, stays 0: version 3 files do not count them.
constexpr int kFatSectorCountAt = 0x2C;
constexpr int kFirstDirectorySectorAt = 0x30;
// 0x34, the transaction signature, stays 0: transactions are not used.
constexpr int kMiniStreamCutoffAt = 0x38;
constexpr int kFirstMiniFatSectorAt = 0x3C;
constexpr int kMiniFatSectorCountAt = 0x40;
constexpr int kFirstDifatSectorAt = 0x44;
constexpr int kDifatSectorCountAt = 0x48;
constexpr int kHeaderDifatAt = 0x4C; // kHeaderDifatEntries sector ids

// Directory entry fields: byte offsets into a 128-byte entry.
constexpr int kDirEntrySize = 128;
constexpr int kDirEntriesPerSector = CompoundFileWriter::kSectorSize / kDirEntrySize;
constexpr int kMaxEntryNameLength = 31;
constexpr int kEntryNameAt = 0;        // UTF-16, zero-terminated
constexpr int kEntryNameLengthAt = 64; // in bytes, with the terminating zero
constexpr int kEntryTypeAt = 66;
constexpr int kEntryColourAt = 67; // red-black tree colour
constexpr int kEntryLeftSiblingAt = 68;
constexpr int kEntryRightSiblingAt = 72;
constexpr int kEntryChildAt = 76;
// 80 to 115: class id, state bits, creation and modification times, all left 0.
constexpr int kEntryStartSectorAt = 116;
constexpr int kEntrySizeAt = 120; // 64-bit; version 3 uses the low 32 bits only

constexpr quint8 kStreamObject = 2;
constexpr quint8 kRootStorageObject = 5;
constexpr quint8 kBlack = 1;

// Stream ids of the two directory entries.
constexpr quint32 kRootEntryId = 0;
constexpr quint32 kStreamEntryId = 1;

void set16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void set32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Where everything goes, in sectors: the stream first, then the directory, the FAT, the DIFAT.
struct Layout
{
    quint32 streamSectors = 0;
    quint32 dirStart = 0;
    quint32 fatStart = 0;
    quint32 fatSectors = 0;
    quint32 difatStart = 0;
    quint32 difatSectors = 0;
    quint32 totalSectors = 0;
};

// The FAT has to cover itself and the DIFAT, so both grow until they fit.
Layout plan(int streamSize)
{
    const quint32 streamSectors =
        quint32((streamSize + CompoundFileWriter::kSectorSize - 1) / CompoundFileWriter::kSectorSize);
    const quint32 dirSectors = 1;
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + dirSectors + fatSectors + difatSectors;
        const quint32 needFat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        // the last entry of a DIFAT sector links to the next one
        const quint32 needDifat =
            needFat > quint32(kHeaderDifatEntries)
                ? (needFat - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                : 0;
        if (needFat <= fatSectors && needDifat <= difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    Layout l;
    l.streamSectors = streamSectors;
    l.dirStart = streamSectors;
    l.fatStart = l.dirStart + dirSectors;
    l.fatSectors = fatSectors;
    l.difatStart = l.fatStart + fatSectors;
    l.difatSectors = difatSectors;
    l.totalSectors = l.difatStart + difatSectors;
    return l;
}

// Sector 0 follows the header, which takes the room of one sector.
int sectorOffset(quint32 sector)
{
    return int(CompoundFileWriter::kSectorSize * (sector + 1));
}

void writeHeader(QByteArray& file, const Layout& l)
{
    std::copy(std::begin(kSignature), std::end(kSignature), file.begin() + kSignatureAt);
    set16(file, kMinorVersionAt, kMinorVersion);
    set16(file, kMajorVersionAt, kMajorVersion);
    set16(file, kByteOrderAt, kLittleEndian);
    set16(file, kSectorShiftAt, kSectorShift);
    set16(file, kMiniSectorShiftAt, kMiniSectorShift);
    set32(file, kFatSectorCountAt, l.fatSectors);
    set32(file, kFirstDirectorySectorAt, l.dirStart);
    set32(file, kMiniStreamCutoffAt, quint32(CompoundFileWriter::kMiniStreamCutoff));
    set32(file, kFirstMiniFatSectorAt, kEndOfChain); // no mini FAT
    set32(file, kMiniFatSectorCountAt, 0);
    set32(file, kFirstDifatSectorAt, l.difatSectors ? l.difatStart : kEndOfChain);
    set32(file, kDifatSectorCountAt, l.difatSectors);
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        set32(file, kHeaderDifatAt + 4 * i,
              quint32(i) < l.fatSectors ? l.fatStart + quint32(i) : kFreeSector);
}

void setEntry(QByteArray& b, int at, const QString& name, quint8 type, quint32 child, quint32 start,
              quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        set16(b, at + kEntryNameAt + 2 * i, name.at(i).unicode());
    set16(b, at + kEntryNameLengthAt, quint16((name.size() + 1) * 2));
    b[at + kEntryTypeAt] = char(type);
    b[at + kEntryColourAt] = char(kBlack); // a one-node tree is trivially balanced
    set32(b, at + kEntryLeftSiblingAt, kNoStream);
    set32(b, at + kEntryRightSiblingAt, kNoStream);
    set32(b, at + kEntryChildAt, child);
    set32(b, at + kEntryStartSectorAt, start);
    set32(b, at + kEntrySizeAt, size);
}

// The root entry with the stream as its only child; the other slots of the sector stay unused.
void writeDirectory(QByteArray& file, const Layout& l, const QString& streamName, quint32 streamSize)
{
    const int dir = sectorOffset(l.dirStart);
    // the root's start sector and size would describe the mini stream, which there is none of
    setEntry(file, dir + kDirEntrySize * int(kRootEntryId), QStringLiteral("Root Entry"), kRootStorageObject,
             kStreamEntryId, kEndOfChain, 0);
    setEntry(file, dir + kDirEntrySize * int(kStreamEntryId), streamName, kStreamObject, kNoStream, 0,
             streamSize);
    for (int e = int(kStreamEntryId) + 1; e < kDirEntriesPerSector; ++e) {
        const int at = dir + kDirEntrySize * e;
        set32(file, at + kEntryLeftSiblingAt, kNoStream);
        set32(file, at + kEntryRightSiblingAt, kNoStream);
        set32(file, at + kEntryChildAt, kNoStream);
    }
}

// One entry per sector: the stream's and the directory's chains, the FAT and DIFAT sectors
// marked as such, the unused tail of the last FAT sector free.
void writeFat(QByteArray& file, const Layout& l)
{
    QVector<quint32> fat(int(l.fatSectors * kEntriesPerSector), kFreeSector);
    for (quint32 s = 0; s < l.streamSectors; ++s)
        fat[int(s)] = s + 1 < l.streamSectors ? s + 1 : kEndOfChain;
    fat[int(l.dirStart)] = kEndOfChain;
    for (quint32 s = 0; s < l.fatSectors; ++s)
        fat[int(l.fatStart + s)] = kFatSector;
    for (quint32 s = 0; s < l.difatSectors; ++s)
        fat[int(l.difatStart + s)] = kDifatSector;
    const int at = sectorOffset(l.fatStart);
    for (int i = 0; i < fat.size(); ++i)
        set32(file, at + 4 * i, fat.at(i));
}

// DIFAT sectors: the FAT sector ids past the header's, and the next DIFAT sector last.
void writeDifat(QByteArray& file, const Layout& l)
{
    quint32 nextFat = kHeaderDifatEntries;
    for (quint32 d = 0; d < l.difatSectors; ++d) {
        const int at = sectorOffset(l.difatStart + d);
        for (int i = 0; i < kEntriesPerSector - 1; ++i, ++nextFat)
            set32(file, at + 4 * i, nextFat < l.fatSectors ? l.fatStart + nextFat : kFreeSector);
        set32(file, at + 4 * (kEntriesPerSector - 1),
              d + 1 < l.difatSectors ? l.difatStart + d + 1 : kEndOfChain);
    }
}
} // namespace

QByteArray CompoundFileWriter::build(const QString& streamName, const QByteArray& stream)
{
    if (stream.size() < kMiniStreamCutoff || streamName.isEmpty() || streamName.size() > kMaxEntryNameLength)
        return QByteArray();

    const Layout layout = plan(stream.size());
    QByteArray file(sectorOffset(layout.totalSectors), '\0');
    writeHeader(file, layout);
    std::copy(stream.constBegin(), stream.constEnd(), file.begin() + sectorOffset(0));
    writeDirectory(file, layout, streamName, quint32(stream.size()));
    writeFat(file, layout);
    writeDifat(file, layout);
    return file;
}
