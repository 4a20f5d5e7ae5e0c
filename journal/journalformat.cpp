#include "journalformat.h"

#include "csvline.h"
#include "dmmdata.h"
#include "journalentry.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QtMath>

namespace {

enum Column
{
    kEntry,
    kKind,
    kOrigin,
    kReceiveTime,
    kMeasureTime,
    kValueText,
    kUnit,
    kValue,
    kBaseUnit,
    kOverRange,
    kTestVoltage,
    kPresetVoltage,
    kOutputVoltageText,
    kCurrentText,
    kCurrentUnit,
    kCurrentAmperes,
    kAbsorptionRatio,
    kPolarizationIndex,
    kTiming,
    kCompareLimit,
    kCompareResult,
    kStore,
    kLoad,
    kColumnCount
};

const QString kOhm = QStringLiteral("\u03A9");
const QStringList kResistancePrefixes = {QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("T")};

QString shortest(double v)
{
    if (!qIsFinite(v))
        return QString();
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The number a shown text stands for, or an empty text for OL, -OL, --- and blanks.
bool isNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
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

// A session repeats its texts and indicator values from record to record. Records read back
// share one copy of each (Qt's implicit sharing) instead of holding their own: a million
// reopened rows need less than half the memory.
template <typename T> class Pool
{
public:
    template <typename Make> T get(const QString& key, Make make)
    {
        auto it = m_items.constFind(key);
        if (it != m_items.constEnd())
            return it.value();
        if (m_items.size() >= kMaxItems)
            m_items.clear();
        return m_items.insert(key, make()).value();
    }

private:
    static constexpr int kMaxItems = 4096;
    QHash<QString, T> m_items;
};

QString shared(const QString& text)
{
    if (text.size() > 16)
        return text;
    thread_local Pool<QString> pool;
    return pool.get(text, [&]() { return text; });
}

void setLocation(DmmParam& p, const QString& text)
{
    p.enabled = !text.isEmpty();
    if (!p.enabled)
        return;
    thread_local Pool<QVariantList> pool;
    p.values = pool.get(text, [&]() {
        const int n = text.toInt();
        return QVariantList{QVariant(n / 100 % 10), QVariant(n / 10 % 10), QVariant(n % 10)};
    });
}

QString ratio(int hundredths)
{
    return hundredths == 0 ? QString() : QString::number(hundredths / 100.0, 'f', 2);
}

bool parseInt(const QString& text, int* value)
{
    if (text.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

bool parseRatio(const QString& text, int* hundredths)
{
    if (text.isEmpty()) {
        *hundredths = 0;
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    *hundredths = qRound(v * 100.0);
    return ok;
}

// Reads a number written by shiftDecimal back into the record's own unit.
bool parseScaled(const QString& text, int exponent, double* value)
{
    if (text.isEmpty()) {
        *value = 0.0;
        return true;
    }
    const QString raw = JournalFormat::shiftDecimal(text, -exponent);
    bool ok = false;
    *value = raw.toDouble(&ok);
    return ok;
}

} // namespace

const QStringList& JournalFormat::columns()
{
    static const QStringList names = {QStringLiteral("entry"),
                                      QStringLiteral("kind"),
                                      QStringLiteral("origin"),
                                      QStringLiteral("receive_time"),
                                      QStringLiteral("measure_time"),
                                      QStringLiteral("value_text"),
                                      QStringLiteral("unit"),
                                      QStringLiteral("value"),
                                      QStringLiteral("base_unit"),
                                      QStringLiteral("over_range"),
                                      QStringLiteral("test_voltage_V"),
                                      QStringLiteral("preset_voltage_V"),
                                      QStringLiteral("output_voltage_text"),
                                      QStringLiteral("current_text"),
                                      QStringLiteral("current_unit"),
                                      QStringLiteral("current_A"),
                                      QStringLiteral("absorption_ratio"),
                                      QStringLiteral("polarization_index"),
                                      QStringLiteral("timing"),
                                      QStringLiteral("compare_limit"),
                                      QStringLiteral("compare_result"),
                                      QStringLiteral("store"),
                                      QStringLiteral("load")};
    Q_ASSERT(names.size() == kColumnCount);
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
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool JournalFormat::parseTime(const QString& text, QDateTime* time)
{
    if (text.isEmpty()) {
        *time = QDateTime();
        return true;
    }
    // Kept at the written offset: it shows the written wall clock whatever the local zone
    // says about that moment (a skipped hour, another zone), and asks the zone nothing.
    *time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time->isValid();
}

QString JournalFormat::shiftDecimal(const QString& text, int exponent)
{
    // Split into sign, digits and a power of ten: text = sign digits × 10^power.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,4}))?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return QString();
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    QString digits = m.captured(2) + m.captured(3);
    int power = m.captured(4).toInt() - m.capturedLength(3) + exponent;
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
        static const QStringList results = {QStringLiteral("Invalid"), QStringLiteral("Pass"),
                                            QStringLiteral("Fail")};
        const int result = paramValue(compare, 4);
        f[kCompareResult] = result >= 0 && result < results.size() ? results.at(result) : QString();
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
    if (f.size() != kColumnCount)
        return false;
    int mode = 0;
    if (f[kKind] == QLatin1String("voltage"))
        mode = 1;
    else if (f[kKind] != QLatin1String("resistance"))
        return false;

    if (f[kEntry] == QLatin1String("delete")) {
        QDateTime when;
        if (!parseTime(f[kReceiveTime], &when))
            return false;
        entry->type = JournalEntry::Type::Delete;
        entry->mode = mode;
        entry->time = when;
        entry->record.reset();
        return true;
    }
    if (f[kEntry] != QLatin1String("record"))
        return false;

    auto d = std::make_unique<DmmData>();
    d->setMode(mode);
    if (f[kOrigin] == QLatin1String("stored"))
        d->setDataType(0);
    else if (f[kOrigin] != QLatin1String("live"))
        return false;
    QDateTime receive;
    QDateTime measure;
    if (!parseTime(f[kReceiveTime], &receive) || !parseTime(f[kMeasureTime], &measure))
        return false;
    d->setReceiveTime(receive);
    d->setMeasureTime(measure);
    d->setValueText(shared(f[kValueText]));
    int overload = 0;
    if (!parseInt(f[kOverRange], &overload) || overload < -1 || overload > 1)
        return false;
    d->setOverload(overload);

    double value = 0.0;
    if (mode == 1) {
        if (f[kUnit] == QLatin1String("VDC"))
            d->setDC(true);
        else if (f[kUnit] == QLatin1String("VAC"))
            d->setDC(false);
        else
            return false;
        d->setUnitPrefix(QLatin1String(""));
        if (!parseScaled(f[kValue], 0, &value))
            return false;
        d->setValue(value);
        d->setNegative(f[kValueText].trimmed().startsWith(QLatin1Char('-')));
        entry->type = JournalEntry::Type::Record;
        entry->mode = mode;
        entry->record = std::move(d);
        return true;
    }

    if (!f[kUnit].endsWith(kOhm))
        return false;
    const QString prefix = f[kUnit].left(f[kUnit].size() - 1);
    const int unitIndex = qMax(0, kResistancePrefixes.indexOf(prefix));
    if (!prefix.isEmpty() && kResistancePrefixes.indexOf(prefix) < 0)
        return false;
    d->setUnitIndex(unitIndex);
    d->setUnitPrefix(shared(prefix));
    if (!parseScaled(f[kValue], 6 + 3 * unitIndex, &value))
        return false;
    d->setValue(value);

    int test = 0;
    int preset = 0;
    if (!parseInt(f[kTestVoltage], &test) || !parseInt(f[kPresetVoltage], &preset))
        return false;
    d->setOutputVoltage(test);
    d->setPresetVoltage(preset);
    if (!f[kOutputVoltageText].isEmpty())
        d->setOutputVoltageText(shared(f[kOutputVoltageText]));
    if (!f[kCurrentText].isEmpty()) {
        d->setCurrentText(shared(f[kCurrentText]));
        QString currentPrefix = f[kCurrentUnit];
        if (currentPrefix.endsWith(QLatin1Char('A')))
            currentPrefix.chop(1);
        d->setCurrentUnitPrefix(shared(currentPrefix));
        double current = 0.0;
        if (!parseScaled(f[kCurrentAmperes], currentExponent(currentPrefix), &current))
            return false;
        d->setCurrent(current);
    }
    int absorption = 0;
    int polarization = 0;
    if (!parseRatio(f[kAbsorptionRatio], &absorption) || !parseRatio(f[kPolarizationIndex], &polarization))
        return false;
    d->setAbsorptionRatio(absorption);
    d->setPolarizationIndex(polarization);

    if (!f[kTiming].isEmpty()) {
        static const QRegularExpression timing(QStringLiteral("^(\\d+)m(\\d+)s$"));
        const QRegularExpressionMatch m = timing.match(f[kTiming]);
        if (!m.hasMatch())
            return false;
        d->timing().enabled = true;
        thread_local Pool<QVariantList> pool;
        d->timing().values = pool.get(f[kTiming], [&]() {
            return QVariantList{QVariant(m.captured(1).toInt()), QVariant(m.captured(2).toInt())};
        });
    }
    if (!f[kCompareLimit].isEmpty()) {
        static const QRegularExpression limit(QStringLiteral("^(\\d)(\\d)(\\d) ([MG])$"));
        const QRegularExpressionMatch m = limit.match(f[kCompareLimit]);
        if (!m.hasMatch())
            return false;
        static const QStringList results = {QStringLiteral("Invalid"), QStringLiteral("Pass"),
                                            QStringLiteral("Fail")};
        const int result = f[kCompareResult].isEmpty() ? 3 : results.indexOf(f[kCompareResult]);
        if (result < 0)
            return false;
        d->compare().enabled = true;
        thread_local Pool<QVariantList> pool;
        d->compare().values = pool.get(f[kCompareLimit] + f[kCompareResult], [&]() {
            return QVariantList{QVariant(m.captured(1).toInt()), QVariant(m.captured(2).toInt()),
                                QVariant(m.captured(3).toInt()),
                                QVariant(m.captured(4) == QLatin1String("G") ? 1 : 0), QVariant(result)};
        });
    }
    int n = 0;
    if (!parseInt(f[kStore], &n) || !parseInt(f[kLoad], &n))
        return false;
    setLocation(d->store(), f[kStore]);
    setLocation(d->load(), f[kLoad]);

    entry->type = JournalEntry::Type::Record;
    entry->mode = mode;
    entry->record = std::move(d);
    return true;
}
