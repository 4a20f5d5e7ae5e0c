#include "compoundfilewriter.h"

#include <QVector>
#include <QtEndian>

#include <algorithm>

namespace {
const quint32 kFreeSector = 0xFFFFFFFF;
const quint32 kEndOfChain = 0xFFFFFFFE;
const quint32 kFatSector = 0xFFFFFFFD;
const quint32 kDifatSector = 0xFFFFFFFC;
const quint32 kNoStream = 0xFFFFFFFF;
const int kEntriesPerSector = CompoundFileWriter::kSectorSize / 4;
const int kHeaderDifatEntries = 109;

void set16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void set32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// A 128-byte directory entry.
void setEntry(QByteArray& b, int at, const QString& name, quint8 type, quint32 child, quint32 start,
              quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        set16(b, at + 2 * i, name.at(i).unicode());
    set16(b, at + 64, quint16((name.size() + 1) * 2)); // bytes, with the terminating zero
    b[at + 66] = char(type);
    b[at + 67] = 1; // black: a one-node tree is trivially balanced
    set32(b, at + 68, kNoStream);
    set32(b, at + 72, kNoStream);
    set32(b, at + 76, child);
    set32(b, at + 116, start);
    set32(b, at + 120, size);
}
} // namespace

QByteArray CompoundFileWriter::build(const QString& streamName, const QByteArray& stream)
{
    if (stream.size() < kMiniStreamCutoff || streamName.isEmpty() || streamName.size() > 31)
        return QByteArray();

    // Sectors: the stream first, then the directory, the FAT, the DIFAT. The FAT has to cover
    // itself and the DIFAT, so grow both until they fit.
    const quint32 streamSectors = quint32((stream.size() + kSectorSize - 1) / kSectorSize);
    const quint32 dirSectors = 1;
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + dirSectors + fatSectors + difatSectors;
        const quint32 needFat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        const quint32 needDifat =
            needFat > quint32(kHeaderDifatEntries)
                ? (needFat - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                : 0;
        if (needFat <= fatSectors && needDifat <= difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const quint32 dirStart = streamSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;
    const quint32 totalSectors = difatStart + difatSectors;

    QByteArray file(int(kSectorSize * (totalSectors + 1)), '\0');

    // Header.
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        file[i] = char(signature[i]);
    set16(file, 0x18, 0x003E); // minor version
    set16(file, 0x1A, 0x0003); // major version 3
    set16(file, 0x1C, 0xFFFE); // little-endian
    set16(file, 0x1E, 9);      // 512-byte sectors
    set16(file, 0x20, 6);      // 64-byte mini sectors
    set32(file, 0x2C, fatSectors);
    set32(file, 0x30, dirStart);
    set32(file, 0x38, quint32(kMiniStreamCutoff));
    set32(file, 0x3C, kEndOfChain); // no mini FAT
    set32(file, 0x40, 0);
    set32(file, 0x44, difatSectors ? difatStart : kEndOfChain);
    set32(file, 0x48, difatSectors);
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        set32(file, 0x4C + 4 * i, quint32(i) < fatSectors ? fatStart + quint32(i) : kFreeSector);

    auto sectorOffset = [](quint32 sector) { return int(kSectorSize * (sector + 1)); };

    // The stream.
    std::copy(stream.constBegin(), stream.constEnd(), file.begin() + sectorOffset(0));

    // Directory: the root entry and the stream; the other two slots stay empty.
    const int dir = sectorOffset(dirStart);
    setEntry(file, dir, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    setEntry(file, dir + 128, streamName, 2, kNoStream, 0, quint32(stream.size()));
    for (int e = 2; e < 4; ++e) {
        set32(file, dir + 128 * e + 68, kNoStream);
        set32(file, dir + 128 * e + 72, kNoStream);
        set32(file, dir + 128 * e + 76, kNoStream);
    }

    // FAT.
    QVector<quint32> fat(int(fatSectors * kEntriesPerSector), kFreeSector);
    for (quint32 s = 0; s < streamSectors; ++s)
        fat[int(s)] = s + 1 < streamSectors ? s + 1 : kEndOfChain;
    fat[int(dirStart)] = kEndOfChain;
    for (quint32 s = 0; s < fatSectors; ++s)
        fat[int(fatStart + s)] = kFatSector;
    for (quint32 s = 0; s < difatSectors; ++s)
        fat[int(difatStart + s)] = kDifatSector;
    const int fatOffset = sectorOffset(fatStart);
    for (int i = 0; i < fat.size(); ++i)
        set32(file, fatOffset + 4 * i, fat.at(i));

    // DIFAT sectors: FAT sector numbers past the first 109, and the next DIFAT sector last.
    quint32 nextFat = kHeaderDifatEntries;
    for (quint32 d = 0; d < difatSectors; ++d) {
        const int at = sectorOffset(difatStart + d);
        for (int i = 0; i < kEntriesPerSector - 1; ++i, ++nextFat)
            set32(file, at + 4 * i, nextFat < fatSectors ? fatStart + nextFat : kFreeSector);
        set32(file, at + 4 * (kEntriesPerSector - 1),
              d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    return file;
}
