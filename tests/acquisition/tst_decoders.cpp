/*
 * Tests the decoders that turn a 63-byte live frame and a 28-byte stored frame into DmmData
 * records. The table cases start from a frame of zeros with only its two header bytes set, patch
 * chosen bytes, and compare named fields with an expected map through RecordFields::mismatches.
 * The round-trip cases build frames from fields with FrameBuilder and decode them back. Further
 * tests check the receive time, independence from the default locale, sharing of equal texts and
 * lists, and tester clock times that fall into a local clock change.
 */
#include "dmmdata.h"
#include "framebuilder.h"
#include "localzone.h"
#include "mydmm.h"
#include "recordfields.h"

#include <QLocale>
#include <QtTest>
#include <ctime>
#include <memory>

// Registered so that the builder's field structs can serve as columns in the data-driven tests.
Q_DECLARE_METATYPE(FrameBuilder::LiveFrame)
Q_DECLARE_METATYPE(FrameBuilder::StoredFrame)

namespace {

// One run of bytes to write into a frame: bytes[i] goes to index at + i. Each value is cut to a
// char, so 0xFF writes the byte 0xFF.
struct Patch
{
    int at;
    QVector<int> bytes;
};

QByteArray patched(QByteArray frame, std::initializer_list<Patch> patches)
{
    // Patches are applied in list order, so a later patch overwrites an earlier one at the same
    // index.
    for (const Patch& p : patches) {
        for (int i = 0; i < p.bytes.size(); ++i)
            frame[p.at + i] = char(p.bytes.at(i));
    }
    return frame;
}

// A live frame of zeros behind its header, with some bytes set.
QByteArray live(std::initializer_list<Patch> patches = {})
{
    // Offsets in the decodeLive_data rows count from the start of this array, with the two header
    // bytes included.
    QByteArray frame(63, '\0');
    frame[0] = char(0xAB);
    frame[1] = char(0xCD);
    return patched(frame, patches);
}

QByteArray stored(std::initializer_list<Patch> patches = {})
{
    // A stored frame has the same shape as a live one: 28 bytes, the header 0xCC 0xDD, and zeros
    // after it.
    QByteArray frame(28, '\0');
    frame[0] = char(0xCC);
    frame[1] = char(0xDD);
    return patched(frame, patches);
}

// Four digit bytes of 0x0A make the display blank. The tests expect ' --- ' from these four, while
// each single 0x0A digit among others prints as ':'.
const QVector<int> kBlank4 = {0x0A, 0x0A, 0x0A, 0x0A};
// Twelve single digits, two for each field, in the order year in century, month, day, hour, minute
// and second. 24 04 01 13 05 09 is expected back as 2024-04-01 13:05:09 local time.
const QVector<int> kApril1st = {2, 4, 0, 4, 0, 1, 1, 3, 0, 5, 0, 9};

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    // Builds the expected times as local wall times, which is how the decoders return ordinary
    // measure times.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

QVariantList ints(std::initializer_list<int> values)
{
    // Builds expected indicator values as a QVariantList of ints, for comparing with a record's
    // value lists.
    QVariantList list;
    for (int v : values)
        list << v;
    return list;
}

// The tester's clock at one moment, in the local zone TZ names.
struct ClockCase
{
    // The zone name handed to LocalZone for the case.
    QByteArray zone;
    QDate date;
    QTime time;
    bool skippedLocally; // the zone's clocks spring forward over this wall time
};

// Splits each field into a tens digit and a units digit, with the year taken modulo 100. For
// example, 2024-03-31 02:30:00 gives 2,4,0,3,3,1,0,2,3,0,0,0, the same layout as kApril1st.
QVector<int> clockDigits(const QDate& d, const QTime& t)
{
    QVector<int> digits;
    for (int n : {d.year() % 100, d.month(), d.day(), t.hour(), t.minute(), t.second()})
        digits << n / 10 << n % 10;
    return digits;
}

} // namespace

// Registered so that testerClockInAnyZone_data can use ClockCase as a column type.
Q_DECLARE_METATYPE(ClockCase)

class TestDecoders : public QObject
{
    Q_OBJECT
private slots:
    void decodeLive_data();
    void decodeLive();
    void decodeStored_data();
    void decodeStored();
    void receiveTimeIsNow();
    void conversionIgnoresLocale();
    void liveRoundTrip_data();
    void liveRoundTrip();
    void storedRoundTrip_data();
    void storedRoundTrip();
    void builderDigits_data();
    void builderDigits();
    void testerClockInAnyZone_data();
    void testerClockInAnyZone();
    void repeatedReadingsShareTexts();
};

// Each row patches a zeroed live frame and lists only the fields it checks. Byte 2 chooses voltage
// when it is 1 and resistance otherwise, byte 10 is over range, and byte 62 at 0xFF selects the
// short layout.
void TestDecoders::decodeLive_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QVariantMap>("expected");

    // Voltage readings.
    QTest::newRow("negative DC over range")
        << live({{2, {1}}, {10, {1}}, {52, {0}}, {53, {1}}})
        << QVariantMap{
               {"mode", 1},    {"overload", -1},   {"valueText", " -OL "}, {"value", 0.0},
               {"dc", true},   {"negative", true}, {"unitPrefix", ""},     {"unitPrefix.isNull", false},
               {"dataType", 1}};
    // Byte 52 at 1 makes the reading AC. An AC reading over range shows no minus sign and overload
    // 1, even with byte 53 marking it negative.
    QTest::newRow("AC over range stays positive")
        << live({{2, {1}}, {10, {1}}, {52, {1}}, {53, {1}}})
        << QVariantMap{
               {"overload", 1}, {"valueText", " OL "}, {"value", 0.0}, {"dc", false}, {"negative", true}};
    // A byte-10 value other than 1, here 7, still counts as over range.
    QTest::newRow("positive DC over range")
        << live({{2, {1}}, {10, {7}}, {53, {0}}})
        << QVariantMap{{"overload", 1}, {"valueText", " OL "}, {"dc", true}, {"negative", false}};
    // In the short layout the voltage reading is three bytes from 54. A high nibble of 5 puts a
    // point after that digit, so 02 53 05 reads '23.5'.
    QTest::newRow("short layout voltage")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x02, 0x53, 0x05}}})
        << QVariantMap{{"overload", 0}, {"valueText", "23.5"}, {"value", 23.5}, {"mode", 1}};
    // In the short layout byte 57 is not part of the reading, so the 9 written there is ignored.
    QTest::newRow("short layout ignores byte 57")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x02, 0x53, 0x05, 0x09}}})
        << QVariantMap{{"valueText", "23.5"}, {"value", 23.5}};
    QTest::newRow("negative DC voltage")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x02, 0x53, 0x05}}, {52, {0}}, {53, {1}}})
        << QVariantMap{{"valueText", "-23.5"}, {"value", -23.5}, {"overload", 0}};
    QTest::newRow("negative flag has no sign on AC")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x02, 0x53, 0x05}}, {52, {1}}, {53, {1}}})
        << QVariantMap{{"valueText", "23.5"}, {"value", 23.5}, {"dc", false}, {"negative", true}};
    // Only a polarity of 1 means negative, so 2 reads as positive.
    QTest::newRow("polarity other than 1 is positive")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x02, 0x53, 0x05}}, {53, {2}}})
        << QVariantMap{{"valueText", "23.5"}, {"negative", false}};
    // Without the marker, the voltage reading is four bytes from 54. The digits 00 01 52 05 form
    // '012.5', and the live decoder drops the leading zero to give '12.5'.
    QTest::newRow("long layout voltage has four digits")
        << live({{2, {1}}, {54, {0x00, 0x01, 0x52, 0x05}}})
        << QVariantMap{{"valueText", "12.5"}, {"value", 12.5}};
    // The digits 00 50 05 form '00.5', and dropping the leading zeros leaves '.5', which still
    // reads as 0.5.
    QTest::newRow("voltage point after a leading zero")
        << live({{2, {1}}, {62, {0xFF}}, {54, {0x00, 0x50, 0x05}}})
        << QVariantMap{{"valueText", ".5"}, {"value", 0.5}};
    // A reading of all zeros is stripped to an empty text, whose value is 0.
    QTest::newRow("voltage of zeros") << live({{2, {1}}}) << QVariantMap{{"valueText", ""}, {"value", 0.0}};
    // A voltage frame with every resistance field filled still reports those fields as zero, empty
    // or null, so byte 2 alone decides which fields are decoded.
    QTest::newRow("voltage reading leaves resistance fields alone")
        << live({{2, {1}},
                 {4, {3}},
                 {5, {0, 1, 0, 0, 0}},
                 {15, {2}},
                 {28, {1, 1, 2, 3}},
                 {36, {1, 2, 3}},
                 {45, {50, 60, 1}},
                 {48, {1, 2, 3, 4}},
                 {58, {0, 1, 0, 0, 0}}})
        << QVariantMap{{"nominalVoltage", 0},
                       {"unitIndex", 0},
                       {"presetVoltage", 0},
                       {"outputVoltage", 0},
                       {"outputVoltageText.isNull", true},
                       {"store.enabled", false},
                       {"store.values", QVariantList()},
                       {"timing.enabled", false},
                       {"absorptionRatio", 0},
                       {"polarizationIndex", 0},
                       {"currentText.isNull", true},
                       {"currentUnitPrefix.isNull", true},
                       {"current", 0.0},
                       {"valid", true}};

    // Resistance readings.
    QTest::newRow("function byte 2 is resistance")
        << live({{2, {2}}, {11, {0x00, 0x51, 0x02, 0x05}}})
        << QVariantMap{{"mode", 0}, {"valueText", "1.25"}, {"unitPrefix", "M"}};
    // A fully blank display wins over the over-range byte: the reading is ' --- ' with valid
    // false. The current from bytes 48 to 51 still shows ' OL ' from the same byte.
    QTest::newRow("blank display beats over range")
        << live({{10, {1}}, {11, kBlank4}, {48, {0x00, 0x00, 0x53, 0x02}}})
        << QVariantMap{{"valid", false}, {"valueText", " --- "},  {"value", 0.0},
                       {"overload", 1},  {"currentText", " OL "}, {"current", 0.0}};
    // A blank display that is in range leaves the current intact: 00 00 53 02 reads as '3.2'.
    QTest::newRow("blank display in range")
        << live({{11, kBlank4}, {48, {0x00, 0x00, 0x53, 0x02}}})
        << QVariantMap{{"valid", false}, {"valueText", " --- "}, {"overload", 0}, {"currentText", "3.2"}};
    // Only four blank digits make the display blank. With three of them the text is ':::1', valid
    // but with value 0 because it is not a number.
    QTest::newRow("three blank digits are a reading")
        << live({{11, {0x0A, 0x0A, 0x0A, 0x01}}})
        << QVariantMap{{"valid", true}, {"valueText", ":::1"}, {"value", 0.0}};
    // Byte 15 is the range, and 1 gives the prefix G. The reading itself is not scaled, so it
    // stays 1.25.
    QTest::newRow("reading in gigaohm")
        << live({{11, {0x00, 0x51, 0x02, 0x05}}, {15, {1}}})
        << QVariantMap{{"valueText", "1.25"}, {"value", 1.25}, {"unitPrefix", "G"},
                       {"unitIndex", 1},      {"valid", true}, {"overload", 0}};
    QTest::newRow("range 0 is megaohm")
        << live({{15, {0}}}) << QVariantMap{{"unitPrefix", "M"}, {"unitIndex", 0}};
    QTest::newRow("range 2 is teraohm")
        << live({{15, {2}}}) << QVariantMap{{"unitPrefix", "T"}, {"unitIndex", 2}};
    // A range beyond 2 keeps its number in unitIndex but has no prefix.
    QTest::newRow("range 3 leaves the prefix null")
        << live({{15, {3}}}) << QVariantMap{{"unitPrefix.isNull", true}, {"unitIndex", 3}};
    // The range byte is read unsigned, so 0xF0 gives 240 and not -16.
    QTest::newRow("range byte is unsigned")
        << live({{15, {0xF0}}}) << QVariantMap{{"unitPrefix.isNull", true}, {"unitIndex", 240}};
    // Any nonzero over-range byte, here 0x80, replaces both the reading and the current with ' OL
    // ', yet valid stays true.
    QTest::newRow("over range with digits")
        << live({{10, {0x80}}, {11, {0x00, 0x51, 0x02, 0x05}}, {48, {0x00, 0x00, 0x53, 0x02}}})
        << QVariantMap{{"valueText", " OL "}, {"value", 0.0},          {"overload", 1},
                       {"valid", true},       {"currentText", " OL "}, {"current", 0.0}};
    // Byte 4 is the voltage code, clamped into a table of nominal voltages. Codes 0 and 1 give
    // 500, code 2 gives 1000, and code 6 and above give 12000.
    QTest::newRow("voltage code 0 clamps up") << live({{4, {0}}}) << QVariantMap{{"nominalVoltage", 500}};
    QTest::newRow("voltage code 1") << live({{4, {1}}}) << QVariantMap{{"nominalVoltage", 500}};
    QTest::newRow("voltage code 2") << live({{4, {2}}}) << QVariantMap{{"nominalVoltage", 1000}};
    QTest::newRow("voltage code 6") << live({{4, {6}}}) << QVariantMap{{"nominalVoltage", 12000}};
    QTest::newRow("voltage code 9 clamps down") << live({{4, {9}}}) << QVariantMap{{"nominalVoltage", 12000}};
    QTest::newRow("voltage code 0x7F clamps down")
        << live({{4, {0x7F}}}) << QVariantMap{{"nominalVoltage", 12000}};
    // The code byte is read signed: 0x90 is negative and clamps to the low end, 500.
    QTest::newRow("voltage code 0x90 is negative")
        << live({{4, {0x90}}}) << QVariantMap{{"nominalVoltage", 500}};
    // The preset voltage is five digit bytes, starting at 58 in the long layout and at 57 in the
    // short one. The digits 0,1,0,0,0 give 1000.
    QTest::newRow("preset voltage, long layout")
        << live({{58, {0x00, 0x01, 0x00, 0x00, 0x00}}}) << QVariantMap{{"presetVoltage", 1000}};
    QTest::newRow("preset voltage, short layout")
        << live({{57, {0x00, 0x01, 0x00, 0x00, 0x00}}, {62, {0xFF}}}) << QVariantMap{{"presetVoltage", 1000}};
    // In the long layout the preset's last digit is byte 62, the same byte that selects the short
    // layout when it holds 0xFF.
    QTest::newRow("preset voltage ends in the marker byte")
        << live({{58, {0x00, 0x00, 0x00, 0x00, 0x05}}}) << QVariantMap{{"presetVoltage", 5}};
    // Point marks are dropped from the preset, so 0x51 and 0x50 count as the digits 1 and 0.
    QTest::newRow("preset voltage ignores point marks")
        << live({{58, {0x00, 0x51, 0x50, 0x00, 0x00}}}) << QVariantMap{{"presetVoltage", 1000}};
    // A digit byte of 10 makes the preset unreadable, and it falls back to 0.
    QTest::newRow("preset voltage not a number")
        << live({{58, {0x00, 0x0A, 0x00, 0x00, 0x00}}}) << QVariantMap{{"presetVoltage", 0}};
    // The output voltage is five digit bytes from 5. Its text loses its leading zeros, so
    // 0,1,0,0,0 gives '1000'.
    QTest::newRow("output voltage") << live({{5, {0x00, 0x01, 0x00, 0x00, 0x00}}})
                                    << QVariantMap{{"outputVoltageText", "1000"}, {"outputVoltage", 1000}};
    // Point marks are dropped here too: 00 51 50 00 02 gives '1002'.
    QTest::newRow("output voltage ignores point marks")
        << live({{5, {0x00, 0x51, 0x50, 0x00, 0x02}}})
        << QVariantMap{{"outputVoltageText", "1002"}, {"outputVoltage", 1002}};
    QTest::newRow("output voltage of zeros")
        << live() << QVariantMap{{"outputVoltageText", ""}, {"outputVoltage", 0}};
    // A digit byte of 12 prints as '<', the text is not a number, and the voltage falls back to 0.
    QTest::newRow("output voltage not a number")
        << live({{5, {0x00, 0x0C, 0x00, 0x00, 0x00}}})
        << QVariantMap{{"outputVoltageText", "<000"}, {"outputVoltage", 0}};
    // Twelve time digits from byte 16 give the measure time as a local wall time.
    QTest::newRow("measure time") << live({{16, kApril1st}})
                                  << QVariantMap{{"measureTime", local(2024, 4, 1, 13, 5, 9)}};
    // A field out of its range, such as month 13 or hour 25, gives an invalid time rather than one
    // that rolls over.
    QTest::newRow("month 13 gives an invalid time")
        << live({{16, {2, 4, 1, 3, 0, 1, 1, 3, 0, 5, 0, 9}}}) << QVariantMap{{"measureTime.isValid", false}};
    QTest::newRow("hour 25 gives an invalid time")
        << live({{16, {2, 4, 0, 4, 0, 1, 2, 5, 0, 5, 0, 9}}}) << QVariantMap{{"measureTime.isValid", false}};
    // The indicator blocks follow one another: store at 28 with a flag and three values, load at
    // 32 with a flag and three values, timing at 36 with a flag and two values, and compare at 39
    // with a flag and five values. Any nonzero flag enables its block, as timing's 2 shows, and
    // values are unsigned bytes, so 0xC8 gives 200.
    QTest::newRow("indicator blocks in byte order")
        << live({{28, {1, 0, 4, 2}}, {32, {0, 9, 9, 8}}, {36, {2, 0x02, 0xC8}}, {39, {1, 1, 0, 0, 1, 2}}})
        << QVariantMap{{"store.enabled", true},   {"store.values", ints({0, 4, 2})},
                       {"load.enabled", false},   {"load.values", ints({9, 9, 8})},
                       {"timing.enabled", true},  {"timing.values", ints({2, 200})},
                       {"compare.enabled", true}, {"compare.values", ints({1, 0, 0, 1, 2})}};
    // Bytes 45 and 46 are read unsigned, so 0xFF gives 255.
    QTest::newRow("ratio and index are unsigned")
        << live({{45, {0xFF, 0x96}}}) << QVariantMap{{"absorptionRatio", 255}, {"polarizationIndex", 150}};
    // Byte 47 chooses the current prefix: 0 is m, 1 is u, 2 is n, and 3 is an empty prefix that is
    // not null.
    QTest::newRow("current unit m") << live({{47, {0}}}) << QVariantMap{{"currentUnitPrefix", "m"}};
    QTest::newRow("current unit n") << live({{47, {2}}}) << QVariantMap{{"currentUnitPrefix", "n"}};
    QTest::newRow("current unit 3 is none")
        << live({{47, {3}}}) << QVariantMap{{"currentUnitPrefix", ""}, {"currentUnitPrefix.isNull", false}};
    // The current is four digit bytes from 48: 00 00 53 02 gives '3.2' in microampere.
    QTest::newRow("current in microampere")
        << live({{47, {1}}, {48, {0x00, 0x00, 0x53, 0x02}}})
        << QVariantMap{{"currentText", "3.2"}, {"current", 3.2}, {"currentUnitPrefix", "u"}};

    // Odd digit bytes.
    QTest::newRow("digit above 9") << live({{11, {0x00, 0x01, 0x0B, 0x05}}})
                                   << QVariantMap{{"valueText", "1;5"}, {"value", 0.0}, {"valid", true}};
    // Every point mark is kept in the text. With two of them the text '1.2.00' is not a number, so
    // the value is 0.
    QTest::newRow("two decimal points")
        << live({{11, {0x51, 0x52, 0x00, 0x00}}}) << QVariantMap{{"valueText", "1.2.00"}, {"value", 0.0}};
    // Only a high nibble of 5 marks a point, and other high nibbles are ignored, so 30 41 92 F5
    // reads as '125'.
    QTest::newRow("high nibble other than 5 is no point")
        << live({{11, {0x30, 0x41, 0x92, 0xF5}}}) << QVariantMap{{"valueText", "125"}, {"value", 125.0}};

    // Arrays that are not 63 bytes long: missing bytes read as 0, extra bytes are ignored.
    const QVariantMap zeros{{"dataType", 1}, {"mode", 0},     {"valueText", ""},
                            {"value", 0.0},  {"valid", true}, {"measureTime.isValid", false}};
    // Missing bytes read as 0, so even an empty array decodes. It gives dataType 1, resistance
    // mode, and an invalid time because month and day are 0.
    QTest::newRow("empty array") << QByteArray() << zeros;
    QTest::newRow("header only") << live().left(2) << zeros;
    // Cutting off byte 62 leaves the preset digits 0,0,1,2 followed by a missing byte read as 0,
    // which forms '00120', or 120.
    QTest::newRow("62 bytes") << live({{58, {0, 0, 1, 2}}}).left(62) << QVariantMap{{"presetVoltage", 120}};
    // Bytes after the 63rd are ignored, so the 0xFF bytes appended here never act as the
    // short-layout marker, and the preset reads 500.
    QTest::newRow("extra bytes") << live({{58, {0, 0, 5, 0, 0}}}) + QByteArray(8, char(0xFF))
                                 << QVariantMap{{"presetVoltage", 500}};
}

void TestDecoders::decodeLive()
{
    QFETCH(QByteArray, frame);
    QFETCH(QVariantMap, expected);
    // Each decode returns a new record with no parent, so the unique_ptr owns it and deletes it.
    const std::unique_ptr<DmmData> d(MyDmm::decodeLive(frame));
    QVERIFY(d);
    QCOMPARE(d->parent(), nullptr);
    // An empty report means every field named in the row matched its expected value.
    const QString wrong = RecordFields::mismatches(*d, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Stored frames hold the same kinds of fields at other offsets: the voltage code at 3, the reading
// at 7, the range at 11, over range at 12, the ratio and index at 13 and 14, and the time at 15.
void TestDecoders::decodeStored_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QVariantMap>("expected");

    // Unlike the live decoder, the stored one keeps leading zeros in the text, so '01.25' still
    // has the value 1.25.
    QTest::newRow("reading keeps its leading zero")
        << stored({{7, {0x00, 0x51, 0x02, 0x05}}, {11, {0}}})
        << QVariantMap{{"valueText", "01.25"}, {"value", 1.25}, {"unitPrefix", "M"},
                       {"unitIndex", 0},       {"valid", true}, {"overload", 0}};
    // A reading of all zeros stays '0000' instead of becoming empty.
    QTest::newRow("zeros are kept") << stored() << QVariantMap{{"valueText", "0000"}, {"value", 0.0}};
    QTest::newRow("blank display beats over range")
        << stored({{7, kBlank4}, {12, {1}}})
        << QVariantMap{{"valid", false}, {"valueText", " --- "}, {"value", 0.0}, {"overload", 1}};
    QTest::newRow("over range with digits")
        << stored({{7, {0x00, 0x51, 0x02, 0x05}}, {12, {1}}})
        << QVariantMap{{"valueText", " OL "}, {"value", 0.0}, {"overload", 1}, {"valid", true}};
    // A single blank digit among four is still a reading: '0:00', valid, with value 0.
    QTest::newRow("one blank digit is a reading")
        << stored({{7, {0x00, 0x0A, 0x00, 0x00}}})
        << QVariantMap{{"valid", true}, {"valueText", "0:00"}, {"value", 0.0}};
    QTest::newRow("range 1") << stored({{11, {1}}}) << QVariantMap{{"unitPrefix", "G"}, {"unitIndex", 1}};
    QTest::newRow("range 2") << stored({{11, {2}}}) << QVariantMap{{"unitPrefix", "T"}, {"unitIndex", 2}};
    QTest::newRow("range 3") << stored({{11, {3}}})
                             << QVariantMap{{"unitPrefix.isNull", true}, {"unitIndex", 3}};
    QTest::newRow("voltage code 2") << stored({{3, {2}}}) << QVariantMap{{"nominalVoltage", 1000}};
    QTest::newRow("voltage code 0 clamps up") << stored({{3, {0}}}) << QVariantMap{{"nominalVoltage", 500}};
    QTest::newRow("voltage code 9 clamps down")
        << stored({{3, {9}}}) << QVariantMap{{"nominalVoltage", 12000}};
    QTest::newRow("voltage code 0x90 is negative")
        << stored({{3, {0x90}}}) << QVariantMap{{"nominalVoltage", 500}};
    QTest::newRow("measure time") << stored({{15, kApril1st}})
                                  << QVariantMap{{"measureTime", local(2024, 4, 1, 13, 5, 9)}};
    QTest::newRow("day 32 gives an invalid time") << stored({{15, {2, 4, 0, 1, 3, 2, 1, 3, 0, 5, 0, 9}}})
                                                  << QVariantMap{{"measureTime.isValid", false}};
    QTest::newRow("minute 60 gives an invalid time") << stored({{15, {2, 4, 0, 4, 0, 1, 1, 3, 6, 0, 0, 9}}})
                                                     << QVariantMap{{"measureTime.isValid", false}};
    QTest::newRow("ratio and index are unsigned")
        << stored({{13, {0xC8, 0xFF}}}) << QVariantMap{{"absorptionRatio", 200}, {"polarizationIndex", 255}};
    // A stored record has dataType 0 and none of the fields that only live frames carry, whatever
    // bytes 2, 4 to 6 and 27 hold. It also reports dc true and negative false.
    QTest::newRow("stored record fields only") << stored({{2, {0xFF}}, {4, {1, 1, 1}}, {27, {0xFF}}})
                                               << QVariantMap{{"dataType", 0},
                                                              {"mode", 0},
                                                              {"outputVoltage", 0},
                                                              {"outputVoltageText.isNull", true},
                                                              {"presetVoltage", 0},
                                                              {"store.enabled", false},
                                                              {"load.enabled", false},
                                                              {"timing.enabled", false},
                                                              {"compare.enabled", false},
                                                              {"compare.values", QVariantList()},
                                                              {"currentText.isNull", true},
                                                              {"currentUnitPrefix.isNull", true},
                                                              {"dc", true},
                                                              {"negative", false}};
    // An empty array decodes as all zeros: the text '0000', and voltage code 0 clamped up to 500.
    QTest::newRow("empty array") << QByteArray()
                                 << QVariantMap{
                                        {"dataType", 0}, {"valueText", "0000"}, {"nominalVoltage", 500}};
    // A 27-byte array still decodes the reading from 7, while its zero time digits give an invalid
    // time.
    QTest::newRow("27 bytes") << stored({{7, {1, 2, 3, 4}}}).left(27)
                              << QVariantMap{{"valueText", "1234"}, {"measureTime.isValid", false}};
}

void TestDecoders::decodeStored()
{
    QFETCH(QByteArray, frame);
    QFETCH(QVariantMap, expected);
    const std::unique_ptr<DmmData> d(MyDmm::decodeStored(frame));
    QVERIFY(d);
    QCOMPARE(d->parent(), nullptr);
    const QString wrong = RecordFields::mismatches(*d, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Both decoders stamp each record with the current local time, so the stamp must fall between two
// clock reads taken around the decodes.
void TestDecoders::receiveTimeIsNow()
{
    const QDateTime before = QDateTime::currentDateTime();
    const std::unique_ptr<DmmData> l(MyDmm::decodeLive(live()));
    const std::unique_ptr<DmmData> s(MyDmm::decodeStored(stored()));
    const QDateTime after = QDateTime::currentDateTime();
    for (const DmmData* d : {l.get(), s.get()}) {
        QCOMPARE(d->receiveTime().timeSpec(), Qt::LocalTime);
        QVERIFY(d->receiveTime() >= before);
        QVERIFY(d->receiveTime() <= after);
    }
}

// Decoding must not depend on the default locale. Under a German locale the point is not the
// decimal separator, so getting 12.5 back shows the conversion ignores the locale.
void TestDecoders::conversionIgnoresLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The digits 01 52 05 00 give '12.50' in both frames.
    const std::unique_ptr<DmmData> l(MyDmm::decodeLive(live({{11, {0x01, 0x52, 0x05, 0x00}}})));
    const std::unique_ptr<DmmData> s(MyDmm::decodeStored(stored({{7, {0x01, 0x52, 0x05, 0x00}}})));
    // The default locale is restored before any check, so a failing QCOMPARE cannot leave the
    // German locale in place for later tests.
    QLocale::setDefault(saved);
    QCOMPARE(l->value(), 12.5);
    QCOMPARE(s->value(), 12.5);
}

// Each row gives builder fields together with the decoded values that differ from those raw
// fields: the clamped nominal voltage, the texts and the value.
void TestDecoders::liveRoundTrip_data()
{
    QTest::addColumn<FrameBuilder::LiveFrame>("fields");
    QTest::addColumn<int>("nominalVoltage");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("currentText");
    QTest::addColumn<QString>("currentUnitPrefix");

    FrameBuilder::LiveFrame r;
    // Voltage code 2 is expected as 1000 nominal, and the reading '01.25' loses its leading zero
    // to become '1.25'.
    r.voltageCode = 2;
    r.outputVoltage = "01002";
    r.reading = "01.25";
    r.range = 1;
    r.measureTime = local(2024, 4, 1, 13, 5, 9);
    r.store = {1, {0, 4, 2}};
    r.load = {0, {}};
    r.timing = {1, {1, 30}};
    r.compare = {1, {1, 0, 0, 1, 1}};
    r.absorptionRatio = 135;
    r.polarizationIndex = 210;
    r.currentUnit = 1;
    r.current = "03.20";
    r.presetVoltage = 1000;
    QTest::newRow("resistance, long layout") << r << 1000 << "1.25" << 1.25 << "3.20"
                                             << "u";

    FrameBuilder::LiveFrame s = r;
    // The short layout with high codes: code 6 gives 12000, and the output '11987' and the reading
    // '100.0' keep all their digits.
    s.shortLayout = true;
    s.voltageCode = 6;
    s.presetVoltage = 12000;
    s.outputVoltage = "11987";
    s.reading = "100.0";
    s.range = 2;
    s.measureTime = local(2031, 12, 31, 23, 59, 58);
    s.store = {0, {9, 9, 9}};
    s.load = {1, {1, 2, 3}};
    s.currentUnit = 2;
    s.current = "999.9";
    QTest::newRow("resistance, short layout") << s << 12000 << "100.0" << 100.0 << "999.9"
                                              << "n";

    FrameBuilder::LiveFrame small;
    // Voltage code 4 is expected as 5000. The reading '0.999' drops its leading zero to '.999',
    // and current unit 0 gives the prefix 'm'.
    small.voltageCode = 4;
    small.reading = "0.999";
    small.measureTime = local(2000, 1, 1, 0, 0, 0);
    small.currentUnit = 0;
    small.current = "1.000";
    small.presetVoltage = 5000;
    QTest::newRow("reading below one") << small << 5000 << ".999" << 0.999 << "1.000"
                                       << "m";

    FrameBuilder::LiveFrame over = r;
    // Over range replaces both the reading and the current text with ' OL '.
    over.overRange = 1;
    QTest::newRow("over range") << over << 1000 << " OL " << 0.0 << " OL "
                                << "u";

    FrameBuilder::LiveFrame blank = r;
    // An empty reading builds four blank digits, and a current unit of 7 has no prefix, so its
    // text is empty.
    blank.reading = "";
    blank.currentUnit = 7;
    QTest::newRow("blank display") << blank << 1000 << " --- " << 0.0 << "3.20"
                                   << "";

    FrameBuilder::LiveFrame neg;
    // A voltage record reports a nominal voltage of 0 and null current text and prefix, whatever
    // the other fields hold.
    neg.voltage = true;
    neg.voltageReading = "0230";
    neg.polarity = 1;
    neg.measureTime = local(2025, 6, 30, 8, 0, 1);
    QTest::newRow("negative DC voltage") << neg << 0 << "-230" << -230.0 << QString() << QString();

    FrameBuilder::LiveFrame ac;
    ac.voltage = true;
    ac.shortLayout = true;
    ac.voltageReading = "12.5";
    // acDc 1 makes the reading AC, so polarity 1 adds no sign.
    ac.acDc = 1;
    ac.polarity = 1;
    QTest::newRow("AC voltage, short layout") << ac << 0 << "12.5" << 12.5 << QString() << QString();

    FrameBuilder::LiveFrame dcOver = neg;
    // A negative DC reading over range shows ' -OL '.
    dcOver.overRange = 1;
    QTest::newRow("negative DC voltage over range")
        << dcOver << 0 << " -OL " << 0.0 << QString() << QString();
}

void TestDecoders::liveRoundTrip()
{
    QFETCH(FrameBuilder::LiveFrame, fields);
    QFETCH(int, nominalVoltage);
    QFETCH(QString, valueText);
    QFETCH(double, value);
    QFETCH(QString, currentText);
    QFETCH(QString, currentUnitPrefix);

    const QByteArray frame = FrameBuilder::live(fields);
    // The builder must produce a full 63-byte frame, or the decode would read the missing bytes as
    // 0.
    QCOMPARE(frame.size(), 63);
    const std::unique_ptr<DmmData> d(MyDmm::decodeLive(frame));
    // mode is 1 for voltage and 0 for resistance.
    QCOMPARE(d->mode(), fields.voltage ? 1 : 0);
    QCOMPARE(d->measureTime(), fields.measureTime);
    QCOMPARE(d->valueText(), valueText);
    QCOMPARE(d->value(), value);
    QCOMPARE(d->nominalVoltage(), nominalVoltage);
    QCOMPARE(d->currentText(), currentText);
    QCOMPARE(d->currentUnitPrefix(), currentUnitPrefix);
    // For voltage records only the AC/DC and sign checks follow; the resistance fields below are
    // not compared.
    if (fields.voltage) {
        QCOMPARE(d->isDC(), fields.acDc == 0);
        QCOMPARE(d->isNegative(), fields.polarity == 1);
        return;
    }
    QCOMPARE(d->presetVoltage(), fields.presetVoltage);
    // The output voltage is compared with the integer value of the builder's text, so '01002' must
    // decode to 1002.
    QCOMPARE(d->outputVoltage(), fields.outputVoltage.toInt());
    QCOMPARE(d->unitIndex(), int(fields.range));
    QCOMPARE(d->absorptionRatio(), int(fields.absorptionRatio));
    QCOMPARE(d->polarizationIndex(), int(fields.polarizationIndex));
    const std::pair<const DmmParam*, const FrameBuilder::Block*> blocks[] = {
        {&d->store(), &fields.store},
        {&d->load(), &fields.load},
        {&d->timing(), &fields.timing},
        {&d->compare(), &fields.compare}};
    // Each value the record holds must equal the builder's value at the same position, or 0 where
    // the builder gave fewer, as with load's empty list.
    for (const auto& [param, block] : blocks) {
        QCOMPARE(param->enabled, block->flag != 0);
        for (int i = 0; i < param->values.size(); ++i)
            QCOMPARE(param->values.at(i).toInt(), i < block->values.size() ? int(block->values.at(i)) : 0);
    }
    // The blocks have fixed lengths whatever the builder supplies: three store values, two timing
    // values and five compare values.
    QCOMPARE(d->store().values.size(), 3);
    QCOMPARE(d->timing().values.size(), 2);
    QCOMPARE(d->compare().values.size(), 5);
}

void TestDecoders::storedRoundTrip_data()
{
    QTest::addColumn<FrameBuilder::StoredFrame>("fields");
    QTest::addColumn<int>("nominalVoltage");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<double>("value");

    FrameBuilder::StoredFrame r;
    // Voltage code 3 is expected as 2500 and code 5 as 10000. Stored readings keep their leading
    // zero.
    r.voltageCode = 3;
    r.reading = "01.25";
    r.range = 0;
    r.absorptionRatio = 140;
    r.polarizationIndex = 205;
    r.measureTime = local(2024, 4, 1, 13, 5, 9);
    QTest::newRow("megaohm") << r << 2500 << "01.25" << 1.25;

    FrameBuilder::StoredFrame t = r;
    t.voltageCode = 5;
    t.reading = "9999";
    t.range = 2;
    t.measureTime = local(2099, 2, 28, 23, 59, 59);
    QTest::newRow("teraohm") << t << 10000 << "9999" << 9999.0;

    FrameBuilder::StoredFrame blank = r;
    // A blank reading wins over over range here too, yet the record still reports overload 1.
    blank.reading = "";
    blank.overRange = 1;
    QTest::newRow("blank") << blank << 2500 << " --- " << 0.0;

    FrameBuilder::StoredFrame over = r;
    over.overRange = 1;
    QTest::newRow("over range") << over << 2500 << " OL " << 0.0;
}

void TestDecoders::storedRoundTrip()
{
    QFETCH(FrameBuilder::StoredFrame, fields);
    QFETCH(int, nominalVoltage);
    QFETCH(QString, valueText);
    QFETCH(double, value);

    const QByteArray frame = FrameBuilder::stored(fields);
    // The builder must produce a full 28-byte stored frame.
    QCOMPARE(frame.size(), 28);
    const std::unique_ptr<DmmData> d(MyDmm::decodeStored(frame));
    QCOMPARE(d->dataType(), 0);
    QCOMPARE(d->valueText(), valueText);
    QCOMPARE(d->value(), value);
    QCOMPARE(d->nominalVoltage(), nominalVoltage);
    // overload is 1 for any nonzero over-range field, whether or not the display is blank.
    QCOMPARE(d->overload(), fields.overRange != 0 ? 1 : 0);
    QCOMPARE(d->unitIndex(), int(fields.range));
    QCOMPARE(d->absorptionRatio(), int(fields.absorptionRatio));
    QCOMPARE(d->polarizationIndex(), int(fields.polarizationIndex));
    QCOMPARE(d->measureTime(), fields.measureTime);
}

// FrameBuilder::digits turns display text into digit bytes. A '.' adds 5 in the high nibble of the
// digit before it, and short text is padded with zeros on the left. Empty text and ':' both give
// 0x0A, and extra digits are dropped on the right.
void TestDecoders::builderDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("point on the digit before it") << "01.25" << 4 << QByteArray::fromHex("00510205");
    QTest::newRow("padded on the left") << "7" << 3 << QByteArray::fromHex("000007");
    QTest::newRow("blank") << "" << 4 << QByteArray::fromHex("0a0a0a0a");
    QTest::newRow("blank digit character") << "1:" << 2 << QByteArray::fromHex("010a");
    QTest::newRow("extra digits dropped on the right") << "12345" << 3 << QByteArray::fromHex("010203");
}

void TestDecoders::builderDigits()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QCOMPARE(FrameBuilder::digits(text, width), bytes);
}

// Two readings alike share their texts and indicator lists instead of holding copies; a
// record changed through its indicator reference still changes alone.
void TestDecoders::repeatedReadingsShareTexts()
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = "01012";
    f.reading = "1234";
    f.store = {1, {0, 4, 2}};
    f.load = {1, {1, 0, 7}};
    f.timing = {1, {5, 7}};
    f.compare = {1, {1, 0, 0, 1, 1}};
    f.currentUnit = 1;
    f.current = "01.25";
    // One frame is decoded twice, so any difference between a and b can come only from how the
    // decoder stores its results.
    const QByteArray frame = FrameBuilder::live(f);
    const std::unique_ptr<DmmData> a(MyDmm::decodeLive(frame));
    const std::unique_ptr<DmmData> b(MyDmm::decodeLive(frame));

    QCOMPARE(a->valueText(), QStringLiteral("1234"));
    QCOMPARE(a->outputVoltageText(), QStringLiteral("1012"));
    QCOMPARE(a->currentText(), QStringLiteral("1.25"));
    // Equal texts must point at the same character data, so the decoder hands out one shared
    // string for each distinct text.
    QVERIFY(a->valueText().constData() == b->valueText().constData());
    QVERIFY(a->outputVoltageText().constData() == b->outputVoltageText().constData());
    QVERIFY(a->currentText().constData() == b->currentText().constData());
    using Indicator = const DmmParam& (DmmData::*)() const;
    for (Indicator param : {Indicator(&DmmData::store), Indicator(&DmmData::load),
                            Indicator(&DmmData::timing), Indicator(&DmmData::compare)}) {
        const DmmParam& pa = ((*a).*param)();
        const DmmParam& pb = ((*b).*param)();
        QVERIFY(pa.enabled && pb.enabled);
        QCOMPARE(pa.values, pb.values);
        // The indicator lists share one buffer as well, which the same constBegin shows.
        QVERIFY(pa.values.constBegin() == pb.values.constBegin());
    }
    QCOMPARE(a->store().values, (QVariantList{0, 4, 2}));
    QCOMPARE(a->compare().values, (QVariantList{1, 0, 0, 1, 1}));

    // Writing through a's store() must not reach b or a fresh decode c. Both must still see 0, 4,
    // 2, so the shared list is never changed in place.
    a->store().values[0] = 9;
    QCOMPARE(b->store().values, (QVariantList{0, 4, 2}));
    const std::unique_ptr<DmmData> c(MyDmm::decodeLive(frame));
    QCOMPARE(c->store().values, (QVariantList{0, 4, 2}));

    // A text that differs is a text of its own.
    f.reading = "1235";
    // A reading that differs must come back with its own text.
    const std::unique_ptr<DmmData> d(MyDmm::decodeLive(FrameBuilder::live(f)));
    QCOMPARE(d->valueText(), QStringLiteral("1235"));
}

// Runs every slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestDecoders)
void TestDecoders::testerClockInAnyZone_data()
{
    QTest::addColumn<ClockCase>("clock");

    const QByteArray berlin = "Europe/Berlin";
    const QByteArray newYork = "America/New_York";
    // The cases cover each zone's clock changes: times inside the skipped hour, its first and last
    // second, the moment after it, an hour that repeats, and ordinary times.
    QTest::newRow("Berlin, spring-forward hour") << ClockCase{berlin, {2024, 3, 31}, {2, 30, 0}, true};
    QTest::newRow("Berlin, first second skipped") << ClockCase{berlin, {2024, 3, 31}, {2, 0, 0}, true};
    QTest::newRow("Berlin, last second skipped") << ClockCase{berlin, {2024, 3, 31}, {2, 59, 59}, true};
    QTest::newRow("Berlin, just after the jump") << ClockCase{berlin, {2024, 3, 31}, {3, 0, 0}, false};
    QTest::newRow("Berlin, hour that repeats") << ClockCase{berlin, {2024, 10, 27}, {2, 30, 0}, false};
    QTest::newRow("Berlin, winter") << ClockCase{berlin, {2024, 1, 15}, {12, 0, 0}, false};
    QTest::newRow("New York, spring-forward hour") << ClockCase{newYork, {2024, 3, 10}, {2, 30, 0}, true};
    QTest::newRow("New York, hour that repeats") << ClockCase{newYork, {2024, 11, 3}, {1, 30, 0}, false};
    QTest::newRow("New York, summer") << ClockCase{newYork, {2024, 7, 4}, {9, 15, 30}, false};
}

// The tester's clock has no zone: the record shows the wall time the tester showed, also when the
// local zone skips it, and still sorts between the local times around it.
void TestDecoders::testerClockInAnyZone()
{
    QFETCH(ClockCase, clock);
    // Kept until the end of the test, because every local-time check below depends on the case's
    // zone.
    const LocalZone zone(clock.zone);
    // The expected text comes from a UTC date-time, which has no gaps, so it shows the exact wall
    // time even when the local zone skips it.
    const QString text =
        QDateTime(clock.date, clock.time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Confirms each case: a wall time the zone skips is invalid as a local time.
    QCOMPARE(QDateTime(clock.date, clock.time, Qt::LocalTime).isValid(), !clock.skippedLocally);

    // The same twelve digits feed both the live frame at 16 and the stored frame at 15.
    const QVector<int> digits = clockDigits(clock.date, clock.time);
    const std::unique_ptr<DmmData> records[] = {
        std::unique_ptr<DmmData>(MyDmm::decodeLive(live({{16, digits}}))),
        std::unique_ptr<DmmData>(MyDmm::decodeStored(stored({{15, digits}}))),
    };
    for (const auto& d : records) {
        const QDateTime t = d->measureTime();
        // The measure time must be valid in every case, including a skipped one.
        QVERIFY(t.isValid());
        QCOMPARE(t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), text);
        // Ordinary times stay local times; only a skipped one carries a fixed offset.
        QCOMPARE(t.timeSpec(), clock.skippedLocally ? Qt::OffsetFromUTC : Qt::LocalTime);
        // Two hours of wall time either side, as local times.
        const QDateTime wall(clock.date, clock.time, Qt::UTC);
        // localAt reads a wall time as a local time. Two hours either side puts both ends outside
        // a one-hour gap, so both are valid.
        const auto localAt = [](const QDateTime& w) { return QDateTime(w.date(), w.time(), Qt::LocalTime); };
        const QDateTime before = localAt(wall.addSecs(-2 * 3600));
        const QDateTime after = localAt(wall.addSecs(2 * 3600));
        QVERIFY(before.isValid() && after.isValid());
        // Even a time carrying a fixed offset must sort strictly between the local times two hours
        // before and after it.
        QVERIFY2(before < t && t < after, qPrintable(t.toString(Qt::ISODate)));
    }
}

#include "tst_decoders.moc"
