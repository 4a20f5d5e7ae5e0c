// The fast reading of the common journal line against the general one (CSV split and
// JournalFormat::parse): the same entry field by field, or the line left to the general way.
#include "csvline.h"
#include "dmmdata.h"
#include "framebuilder.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journallineparser.h"
#include "journalreader.h"
#include "localzone.h"
#include "mydmm.h"
#include "recordfields.h"

#include <QBuffer>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Finds a column by its header name, so each row below changes one field by name instead of by
// position.
int column(const char* name)
{
    return JournalFormat::columns().indexOf(QLatin1String(name));
}

QByteArray line(const QStringList& fields)
{
    // Drops the last two bytes, the line end, because both parsers are given a single line without
    // it; the reader test adds "\r\n" back after each line.
    return CsvLine::join(fields).chopped(2);
}

// A live insulation reading with every indicator on.
QStringList panelFields()
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = "01012";
    f.reading = "0567";
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    f.currentUnit = 1;
    f.current = "01.25";
    f.store = {1, {0, 4, 2}};
    f.timing = {1, {5, 7}};
    f.compare = {1, {1, 0, 0, 1, 2}};
    f.absorptionRatio = 125;
    f.polarizationIndex = 133;
    std::unique_ptr<DmmData> d(MyDmm::decodeLive(FrameBuilder::live(f)));
    // The receive time carries a written offset of 7200 s (+02:00) and 123 ms, so the receive_time
    // column has the offset-and-milliseconds form that several rows below edit.
    d->setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9, 123), Qt::OffsetFromUTC, 7200));
    return JournalFormat::recordFields(*d);
}

QStringList voltageFields()
{
    FrameBuilder::LiveFrame f;
    f.voltage = true;
    f.voltageReading = "230.5";
    f.acDc = 1;
    std::unique_ptr<DmmData> d(MyDmm::decodeLive(FrameBuilder::live(f)));
    d->setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9, 123), Qt::OffsetFromUTC, 7200));
    return JournalFormat::recordFields(*d);
}

// Takes the list by value and returns the changed copy, so panel and volts stay as built for the
// next row, and nested calls change several columns of one row.
QStringList with(QStringList fields, const char* name, const QString& text)
{
    fields[column(name)] = text;
    return fields;
}

// The reference reading; if the split fails, the && keeps JournalFormat::parse from ever seeing a
// partial field list.
bool general(const QByteArray& bytes, JournalEntry* entry)
{
    QStringList fields;
    return CsvLine::split(bytes, &fields) && JournalFormat::parse(fields, entry);
}

// Folds a time into milliseconds since the epoch, time spec, offset and wall-clock text. Two times
// that are the same instant but differ in spec or offset therefore still compare unequal. An
// invalid time gives -1 and offset 0 instead of asking it for either.
QString timeSeen(const QDateTime& t)
{
    return QStringLiteral("%1 timeSpec %2 offset %3 %4")
        .arg(t.isValid() ? t.toMSecsSinceEpoch() : -1)
        .arg(t.timeSpec())
        .arg(t.isValid() ? t.offsetFromUtc() : 0)
        .arg(t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
}

// Every difference between two entries: each field a record has, nullness of its texts, the
// Qt::TimeSpec and offset of its times, the sign of its numbers.
QStringList differences(const JournalEntry& a, const JournalEntry& b)
{
    QStringList out;
    if (a.type != b.type || a.mode != b.mode)
        out << QStringLiteral("type or mode");
    if (timeSeen(a.time) != timeSeen(b.time))
        out << QStringLiteral("time: %1 / %2").arg(timeSeen(a.time), timeSeen(b.time));
    // With no record on one side, as for a delete entry, only presence is compared before
    // returning.
    if (!a.record || !b.record) {
        if (bool(a.record) != bool(b.record))
            out << QStringLiteral("record present in one only");
        return out;
    }
    const DmmData& x = *a.record;
    const DmmData& y = *b.record;
    // Each field a record has, compared through RecordFields::same and shown side by side when
    // they differ.
    for (const auto& [name, getter] : RecordFields::getters()) {
        if (!RecordFields::same(getter(x), getter(y)))
            out << QStringLiteral("%1: %2 / %3")
                       .arg(name, RecordFields::show(getter(x)), RecordFields::show(getter(y)));
    }
    if (timeSeen(x.receiveTime()) != timeSeen(y.receiveTime()))
        out << QStringLiteral("receive time: %1 / %2")
                   .arg(timeSeen(x.receiveTime()), timeSeen(y.receiveTime()));
    if (timeSeen(x.measureTime()) != timeSeen(y.measureTime()))
        out << QStringLiteral("measure time: %1 / %2")
                   .arg(timeSeen(x.measureTime()), timeSeen(y.measureTime()));
    // QString's == treats null and empty alike, so nullness is checked on its own.
    if (x.valueText().isNull() != y.valueText().isNull())
        out << QStringLiteral("valueText.isNull");
    // -0.0 == 0.0 is true, so the sign bits are compared separately; the "minus zero column" row
    // depends on this.
    if (std::signbit(x.value()) != std::signbit(y.value()) ||
        std::signbit(x.current()) != std::signbit(y.current()))
        out << QStringLiteral("sign of a zero");
    // Writing both records back must give the same bytes, which also covers anything the getters
    // do not reach.
    if (JournalFormat::recordLine(x) != JournalFormat::recordLine(y))
        out << QStringLiteral("lines written back differ");
    return out;
}

// A small deterministic generator, so that a failure names its case.
class Dice
{
public:
    // Same seed, same sequence: each run draws the same cases.
    explicit Dice(quint32 seed) : m_state(seed) {}
    int operator()(int n)
    {
        // Unsigned arithmetic wraps at 2^32, so this step never overflows into undefined
        // behaviour.
        m_state = m_state * 1664525u + 1013904223u;
        // Drops the low 8 bits, whose period is short in a generator of this form, then reduces to
        // 0..n-1; n must be positive, e.g. n = 10 gives one digit.
        return int((m_state >> 8) % quint32(n));
    }

private:
    quint32 m_state;
};

QString digitsText(Dice& dice, int width, bool point)
{
    QString text;
    // The point goes after digit number at, with at in 1..width-1, so it is never first or last.
    // Example: width 4 and dice(3) = 1 give at = 2, so the text takes the form dd.dd. With no
    // point, at = -1 never matches i + 1.
    const int at = point ? 1 + dice(width - 1) : -1;
    for (int i = 0; i < width; ++i) {
        text += QLatin1Char(char('0' + dice(10)));
        if (i + 1 == at)
            text += QLatin1Char('.');
    }
    return text;
}

// A flag of 0 or 1, then values bytes each in 0..high inclusive.
FrameBuilder::Block block(Dice& dice, int values, int high)
{
    FrameBuilder::Block b;
    b.flag = quint8(dice(2));
    for (int i = 0; i < values; ++i)
        b.values << quint8(dice(high + 1));
    return b;
}

// A record the tester could send: any reading, range, indicator and time, around the changes
// of daylight saving time of the zone the test runs in.
std::unique_ptr<DmmData> testerRecord(Dice& dice)
{
    // One second before 02:00 on the 2024 days of the spring and autumn clock changes, and one
    // second before the year's end. Adding 0..7199 s reaches 03:59:58, so the skipped and repeated
    // hours of a Central European zone both fall within reach.
    static const QDateTime kEdges[] = {QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59)),
                                       QDateTime(QDate(2024, 10, 27), QTime(1, 59, 59)),
                                       QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))};
    const QDateTime edge = kEdges[dice(3)].addSecs(dice(7200));
    std::unique_ptr<DmmData> d;
    // One record in eight comes from a stored frame, the rest from live frames.
    if (dice(8) == 0) {
        FrameBuilder::StoredFrame s;
        s.voltageCode = qint8(1 + dice(6));
        // One reading in ten is empty; the others have four digits, with a point in three cases
        // out of four.
        s.reading = dice(10) == 0 ? QString() : digitsText(dice, 4, dice(4) != 0);
        s.range = quint8(dice(3));
        s.overRange = quint8(dice(6) == 0);
        s.absorptionRatio = quint8(dice(256));
        s.polarizationIndex = quint8(dice(256));
        // One in ten has no measure time.
        s.measureTime = dice(10) == 0 ? QDateTime() : edge;
        d.reset(MyDmm::decodeStored(FrameBuilder::stored(s)));
    } else {
        FrameBuilder::LiveFrame f;
        f.voltage = dice(5) == 0;
        f.voltageCode = qint8(1 + dice(6));
        f.outputVoltage = digitsText(dice, 5, false);
        f.overRange = quint8(dice(8) == 0);
        f.reading = dice(10) == 0 ? QString() : digitsText(dice, 4, dice(4) != 0);
        f.range = quint8(dice(3));
        f.measureTime = dice(10) == 0 ? QDateTime() : edge;
        f.store = block(dice, 3, 9);
        f.load = block(dice, 3, 9);
        f.timing = block(dice, 2, 255);
        f.compare = block(dice, 3, 9);
        // Two more comparator values, 0..1 and 0..2, follow the three digits, making five as in
        // panelFields.
        f.compare.values << quint8(dice(2)) << quint8(dice(3));
        f.absorptionRatio = quint8(dice(256));
        f.polarizationIndex = quint8(dice(256));
        f.currentUnit = quint8(dice(3));
        f.current = digitsText(dice, 4, dice(3) != 0);
        f.acDc = quint8(dice(2));
        f.polarity = quint8(dice(2));
        f.voltageReading = digitsText(dice, 4, dice(3) != 0);
        // From 500 to 12000 in steps of 500.
        f.presetVoltage = 500 * (1 + dice(24));
        d.reset(MyDmm::decodeLive(FrameBuilder::live(f)));
    }
    // The computer's clock at the same edge, in the local zone and at a written offset.
    const QDateTime receive = edge.addMSecs(dice(1000));
    // Half keep the local zone. The other half move to a whole-hour offset from -12 h to +14 h;
    // for example, dice(27) = 26 gives +14 h, the widest one, while the "offset beyond the widest"
    // row tries +15 h.
    d->setReceiveTime(dice(2) == 0 ? receive : receive.toOffsetFromUtc(3600 * (dice(27) - 12)));
    return d;
}

} // namespace

class TestJournalLineParser : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheGeneralWay_data();
    void sameAsTheGeneralWay();
    void testerRecordsAllTakenAlike();
    void readerGivesWhatTheGeneralWayGives();
};

void TestJournalLineParser::sameAsTheGeneralWay_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fast"); // expected to be taken without the general way

    // Built once; every row is one of these with some columns changed.
    const QStringList panel = panelFields();
    const QStringList volts = voltageFields();
    // Each row holds a line without its line end and whether the fast parser must take it.
    auto row = [](const char* name, const QStringList& fields, bool fast) {
        QTest::newRow(name) << line(fields) << fast;
    };
    row("every indicator", panel, true);
    row("gigaohm", with(with(panel, "unit", "GΩ"), "value", "567000000000"), true);
    row("teraohm", with(with(panel, "unit", "TΩ"), "value", "567000000000000"), true);
    row("over range", with(with(with(panel, "value_text", " OL "), "value", ""), "over_range", "1"), true);
    row("blank display", with(with(panel, "value_text", " --- "), "value", ""), true);
    row("stored", with(panel, "origin", "stored"), true);
    row("AC voltage", volts, true);
    row("negative DC voltage",
        with(with(with(volts, "unit", "VDC"), "value_text", "-12.34"), "value", "-12.34"), true);
    row("negative over range",
        with(with(with(volts, "value_text", " -OL "), "value", ""), "over_range", "-1"), true);
    row("no measure time", with(panel, "measure_time", ""), true);
    row("no receive time", with(panel, "receive_time", ""), true);
    row("empty reading", with(with(panel, "value_text", ""), "value", ""), true);
    row("current in µA", with(panel, "current_unit", "µA"), true);
    row("current in nA", with(with(panel, "current_unit", "nA"), "current_A", "0.00000000125"), true);
    row("no current", with(with(with(panel, "current_text", ""), "current_unit", ""), "current_A", ""), true);
    row("current without a number", with(with(panel, "current_text", "----"), "current_A", ""), true);
    row("comparator without verdict", with(panel, "compare_result", ""), true);
    row("comparator passed, in GΩ", with(with(panel, "compare_limit", "250 G"), "compare_result", "Pass"),
        true);
    row("comparator invalid", with(panel, "compare_result", "Invalid"), true);
    row("timer at its ends", with(panel, "timing", "255m0s"), true);
    row("no timer", with(panel, "timing", ""), true);
    row("memory locations", with(with(panel, "store", "99999"), "load", "0"), true);
    row("ratio at its top", with(panel, "absorption_ratio", "2.55"), true);
    row("leading zeros", with(with(panel, "value_text", "0012.30"), "value", "12300000"), true);
    row("column disagreeing: the text", with(with(panel, "value_text", "567.1"), "value", "567000000"), true);
    row("column within the last digit", with(with(panel, "value_text", "567"), "value", "567400000"), true);
    row("column with blanks", with(panel, "value", " 567000000 "), true);
    row("comma inside quotes", with(volts, "value_text", " 1,2 "), true);
    // QByteArray::replace works on non-overlapping matches, so in a run ",,," only the first empty
    // field becomes "" and the next stays bare, mixing both forms on one line.
    QTest::newRow("empty quoted fields") << line(panel).replace(",,", ",\"\",") << true;
    QTest::newRow("quote inside a field")
        << line(with(panel, "test_voltage_V", "10Q2")).replace("10Q2", "10\"2") << false;
    QTest::newRow("text after a closing quote") << line(with(panel, "value_text", " OL ")) + "x" << false;
    row("text of no number beside a column", with(with(panel, "value_text", "12.3.4"), "value", "12340000"),
        true);
    // The text "-0.0" must go to the general way, while the "-0.0" column in the next row is
    // taken; differences checks that the sign survives.
    row("minus zero volts", with(with(volts, "value_text", "-0.0"), "value", "0"), false);
    row("minus zero column", with(with(volts, "value_text", "0.0"), "value", "-0.0"), true);
    // Offsets as written around the changes of daylight saving time.
    row("skipped hour at its offset", with(panel, "receive_time", "2024-03-31T02:30:00.000+01:00"), true);
    row("repeated hour, first", with(panel, "measure_time", "2024-10-27T02:30:00.000+02:00"), true);
    row("repeated hour, second", with(panel, "measure_time", "2024-10-27T02:30:00.000+01:00"), true);
    row("zero offset", with(panel, "receive_time", "2024-01-01T00:00:00.000+00:00"), true);
    row("minus zero offset", with(panel, "receive_time", "2024-01-01T00:00:00.000-00:00"), true);
    row("west, half hour", with(panel, "receive_time", "2024-06-01T23:59:59.999-10:30"), true);
    row("leap day", with(panel, "measure_time", "2024-02-29T12:00:00.001+01:00"), true);

    // Left to the general way, which takes them.
    row("unit without prefix", with(panel, "unit", "Ω"), false);
    row("current in amperes", with(panel, "current_unit", "A"), false);
    row("exponent", with(with(volts, "value_text", "2.3e2"), "value", ""), false);
    row("plus sign", with(with(volts, "value_text", "+230.5"), "value", ""), false);
    row("bare point", with(with(volts, "value_text", "230."), "value", ""), false);
    row("many digits in the column", with(with(panel, "value_text", "0.333"), "value", "333333333.3333333"),
        false);
    row("time in UTC letter", with(panel, "receive_time", "2024-04-01T12:00:00.123Z"), false);
    row("time without milliseconds", with(panel, "receive_time", "2024-04-01T12:00:00+02:00"), false);
    row("Unicode reading", with(panel, "value_text", "µ12"), false);
    row("quoted reading", with(panel, "value_text", " 1,2 \"µ\" "), false);
    row("doubled quote", with(panel, "output_voltage_text", "1\"2"), false);
    row("tab in a text", with(panel, "output_voltage_text", "10\t12"), false);
    row("micro sign in an unread column", with(volts, "current_unit", "µA"), true);
    row("other sign in an unread column", with(volts, "current_unit", "Ω"), false);
    QTest::newRow("delete marker")
        << JournalFormat::deleteLine(0, QDateTime(QDate(2024, 4, 1), QTime(13, 5))).chopped(2) << false;

    // Rejected both ways.
    row("ratio beyond a byte", with(panel, "absorption_ratio", "2.56"), false);
    row("ratio of one decimal", with(panel, "polarization_index", "1.5"), false);
    row("reading beyond the display", with(with(volts, "value_text", "12345"), "value", ""), false);
    row("column no number", with(volts, "value", "nan"), false);
    row("over range 2", with(panel, "over_range", "2"), false);
    row("test voltage of six digits", with(panel, "test_voltage_V", "123456"), false);
    row("negative preset", with(panel, "preset_voltage_V", "-1"), false);
    row("timer beyond a byte", with(panel, "timing", "256m0s"), false);
    row("timer of four digits", with(panel, "timing", "0001m5s"), false);
    row("comparator verdict unknown", with(panel, "compare_result", "Maybe"), false);
    row("comparator limit in kΩ", with(panel, "compare_limit", "100 k"), false);
    row("location of six digits", with(panel, "store", "123456"), false);
    row("location not a number", with(panel, "load", "4a"), false);
    row("unknown unit", with(panel, "unit", "kΩ"), false);
    row("unknown current unit", with(panel, "current_unit", "kA"), false);
    row("unknown kind", with(panel, "kind", "capacitance"), false);
    row("unknown origin", with(panel, "origin", "remote"), false);
    row("unknown entry", with(panel, "entry", "note"), false);
    // 2023 has no 29 February.
    row("no leap day", with(panel, "measure_time", "2023-02-29T12:00:00.001+01:00"), false);
    row("month 13", with(panel, "receive_time", "2024-13-01T12:00:00.000+01:00"), false);
    row("hour 24", with(panel, "receive_time", "2024-04-01T24:00:00.000+02:00"), false);
    row("offset beyond the widest", with(panel, "receive_time", "2024-01-01T00:00:00.000+15:00"), false);
    row("over-long reading", with(panel, "value_text", QString(17, QLatin1Char('1'))), false);
    // One field short, then one field too many.
    row("short line", panel.mid(0, panel.size() - 1), false);
    row("extra field", panel + QStringList{QString()}, false);
    // An empty QByteArray still gives a readable constData with size 0.
    QTest::newRow("empty line") << QByteArray() << false;
    QTest::newRow("header") << JournalFormat::headerLine().chopped(2) << false;
}

void TestJournalLineParser::sameAsTheGeneralWay()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fast);
    JournalEntry slow;
    const bool accepted = general(bytes, &slow);
    JournalLineParser parser;
    JournalEntry quick;
    // Given a pointer and a length, so the parser must stop at the length and not at a terminating
    // NUL.
    const bool taken = parser.parse(bytes.constData(), bytes.size(), &quick);
    QCOMPARE(taken, fast);
    // A refused line must leave no record behind. For refused rows, whether the general way
    // accepts is not checked here; the reader test covers lines that fall back.
    if (!taken) {
        QVERIFY(!quick.record);
        return;
    }
    // Any line the fast way takes, the general way must take too, giving no difference.
    QVERIFY(accepted);
    const QStringList diff = differences(quick, slow);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
    // Again with what the first line left behind (the last day, the last measure time).
    JournalEntry again;
    // Same parser, same bytes: whatever state the first call kept must not change the result.
    QVERIFY(parser.parse(bytes.constData(), bytes.size(), &again));
    QVERIFY2(differences(again, slow).isEmpty(),
             qPrintable(differences(again, slow).join(QLatin1Char('\n'))));
}

// Every record the tester can send comes back from its line the same both ways, and the fast
// way takes it.
void TestJournalLineParser::testerRecordsAllTakenAlike()
{
    // Held for the whole loop, so the edges of testerRecord fall on this zone's clock changes.
    const LocalZone zone("Europe/Berlin");
    // Fixed seed, so the failing line printed in a message comes back the same on the next run.
    Dice dice(19);
    // One parser for all 20000 lines, so each line is read with the state the previous one left.
    JournalLineParser parser;
    for (int i = 0; i < 20000; ++i) {
        const std::unique_ptr<DmmData> d = testerRecord(dice);
        const QByteArray bytes = JournalFormat::recordLine(*d).chopped(2);
        JournalEntry slow;
        // Every line written for a record must be accepted by the general way; the line goes into
        // the message.
        QVERIFY2(general(bytes, &slow), bytes.constData());
        JournalEntry quick;
        QVERIFY2(parser.parse(bytes.constData(), bytes.size(), &quick), bytes.constData());
        const QStringList diff = differences(quick, slow);
        QVERIFY2(diff.isEmpty(), qPrintable(QString::fromUtf8(bytes) + QLatin1Char('\n') + diff.join('\n')));
    }
}

// Lines of every kind in one file: the reader, which takes the common ones the fast way, gives
// the entries and the count of skipped lines that the general way gives line by line.
void TestJournalLineParser::readerGivesWhatTheGeneralWayGives()
{
    // The header is read past and not counted among the skipped lines, since rejected counts only
    // the lines below.
    QByteArray file = JournalFormat::headerLine();
    std::vector<JournalEntry> expected;
    int rejected = 0;
    const QStringList panel = panelFields();
    // The list mixes lines taken fast, lines left to the general way, a delete, lines both ways
    // refuse (over_range 2, a missing first field, binary bytes), and a repeated-hour offset.
    const QList<QByteArray> lines = {
        line(panel),
        line(with(panel, "measure_time", "")),
        line(with(panel, "over_range", "2")),
        line(with(panel, "value_text", "µ12")),
        JournalFormat::deleteLine(1, QDateTime(QDate(2024, 4, 1), QTime(13, 5))).chopped(2),
        line(voltageFields()),
        line(with(panel, "value_text", " 1,2 \"µ\" ")),
        line(panel.mid(1)),
        line(with(panel, "receive_time", "2024-10-27T02:30:00.000+01:00")),
        QByteArray("\x01\x02 binary"),
        line(panel)};
    // The expected entries and the refused count come from the general way, one line at a time.
    for (const QByteArray& l : lines) {
        file += l + "\r\n";
        JournalEntry entry;
        if (general(l, &entry))
            expected.push_back(std::move(entry));
        else
            ++rejected;
    }
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    JournalReader reader(&buffer);
    JournalEntry entry;
    size_t n = 0;
    while (reader.next(&entry)) {
        // Checked before indexing, so an extra entry fails the test and does not read past the
        // vector.
        QVERIFY(n < expected.size());
        const QStringList diff = differences(entry, expected[n]);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("entry %1: ").arg(n) + diff.join('\n')));
        // Each next() starts from an empty entry, as each expected entry did.
        entry = JournalEntry();
        ++n;
    }
    QCOMPARE(n, expected.size());
    QCOMPARE(reader.skipped(), rejected);
    // The header and every "\r\n" are counted, so the total is the whole buffer.
    QCOMPARE(reader.bytesRead(), qint64(file.size()));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestJournalLineParser)
#include "tst_journallineparser.moc"
