#pragma once

#include "recordkind.h"

#include <QDateTime>
#include <QString>

class DmmData;
struct DmmParam;

// Every text a reading is shown with, written once for the reading panel, the record tables,
// the chart labels, the journal and the exports. Texts are English and untranslated; where the
// window translates a word, it passes the translation in or translates the source text given
// here with its own context.
class ReadingTexts
{
public:
    // "Ω", U+03A9 GREEK CAPITAL LETTER OMEGA.
    static QString ohm();
    // prefix + Ω: "MΩ", "GΩ", or "Ω" alone for an empty prefix.
    static QString resistanceUnit(const QString& prefix);
    // "DC" or "AC".
    static QString voltageKind(bool dc);
    // "VDC" or "VAC".
    static QString voltageUnit(bool dc);
    // "Live" or "Store".
    static QString originText(RecordOrigin origin);
    // "%1V": 500 gives "500V".
    static QString voltsText(int volts);
    static QString voltsText(const QString& volts);
    // The tables' time: "yyyy-MM-dd hh:mm:ss".
    static QString tableTime(const QDateTime& time);

    // Three decimal digits (hundreds, tens, units) as a plain number: 0, 0, 7 give "7". Empty
    // when fewer than three values are given.
    static QString location(const DmmParam& memory);
    // word + "\n" + location + "/999": the panel's two lines "Store" and "42/999".
    static QString memoryText(const QString& word, const DmmParam& memory);
    // "%1m%2s" from minutes and seconds: "5m7s". Empty when fewer than two values are given.
    static QString timing(const DmmParam& timing);
    // "%1%2%3 %4" from the limit digits and the unit code (1 G, any other M): "100 M". Empty
    // when fewer than four values are given.
    static QString compareLimit(const DmmParam& compare);
    // "Invalid", "Pass" or "Fail" for result 0, 1, 2, null for any other; a source text to
    // translate.
    static const char* verdictSource(int result);
    // The same as text; empty for any other result.
    static QString verdict(int result);
    // The result code of the comparator (its fifth value), or -1 when it has none.
    static int compareResult(const DmmParam& compare);
    // A ratio given in hundredths with exactly two decimals: 125 gives "1.25", 5 "0.05".
    static QString ratio(int hundredths);

    // "SET %1V" and "OUT %1V" of the panel's header.
    static QString presetVoltage(int volts);
    static QString outputVoltage(const QString& volts);
    // "%1: %2%3A": label, current text, and the prefix unless the reading is over range.
    static QString testCurrent(const QString& label, const DmmData& record);

    // The chart's label of a point: "2.5GΩ 1000V" for resistance, "230.5 VAC" for voltage.
    static QString resistanceLabel(const DmmData& record);
    static QString voltageLabel(const DmmData& record);
    // The same labels as the record's text and what follows it (head + tail is the label), the
    // tail shared with every other label that ends alike: a chart of a million points keeps
    // no text of its own.
    static void resistanceLabelParts(const DmmData& record, QString* head, QString* tail);
    static void voltageLabelParts(const DmmData& record, QString* head, QString* tail);
};
