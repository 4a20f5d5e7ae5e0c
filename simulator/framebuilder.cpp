#include "framebuilder.h"

#include <QDate>
#include <QTime>

namespace {

constexpr quint8 kBlankDigit = 0x0A;
constexpr quint8 kPointMark = 0x50;

void put(QByteArray& frame, int at, const QByteArray& bytes)
{
    frame.replace(at, bytes.size(), bytes);
}

void putBlock(QByteArray& frame, int at, const FrameBuilder::Block& block, int count)
{
    QByteArray bytes(count + 1, '\0');
    bytes[0] = char(block.flag);
    for (int i = 0; i < count && i < block.values.size(); ++i)
        bytes[1 + i] = char(block.values.at(i));
    put(frame, at, bytes);
}

} // namespace

QByteArray FrameBuilder::digits(const QString& text, int width)
{
    if (text.isEmpty())
        return QByteArray(width, char(kBlankDigit));
    QByteArray bytes;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (!bytes.isEmpty())
                bytes[bytes.size() - 1] = char(kPointMark | (quint8(bytes.back()) & 0x0F));
            continue;
        }
        bytes.append(char((c.unicode() - '0') & 0x0F));
    }
    if (bytes.size() < width)
        bytes.prepend(QByteArray(width - bytes.size(), '\0'));
    return bytes.left(width);
}

QByteArray FrameBuilder::dateTimeDigits(const QDateTime& time)
{
    QByteArray bytes(12, '\0');
    if (!time.isValid())
        return bytes;
    const QDate d = time.date();
    const QTime t = time.time();
    const int parts[] = {d.year() - 2000, d.month(), d.day(), t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i) {
        bytes[2 * i] = char(parts[i] / 10 % 10);
        bytes[2 * i + 1] = char(parts[i] % 10);
    }
    return bytes;
}

QByteArray FrameBuilder::live(const LiveFrame& fields)
{
    QByteArray frame(kLiveSize, '\0');
    frame[0] = char(0xAB);
    frame[1] = char(0xCD);
    frame[2] = char(fields.voltage ? 1 : 0);
    frame[4] = char(fields.voltageCode);
    put(frame, 5, digits(fields.outputVoltage, 5));
    frame[10] = char(fields.overRange);
    put(frame, 11, digits(fields.reading, 4));
    frame[15] = char(fields.range);
    put(frame, 16, dateTimeDigits(fields.measureTime));
    putBlock(frame, 28, fields.store, 3);
    putBlock(frame, 32, fields.load, 3);
    putBlock(frame, 36, fields.timing, 2);
    putBlock(frame, 39, fields.compare, 5);
    frame[45] = char(fields.absorptionRatio);
    frame[46] = char(fields.polarizationIndex);
    frame[47] = char(fields.currentUnit);
    put(frame, 48, digits(fields.current, 4));
    frame[52] = char(fields.acDc);
    frame[53] = char(fields.polarity);
    const QString preset = QString::number(fields.presetVoltage).rightJustified(5, QLatin1Char('0'), true);
    if (fields.shortLayout) {
        put(frame, 54, digits(fields.voltageReading, 3));
        put(frame, 57, digits(preset, 5));
        frame[62] = char(0xFF);
    } else {
        put(frame, 54, digits(fields.voltageReading, 4));
        put(frame, 58, digits(preset, 5));
    }
    return frame;
}

QByteArray FrameBuilder::stored(const StoredFrame& fields)
{
    QByteArray frame(kStoredSize, '\0');
    frame[0] = char(0xCC);
    frame[1] = char(0xDD);
    frame[3] = char(fields.voltageCode);
    put(frame, 7, digits(fields.reading, 4));
    frame[11] = char(fields.range);
    frame[12] = char(fields.overRange);
    frame[13] = char(fields.absorptionRatio);
    frame[14] = char(fields.polarizationIndex);
    put(frame, 15, dateTimeDigits(fields.measureTime));
    return frame;
}
