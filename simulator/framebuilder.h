#pragma once

#include "framelayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// Builds the tester's frames from field values: the 63-byte live frame and the 28-byte
// stored-record frame, at the places framelayout.h gives. For tests, the simulator and
// end-to-end runs; needs nothing but Qt Core.
//
// Digit texts: each character '0'..'?' becomes one digit byte (its offset from '0', so ':' is
// the blank digit 0x0A); a '.' marks the digit before it (high nibble 5). A text with fewer
// digits than the field is padded with '0' on the left, extra digits on the right are dropped.
// An empty text fills the field with blank digits.
class FrameBuilder
{
public:
    // One indicator block: the on/off byte and the bytes that follow it, missing ones 0.
    struct Block
    {
        quint8 flag = 0;
        QVector<quint8> values;
    };

    struct LiveFrame
    {
        bool voltage = false;            // byte 2: 1 = voltage reading, 0 = resistance reading
        qint8 voltageCode = 1;           // byte 4, signed
        QString outputVoltage = "00000"; // bytes 5..9
        quint8 overRange = 0;            // byte 10
        QString reading = "0000";        // bytes 11..14; empty = blank display
        quint8 range = 0;                // byte 15: 0 = M, 1 = G, 2 = T
        QDateTime measureTime;           // bytes 16..27, years 2000..2099; invalid = all zero
        Block store;                     // bytes 28..31
        Block load;                      // bytes 32..35
        Block timing;                    // bytes 36..38
        Block compare;                   // bytes 39..44
        quint8 absorptionRatio = 0;      // byte 45
        quint8 polarizationIndex = 0;    // byte 46
        quint8 currentUnit = 0;          // byte 47: 0 = m, 1 = u, 2 = n
        QString current = "0000";        // bytes 48..51
        quint8 acDc = 0;                 // byte 52: 0 = DC
        quint8 polarity = 0;             // byte 53: 1 = negative
        QString voltageReading = "0000"; // bytes 54..56 (short layout) or 54..57
        int presetVoltage = 0;           // five digits at 57..61 (short layout) or 58..62
        bool shortLayout = false;        // byte 62 = 0xFF
    };

    struct StoredFrame
    {
        qint8 voltageCode = 1;        // byte 3, signed
        QString reading = "0000";     // bytes 7..10; empty = blank
        quint8 range = 0;             // byte 11
        quint8 overRange = 0;         // byte 12
        quint8 absorptionRatio = 0;   // byte 13
        quint8 polarizationIndex = 0; // byte 14
        QDateTime measureTime;        // bytes 15..26; invalid = all zero
    };

    static constexpr int kLiveSize = FrameLayout::Live::kSize;
    static constexpr int kStoredSize = FrameLayout::Stored::kSize;

    static QByteArray live(const LiveFrame& fields);
    static QByteArray stored(const StoredFrame& fields);

    // The digit bytes of text for a field of width digits.
    static QByteArray digits(const QString& text, int width);
    // Twelve one-digit bytes: year (of the century), month, day, hour, minute, second.
    static QByteArray dateTimeDigits(const QDateTime& time);
};
