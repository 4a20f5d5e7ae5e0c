/*
 * Builds tester frames as zero-filled byte arrays of fixed size. live() and stored() set the two
 * header bytes, then write each field at the offset and length FrameLayout gives, through put,
 * putDigits and putBlock. digits() turns digit text into one byte per digit, and dateTimeDigits()
 * turns a timestamp into twelve one-digit bytes. Any byte that no field writes stays 0.
 */
#include "framebuilder.h"

#include "framelayout.h"

#include <QDate>
#include <QTime>

namespace {

namespace Live = FrameLayout::Live;
namespace Stored = FrameLayout::Stored;
using FrameLayout::Field;

constexpr quint8 kBlankDigit = FrameLayout::kBlankDigit;
constexpr quint8 kPointMark = FrameLayout::kPointMark;

void put(QByteArray& frame, const Field& field, const QByteArray& bytes)
{
    // With equal lengths, replace overwrites the field in place, so the frame keeps its size and
    // later fields keep their offsets.
    Q_ASSERT(bytes.size() == field.length);
    frame.replace(field.first, field.length, bytes);
}

void putDigits(QByteArray& frame, const Field& field, const QString& text)
{
    put(frame, field, FrameBuilder::digits(text, field.length));
}

// The on/off byte, then the values (missing ones 0).
void putBlock(QByteArray& frame, const Field& field, const FrameBuilder::Block& block)
{
    QByteArray bytes(field.length, '\0');
    bytes[0] = char(block.flag);
    // Values that do not fit after the flag are dropped: for a 4-byte field and 5 values, only the
    // first 3 reach bytes 1..3.
    for (int i = 0; i + 1 < field.length && i < block.values.size(); ++i)
        bytes[1 + i] = char(block.values.at(i));
    put(frame, field, bytes);
}

} // namespace

// For "12.5" at width 4: '1' gives 0x01, '2' gives 0x02, '.' turns that 0x02 into kPointMark |
// 0x02, '5' gives 0x05, and one leading 0 pads it to 00 01 (mark|02) 05.
QByteArray FrameBuilder::digits(const QString& text, int width)
{
    if (text.isEmpty())
        return QByteArray(width, char(kBlankDigit));
    QByteArray bytes;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            // A '.' with no digit before it is ignored. The low nibble is kept, so a second '.' in
            // a row leaves the same marked byte.
            if (!bytes.isEmpty())
                bytes[bytes.size() - 1] = char(kPointMark | (quint8(bytes.back()) & 0x0F));
            continue;
        }
        bytes.append(char((c.unicode() - '0') & 0x0F));
    }
    if (bytes.size() < width)
        bytes.prepend(QByteArray(width - bytes.size(), '\0'));
    // left() keeps the leftmost digits, so surplus digits on the right are the ones dropped.
    return bytes.left(width);
}

QByteArray FrameBuilder::dateTimeDigits(const QDateTime& time)
{
    QByteArray bytes(FrameLayout::kClockLength, '\0');
    if (!time.isValid())
        return bytes;
    const QDate d = time.date();
    const QTime t = time.time();
    // Each part keeps its last two decimal digits: 2024-04-01 13:05:00 becomes 2 4 0 4 0 1 1 3 0 5
    // 0 0.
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
    frame[0] = Live::kHeader0;
    frame[1] = Live::kHeader1;
    frame[Live::kFunction] = char(fields.voltage ? 1 : 0);
    frame[Live::kVoltageCode] = char(fields.voltageCode);
    putDigits(frame, Live::kOutputVoltage, fields.outputVoltage);
    frame[Live::kOverRange] = char(fields.overRange);
    putDigits(frame, Live::kReading, fields.reading);
    frame[Live::kRange] = char(fields.range);
    put(frame, Live::kClock, dateTimeDigits(fields.measureTime));
    putBlock(frame, Live::kStore, fields.store);
    putBlock(frame, Live::kLoad, fields.load);
    putBlock(frame, Live::kTiming, fields.timing);
    putBlock(frame, Live::kCompare, fields.compare);
    frame[Live::kAbsorptionRatio] = char(fields.absorptionRatio);
    frame[Live::kPolarizationIndex] = char(fields.polarizationIndex);
    frame[Live::kCurrentUnit] = char(fields.currentUnit);
    putDigits(frame, Live::kCurrent, fields.current);
    frame[Live::kAcDc] = char(fields.acDc);
    frame[Live::kPolarity] = char(fields.polarity);
    // Truncating keeps the leftmost five characters: 1000 becomes "01000" and 123456 becomes
    // "12345".
    const QString preset = QString::number(fields.presetVoltage).rightJustified(5, QLatin1Char('0'), true);
    // The short layout moves the voltage reading and the preset to their shifted fields and sets
    // the marker byte. The long layout writes no marker byte of its own.
    if (fields.shortLayout) {
        putDigits(frame, Live::kVoltageReadingShort, fields.voltageReading);
        putDigits(frame, Live::kPresetVoltageShort, preset);
        frame[Live::kLayoutMarker] = char(Live::kShortLayout);
    } else {
        putDigits(frame, Live::kVoltageReading, fields.voltageReading);
        putDigits(frame, Live::kPresetVoltage, preset);
    }
    return frame;
}

QByteArray FrameBuilder::stored(const StoredFrame& fields)
{
    // Bytes of the stored frame that are not written below stay 0.
    QByteArray frame(kStoredSize, '\0');
    frame[0] = Stored::kHeader0;
    frame[1] = Stored::kHeader1;
    frame[Stored::kVoltageCode] = char(fields.voltageCode);
    putDigits(frame, Stored::kReading, fields.reading);
    frame[Stored::kRange] = char(fields.range);
    frame[Stored::kOverRange] = char(fields.overRange);
    frame[Stored::kAbsorptionRatio] = char(fields.absorptionRatio);
    frame[Stored::kPolarizationIndex] = char(fields.polarizationIndex);
    put(frame, Stored::kClock, dateTimeDigits(fields.measureTime));
    return frame;
}
