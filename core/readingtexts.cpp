/*
 * Builds the display strings of a reading from its parameter values and the record's own text
 * getters. Parameters are read only after hasValues() has confirmed enough entries, so a short
 * parameter gives an empty string or -1 instead of an out-of-range read. The label-parts functions
 * split a label into the record's text and a shared tail: resistance tails come from a bounded
 * per-thread cache keyed by unit prefix and test voltage, voltage tails from two function statics.
 */
#include "readingtexts.h"

#include "dmmdata.h"

#include <QHash>
#include <QPair>

namespace {

bool hasValues(const DmmParam& p, int count)
{
    return p.values.size() >= count;
}

int at(const DmmParam& p, int i)
{
    return p.values.at(i).toInt();
}

// The panel translates them in the window's context.
const char* const kVerdicts[] = {QT_TRANSLATE_NOOP("Widget", "Invalid"), QT_TRANSLATE_NOOP("Widget", "Pass"),
                                 QT_TRANSLATE_NOOP("Widget", "Fail")};

} // namespace

QString ReadingTexts::ohm()
{
    return QStringLiteral("\u03A9");
}

QString ReadingTexts::resistanceUnit(const QString& prefix)
{
    return QStringLiteral("%1%2").arg(prefix, ohm());
}

QString ReadingTexts::voltageKind(bool dc)
{
    return dc ? QStringLiteral("DC") : QStringLiteral("AC");
}

QString ReadingTexts::voltageUnit(bool dc)
{
    return QStringLiteral("V%1").arg(voltageKind(dc));
}

QString ReadingTexts::originText(RecordOrigin origin)
{
    return origin == RecordOrigin::Live ? QStringLiteral("Live") : QStringLiteral("Store");
}

QString ReadingTexts::voltsText(int volts)
{
    return QStringLiteral("%1V").arg(volts);
}

QString ReadingTexts::voltsText(const QString& volts)
{
    return QStringLiteral("%1V").arg(volts);
}

QString ReadingTexts::tableTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString ReadingTexts::location(const DmmParam& memory)
{
    if (!hasValues(memory, 3))
        return QString();
    // Each value counts as one decimal digit: 0, 4, 2 give 0 + 40 + 2 = 42, printed without
    // leading zeros.
    return QString::number(100 * at(memory, 0) + 10 * at(memory, 1) + at(memory, 2));
}

QString ReadingTexts::memoryText(const QString& word, const DmmParam& memory)
{
    // The first arg() fills %1 and %2; the second puts the fixed total 999 into the %3 that is
    // left.
    return QStringLiteral("%1\n%2/%3").arg(word, location(memory)).arg(999);
}

QString ReadingTexts::timing(const DmmParam& timing)
{
    if (!hasValues(timing, 2))
        return QString();
    return QStringLiteral("%1m%2s").arg(at(timing, 0)).arg(at(timing, 1));
}

QString ReadingTexts::compareLimit(const DmmParam& compare)
{
    if (!hasValues(compare, 4))
        return QString();
    // The three limit digits are joined with no separator: 2, 5, 0 with unit code 1 give "250 G".
    return QStringLiteral("%1%2%3 %4")
        .arg(at(compare, 0))
        .arg(at(compare, 1))
        .arg(at(compare, 2))
        .arg(at(compare, 3) == 1 ? QStringLiteral("G") : QStringLiteral("M"));
}

const char* ReadingTexts::verdictSource(int result)
{
    // The bounds keep the lookup inside the three entries of kVerdicts.
    return result >= 0 && result < 3 ? kVerdicts[result] : nullptr;
}

QString ReadingTexts::verdict(int result)
{
    const char* source = verdictSource(result);
    return source ? QString::fromLatin1(source) : QString();
}

int ReadingTexts::compareResult(const DmmParam& compare)
{
    // Five values are needed because the result follows the four that compareLimit() reads.
    return hasValues(compare, 5) ? at(compare, 4) : -1;
}

QString ReadingTexts::ratio(int hundredths)
{
    // Divided as a double and printed in fixed notation: 7 gives "0.07", and -50 gives "-0.50".
    return QString::number(hundredths / 100.0, 'f', 2);
}

QString ReadingTexts::presetVoltage(int volts)
{
    return QStringLiteral("SET %1V").arg(volts);
}

QString ReadingTexts::outputVoltage(const QString& volts)
{
    return QStringLiteral("OUT %1V").arg(volts);
}

QString ReadingTexts::testCurrent(const QString& label, const DmmData& record)
{
    // An over-range current has no meaningful prefix.
    const QString prefix = record.overload() != 0 ? QString() : record.currentUnitPrefix();
    return QStringLiteral("%1: %2%3A").arg(label, record.currentText(), prefix);
}

QString ReadingTexts::resistanceLabel(const DmmData& record)
{
    // valueText, prefix and Ω fill %1 to %3 in one call, then the voltage fills %4: "2.5", "G" and
    // 1000 give "2.5GΩ 1000V".
    return QStringLiteral("%1%2%3 %4V")
        .arg(record.valueText(), record.unitPrefix(), ohm())
        .arg(record.outputVoltage());
}

QString ReadingTexts::voltageLabel(const DmmData& record)
{
    return QStringLiteral("%1 %2").arg(record.valueText(), voltageUnit(record.isDC()));
}

void ReadingTexts::resistanceLabelParts(const DmmData& record, QString* head, QString* tail)
{
    const QString text = record.valueText();
    const QString prefix = record.unitPrefix();
    // A '%' in the texts would be read as a place marker by the label's second fill.
    if (text.contains(QLatin1Char('%')) || prefix.contains(QLatin1Char('%'))) {
        *head = resistanceLabel(record);
        *tail = QString();
        // The whole label goes into head and tail stays empty, so head + tail is still the label,
        // only without a shared tail.
        return;
    }
    // A session has few tails: found by unit prefix and test voltage rather than built for every
    // point. Bounded, so that a stream of ever new voltages does not grow it for ever.
    const int kMostTails = 4096;
    // thread_local gives each thread its own cache, so calls from several threads need no lock.
    thread_local QHash<QPair<QString, int>, QString> tails;
    const QPair<QString, int> key(prefix, record.outputVoltage());
    auto found = tails.constFind(key);
    if (found == tails.constEnd()) {
        // Emptied whole rather than evicted entry by entry; tails handed out earlier keep their
        // text, since a QString copy shares its data.
        if (tails.size() >= kMostTails)
            tails.clear();
        // Prefix "M" and voltage 500 give the tail "MΩ 500V", the same text resistanceLabel() puts
        // after the value.
        found = tails.insert(key, prefix + ohm() + QLatin1Char(' ') + QString::number(key.second) +
                                      QLatin1Char('V'));
    }
    *head = text;
    *tail = found.value();
}

void ReadingTexts::voltageLabelParts(const DmmData& record, QString* head, QString* tail)
{
    // Built once, on the first call; every voltage point's tail then shares the data of one of
    // these two strings.
    static const QString dc = QLatin1Char(' ') + voltageUnit(true);
    static const QString ac = QLatin1Char(' ') + voltageUnit(false);
    *head = record.valueText();
    *tail = record.isDC() ? dc : ac;
}
