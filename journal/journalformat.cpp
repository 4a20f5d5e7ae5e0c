#include "journalformat.h"

#include "csvline.h"
#include "dmmdata.h"
#include "internpool.h"
#include "journalcolumns.h"
#include "journalentry.h"
#include "localtimecache.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtMath>
#include <optional>

#include <cstdio>

namespace {

using namespace JournalColumns;

// What the tester can show: four digits for a reading or a current, five for a voltage, one
// byte for a ratio in hundredths and for each timing number.
constexpr double kMaxShown = 9999;
constexpr int kMaxVolts = 99999;
constexpr int kMaxByte = 255;

const QString kOhm = QStringLiteral("\u03A9");
const QStringList kResistancePrefixes = {QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("T")};
const QStringList kCurrentPrefixes = {QString(), QStringLiteral("m"), QStringLiteral("u"),
                                      QStringLiteral("\u00B5"), QStringLiteral("n")};
const QStringList kCompareResults = {QStringLiteral("Invalid"), QStringLiteral("Pass"),
                                     QStringLiteral("Fail")};

QString shortest(double v)
{
    if (!qIsFinite(v))
        return QString();
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// A shown text as a number, with half a unit of its last digit: what the display rounded away.
struct ShownNumber
{
    bool ok = false;
    double value = 0.0;
    double halfStep = 0.0;
};

// Digits from at on; the index after them.
int skipDigits(const QString& text, int at)
{
    while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'))
        ++at;
    return at;
}

// Blanks, a sign, digits with an optional point, an optional exponent of up to four digits.
// Scanned by hand: it runs for every number of every line read back.
ShownNumber shownNumber(const QString& text)
{
    ShownNumber shown;
    const QString t = text.trimmed();
    const int start = t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')) ? 1 : 0;
    const int intEnd = skipDigits(t, start);
    int fraction = 0;
    int at = intEnd;
    if (at < t.size() && t.at(at) == QLatin1Char('.')) {
        const int end = skipDigits(t, at + 1);
        fraction = end - at - 1;
        at = end;
    }
    if (intEnd == start && fraction == 0)
        return shown;
    int exponent = 0;
    if (at < t.size() && (t.at(at) == QLatin1Char('e') || t.at(at) == QLatin1Char('E'))) {
        int digits = at + 1;
        if (digits < t.size() && (t.at(digits) == QLatin1Char('+') || t.at(digits) == QLatin1Char('-')))
            ++digits;
        const int end = skipDigits(t, digits);
        if (end == digits || end - digits > 4)
            return shown;
        exponent = t.midRef(at + 1, end - at - 1).toInt();
        at = end;
    }
    if (at != t.size())
        return shown;
    shown.value = t.toDouble(&shown.ok); // as the decoders convert it
    shown.halfStep = 0.5 * qPow(10.0, exponent - fraction);
    shown.ok = shown.ok && qIsFinite(shown.value) && qIsFinite(shown.halfStep);
    return shown;
}

bool isNumber(const QString& text)
{
    return shownNumber(text).ok;
}

int currentExponent(const QString& prefix)
{
    if (prefix == QLatin1String("m"))
        return -3;
    if (prefix == QLatin1String("u") || prefix == QStringLiteral("\u00B5"))
        return -6;
    if (prefix == QLatin1String("n"))
        return -9;
    return 0;
}

int paramValue(const DmmParam& p, int i)
{
    return i < p.values.size() ? p.values.at(i).toInt() : 0;
}

QString location(const DmmParam& p)
{
    if (!p.enabled)
        return QString();
    return QString::number(100 * paramValue(p, 0) + 10 * paramValue(p, 1) + paramValue(p, 2));
}

QString ratio(int hundredths)
{
    return hundredths == 0 ? QString() : QString::number(hundredths / 100.0, 'f', 2);
}

// A session repeats its texts and indicator values from record to record. Records read back
// share one copy of each (Qt's implicit sharing) instead of holding their own: a million
// reopened rows need less than half the memory. Keys are short (the column lengths see to
// that) and their number is capped, so a pool stays a few hundred kilobytes.
template <typename T> using Pool = InternPool<QString, T, 4096>;

// What a pure function of a short text gave last time: the texts of a session repeat, and
// matching them against a pattern each time costs more than the rest of the line.
template <typename T> using Memo = InternPool<QString, T, 4096>;

QString shared(const QString& text)
{
    // An empty text costs nothing, and kept as it is it stays null or not as it came: null and
    // empty are one key to the pool.
    if (text.isEmpty() || text.size() > 16)
        return text;
    thread_local Pool<QString> pool;
    return pool.get(text, [&]() { return text; });
}

// Up to five digits, a minus sign allowed, within low..high; empty is 0.
bool parseInt(const QString& text, int low, int high, int* value)
{
    *value = 0;
    if (text.isEmpty())
        return true;
    const int start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const int digits = text.size() - start;
    if (digits < 1 || digits > 5 || skipDigits(text, start) != text.size())
        return false;
    *value = text.toInt();
    return *value >= low && *value <= high;
}

// A ratio as the tester shows it: one byte in hundredths, written with two decimals.
bool parseRatio(const QString& text, int* hundredths)
{
    static const QRegularExpression shown(QStringLiteral("^(\\d)\\.(\\d\\d)$"));
    *hundredths = 0;
    if (text.isEmpty())
        return true;
    thread_local Memo<int> memo; // -1: not a ratio
    *hundredths = memo.get(text, [&]() {
        const QRegularExpressionMatch m = shown.match(text);
        return m.hasMatch() ? 100 * m.captured(1).toInt() + m.captured(2).toInt() : -1;
    });
    if (*hundredths < 0) {
        *hundredths = 0;
        return false;
    }
    return *hundredths <= kMaxByte;
}

// The number a record plots comes from the shown text, as the tester's digits say it. The
// base-unit column may carry more digits (a computed reading); it is taken when it agrees with
// the text to the text's last digit, and otherwise ignored.
bool parseShown(const QString& text, const QString& column, int exponent, double* value)
{
    const ShownNumber shown = shownNumber(text);
    *value = shown.ok ? shown.value : 0.0;
    if (column.isEmpty())
        return qAbs(*value) <= kMaxShown;
    bool ok = false;
    const double written = JournalFormat::shiftDecimal(column, -exponent).toDouble(&ok);
    if (!ok)
        return false;
    const double slack = shown.halfStep * (1 + 1e-9) + qAbs(shown.value) * 1e-12;
    if (shown.ok && qAbs(written - shown.value) <= slack)
        *value = written;
    return qAbs(*value) <= kMaxShown;
}

bool parseKind(const QStringList& f, int* mode)
{
    if (f[kKind] == QLatin1String("voltage"))
        *mode = 1;
    else if (f[kKind] == QLatin1String("resistance"))
        *mode = 0;
    else
        return false;
    return true;
}

bool fieldsFit(const QStringList& f)
{
    if (f.size() != kColumnCount)
        return false;
    for (const ColumnSpec& c : kColumnSpecs) {
        if (f[c.column].size() > c.maxLength)
            return false;
    }
    return true;
}

bool parseDelete(const QStringList& f, int mode, JournalEntry* entry)
{
    QDateTime when;
    if (!JournalFormat::parseTime(f[kReceiveTime], &when))
        return false;
    entry->type = JournalEntry::Type::Delete;
    entry->mode = mode;
    entry->time = when;
    entry->record.reset();
    return true;
}

// Origin, times, the shown text and the over-range flag: what every record has.
bool parseCommon(const QStringList& f, DmmData& d)
{
    if (f[kOrigin] == QLatin1String("stored"))
        d.setDataType(0);
    else if (f[kOrigin] != QLatin1String("live"))
        return false;
    QDateTime receive;
    if (!JournalFormat::parseTime(f[kReceiveTime], &receive))
        return false;
    // The tester's clock reads the same second for several readings in a row: they share one
    // time instead of holding a copy each.
    thread_local QString lastMeasureText;
    thread_local QDateTime lastMeasure;
    if (f[kMeasureTime] != lastMeasureText) {
        QDateTime measure;
        if (!JournalFormat::parseTime(f[kMeasureTime], &measure))
            return false;
        lastMeasureText = f[kMeasureTime];
        lastMeasure = measure;
    }
    const QDateTime& measure = lastMeasure;
    d.setReceiveTime(receive);
    d.setMeasureTime(measure);
    d.setValueText(shared(f[kValueText]));
    int overload = 0;
    if (!parseInt(f[kOverRange], -1, 1, &overload))
        return false;
    d.setOverload(overload);
    return true;
}

bool parseVoltageReading(const QStringList& f, DmmData& d)
{
    if (f[kUnit] == QLatin1String("VDC"))
        d.setDC(true);
    else if (f[kUnit] == QLatin1String("VAC"))
        d.setDC(false);
    else
        return false;
    d.setUnitPrefix(QLatin1String(""));
    double value = 0.0;
    if (!parseShown(f[kValueText], f[kValue], 0, &value))
        return false;
    d.setValue(value);
    d.setNegative(f[kValueText].trimmed().startsWith(QLatin1Char('-')));
    return true;
}

bool parseResistanceReading(const QStringList& f, DmmData& d)
{
    if (!f[kUnit].endsWith(kOhm))
        return false;
    const QString prefix = f[kUnit].chopped(1);
    const int unitIndex = kResistancePrefixes.indexOf(prefix);
    if (!prefix.isEmpty() && unitIndex < 0)
        return false;
    d.setUnitIndex(qMax(0, unitIndex));
    d.setUnitPrefix(shared(prefix));
    double value = 0.0;
    if (!parseShown(f[kValueText], f[kValue], 6 + 3 * d.unitIndex(), &value))
        return false;
    d.setValue(value);
    return true;
}

bool parseTestVoltages(const QStringList& f, DmmData& d)
{
    int test = 0;
    int preset = 0;
    if (!parseInt(f[kTestVoltage], 0, kMaxVolts, &test) ||
        !parseInt(f[kPresetVoltage], 0, kMaxVolts, &preset))
        return false;
    d.setOutputVoltage(test);
    d.setPresetVoltage(preset);
    if (!f[kOutputVoltageText].isEmpty())
        d.setOutputVoltageText(shared(f[kOutputVoltageText]));
    return true;
}

bool parseCurrent(const QStringList& f, DmmData& d)
{
    if (f[kCurrentText].isEmpty())
        return true;
    d.setCurrentText(shared(f[kCurrentText]));
    QString prefix = f[kCurrentUnit];
    if (prefix.endsWith(QLatin1Char('A')))
        prefix.chop(1);
    if (!kCurrentPrefixes.contains(prefix))
        return false;
    d.setCurrentUnitPrefix(shared(prefix));
    double current = 0.0;
    if (!parseShown(f[kCurrentText], f[kCurrentAmperes], currentExponent(prefix), &current))
        return false;
    d.setCurrent(current);
    return true;
}

bool parseRatios(const QStringList& f, DmmData& d)
{
    int absorption = 0;
    int polarization = 0;
    if (!parseRatio(f[kAbsorptionRatio], &absorption) || !parseRatio(f[kPolarizationIndex], &polarization))
        return false;
    d.setAbsorptionRatio(absorption);
    d.setPolarizationIndex(polarization);
    return true;
}

bool parseTiming(const QString& text, DmmParam& timing)
{
    if (text.isEmpty())
        return true;
    // Null when the text is not a timing.
    thread_local Memo<std::optional<QVariantList>> memo;
    const std::optional<QVariantList> values = memo.get(text, [&]() -> std::optional<QVariantList> {
        static const QRegularExpression shown(QStringLiteral("^(\\d{1,3})m(\\d{1,3})s$"));
        const QRegularExpressionMatch m = shown.match(text);
        if (!m.hasMatch() || m.captured(1).toInt() > kMaxByte || m.captured(2).toInt() > kMaxByte)
            return std::nullopt;
        return QVariantList{QVariant(m.captured(1).toInt()), QVariant(m.captured(2).toInt())};
    });
    if (!values)
        return false;
    timing.enabled = true;
    timing.values = *values;
    return true;
}

bool parseCompare(const QString& limitText, const QString& resultText, DmmParam& compare)
{
    if (limitText.isEmpty())
        return true;
    thread_local Memo<std::optional<QVariantList>> memo;
    const std::optional<QVariantList> values =
        memo.get(limitText + QLatin1Char('|') + resultText, [&]() -> std::optional<QVariantList> {
            static const QRegularExpression shown(QStringLiteral("^(\\d)(\\d)(\\d) ([MG])$"));
            const QRegularExpressionMatch m = shown.match(limitText);
            if (!m.hasMatch())
                return std::nullopt;
            const int result = resultText.isEmpty() ? 3 : kCompareResults.indexOf(resultText);
            if (result < 0)
                return std::nullopt;
            return QVariantList{QVariant(m.captured(1).toInt()), QVariant(m.captured(2).toInt()),
                                QVariant(m.captured(3).toInt()),
                                QVariant(m.captured(4) == QLatin1String("G") ? 1 : 0), QVariant(result)};
        });
    if (!values)
        return false;
    compare.enabled = true;
    compare.values = *values;
    return true;
}

bool parseLocation(const QString& text, DmmParam& p)
{
    int n = 0;
    if (!parseInt(text, 0, 99999, &n))
        return false;
    p.enabled = !text.isEmpty();
    if (!p.enabled)
        return true;
    thread_local Pool<QVariantList> pool;
    p.values = pool.get(text, [&]() {
        return QVariantList{QVariant(n / 100 % 10), QVariant(n / 10 % 10), QVariant(n % 10)};
    });
    return true;
}

// The columns only a resistance record fills.
bool parseInsulationExtras(const QStringList& f, DmmData& d)
{
    return parseTestVoltages(f, d) && parseCurrent(f, d) && parseRatios(f, d) &&
           parseTiming(f[kTiming], d.timing()) &&
           parseCompare(f[kCompareLimit], f[kCompareResult], d.compare()) &&
           parseLocation(f[kStore], d.store()) && parseLocation(f[kLoad], d.load());
}

} // namespace

const QStringList& JournalFormat::columns()
{
    static const QStringList names = [] {
        QStringList list;
        for (const ColumnSpec& c : kColumnSpecs)
            list << QLatin1String(c.name);
        return list;
    }();
    return names;
}

QByteArray JournalFormat::headerLine()
{
    return CsvLine::join(columns());
}

QString JournalFormat::timeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // The wall clock as the tables show it, then the offset in force, also for UTC (+00:00).
    const int offset = LocalTimeCache::offsetFromUtc(time);
    const int minutes = qAbs(offset) / 60;
    const char sign = offset < 0 ? '-' : '+';
    const QDate date = time.date();
    const QTime clock = time.time();
    if (date.year() < 0 || date.year() > 9999) {
        return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(sign) +
               QStringLiteral("%1:%2")
                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    // Written twice per journal line: by hand rather than through a locale's date format.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                                date.year(), date.month(), date.day(), clock.hour(), clock.minute(),
                                clock.second(), clock.msec(), sign, minutes / 60 % 100, minutes % 60);
    return QString::fromLatin1(text, n);
}

namespace {

// n ASCII digits from at on, or -1.
int digitsAt(const QString& text, int at, int n)
{
    int value = 0;
    for (int i = at; i < at + n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form the journal writes, "2024-04-01T13:05:09.250+02:00", read without the general
// ISO parser; anything else is left to it. The result is built as that parser builds it.
bool parseWrittenTime(const QString& t, QDateTime* time)
{
    if (t.size() != 29 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') ||
        t.at(10) != QLatin1Char('T') || t.at(13) != QLatin1Char(':') || t.at(16) != QLatin1Char(':') ||
        t.at(19) != QLatin1Char('.') || t.at(26) != QLatin1Char(':'))
        return false;
    const QChar sign = t.at(23);
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
        return false;
    const int year = digitsAt(t, 0, 4);
    const int month = digitsAt(t, 5, 2);
    const int day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2);
    const int minute = digitsAt(t, 14, 2);
    const int second = digitsAt(t, 17, 2);
    const int ms = digitsAt(t, 20, 3);
    const int offsetHours = digitsAt(t, 24, 2);
    const int offsetMinutes = digitsAt(t, 27, 2);
    if (year < 0 || month < 0 || day < 0 || ms < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || offsetHours < 0 || offsetHours > 14 || offsetMinutes < 0 ||
        offsetMinutes > 59)
        return false;
    // One day's date is asked for again and again.
    thread_local int lastKey = -1;
    thread_local QDate lastDate;
    const int key = (year * 100 + month) * 100 + day;
    if (key != lastKey) {
        lastDate = QDate(year, month, day);
        lastKey = key;
    }
    if (!lastDate.isValid())
        return false;
    const int offset = (sign == QLatin1Char('-') ? -1 : 1) * (offsetHours * 60 + offsetMinutes) * 60;
    *time = QDateTime(lastDate, QTime(hour, minute, second, ms), Qt::OffsetFromUTC, offset);
    return true;
}

} // namespace

bool JournalFormat::parseTime(const QString& text, QDateTime* time)
{
    if (text.isEmpty()) {
        *time = QDateTime();
        return true;
    }
    // Kept at the written offset: it shows the written wall clock whatever the local zone
    // says about that moment (a skipped hour, another zone), and asks the zone nothing.
    if (!parseWrittenTime(text, time))
        *time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time->isValid();
}

namespace {

// A decimal number text taken apart: sign, its digits and the power of ten they are scaled by.
struct DecimalParts
{
    bool negative = false;
    QString digits;
    int power = 0;
};

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks, a sign, digits with an optional point, an exponent of up to four digits, blanks;
// digits and blanks are ASCII ones. Scanned by hand: it runs for every number read back.
std::optional<DecimalParts> decimalParts(const QString& text)
{
    const QChar* c = text.constData();
    const int n = text.size();
    int i = 0;
    while (i < n && isAsciiSpace(c[i].unicode()))
        ++i;
    DecimalParts parts;
    if (i < n && (c[i] == QLatin1Char('+') || c[i] == QLatin1Char('-')))
        parts.negative = c[i++] == QLatin1Char('-');
    const int intStart = i;
    while (i < n && isAsciiDigit(c[i].unicode()))
        ++i;
    const int intEnd = i;
    int fracStart = i;
    int fracEnd = i;
    if (i < n && c[i] == QLatin1Char('.')) {
        fracStart = ++i;
        while (i < n && isAsciiDigit(c[i].unicode()))
            ++i;
        fracEnd = i;
    }
    int exponent = 0;
    if (i < n && (c[i] == QLatin1Char('e') || c[i] == QLatin1Char('E'))) {
        int j = i + 1;
        bool minus = false;
        if (j < n && (c[j] == QLatin1Char('+') || c[j] == QLatin1Char('-')))
            minus = c[j++] == QLatin1Char('-');
        const int expStart = j;
        while (j < n && isAsciiDigit(c[j].unicode()) && j - expStart < 4)
            exponent = exponent * 10 + (c[j++].unicode() - u'0');
        if (j == expStart)
            return std::nullopt;
        exponent = minus ? -exponent : exponent;
        i = j;
    }
    while (i < n && isAsciiSpace(c[i].unicode()))
        ++i;
    if (i != n || (intEnd == intStart && fracEnd == fracStart))
        return std::nullopt;
    parts.digits = text.mid(intStart, intEnd - intStart) + text.midRef(fracStart, fracEnd - fracStart);
    parts.power = exponent - (fracEnd - fracStart);
    return parts;
}

} // namespace

QString JournalFormat::shiftDecimal(const QString& text, int exponent)
{
    // Split into sign, digits and a power of ten: text = sign digits × 10^power.
    const std::optional<DecimalParts> parts = decimalParts(text);
    if (!parts)
        return QString();
    const QString sign = parts->negative ? QStringLiteral("-") : QString();
    QString digits = parts->digits;
    int power = parts->power + exponent;
    // Leading zeros carry nothing; trailing zeros move into the power.
    int lead = 0;
    while (lead < digits.size() - 1 && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    if (digits == QLatin1String("0"))
        return QStringLiteral("0");
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
        ++power;
    }
    if (power > 30 || power < -(digits.size() + 30))
        return sign + digits + QStringLiteral("e") + QString::number(power);
    if (power >= 0)
        return sign + digits + QString(power, QLatin1Char('0'));
    const int point = digits.size() + power; // digits left of the decimal point
    if (point > 0)
        return sign + digits.left(point) + QLatin1Char('.') + digits.mid(point);
    return sign + QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
}

QStringList JournalFormat::recordFields(const DmmData& d)
{
    QStringList f;
    for (int i = 0; i < kColumnCount; ++i)
        f.append(QString());
    const bool voltage = d.mode() == 1;
    f[kEntry] = QStringLiteral("record");
    f[kKind] = voltage ? QStringLiteral("voltage") : QStringLiteral("resistance");
    f[kOrigin] = d.dataType() == 0 ? QStringLiteral("stored") : QStringLiteral("live");
    f[kReceiveTime] = timeText(d.receiveTime());
    f[kMeasureTime] = timeText(d.measureTime());
    f[kValueText] = d.valueText();
    f[kOverRange] = QString::number(d.overload());
    const bool numeric = d.overload() == 0 && isNumber(d.valueText());
    if (voltage) {
        f[kUnit] = QStringLiteral("V%1").arg(d.isDC() ? QStringLiteral("DC") : QStringLiteral("AC"));
        f[kBaseUnit] = QStringLiteral("V");
        if (numeric)
            f[kValue] = shiftDecimal(shortest(d.value()), 0);
        return f;
    }
    f[kUnit] = d.unitPrefix() + kOhm;
    f[kBaseUnit] = kOhm;
    if (numeric)
        f[kValue] = shiftDecimal(shortest(d.value()), 6 + 3 * d.unitIndex());
    f[kTestVoltage] = QString::number(d.outputVoltage());
    f[kPresetVoltage] = QString::number(d.presetVoltage());
    f[kOutputVoltageText] = d.outputVoltageText();
    f[kCurrentText] = d.currentText();
    if (!d.currentText().isNull()) {
        f[kCurrentUnit] = d.currentUnitPrefix() + QLatin1Char('A');
        if (isNumber(d.currentText()))
            f[kCurrentAmperes] = shiftDecimal(shortest(d.current()), currentExponent(d.currentUnitPrefix()));
    }
    f[kAbsorptionRatio] = ratio(d.absorptionRatio());
    f[kPolarizationIndex] = ratio(d.polarizationIndex());
    const DmmParam& timing = d.timing();
    if (timing.enabled)
        f[kTiming] = QStringLiteral("%1m%2s").arg(paramValue(timing, 0)).arg(paramValue(timing, 1));
    const DmmParam& compare = d.compare();
    if (compare.enabled) {
        f[kCompareLimit] = QStringLiteral("%1%2%3 %4")
                               .arg(paramValue(compare, 0))
                               .arg(paramValue(compare, 1))
                               .arg(paramValue(compare, 2))
                               .arg(paramValue(compare, 3) == 1 ? QStringLiteral("G") : QStringLiteral("M"));
        const int result = paramValue(compare, 4);
        f[kCompareResult] =
            result >= 0 && result < kCompareResults.size() ? kCompareResults.at(result) : QString();
    }
    f[kStore] = location(d.store());
    f[kLoad] = location(d.load());
    return f;
}

QByteArray JournalFormat::recordLine(const DmmData& record)
{
    return CsvLine::join(recordFields(record));
}

QByteArray JournalFormat::deleteLine(int mode, const QDateTime& when)
{
    QStringList f;
    for (int i = 0; i < kColumnCount; ++i)
        f.append(QString());
    f[kEntry] = QStringLiteral("delete");
    f[kKind] = mode == 1 ? QStringLiteral("voltage") : QStringLiteral("resistance");
    f[kReceiveTime] = timeText(when);
    return CsvLine::join(f);
}

bool JournalFormat::parse(const QStringList& f, JournalEntry* entry)
{
    int mode = 0;
    if (!fieldsFit(f) || !parseKind(f, &mode))
        return false;
    if (f[kEntry] == QLatin1String("delete"))
        return parseDelete(f, mode, entry);
    if (f[kEntry] != QLatin1String("record"))
        return false;

    auto d = std::make_unique<DmmData>();
    d->setMode(mode);
    if (!parseCommon(f, *d))
        return false;
    if (mode == 1 ? !parseVoltageReading(f, *d)
                  : !(parseResistanceReading(f, *d) && parseInsulationExtras(f, *d)))
        return false;
    entry->type = JournalEntry::Type::Record;
    entry->mode = mode;
    entry->record = std::move(d);
    return true;
}
