#include "journallineparser.h"

#include "dmmdata.h"
#include "journalcolumns.h"
#include "journalentry.h"

#include <QtMath>
#include <array>
#include <cstring>
#include <memory>

namespace {

using namespace JournalColumns;

// What the tester can show, as the format checks it.
constexpr double kMaxShown = 9999;
constexpr int kMaxVolts = 99999;
constexpr int kMaxByte = 255;

// Powers of ten a double holds exactly: a product or quotient of two exact doubles is rounded
// once, as a correctly rounding text-to-number conversion rounds the decimal.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
// Below 2^53 every integer is exact.
constexpr int kMaxExactDigits = 15;
// The longest base-unit column the format takes.
constexpr int kMaxColumnText = 40;

// Keys of the shared indicator lists, one range per kind.
constexpr int kTimingKeys = 1 << 20;
constexpr int kCompareKeys = 2 << 20;
constexpr int kLocationKeys = 3 << 20;

// What a byte is to the cutting of a line into fields; looked up once per byte.
enum class ByteClass : quint8
{
    Plain,
    Comma,
    Quote,
    Wide,   // part of a character beyond ASCII
    Control // a control character or DEL
};

constexpr std::array<ByteClass, 256> byteClasses()
{
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        ByteClass k = ByteClass::Plain;
        if (c < 0x20 || c == 0x7f)
            k = ByteClass::Control;
        else if (c >= 0x80)
            k = ByteClass::Wide;
        else if (c == ',')
            k = ByteClass::Comma;
        else if (c == '"')
            k = ByteClass::Quote;
        classes[size_t(c)] = k;
    }
    return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = byteClasses();

// A field's bytes inside the line. Left unset until the line is cut: the whole array is set
// before any is read, and clearing it costs as much as cutting a short line.
struct Field
{
    const char* s;
    int n;
};

// The field without the blanks around it.
Field withoutBlanks(Field f)
{
    while (f.n > 0 && *f.s == ' ') {
        ++f.s;
        --f.n;
    }
    while (f.n > 0 && f.s[f.n - 1] == ' ')
        --f.n;
    return f;
}

template <int N> bool is(const Field& f, const char (&literal)[N])
{
    return f.n == N - 1 && std::memcmp(f.s, literal, N - 1) == 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// n digits from s on, or -1.
int digits(const char* s, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(s[i]))
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

double exactDecimal(quint64 mantissa, int power)
{
    return power >= 0 ? double(mantissa) * kExactPowers[power] : double(mantissa) / kExactPowers[-power];
}

// Half a unit of the last of `fraction` decimals, computed as the format computes it.
double halfStep(int fraction)
{
    static const auto steps = [] {
        std::array<double, kMaxExactPower + 1> s{};
        for (int i = 0; i <= kMaxExactPower; ++i)
            s[size_t(i)] = 0.5 * qPow(10.0, -i);
        return s;
    }();
    return steps[size_t(fraction)];
}

// A shown text as a number, with half a unit of its last digit.
struct Shown
{
    bool ok = false;
    double value = 0.0;
    double halfStep = 0.0;
};

// The shown-number grammar of the format: blanks, a sign, digits with an optional point, an
// optional exponent of up to four digits. Texts outside it are no number; plain ones with a
// digits after a point are converted here; false for the others (an exponent, a point at the
// end, a plus sign, many digits, minus zero), which are left to the format.
bool shownNumber(const Field& f, Shown* shown)
{
    *shown = Shown();
    const Field b = withoutBlanks(f);
    const char* t = b.s;
    const int n = b.n;
    const bool negative = n > 0 && t[0] == '-';
    const int start = n > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    int at = start;
    while (at < n && isDigit(t[at]))
        ++at;
    const int intEnd = at;
    int fraction = 0;
    bool point = false;
    if (at < n && t[at] == '.') {
        point = true;
        ++at;
        while (at < n && isDigit(t[at]))
            ++at;
        fraction = at - intEnd - 1;
    }
    if (intEnd == start && fraction == 0)
        return true;
    bool exponent = false;
    if (at < n && (t[at] == 'e' || t[at] == 'E')) {
        int d = at + 1;
        if (d < n && (t[d] == '+' || t[d] == '-'))
            ++d;
        int end = d;
        while (end < n && isDigit(t[end]))
            ++end;
        if (end == d || end - d > 4)
            return true;
        exponent = true;
        at = end;
    }
    if (at != n)
        return true;
    // Qt's conversion is left to say what a plus sign means.
    if (exponent || (point && fraction == 0) || fraction > kMaxExactPower || t[0] == '+')
        return false;
    quint64 mantissa = 0;
    int significant = 0;
    for (int i = start; i < at; ++i) {
        if (t[i] == '.')
            continue;
        mantissa = mantissa * 10 + quint64(t[i] - '0');
        if (mantissa > 0 && ++significant > kMaxExactDigits)
            return false;
    }
    if (mantissa == 0 && negative)
        return false;
    const double magnitude = exactDecimal(mantissa, -fraction);
    shown->ok = true;
    shown->value = negative ? -magnitude : magnitude;
    shown->halfStep = halfStep(fraction);
    return true;
}

// A base-unit column moved by shift decimal places, as the format's exact shift and its
// conversion make it: the decimal rounded once. Plain decimals only; false for any other form.
bool columnNumber(const Field& f, int shift, double* value)
{
    const Field b = withoutBlanks(f);
    const char* t = b.s;
    const int n = b.n;
    const bool negative = n > 0 && t[0] == '-';
    int at = n > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    char digitText[kMaxColumnText];
    int count = 0;
    while (at < n && isDigit(t[at]) && count < kMaxColumnText)
        digitText[count++] = t[at++];
    if (count == 0)
        return false;
    int fraction = 0;
    if (at < n && t[at] == '.') {
        ++at;
        while (at < n && isDigit(t[at]) && count < kMaxColumnText) {
            digitText[count++] = t[at++];
            ++fraction;
        }
        if (fraction == 0)
            return false;
    }
    if (at != n)
        return false;
    // Leading zeros carry nothing; trailing zeros move into the power.
    int power = shift - fraction;
    int first = 0;
    while (first < count && digitText[first] == '0')
        ++first;
    while (count > first && digitText[count - 1] == '0') {
        --count;
        ++power;
    }
    if (first == count) {
        *value = 0.0; // zero keeps no sign
        return true;
    }
    if (count - first > kMaxExactDigits || power > kMaxExactPower || power < -kMaxExactPower)
        return false;
    quint64 mantissa = 0;
    for (int i = first; i < count; ++i)
        mantissa = mantissa * 10 + quint64(digitText[i] - '0');
    const double magnitude = exactDecimal(mantissa, power);
    *value = negative ? -magnitude : magnitude;
    return true;
}

// The number a record plots: from the shown text, or the column's when it agrees with the text
// to the text's last digit.
bool shownValue(const Field& text, const Field& column, int exponent, double* value)
{
    Shown shown;
    if (!shownNumber(text, &shown))
        return false;
    *value = shown.ok ? shown.value : 0.0;
    if (column.n == 0)
        return qAbs(*value) <= kMaxShown;
    double written = 0.0;
    if (!columnNumber(column, -exponent, &written))
        return false;
    const double slack = shown.halfStep * (1 + 1e-9) + qAbs(shown.value) * 1e-12;
    if (shown.ok && qAbs(written - shown.value) <= slack)
        *value = written;
    return qAbs(*value) <= kMaxShown;
}

// Up to five digits, a minus sign allowed, within low..high; empty is 0.
bool integer(const Field& f, int low, int high, int* value)
{
    *value = 0;
    if (f.n == 0)
        return true;
    const int start = f.s[0] == '-' ? 1 : 0;
    const int count = f.n - start;
    if (count < 1 || count > 5)
        return false;
    const int v = digits(f.s + start, count);
    if (v < 0)
        return false;
    *value = start ? -v : v;
    return *value >= low && *value <= high;
}

// A ratio in hundredths written with two decimals; empty is 0.
bool ratio(const Field& f, int* hundredths)
{
    *hundredths = 0;
    if (f.n == 0)
        return true;
    if (f.n != 4 || f.s[1] != '.')
        return false;
    const int whole = digits(f.s, 1);
    const int decimals = digits(f.s + 2, 2);
    if (whole < 0 || decimals < 0)
        return false;
    *hundredths = 100 * whole + decimals;
    return *hundredths <= kMaxByte;
}

QVariantList timingList(int key)
{
    const int minutes = (key - kTimingKeys) / 256;
    const int seconds = (key - kTimingKeys) % 256;
    return QVariantList{QVariant(minutes), QVariant(seconds)};
}

QVariantList compareList(int key)
{
    const int k = key - kCompareKeys;
    return QVariantList{QVariant(k / 800), QVariant(k / 80 % 10), QVariant(k / 8 % 10), QVariant(k / 4 % 2),
                        QVariant(k % 4)};
}

QVariantList locationList(int key)
{
    const int n = key - kLocationKeys;
    return QVariantList{QVariant(n / 100 % 10), QVariant(n / 10 % 10), QVariant(n % 10)};
}

// "7m5s": minutes and seconds of one to three digits each, neither beyond a byte.
bool timing(const Field& f, int* key)
{
    const char* m = static_cast<const char*>(std::memchr(f.s, 'm', size_t(f.n)));
    if (!m || f.n < 4 || f.s[f.n - 1] != 's')
        return false;
    const int minuteDigits = int(m - f.s);
    const int secondDigits = f.n - minuteDigits - 2;
    if (minuteDigits < 1 || minuteDigits > 3 || secondDigits < 1 || secondDigits > 3)
        return false;
    const int minutes = digits(f.s, minuteDigits);
    const int seconds = digits(m + 1, secondDigits);
    if (minutes < 0 || seconds < 0 || minutes > kMaxByte || seconds > kMaxByte)
        return false;
    *key = kTimingKeys + minutes * 256 + seconds;
    return true;
}

// "100 G" and its verdict.
bool compare(const Field& limit, const Field& result, int* key)
{
    if (limit.n != 5 || limit.s[3] != ' ' || (limit.s[4] != 'M' && limit.s[4] != 'G'))
        return false;
    const int d = digits(limit.s, 3);
    if (d < 0)
        return false;
    int verdict = 3;
    if (is(result, "Invalid"))
        verdict = 0;
    else if (is(result, "Pass"))
        verdict = 1;
    else if (is(result, "Fail"))
        verdict = 2;
    else if (result.n != 0)
        return false;
    *key = kCompareKeys + (d * 2 + (limit.s[4] == 'G' ? 1 : 0)) * 4 + verdict;
    return true;
}

} // namespace

QString JournalLineParser::text(const char* s, int n, RecentText* recent)
{
    if (n > kMaxSharedText)
        return QString::fromLatin1(s, n);
    ShortText key;
    key.size = n;
    char bytes[kMaxSharedText] = {};
    std::memcpy(bytes, s, size_t(n));
    std::memcpy(&key.head, bytes, sizeof key.head);
    std::memcpy(&key.tail, bytes + sizeof key.head, sizeof key.tail);
    if (!(key == recent->key) || recent->text.isNull()) {
        recent->key = key;
        recent->text = m_texts.get(key, [&]() { return QString::fromLatin1(s, n); });
    }
    return recent->text;
}

QVariantList JournalLineParser::list(int key, QVariantList (*make)(int), RecentList* recent)
{
    if (key != recent->key) {
        recent->key = key;
        recent->list = m_lists.get(key, [&]() { return make(key); });
    }
    return recent->list;
}

// The form the journal writes, "2024-04-01T13:05:09.250+02:00", built as the format builds it;
// empty is no time. False for any other form.
bool JournalLineParser::time(const char* t, int n, RecentDay* recent, QDateTime* time)
{
    if (n == 0) {
        *time = QDateTime();
        return true;
    }
    if (n != kTimeSize || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        t[19] != '.' || t[26] != ':' || (t[23] != '+' && t[23] != '-'))
        return false;
    const int year = digits(t, 4);
    const int month = digits(t + 5, 2);
    const int day = digits(t + 8, 2);
    const int hour = digits(t + 11, 2);
    const int minute = digits(t + 14, 2);
    const int second = digits(t + 17, 2);
    const int ms = digits(t + 20, 3);
    const int offsetHours = digits(t + 24, 2);
    const int offsetMinutes = digits(t + 27, 2);
    if (year < 0 || month < 0 || day < 0 || ms < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || offsetHours < 0 || offsetHours > 14 || offsetMinutes < 0 ||
        offsetMinutes > 59)
        return false;
    const int key = (year * 100 + month) * 100 + day;
    if (key != recent->key) {
        recent->date = QDate(year, month, day);
        recent->key = key;
    }
    if (!recent->date.isValid())
        return false;
    const int offset = (t[23] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes) * 60;
    *time = QDateTime(recent->date, QTime(hour, minute, second, ms), Qt::OffsetFromUTC, offset);
    return true;
}

// The tester's clock reads the same second for several readings in a row: they share one time.
bool JournalLineParser::measureTime(const char* s, int n, QDateTime* time)
{
    if (n == m_measureSize && std::memcmp(s, m_measureText, size_t(n)) == 0) {
        *time = m_measure;
        return true;
    }
    if (n > kTimeSize || !this->time(s, n, &m_measureDay, time))
        return false;
    std::memcpy(m_measureText, s, size_t(n));
    m_measureSize = n;
    m_measure = *time;
    return true;
}

bool JournalLineParser::parse(const char* line, int size, JournalEntry* entry)
{
    // Cut at the commas. Printable ASCII only, but for the unit columns, whose signs are
    // checked below; a doubled quote or any other character leaves the line to the general
    // reader.
    Field f[kColumnCount];
    int count = 0;
    quint32 wide = 0; // columns holding bytes beyond ASCII
    int start = 0;
    bool quoted = false;
    auto endField = [&](int end) {
        if (count == kColumnCount)
            return false;
        f[count].s = line + start + (quoted ? 1 : 0);
        f[count].n = end - start - (quoted ? 2 : 0);
        ++count;
        start = end + 1;
        quoted = false;
        return true;
    };
    for (int i = 0; i < size; ++i) {
        const ByteClass k = kByteClasses[static_cast<unsigned char>(line[i])];
        if (k == ByteClass::Plain)
            continue;
        if (k == ByteClass::Comma) {
            if (!endField(i))
                return false;
        } else if (k == ByteClass::Wide) {
            wide |= 1u << count;
        } else if (k == ByteClass::Quote) {
            // A quoted field without quotes inside, as the blanks around " OL " make it.
            if (i != start)
                return false;
            const auto* close =
                static_cast<const char*>(std::memchr(line + i + 1, '"', size_t(size - i - 1)));
            if (!close)
                return false;
            const int end = int(close - line);
            if (end + 1 < size && line[end + 1] != ',')
                return false;
            for (int j = i + 1; j < end; ++j) {
                const ByteClass inside = kByteClasses[static_cast<unsigned char>(line[j])];
                if (inside == ByteClass::Control)
                    return false;
                if (inside == ByteClass::Wide)
                    wide |= 1u << count;
            }
            quoted = true;
            i = end;
        } else {
            return false;
        }
    }
    if (!endField(size))
        return false;
    if (count != kColumnCount)
        return false;
    // Beyond ASCII only the signs the format writes, which fit their columns.
    constexpr quint32 kUnitColumns = (1u << kUnit) | (1u << kBaseUnit) | (1u << kCurrentUnit);
    if ((wide & ~kUnitColumns) != 0)
        return false;
    if ((wide & (1u << kUnit)) && !is(f[kUnit], "M\xCE\xA9") && !is(f[kUnit], "G\xCE\xA9") &&
        !is(f[kUnit], "T\xCE\xA9"))
        return false;
    if ((wide & (1u << kBaseUnit)) && !is(f[kBaseUnit], "\xCE\xA9"))
        return false;
    if ((wide & (1u << kCurrentUnit)) && !is(f[kCurrentUnit], "\xC2\xB5"
                                                              "A"))
        return false;
    for (const ColumnSpec& c : kColumnSpecs) {
        if (!(wide & (1u << c.column)) && f[c.column].n > c.maxLength)
            return false;
    }

    if (!is(f[kEntry], "record"))
        return false;
    int mode = 0;
    if (is(f[kKind], "voltage"))
        mode = 1;
    else if (!is(f[kKind], "resistance"))
        return false;

    auto d = std::make_unique<DmmData>();
    d->setMode(mode);
    if (is(f[kOrigin], "stored"))
        d->setDataType(0);
    else if (!is(f[kOrigin], "live"))
        return false;
    QDateTime receive;
    QDateTime measure;
    if (!time(f[kReceiveTime].s, f[kReceiveTime].n, &m_receiveDay, &receive) ||
        !measureTime(f[kMeasureTime].s, f[kMeasureTime].n, &measure))
        return false;
    d->setReceiveTime(receive);
    d->setMeasureTime(measure);
    // An empty field is a null text, as the CSV split makes it.
    if (f[kValueText].n > 0)
        d->setValueText(text(f[kValueText].s, f[kValueText].n, &m_valueText));
    int overload = 0;
    if (!integer(f[kOverRange], -1, 1, &overload))
        return false;
    d->setOverload(overload);

    double value = 0.0;
    if (mode == 1) {
        if (is(f[kUnit], "VDC"))
            d->setDC(true);
        else if (is(f[kUnit], "VAC"))
            d->setDC(false);
        else
            return false;
        d->setUnitPrefix(QLatin1String(""));
        if (!shownValue(f[kValueText], f[kValue], 0, &value))
            return false;
        d->setValue(value);
        const char* t = f[kValueText].s;
        const char* end = t + f[kValueText].n;
        while (t < end && *t == ' ')
            ++t;
        d->setNegative(t < end && *t == '-');
    } else {
        static const QString kPrefixes[] = {QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("T")};
        int unit = -1;
        if (is(f[kUnit], "M\xCE\xA9"))
            unit = 0;
        else if (is(f[kUnit], "G\xCE\xA9"))
            unit = 1;
        else if (is(f[kUnit], "T\xCE\xA9"))
            unit = 2;
        else
            return false;
        d->setUnitIndex(unit);
        d->setUnitPrefix(kPrefixes[unit]);
        if (!shownValue(f[kValueText], f[kValue], 6 + 3 * unit, &value))
            return false;
        d->setValue(value);

        int test = 0;
        int preset = 0;
        if (!integer(f[kTestVoltage], 0, kMaxVolts, &test) ||
            !integer(f[kPresetVoltage], 0, kMaxVolts, &preset))
            return false;
        d->setOutputVoltage(test);
        d->setPresetVoltage(preset);
        if (f[kOutputVoltageText].n > 0)
            d->setOutputVoltageText(
                text(f[kOutputVoltageText].s, f[kOutputVoltageText].n, &m_outputVoltageText));

        if (f[kCurrentText].n > 0) {
            static const QString kMilli = QStringLiteral("m");
            static const QString kMicro = QStringLiteral("u");
            static const QString kMicroSign = QStringLiteral("\u00B5");
            static const QString kNano = QStringLiteral("n");
            const QString* prefix = nullptr;
            int exponent = 0;
            if (is(f[kCurrentUnit], "mA")) {
                prefix = &kMilli;
                exponent = -3;
            } else if (is(f[kCurrentUnit], "uA")) {
                prefix = &kMicro;
                exponent = -6;
            } else if (is(f[kCurrentUnit], "\xC2\xB5"
                                           "A")) {
                prefix = &kMicroSign;
                exponent = -6;
            } else if (is(f[kCurrentUnit], "nA")) {
                prefix = &kNano;
                exponent = -9;
            } else {
                return false;
            }
            d->setCurrentText(text(f[kCurrentText].s, f[kCurrentText].n, &m_currentText));
            d->setCurrentUnitPrefix(*prefix);
            double current = 0.0;
            if (!shownValue(f[kCurrentText], f[kCurrentAmperes], exponent, &current))
                return false;
            d->setCurrent(current);
        }

        int absorption = 0;
        int polarization = 0;
        if (!ratio(f[kAbsorptionRatio], &absorption) || !ratio(f[kPolarizationIndex], &polarization))
            return false;
        d->setAbsorptionRatio(absorption);
        d->setPolarizationIndex(polarization);

        int key = 0;
        if (f[kTiming].n > 0) {
            if (!timing(f[kTiming], &key))
                return false;
            d->timing().enabled = true;
            d->timing().values = list(key, timingList, &m_timing);
        }
        if (f[kCompareLimit].n > 0) {
            if (!compare(f[kCompareLimit], f[kCompareResult], &key))
                return false;
            d->compare().enabled = true;
            d->compare().values = list(key, compareList, &m_compare);
        }
        struct Location
        {
            Column column;
            DmmParam* param;
            RecentList* recent;
        };
        for (const Location& l :
             {Location{kStore, &d->store(), &m_store}, Location{kLoad, &d->load(), &m_load}}) {
            int location = 0;
            if (!integer(f[l.column], 0, 99999, &location))
                return false;
            l.param->enabled = f[l.column].n > 0;
            if (l.param->enabled)
                l.param->values = list(kLocationKeys + location, locationList, l.recent);
        }
    }
    entry->type = JournalEntry::Type::Record;
    entry->mode = mode;
    entry->record = std::move(d);
    return true;
}
