#include "testfinder.h"

#include "dmmdata.h"
#include "journalentry.h"
#include "threadedjournalitems.h"

#include <QtMath>
#include <cmath>
#include <limits>

namespace {

const QString kBlank = QStringLiteral(" --- ");
// Frames that share a timer second stay inside it.
constexpr double kMaxFraction = 0.999;
// Room for a ten-minute test at two frames a second, so that a test's readings are not copied
// again and again as they grow; what is left over goes when the test ends.
constexpr int kReservedSamples = 1280;
// A test of days holds millions of these.
static_assert(sizeof(InsulationTest::Sample) <= 32, "a sample grew");

int location(const DmmParam& p)
{
    if (!p.enabled || p.values.size() < 3)
        return -1;
    return 100 * p.values.at(0).toInt() + 10 * p.values.at(1).toInt() + p.values.at(2).toInt();
}

// Timer seconds, or -1 when the frame does not show the timer.
int timerSeconds(const DmmParam& timing)
{
    if (!timing.enabled || timing.values.size() < 2)
        return -1;
    return 60 * timing.values.at(0).toInt() + timing.values.at(1).toInt();
}

// Ohms of an in-range reading; false when the reading is no number. text: its value text.
bool ohms(const DmmData& r, const QString& text, double* value)
{
    static const double kScale[] = {1e6, 1e9, 1e12};
    const int unit = r.unitIndex();
    if (unit < 0 || unit > 2 || !std::isfinite(r.value()) || r.value() < 0.0)
        return false;
    if (r.value() == 0.0) {
        // 0 is also what a text that is no number converts to.
        bool ok = false;
        text.trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    *value = r.value() * kScale[unit];
    return true;
}

} // namespace

TestFinder::Reading::Time TestFinder::Reading::Time::of(const QDateTime& time)
{
    Time t;
    t.valid = time.isValid();
    if (!t.valid)
        return t;
    t.ms = time.toMSecsSinceEpoch();
    const Qt::TimeSpec zone = time.timeSpec();
    t.atOffset = zone == Qt::OffsetFromUTC || zone == Qt::UTC;
    if (t.atOffset)
        t.offset = time.offsetFromUtc();
    else
        t.kept = time;
    return t;
}

QDateTime TestFinder::Reading::Time::toDateTime() const
{
    if (!atOffset)
        return kept;
    // An offset of 0 makes a time in UTC, as it was.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

void TestFinder::Reading::Time::assignTo(QDateTime* time) const
{
    // A running test's end moves with every reading: its time is changed, not made again.
    if (atOffset && time->isValid()) {
        const Qt::TimeSpec zone = time->timeSpec();
        if ((zone == Qt::OffsetFromUTC || zone == Qt::UTC) && time->offsetFromUtc() == offset) {
            time->setMSecsSinceEpoch(ms);
            return;
        }
    }
    *time = toDateTime();
}

namespace {

// A record's time without making a QDateTime when the record holds it as numbers.
template <typename AtOffset, typename Get>
TestFinder::Reading::Time timeOf(const DmmData& record, AtOffset atOffset, Get get)
{
    TestFinder::Reading::Time t;
    if ((record.*atOffset)(&t.ms, &t.offset)) {
        t.valid = true;
        t.atOffset = true;
        return t;
    }
    return TestFinder::Reading::Time::of((record.*get)());
}

} // namespace

TestFinder::Reading TestFinder::reading(const DmmData& record)
{
    Reading r = reading(record, QDateTime());
    r.receive = timeOf(record, &DmmData::receiveTimeAtOffset, &DmmData::receiveTime);
    return r;
}

TestFinder::Reading TestFinder::reading(const DmmData& record, const QDateTime& receiveTime)
{
    Reading r;
    r.receive = Reading::Time::of(receiveTime);
    r.measure = timeOf(record, &DmmData::measureTimeAtOffset, &DmmData::measureTime);
    r.mode = record.mode();
    r.dataType = record.dataType();
    r.recall = record.load().enabled;
    r.loadLocation = location(record.load());
    r.storeLocation = location(record.store());
    r.timer = timerSeconds(record.timing());
    r.outputVoltage = record.outputVoltage();
    r.presetVoltage = record.presetVoltage();
    r.testerDar = quint16(qBound(0, record.absorptionRatio(), 65535));
    r.testerPi = quint16(qBound(0, record.polarizationIndex(), 65535));
    r.overRange = record.overload() != 0;
    const QString text = record.valueText();
    r.blank = !record.isValid() || text == kBlank;
    r.number = ohms(record, text, &r.ohms);
    return r;
}

TestFinder::TestFinder(QObject* parent) : QObject(parent) {}

void TestFinder::addRecord(const DmmData& record)
{
    addReading(reading(record));
}

void TestFinder::addRecord(const DmmData& record, const QDateTime& receiveTime)
{
    addReading(reading(record, receiveTime));
}

void TestFinder::addReading(const Reading& record)
{
    if (m_expected > 0)
        --m_expected;
    // A record without a time keeps the clock where it was.
    const qint64 ms = record.receive.valid ? record.receive.ms : m_lastMs;
    if (record.mode != 0) {
        endCurrent(InsulationTest::End::KindChanged);
        m_previousTimer = -1;
        return;
    }
    if (record.dataType == 0) {
        addStored(record, ms);
        return;
    }
    if (record.recall) {
        endCurrent(InsulationTest::End::Recall);
        m_recallLocation = record.loadLocation;
        m_previousTimer = -1;
        return;
    }

    const bool blank = record.blank;
    const int timer = record.timer;
    const bool counting = timer >= 0 && m_previousTimer >= 0 && timer > m_previousTimer;
    const bool on = !blank && (record.outputVoltage > 0 || counting);

    if (m_current >= 0) {
        InsulationTest& test = m_tests[m_current];
        if (blank) {
            endCurrent(InsulationTest::End::Blank);
        } else if (record.presetVoltage != test.presetVoltage) {
            endCurrent(InsulationTest::End::PresetChanged);
        } else if (timer >= 0 && m_previousTimer >= 0 && timer < m_previousTimer) {
            endCurrent(InsulationTest::End::TimerReset);
        } else if (!on) {
            endCurrent(InsulationTest::End::OutputOff);
        } else {
            append(test, record, ms);
            m_previousTimer = timer;
            m_lastMs = ms;
            emit testUpdated(m_current);
            return;
        }
    }
    m_previousTimer = timer;
    m_lastMs = ms;
    if (!on)
        return;

    InsulationTest test;
    test.presetVoltage = record.presetVoltage;
    test.startTime = record.receive.valid ? record.receive.toDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
    test.measureTime = record.measure.toDateTime();
    test.endTime = test.startTime;
    test.timed = timer >= 0;
    m_startMs = ms;
    m_anchorTimer = -1;
    append(test, record, ms);
    if (test.samples.isEmpty())
        return; // a reading that is no number starts nothing
    test.samples.reserve(kReservedSamples);
    m_tests.append(std::move(test));
    m_current = m_tests.size() - 1;
    emit testStarted(m_current);
}

void TestFinder::append(InsulationTest& test, const Reading& record, qint64 ms)
{
    InsulationTest::Sample s;
    s.overRange = record.overRange;
    if (s.overRange)
        s.ohms = std::numeric_limits<double>::quiet_NaN();
    else if (record.number)
        s.ohms = record.ohms;
    else
        return;

    const int timer = record.timer;
    const double last = test.samples.isEmpty() ? 0.0 : test.samples.last().seconds;
    if (timer >= 0) {
        if (timer != m_anchorTimer) {
            m_anchorTimer = timer;
            m_anchorMs = ms;
        }
        s.seconds = timer + qBound(0.0, (ms - m_anchorMs) / 1000.0, kMaxFraction);
        test.timed = true;
    } else if (test.timed && !test.samples.isEmpty()) {
        s.seconds = last + qMax<qint64>(0, ms - test.samples.last().receiveMs) / 1000.0;
    } else {
        s.seconds = qMax<qint64>(0, ms - m_startMs) / 1000.0;
    }
    s.seconds = qMax(s.seconds, last);
    s.receiveMs = ms;
    s.outputVoltage = record.outputVoltage;
    s.testerDar = record.testerDar;
    s.testerPi = record.testerPi;
    // Beyond the room every test starts with, the test is a long one: it is given room for the
    // rest of the stream (a test that ends early gives back what it did not use), and an eighth
    // more, so that a count a little short does not make it copy everything again at the end.
    const int size = test.samples.size();
    if (size >= kReservedSamples && size == test.samples.capacity() && m_expected > 0) {
        const qint64 needed = size + 1 + m_expected;
        test.samples.reserve(int(qMin<qint64>(needed + needed / 8, std::numeric_limits<int>::max())));
    }
    test.samples.append(s);
    if (record.receive.valid)
        record.receive.assignTo(&test.endTime);
    if (record.storeLocation >= 0)
        test.memoryLocation = record.storeLocation;
}

void TestFinder::addStored(const Reading& record, qint64 ms)
{
    InsulationTest test;
    test.origin = InsulationTest::Origin::Stored;
    test.end = InsulationTest::End::Single;
    test.startTime = record.receive.valid ? record.receive.toDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
    test.endTime = test.startTime;
    test.measureTime = record.measure.toDateTime();
    test.memoryLocation = m_recallLocation;
    m_recallLocation = -1;
    InsulationTest::Sample s;
    s.overRange = record.overRange;
    if (s.overRange)
        s.ohms = std::numeric_limits<double>::quiet_NaN();
    else if (record.blank || !record.number)
        return;
    else
        s.ohms = record.ohms;
    s.receiveMs = ms;
    s.testerDar = record.testerDar;
    s.testerPi = record.testerPi;
    test.samples.append(s);
    m_tests.append(test);
    const int index = m_tests.size() - 1;
    emit testStarted(index);
    emit testEnded(index);
}

void TestFinder::endCurrent(InsulationTest::End why)
{
    if (m_current < 0)
        return;
    const int index = m_current;
    m_tests[index].end = why;
    // A test that stopped early gives back the room it did not use.
    QVector<InsulationTest::Sample>& samples = m_tests[index].samples;
    if (samples.capacity() - samples.size() > samples.size())
        samples.squeeze();
    m_current = -1;
    emit testEnded(index);
}

void TestFinder::linkClosed()
{
    endCurrent(InsulationTest::End::LinkClosed);
    m_previousTimer = -1;
}

void TestFinder::cleared(int mode)
{
    if (mode != 0)
        return;
    endCurrent(InsulationTest::End::Cleared);
}

void TestFinder::finish()
{
    endCurrent(InsulationTest::End::StreamEnd);
    m_previousTimer = -1;
    m_expected = 0;
}

void TestFinder::reset()
{
    m_tests.clear();
    m_current = -1;
    m_previousTimer = -1;
    m_anchorTimer = -1;
    m_recallLocation = -1;
    m_expected = 0;
}

void TestFinder::restoreFrom(const TestFinder& other)
{
    m_tests = other.m_tests;
    m_current = other.m_current;
    m_previousTimer = other.m_previousTimer;
    m_anchorTimer = other.m_anchorTimer;
    m_anchorMs = other.m_anchorMs;
    m_startMs = other.m_startMs;
    m_lastMs = other.m_lastMs;
    m_recallLocation = other.m_recallLocation;
    m_expected = other.m_expected;
}

bool TestFinder::readJournal(QIODevice* device, int* entries, int* skipped)
{
    // The lines are parsed on a second thread while the tests are found on this one. What
    // crosses between them is what the finder takes of each record, made on the reading thread.
    struct Item
    {
        JournalEntry::Type type = JournalEntry::Type::Record;
        int mode = 0;
        bool record = false;
        Reading reading;
    };
    ThreadedJournalItems<Item> reader(device, [](JournalEntry& entry) {
        Item item;
        item.type = entry.type;
        item.mode = entry.mode;
        item.record = entry.record != nullptr;
        if (item.record)
            item.reading = reading(*entry.record);
        return item;
    });
    while (const Item* item = reader.next()) {
        if (item->type == JournalEntry::Type::Delete)
            cleared(item->mode);
        else if (item->record)
            addReading(item->reading);
    }
    finish();
    if (entries)
        *entries = reader.entries();
    if (skipped)
        *skipped = reader.skipped();
    return reader.entries() > 0 || reader.skipped() == 0;
}
