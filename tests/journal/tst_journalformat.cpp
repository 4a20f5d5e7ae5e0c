// Journal lines: records to CSV and back, the base-unit numbers, times with their offset, and
// the reader against damaged files.
#include "csvline.h"
#include "dmmdata.h"
#include "framebuilder.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "mydmm.h"
#include "recordfields.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <sys/resource.h>

namespace {

// Decodes the frame bytes that FrameBuilder makes, then stamps a fixed receive time, so every
// record from here has a known receive time. The caller owns the result.
std::unique_ptr<DmmData> live(const FrameBuilder::LiveFrame& f)
{
    std::unique_ptr<DmmData> d(MyDmm::decodeLive(FrameBuilder::live(f)));
    // The receive time has a non-zero millisecond part, so the .zzz part of the written time
    // counts in the round trips.
    d->setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9, 123)));
    return d;
}

// Builds a live frame with the given reading text and range byte, and fixes every other field. The
// rows below use ranges 0, 1 and 2 for their megaohm, gigaohm and teraohm cases.
FrameBuilder::LiveFrame resistance(const QString& reading, quint8 range)
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = "01012";
    f.reading = reading;
    f.range = range;
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    f.currentUnit = 1;
    f.current = "01.25";
    return f;
}

// Writes the record as a journal line, splits it back into fields and parses them. It returns null
// if the split fails, if the parse fails, or if the line parses as something other than a record,
// such as a delete marker.
std::unique_ptr<DmmData> roundTrip(const DmmData& d)
{
    QStringList fields;
    // recordLine ends with the two-byte "\r\n" that CsvLine::join adds (see csvQuoting), and split
    // takes a line without it.
    if (!CsvLine::split(JournalFormat::recordLine(d).chopped(2), &fields))
        return nullptr;
    JournalEntry entry;
    if (!JournalFormat::parse(fields, &entry) || entry.type != JournalEntry::Type::Record)
        return nullptr;
    // Ownership of the parsed record passes from the entry to the caller.
    return std::move(entry.record);
}

// A device that makes up its lines as they are read, so that a long file costs no memory.
class LineSource : public QIODevice
{
public:
    // The device opens itself read-only, so a reader can be built on it at once. The generator is
    // called with each index from 0 up to lines − 1, in order, and each index only once.
    LineSource(qint64 lines, std::function<QByteArray(qint64)> line) : m_lines(lines), m_line(std::move(line))
    {
        open(QIODevice::ReadOnly);
    }
    // Being sequential, the device has no size and no seeking, so the reader must treat it as a
    // stream, as it would a pipe.
    bool isSequential() const override { return true; }

protected:
    // Appends whole generated lines until at least maxSize bytes wait or the lines run out. It
    // then hands out up to maxSize bytes and keeps the rest for the next call. For example, with
    // maxSize 16384 and 100-byte lines, 164 lines give 16400 bytes: 16384 are copied and 16 stay
    // pending. The buffer never holds more than maxSize plus one line.
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (m_pending.size() < maxSize && m_next < m_lines)
            m_pending += m_line(m_next++);
        const qint64 n = qMin<qint64>(maxSize, m_pending.size());
        memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, int(n));
        // Returns 0 once every line is generated and nothing is pending.
        return n;
    }
    // The device is read-only, so every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Total number of lines the device will produce.
    qint64 m_lines;
    // Index of the next line to generate.
    qint64 m_next = 0;
    // Makes the bytes of line i, line break included.
    std::function<QByteArray(qint64)> m_line;
    // Bytes already generated but not yet handed to the reader.
    QByteArray m_pending;
};

// The fields of a sound insulation record with every indicator on, to be spoilt one at a time.
QStringList panelFields()
{
    // These fields are a sound baseline: fieldsOutsideWhatTheTesterShows first checks that they
    // parse, so a later failure can only come from the one field it spoils.
    FrameBuilder::LiveFrame f = resistance("0567", 0);
    f.store = {1, {0, 4, 2}};
    f.timing = {1, {5, 7}};
    f.compare = {1, {1, 0, 0, 1, 2}};
    f.absorptionRatio = 125;
    f.polarizationIndex = 133;
    return JournalFormat::recordFields(*live(f));
}

int column(const char* name)
{
    // Gives the position of a column in the written order, found by name, so that a test can set
    // or spoil that one field.
    return JournalFormat::columns().indexOf(QLatin1String(name));
}

// The entries a file gives, and how many lines it skipped.
std::vector<std::unique_ptr<DmmData>> readFile(QByteArray bytes, int* skipped)
{
    // The buffer reads from this function's own copy of the bytes, which outlives both the buffer
    // and the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    JournalReader reader(&buffer);
    std::vector<std::unique_ptr<DmmData>> records;
    JournalEntry entry;
    while (reader.next(&entry)) {
        // Entries without a record, such as delete markers, are dropped. Only records are
        // returned.
        if (entry.record)
            records.push_back(std::move(entry.record));
    }
    *skipped = reader.skipped();
    return records;
}

// ru_maxrss is the high-water mark of the process's resident memory, reported in kilobytes on
// Linux. It never falls, so growth measured from an earlier reading only shows a new peak beyond
// anything reached before in the run.
long peakKilobytes()
{
    // The struct is zero-initialised, so its fields read as zero if getrusage fails.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// AddressSanitizer keeps freed blocks in quarantine, so there the peak size says nothing about
// what the reader holds; the bound is checked in ordinary builds only.
#if defined(__SANITIZE_ADDRESS__)
#define KX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC signals AddressSanitizer through __SANITIZE_ADDRESS__, and Clang through
// __has_feature(address_sanitizer). Either one defines KX_ASAN.
#define KX_ASAN 1
#endif
#endif
#ifdef KX_ASAN
constexpr bool kPeakSizeMeaningful = false;
#else
constexpr bool kPeakSizeMeaningful = true;
#endif

// Measures how far the peak grew since before and fails with that number in kilobytes if it
// reaches the limit. A failing QVERIFY2 returns from this helper only, so each caller calls it as
// its last step.
void verifyGrowthBelow(long before, long limitKilobytes)
{
    const long grown = peakKilobytes() - before;
    if (kPeakSizeMeaningful)
        QVERIFY2(grown < limitKilobytes, qPrintable(QString::number(grown)));
}

} // namespace

// QtTest keeps row values in QVariant, which needs a copyable type. So the rows carry records as
// shared_ptr rather than unique_ptr.
Q_DECLARE_METATYPE(std::shared_ptr<DmmData>)

class TestJournalFormat : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each private slot. A slot ending in _data fills a table, and the test slot of
    // the same name then runs once per row.
    void recordsRoundTrip_data();
    void recordsRoundTrip();
    void baseUnits_data();
    void baseUnits();
    void shiftDecimal_data();
    void shiftDecimal();
    void timesKeepTheirWallClock_data();
    void timesKeepTheirWallClock();
    void timeTextBeyondTheRoundTrip_data();
    void timeTextBeyondTheRoundTrip();
    void timesReadAsTheIsoParserReadsThem_data();
    void timesReadAsTheIsoParserReadsThem();
    void csvQuoting_data();
    void csvQuoting();
    void deleteMarker();
    void damagedFiles_data();
    void damagedFiles();
    void fieldsOutsideWhatTheTesterShows_data();
    void fieldsOutsideWhatTheTesterShows();
    void valueComesFromTheShownText_data();
    void valueComesFromTheShownText();
    void reproducersKeepOnlyShowableValues_data();
    void reproducersKeepOnlyShowableValues();
    void millionLinesInBoundedMemory();
    void endlessLineInBoundedMemory();
    void distinctLongTextsInBoundedMemory();
};

void TestJournalFormat::recordsRoundTrip_data()
{
    // Each row pairs a record with the names of the RecordFields getters to compare after the
    // round trip. The names are only those that matter for that kind of record.
    QTest::addColumn<std::shared_ptr<DmmData>>("record");
    QTest::addColumn<QStringList>("fields");
    // These getters are compared for every kind of record.
    const QStringList common = {"receiveTime", "measureTime", "value", "valueText", "overload",
                                "unitIndex",   "dataType",    "mode",  "dc"};
    // Resistance records add the unit prefix, the voltage and current texts and the two ratios.
    const QStringList resistanceFields =
        common + QStringList{"unitPrefix",        "presetVoltage",   "outputVoltage",
                             "outputVoltageText", "currentText",     "currentUnitPrefix",
                             "current",           "absorptionRatio", "polarizationIndex"};

    QTest::newRow("megaohm") << std::shared_ptr<DmmData>(live(resistance("12.34", 0))) << resistanceFields;
    QTest::newRow("gigaohm") << std::shared_ptr<DmmData>(live(resistance("2.501", 1))) << resistanceFields;
    QTest::newRow("teraohm") << std::shared_ptr<DmmData>(live(resistance("1.234", 2))) << resistanceFields;
    // An empty reading with the over-range flag set is the overload case.
    FrameBuilder::LiveFrame over = resistance("", 1);
    over.overRange = 1;
    QTest::newRow("over range") << std::shared_ptr<DmmData>(live(over)) << resistanceFields;

    // Adds the panel indicator groups. Their flags and values are compared in this row only.
    FrameBuilder::LiveFrame panel = resistance("0567", 0);
    panel.store = {1, {0, 4, 2}};
    panel.load = {0, {0, 0, 7}};
    panel.timing = {1, {5, 7}};
    panel.compare = {1, {1, 0, 0, 1, 2}};
    panel.absorptionRatio = 125;
    panel.polarizationIndex = 5;
    QTest::newRow("panel indicators")
        << std::shared_ptr<DmmData>(live(panel))
        << resistanceFields + QStringList{"store.enabled", "store.values",    "timing.enabled",
                                          "timing.values", "compare.enabled", "compare.values",
                                          "load.enabled"};

    // This record comes from the stored-frame decoder rather than from live(), so it does not get
    // live()'s fixed receive time.
    FrameBuilder::StoredFrame stored;
    stored.reading = "05.67";
    stored.range = 1;
    stored.absorptionRatio = 133;
    stored.measureTime = QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6));
    std::shared_ptr<DmmData> storedRecord(MyDmm::decodeStored(FrameBuilder::stored(stored)));
    QTest::newRow("stored") << storedRecord << resistanceFields;

    // A voltage frame compares only the common fields plus the negative flag.
    FrameBuilder::LiveFrame ac;
    ac.voltage = true;
    ac.voltageReading = "230.5";
    ac.acDc = 1;
    ac.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    QTest::newRow("AC voltage") << std::shared_ptr<DmmData>(live(ac)) << common + QStringList{"negative"};
    // Copies the AC frame and changes only the AC/DC byte, the polarity and the reading.
    FrameBuilder::LiveFrame dc = ac;
    dc.acDc = 0;
    dc.polarity = 1;
    dc.voltageReading = "12.34";
    QTest::newRow("negative DC voltage")
        << std::shared_ptr<DmmData>(live(dc)) << common + QStringList{"negative"};

    // Built by hand rather than decoded from a frame. Its texts carry a comma, quotes, blanks at
    // both ends and non-ASCII letters, so the writer must quote them and the reader must keep them
    // exactly. The value is 0 beside a text that is no plain number.
    auto odd = std::make_shared<DmmData>();
    odd->setReceiveTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)));
    odd->setValueText(QStringLiteral(" 1,2 \"µ\" "));
    odd->setUnitPrefix(QStringLiteral("G"));
    odd->setUnitIndex(1);
    odd->setValue(0.0);
    odd->setCurrentText(QStringLiteral(" OL "));
    odd->setCurrentUnitPrefix(QStringLiteral("n"));
    QTest::newRow("commas, quotes and blanks in texts") << odd << resistanceFields;
}

void TestJournalFormat::recordsRoundTrip()
{
    QFETCH(std::shared_ptr<DmmData>, record);
    QFETCH(QStringList, fields);
    const std::unique_ptr<DmmData> back = roundTrip(*record);
    QVERIFY(back);
    for (const QString& name : fields) {
        // Each listed name is looked up in RecordFields::getters(), and the same getter is applied
        // to the original record and to the one read back.
        const auto getter = RecordFields::getters().at(name);
        QVariant expected = getter(*record);
        QVariant actual = getter(*back);
        // QDateTime equality compares moments only. Comparing the formatted wall clock as well
        // catches a time that comes back in another zone or with another offset.
        if (expected.type() == QVariant::DateTime) {
            // The same moment and the same text on screen.
            QCOMPARE(actual.toDateTime(), expected.toDateTime());
            QCOMPARE(actual.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                     expected.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
            continue;
        }
        if (expected.type() == QVariant::String) {
            // A null text and an empty one show alike.
            expected = expected.toString().isNull() ? QString("") : expected;
            actual = actual.toString().isNull() ? QString("") : actual;
        }
        QVERIFY2(
            actual == expected,
            qPrintable(QStringLiteral("%1: %2 != %3").arg(name, actual.toString(), expected.toString())));
    }
    // Writing what was read gives the same line.
    QCOMPARE(JournalFormat::recordLine(*back), JournalFormat::recordLine(*record));
}

void TestJournalFormat::baseUnits_data()
{
    // Mode 0 is the resistance case, where the unit index picks M, G or T. The rows with mode 1
    // are voltage readings.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<int>("unitIndex");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("overload");
    QTest::addColumn<QString>("column");

    // The value column is written in base units. For example, 12.34 at unit index 0 (M) is 12.34 ×
    // 10^6, written as "12340000".
    QTest::newRow("12.34 MΩ") << 0 << "12.34" << 0 << 12.34 << 0 << "12340000";
    QTest::newRow("2.5 GΩ") << 0 << "2.5" << 1 << 2.5 << 0 << "2500000000";
    QTest::newRow("1.234 TΩ") << 0 << "1.234" << 2 << 1.234 << 0 << "1234000000000";
    // The column is written from the value at full precision, not from the shown text "0.333", so
    // a computed reading loses nothing.
    QTest::newRow("a third of a GΩ at full precision")
        << 0 << "0.333" << 1 << 1.0 / 3.0 << 0 << "333333333.3333333";
    QTest::newRow("0.001 MΩ") << 0 << "0.001" << 0 << 0.001 << 0 << "1000";
    // An overload or dashes reading writes an empty value column. OL carries overload 1, and -OL
    // carries −1.
    QTest::newRow("OL") << 0 << " OL " << 1 << 0.0 << 1 << "";
    QTest::newRow("---") << 0 << " --- " << 0 << 0.0 << 0 << "";
    QTest::newRow("negative volts") << 1 << "-230.5" << 0 << -230.5 << 0 << "-230.5";
    QTest::newRow("-OL") << 1 << " -OL " << 0 << 0.0 << -1 << "";
}

void TestJournalFormat::baseUnits()
{
    QFETCH(int, mode);
    QFETCH(QString, valueText);
    QFETCH(int, unitIndex);
    QFETCH(double, value);
    QFETCH(int, overload);
    QFETCH(QString, column);

    // The record is built by hand and not decoded, so only the fields the journal writes for this
    // case are set.
    DmmData d;
    d.setMode(mode);
    d.setValueText(valueText);
    d.setUnitIndex(unitIndex);
    // Only mode 0 takes the M, G or T prefix by its unit index. Other modes get an empty prefix.
    d.setUnitPrefix(mode == 0 ? QStringList{"M", "G", "T"}.at(unitIndex) : QString(""));
    d.setValue(value);
    d.setOverload(overload);
    const QStringList fields = JournalFormat::recordFields(d);
    const int valueColumn = JournalFormat::columns().indexOf(QStringLiteral("value"));
    const int overColumn = JournalFormat::columns().indexOf(QStringLiteral("over_range"));
    // Checks both the base-unit value text and the over-range column, which is written as the
    // plain overload number.
    QCOMPARE(fields.at(valueColumn), column);
    QCOMPARE(fields.at(overColumn), QString::number(overload));
    // The record read back must give the row's value again. For the one-third row, that is the
    // full-precision column and not the rounded text.
    const std::unique_ptr<DmmData> back = roundTrip(d);
    QVERIFY(back);
    QCOMPARE(back->value(), value);
}

void TestJournalFormat::shiftDecimal_data()
{
    // Moves the decimal point of a number text by exponent places, without passing through binary
    // floating point. An empty result means the text was refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("shifted");
    QTest::newRow("up") << "12.34" << 6 << "12340000";
    QTest::newRow("down") << "12340000" << -6 << "12.34";
    // The exponent in the text is added to the shift. So 1.25e-05 moved up 3 places gives
    // 1.25e-02, written "0.0125".
    QTest::newRow("exponent notation") << "1.25e-05" << 3 << "0.0125";
    QTest::newRow("below one") << "5" << -9 << "0.000000005";
    QTest::newRow("negative") << "-0.5" << 3 << "-500";
    QTest::newRow("zero") << "0" << 12 << "0";
    QTest::newRow("not a number") << " OL " << 6 << "";
    // Blanks, tabs and a single plus sign around the number are accepted, and leading and trailing
    // zeros are dropped: " \t+007.50 " becomes "7.5".
    QTest::newRow("blanks and a plus sign") << " \t+007.50 " << 0 << "7.5";
    QTest::newRow("capital exponent with plus") << "2.5E+3" << 0 << "2500";
    // An exponent may have up to four digits, leading zeros included: 1e0003 moved down 3 gives
    // "1". Five digits are refused.
    QTest::newRow("four exponent digits") << "1e0003" << -3 << "1";
    QTest::newRow("five exponent digits") << "1e00003" << 0 << "";
    QTest::newRow("exponent without digits") << "1e" << 0 << "";
    QTest::newRow("point alone") << "." << 0 << "";
    QTest::newRow("point and fraction") << ".5" << 1 << "5";
    QTest::newRow("two signs") << "+-1" << 0 << "";
    // Only ASCII blanks and ASCII digits count. A no-break space and Arabic-Indic digits are
    // refused.
    QTest::newRow("no-break space") << "\u00A01" << 0 << "";
    QTest::newRow("other digits") << "\u0661\u0662" << 0 << "";
}

void TestJournalFormat::shiftDecimal()
{
    QFETCH(QString, text);
    QFETCH(int, exponent);
    QFETCH(QString, shifted);
    QCOMPARE(JournalFormat::shiftDecimal(text, exponent), shifted);
}

void TestJournalFormat::timesKeepTheirWallClock_data()
{
    // The time is written as ISO text with milliseconds and an explicit ±hh:mm offset, then read
    // back.
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDateTime local(QDate(2024, 4, 1), QTime(13, 5, 9, 7), Qt::LocalTime);
    // The expected offset of the local-time row is taken from the zone the test runs in. So an
    // offset of 7200 seconds expects "+02:00", and −37800 expects "-10:30", since 37800 / 3600 =
    // 10 and 37800 % 3600 / 60 = 30.
    const int offset = local.offsetFromUtc();
    const QString sign = offset < 0 ? "-" : "+";
    QTest::newRow("local time gets the offset in force")
        << local
        << QStringLiteral("2024-04-01T13:05:09.007%1%2:%3")
               .arg(sign)
               .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    // A tester clock inside a skipped hour is kept as an offset time showing that clock.
    QTest::newRow("offset time") << QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::OffsetFromUTC, 3600)
                                 << "2024-03-31T02:30:00.000+01:00";
    // −37800 seconds is 10 hours 30 minutes west.
    QTest::newRow("far offset") << QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59, 999), Qt::OffsetFromUTC,
                                             -37800)
                                << "2024-06-01T23:59:59.999-10:30";
    QTest::newRow("UTC") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 60), Qt::UTC)
                         << "2024-01-02T03:04:05.060+00:00";
    QTest::newRow("half-hour offset") << QDateTime(QDate(2024, 4, 7), QTime(1, 30), Qt::OffsetFromUTC, 37800)
                                      << "2024-04-07T01:30:00.000+10:30";
    // Years below 1000 are padded to four digits.
    QTest::newRow("year of three digits")
        << QDateTime(QDate(999, 12, 31), QTime(23, 0), Qt::UTC) << "0999-12-31T23:00:00.000+00:00";
    // A null time writes an empty text.
    QTest::newRow("null") << QDateTime() << "";
}

void TestJournalFormat::timesKeepTheirWallClock()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(JournalFormat::timeText(time), text);
    QDateTime back;
    // parseTime must accept the empty text and give an invalid time back for it.
    QVERIFY(JournalFormat::parseTime(text, &back));
    QCOMPARE(back.isValid(), time.isValid());
    if (!time.isValid())
        return;
    // As in recordsRoundTrip, both the moment and the shown wall clock must survive.
    QCOMPARE(back, time);
    QCOMPARE(back.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
             time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
}

// Written as before, though the reader does not take them back exactly: an offset keeps whole
// minutes, a year beyond four digits keeps all of them.
void TestJournalFormat::timeTextBeyondTheRoundTrip_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // An offset of 1172 seconds is 19 minutes 32 seconds. Only the whole minutes are written, so
    // the text reads "+00:19" and cannot give the original offset back.
    QTest::newRow("seconds of an offset dropped")
        << QDateTime(QDate(1900, 5, 1), QTime(12, 0), Qt::OffsetFromUTC, 1172)
        << "1900-05-01T12:00:00.000+00:19";
    // The year is written with all five of its digits.
    QTest::newRow("year of five digits")
        << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC) << "10000-01-01T00:00:00.000+00:00";
}

void TestJournalFormat::timeTextBeyondTheRoundTrip()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    // Only the written text is checked here, not the way back.
    QCOMPARE(JournalFormat::timeText(time), text);
}

// The written form is read by hand; every text must come back as Qt's ISO parser makes it.
void TestJournalFormat::timesReadAsTheIsoParserReadsThem_data()
{
    // The rows carry no expected result. Each text is also parsed with Qt::ISODateWithMs, and
    // parseTime must agree with that parse on every row, including those Qt refuses.
    QTest::addColumn<QString>("text");
    QTest::newRow("east") << "2024-04-01T13:05:09.250+02:00";
    QTest::newRow("west, half hour") << "2024-06-01T23:59:59.999-10:30";
    QTest::newRow("zero offset") << "2024-01-01T00:00:00.000+00:00";
    QTest::newRow("negative zero offset") << "2024-01-01T00:00:00.000-00:00";
    QTest::newRow("widest offset") << "2024-01-01T00:00:00.000+14:00";
    QTest::newRow("beyond the widest offset") << "2024-01-01T00:00:00.000+15:00";
    QTest::newRow("leap day") << "2024-02-29T12:00:00.001+01:00";
    QTest::newRow("no leap day") << "2023-02-29T12:00:00.001+01:00";
    QTest::newRow("month 13") << "2024-13-01T12:00:00.000+01:00";
    QTest::newRow("hour 24") << "2024-04-01T24:00:00.000+02:00";
    QTest::newRow("second 60") << "2024-04-01T23:59:60.000+02:00";
    QTest::newRow("offset minute 60") << "2024-04-01T12:00:00.000+01:60";
    QTest::newRow("UTC letter") << "2024-04-01T12:00:00.123Z";
    QTest::newRow("without milliseconds") << "2024-04-01T12:00:00+02:00";
    QTest::newRow("without offset") << "2024-04-01T12:00:00.000";
    QTest::newRow("other digit") << "2024-04-01T12:00:00.00\u0661+02:00";
    QTest::newRow("space for T") << "2024-04-01 12:00:00.000+02:00";
    QTest::newRow("year 0001") << "0001-01-01T00:00:00.000+00:00";
}

void TestJournalFormat::timesReadAsTheIsoParserReadsThem()
{
    QFETCH(QString, text);
    // An invalid expected time means the text must be refused.
    const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
    QDateTime read;
    // parseTime's return value must match whether Qt found the text valid.
    QCOMPARE(JournalFormat::parseTime(text, &read), expected.isValid());
    QCOMPARE(read.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(read, expected);
    // Beyond the moment, the time spec, the offset and the re-written text must match Qt's. So "Z"
    // and "+00:00" must come back as the same kind of QDateTime that Qt makes from them.
    QCOMPARE(read.timeSpec(), expected.timeSpec());
    QCOMPARE(read.offsetFromUtc(), expected.offsetFromUtc());
    QCOMPARE(read.toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
}

void TestJournalFormat::csvQuoting_data()
{
    // Each row pairs the fields with the exact bytes the writer must produce.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringList{"a", "", "b"} << QByteArray("a,,b\r\n");
    // A field holding a comma or a quote is quoted, and each quote inside it is doubled.
    QTest::newRow("comma and quote") << QStringList{"1,5", "say \"hi\""}
                                     << QByteArray("\"1,5\",\"say \"\"hi\"\"\"\r\n");
    // Blanks at either end of a field also force quotes, so that they are kept.
    QTest::newRow("blanks kept") << QStringList{" OL ", "x"} << QByteArray("\" OL \",x\r\n");
    // A line break inside a quoted field is written raw.
    QTest::newRow("line break") << QStringList{"a\nb"} << QByteArray("\"a\nb\"\r\n");
    // Text is written as UTF-8.
    QTest::newRow("UTF-8") << QStringList{"MΩ", "µA"} << QString("MΩ,µA\r\n").toUtf8();
}

void TestJournalFormat::csvQuoting()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(CsvLine::join(fields), line);
    QStringList back;
    // Splitting the line without its CRLF must give the same fields back.
    QVERIFY(CsvLine::split(line.chopped(2), &back));
    QCOMPARE(back, fields);
    // These three malformed inputs are the same for every row: an unclosed quote, text after a
    // closing quote, and a quote inside an unquoted field. Each must fail to split.
    QVERIFY(!CsvLine::split("\"open", &back));
    QVERIFY(!CsvLine::split("\"a\"b", &back));
    QVERIFY(!CsvLine::split("a\"b", &back));
}

void TestJournalFormat::deleteMarker()
{
    const QDateTime when(QDate(2024, 4, 1), QTime(13, 5, 9, 7));
    QBuffer buffer;
    // The file holds the header line followed by one delete line.
    buffer.setData(JournalFormat::headerLine() + JournalFormat::deleteLine(1, when));
    buffer.open(QIODevice::ReadOnly);
    JournalReader reader(&buffer);
    JournalEntry entry;
    // The header is neither an entry nor a skipped line: the reader yields exactly the delete
    // entry, with its mode and time, and then stops with nothing skipped.
    QVERIFY(reader.next(&entry));
    QCOMPARE(entry.type, JournalEntry::Type::Delete);
    QCOMPARE(entry.mode, 1);
    QCOMPARE(entry.time, when);
    QVERIFY(!reader.next(&entry));
    QCOMPARE(reader.skipped(), 0);
}

void TestJournalFormat::damagedFiles_data()
{
    DmmData d;
    d.setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
    d.setValueText(QStringLiteral("12.34"));
    d.setUnitPrefix(QStringLiteral("M"));
    d.setValue(12.34);
    // A single good line, reused by every row. damagedFiles checks that each record read back
    // shows the text 12.34.
    const QByteArray good = JournalFormat::recordLine(d);
    const QByteArray header = JournalFormat::headerLine();

    // Each row gives the file bytes, the number of records expected, and the number of lines the
    // reader must report as skipped.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("skipped");
    QTest::newRow("sound") << header + good + good << 2 << 0;
    // A file without a header is still read.
    QTest::newRow("no header") << good + good << 2 << 0;
    // Lines ending in a bare LF are accepted.
    QTest::newRow("LF line ends") << QByteArray(header + good).replace("\r\n", "\n") << 1 << 0;
    // The half line at the end counts as one skipped line.
    QTest::newRow("cut off at the end") << header + good + good.left(good.size() / 2) << 1 << 1;
    // A last line missing its line break is skipped, even though all of its fields are there.
    QTest::newRow("cut off without its line break") << header + good + good.chopped(2) << 1 << 1;
    // The first 30 bytes of a record, closed with CRLF, make one damaged line that is skipped. The
    // good line after it is still read.
    QTest::newRow("cut off in the middle") << header + good.left(30) + "\r\n" + good << 1 << 1;
    // The length is given explicitly because the bytes contain NULs.
    QTest::newRow("binary garbage") << header + QByteArray("\x00\x01\xff\xfe,\x00\r\n", 8) + good << 1 << 1;
    // "\xc3" is a UTF-8 lead byte with no continuation byte after it.
    QTest::newRow("invalid UTF-8") << header + QByteArray(good).replace("12.34", "12\xc3") + good << 1 << 1;
    // 4096 NUL bytes without a line break count as one skipped line.
    QTest::newRow("NUL bytes of a power cut") << header + good + QByteArray(4096, '\0') << 1 << 1;
    // Both the foreign header and its data row are skipped. Only the file's own header goes
    // uncounted.
    QTest::newRow("another file's header") << QByteArray("a,b,c\r\n1,2,3\r\n") + good << 1 << 2;
    // A quote with no closing quote must not join the following lines into one field. Both good
    // lines after it are still read.
    QTest::newRow("stray quote does not swallow the lines after it")
        << header + "\"oops,1\r\n" + good + good << 2 << 1;
    // A line longer than kMaxRecordBytes is skipped, and reading carries on with the next line.
    QTest::newRow("over-long line") << header + QByteArray(JournalReader::kMaxRecordBytes + 10, 'x') +
                                           "\r\n" + good
                                    << 1 << 1;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    const QByteArray bom("\xEF\xBB\xBF");
    // A UTF-8 byte-order mark is accepted before either the header or the first record.
    QTest::newRow("byte-order mark") << bom + header + good + good << 2 << 0;
    QTest::newRow("byte-order mark, no header") << bom + good << 1 << 0;
    // Changing the record's kind to an unknown one makes the line skipped.
    QTest::newRow("unknown kind") << header + QByteArray(good).replace("resistance", "capacitance") << 0 << 1;
}

void TestJournalFormat::damagedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, entries);
    QFETCH(int, skipped);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    JournalReader reader(&buffer);
    JournalEntry entry;
    int n = 0;
    // next() must yield only record entries. The count of entries taken is checked against
    // reader.entries() as well.
    while (reader.next(&entry)) {
        QVERIFY(entry.record);
        QCOMPARE(entry.record->valueText(), QStringLiteral("12.34"));
        ++n;
    }
    QCOMPARE(n, entries);
    QCOMPARE(reader.entries(), entries);
    QCOMPARE(reader.skipped(), skipped);
}

void TestJournalFormat::fieldsOutsideWhatTheTesterShows_data()
{
    // Each row names a column of panelFields() and the text put into it. Every row must make the
    // line refused.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Ratios are one byte in hundredths: 0.00 to 2.55.
    for (const char* ratio : {"absorption_ratio", "polarization_index"}) {
        // Every one of these texts is refused in both ratio columns.
        for (const char* bad : {"nan", "inf", "-inf", "1e300", "-1e10", "2.56", "-0.01", "1.5"})
            QTest::addRow("%s %s", ratio, bad) << ratio << bad;
    }
    QTest::newRow("reading beyond four digits") << "value_text"
                                                << "12345";
    QTest::newRow("reading of 1e300") << "value_text"
                                      << "1e300";
    // Seventeen digits is longer than any shown reading.
    QTest::newRow("reading longer than a display") << "value_text" << QString(17, QLatin1Char('1'));
    QTest::newRow("current beyond four digits") << "current_text"
                                                << "99999";
    QTest::newRow("test voltage beyond five digits") << "test_voltage_V"
                                                     << "123456";
    QTest::newRow("negative preset voltage") << "preset_voltage_V"
                                             << "-1";
    // 60,000 digits must be refused without the parser overflowing while it reads them.
    QTest::newRow("timing of 60,000 digits") << "timing" << QString(60000, QLatin1Char('7')) + "m1s";
    // 256 minutes does not fit the byte the minutes are held in.
    QTest::newRow("timing minutes beyond a byte") << "timing"
                                                  << "256m0s";
    QTest::newRow("store location of six digits") << "store"
                                                  << "123456";
    QTest::newRow("unknown current unit") << "current_unit"
                                          << "kA";
    // A valid time followed by twenty extra zeros must be refused, not read up to where the valid
    // part ends.
    QTest::newRow("long time text") << "measure_time"
                                    << "2024-04-01T13:05:09.000+00:00" + QString(20, '0');
}

// A number outside what the display can show is a damaged or crafted line: skipped and counted,
// never turned into an int (a float-to-int conversion of nan or 1e300 is undefined).
void TestJournalFormat::fieldsOutsideWhatTheTesterShows()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QStringList fields = panelFields();
    JournalEntry entry;
    // The untouched fields parse first, so the refusal below can come only from the one changed
    // field.
    QVERIFY(JournalFormat::parse(fields, &entry));
    fields[column(qPrintable(name))] = text;
    QVERIFY(!JournalFormat::parse(fields, &entry));
    int skipped = 0;
    // The same refusal must hold when a file is read: the sound line is kept and the spoiled one
    // is counted as skipped. The file has no header, which the reader accepts.
    QCOMPARE(readFile(CsvLine::join(panelFields()) + CsvLine::join(fields), &skipped).size(), size_t(1));
    QCOMPARE(skipped, 1);
}

void TestJournalFormat::valueComesFromTheShownText_data()
{
    // Each row sets the unit, the shown text and the value column, then gives whether the line is
    // accepted and the value read. The value follows the shown text whenever the column disagrees
    // with it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("read");
    QTest::newRow("agreeing volts") << "voltage"
                                    << "VAC"
                                    << "230.6"
                                    << "230.6" << true << 230.6;
    // A value column far from the shown text is overruled by the text.
    QTest::newRow("1e300 beside 230.6 VAC: the text") << "voltage"
                                                      << "VAC"
                                                      << "230.6"
                                                      << "1e300" << true << 230.6;
    QTest::newRow("1e20 beside 230.6 VAC: the text") << "voltage"
                                                     << "VAC"
                                                     << "230.6"
                                                     << "1e20" << true << 230.6;
    QTest::newRow("off by one digit: the text") << "voltage"
                                                << "VDC"
                                                << "12.6"
                                                << "12.7" << true << 12.6;
    QTest::newRow("no value column: the text") << "voltage"
                                               << "VDC"
                                               << "-12.6"
                                               << "" << true << -12.6;
    // An OL text gives a value of 0, whatever the column says.
    QTest::newRow("a value beside OL: none") << "voltage"
                                             << "VAC"
                                             << " OL "
                                             << "5" << true << 0.0;
    QTest::newRow("base units agreeing") << "resistance"
                                         << "GΩ"
                                         << "2.5"
                                         << "2500000000" << true << 2.5;
    // 2500000000 is 2.5 GΩ, not 2.5 MΩ. The text and its MΩ unit win, so the value read is 2.5.
    QTest::newRow("base units in the wrong range: the text") << "resistance"
                                                             << "MΩ"
                                                             << "2.5"
                                                             << "2500000000" << true << 2.5;
    // A value column that is not a number makes the whole line refused, even though the text is
    // sound.
    QTest::newRow("a column that is no number") << "voltage"
                                                << "VAC"
                                                << "230.6"
                                                << "nan" << false << 0.0;
    // The text is rounded to its last digit; the column may carry more (a computed reading).
    QTest::newRow("within the last digit") << "resistance"
                                           << "GΩ"
                                           << "0.333"
                                           << "333333333.3333333" << true << 1.0 / 3.0;
}

void TestJournalFormat::valueComesFromTheShownText()
{
    QFETCH(QString, kind);
    QFETCH(QString, unit);
    QFETCH(QString, valueText);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(double, read);
    // A voltage row starts from a decoded live voltage frame, and a resistance row starts from the
    // panel fields.
    QStringList fields = kind == "voltage" ? JournalFormat::recordFields(*live([] {
        FrameBuilder::LiveFrame f;
        f.voltage = true;
        f.voltageReading = "230.5";
        return f;
    }()))
                                           : panelFields();
    fields[column("unit")] = unit;
    fields[column("value_text")] = valueText;
    fields[column("value")] = value;
    // The over-range flag is set to agree with the text, so that only the value column can cause a
    // disagreement.
    fields[column("over_range")] = valueText.contains("OL") ? "1" : "0";
    JournalEntry entry;
    QCOMPARE(JournalFormat::parse(fields, &entry), accepted);
    if (accepted)
        QCOMPARE(entry.record->value(), read);
}

void TestJournalFormat::reproducersKeepOnlyShowableValues_data()
{
    QTest::addColumn<QString>("path");
    // Each path is a fuzzer reproducer. The count is the least number of lines the reader must
    // skip in it.
    QTest::addColumn<int>("skipped"); // at least
    const QString dir = QStringLiteral(KX_FUZZ_DIR "/regressions/journal/");
    QTest::newRow("value 1e300") << dir + "journal-value-1e300.csv" << 0;
    QTest::newRow("ratio nan") << dir + "journal-ratio-nan.csv" << 1;
    QTest::newRow("ratio inf") << dir + "journal-ratio-inf.csv" << 1;
    QTest::newRow("polarization nan") << dir + "journal-polarization-nan.csv" << 1;
}

void TestJournalFormat::reproducersKeepOnlyShowableValues()
{
    QFETCH(QString, path);
    QFETCH(int, skipped);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    int n = 0;
    const auto records = readFile(file.readAll(), &n);
    // The polarization file is a fuzzer's mangling: many of its lines are damaged anyway.
    QVERIFY2(n >= skipped, qPrintable(QString::number(n)));
    for (const auto& d : records) {
        // Every record kept must have a value within four shown digits and both ratios within 0 to
        // 255, whatever the file held.
        QVERIFY(qAbs(d->value()) <= 9999);
        QVERIFY(d->absorptionRatio() >= 0 && d->absorptionRatio() <= 255);
        QVERIFY(d->polarizationIndex() >= 0 && d->polarizationIndex() <= 255);
    }
}

void TestJournalFormat::millionLinesInBoundedMemory()
{
    DmmData d;
    d.setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
    d.setValueText(QStringLiteral("12.34"));
    d.setUnitPrefix(QStringLiteral("M"));
    d.setValue(12.34);
    // The same good line serves every ordinary index.
    const QByteArray good = JournalFormat::recordLine(d);
    constexpr qint64 kLines = 1000000;
    // Every seventh line is binary noise, every thirteenth cut short.
    LineSource source(kLines, [&](qint64 i) {
        if (i % 7 == 3)
            return QByteArray("\x01\x02\xff garbage \"\x00,,\r\n", 18);
        if (i % 13 == 5)
            return good.left(40) + "\r\n";
        return good;
    });
    qint64 damaged = 0;
    // The damaged lines are counted by the same rules the generator uses. An index that meets
    // both, such as 31 (31 % 7 = 3 and 31 % 13 = 5), gets the garbage line and is counted once.
    for (qint64 i = 0; i < kLines; ++i)
        damaged += (i % 7 == 3 || i % 13 == 5) ? 1 : 0;

    // The starting peak is read after the setup, so only what the reader adds is measured.
    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    JournalReader reader(&source);
    JournalEntry entry;
    qint64 n = 0;
    while (reader.next(&entry))
        ++n;
    QCOMPARE(n, kLines - damaged);
    QCOMPARE(qint64(reader.skipped()), damaged);
    // Entries are handed out one by one; the reader itself keeps about a chunk.
    verifyGrowthBelow(before, 32 * 1024);
    // The time taken is only logged, never checked.
    qInfo("read %lld lines in %lld ms", kLines, clock.elapsed());
}

void TestJournalFormat::endlessLineInBoundedMemory()
{
    // 64 MB without a line break, then one good line.
    DmmData d;
    d.setValueText(QStringLiteral("12.34"));
    // The good line has only its value text set, which is all the test checks.
    const QByteArray good = JournalFormat::recordLine(d);
    // 1024 chunks of 65536 bytes make 64 MiB with no line break.
    constexpr qint64 kChunks = 1024;
    LineSource source(kChunks + 1,
                      [&](qint64 i) { return i < kChunks ? QByteArray(65536, 'z') : "\n" + good; });
    const long before = peakKilobytes();
    JournalReader reader(&source);
    JournalEntry entry;
    // The reader must drop the over-long line without holding all of it, then still find the good
    // line.
    QVERIFY(reader.next(&entry));
    QCOMPARE(entry.record->valueText(), QStringLiteral("12.34"));
    QCOMPARE(reader.skipped(), 1);
    // Growth must stay under 32 MB, half of the 64 MiB the long line holds.
    verifyGrowthBelow(before, 32 * 1024);
}

// 4,096 records each with its own 60,000-digit timing: a quarter of a gigabyte of texts that
// the reader must neither keep nor share.
void TestJournalFormat::distinctLongTextsInBoundedMemory()
{
    QStringList fields = panelFields();
    // The timing column is rewritten for each line.
    const int timing = column("timing");
    constexpr int kLines = 4096;
    LineSource source(kLines, [&](qint64 i) {
        // The line index is padded on the left with '1' to 60,000 characters. For example, index
        // 42 gives 59,998 ones followed by "42", so no two lines share a text.
        QString digits = QString::number(i).rightJustified(60000, QLatin1Char('1'));
        fields[timing] = digits + QStringLiteral("m5s");
        return CsvLine::join(fields);
    });
    const long before = peakKilobytes();
    JournalReader reader(&source);
    JournalEntry entry;
    while (reader.next(&entry)) {
    }
    // 60,000-digit timings are out of range, as in fieldsOutsideWhatTheTesterShows, so every line
    // is skipped and no entry is yielded.
    QCOMPARE(reader.skipped(), kLines);
    // Keeping all of the texts would be a quarter of a gigabyte, far above this bound.
    verifyGrowthBelow(before, 32 * 1024);
}

QTEST_GUILESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"
