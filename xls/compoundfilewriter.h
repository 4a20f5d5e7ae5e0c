#pragma once

#include <QByteArray>
#include <QString>

// Wraps one stream into a compound file (version 3, 512-byte sectors), the container of
// Excel 97-2003 workbooks: header, the stream's sectors, one directory sector, the FAT and,
// for FATs of more than 109 sectors, the DIFAT sectors that list them.
class CompoundFileWriter
{
public:
    static constexpr int kSectorSize = 512;
    // Streams shorter than this belong in the mini stream, which this writer does not make.
    static constexpr int kMiniStreamCutoff = 4096;

    // The file bytes; empty when the stream is shorter than kMiniStreamCutoff or the name is
    // longer than 31 characters.
    static QByteArray build(const QString& streamName, const QByteArray& stream);
};
