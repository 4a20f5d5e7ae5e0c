#include "testfinder.h"

#include "dmmdata.h"
#include "journalentry.h"
#include "threadedjournalreader.h"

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

// Ohms of an in-range reading; false when the reading is no number.
bool ohms(const DmmData& r, double* value)
{
    static const double kScale[] = {1e6, 1e9, 1e12};
    const int unit = r.unitIndex();
    if (unit < 0 || unit > 2 || !std::isfinite(r.value()) || r.value() < 0.0)
        return false;
    if (r.value() == 0.0) {
        // 0 is also what a text that is no number converts to.
        bool ok = false;
        r.valueText().trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    *value = r.value() * kScale[unit];
    return true;
}

} // namespace

TestFinder::TestFinder(QObject* parent) : QObject(parent) {}

void TestFinder::addRecord(const DmmData& record)
{
    addRecord(record, record.receiveTime());
}

void TestFinder::addRecord(const DmmData& record, const QDateTime& receiveTime)
{
    if (m_expected > 0)
        --m_expected;
    // A record without a time keeps the clock where it was.
    const qint64 ms = receiveTime.isValid() ? receiveTime.toMSecsSinceEpoch() : m_lastMs;
    if (record.mode() != 0) {
        endCurrent(InsulationTest::End::KindChanged);
        m_previousTimer = -1;
        return;
    }
    if (record.dataType() == 0) {
        addStored(record, ms, receiveTime);
        return;
    }
    if (record.load().enabled) {
        endCurrent(InsulationTest::End::Recall);
        m_recallLocation = location(record.load());
        m_previousTimer = -1;
        return;
    }

    const bool blank = !record.isValid() || record.valueText() == kBlank;
    const int timer = timerSeconds(record.timing());
    const bool counting = timer >= 0 && m_previousTimer >= 0 && timer > m_previousTimer;
    const bool on = !blank && (record.outputVoltage() > 0 || counting);

    if (m_current >= 0) {
        InsulationTest& test = m_tests[m_current];
        if (blank) {
            endCurrent(InsulationTest::End::Blank);
        } else if (record.presetVoltage() != test.presetVoltage) {
            endCurrent(InsulationTest::End::PresetChanged);
        } else if (timer >= 0 && m_previousTimer >= 0 && timer < m_previousTimer) {
            endCurrent(InsulationTest::End::TimerReset);
        } else if (!on) {
            endCurrent(InsulationTest::End::OutputOff);
        } else {
            append(test, record, ms, timer, receiveTime);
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
    test.presetVoltage = record.presetVoltage();
    test.startTime = receiveTime.isValid() ? receiveTime : QDateTime::fromMSecsSinceEpoch(ms);
    test.measureTime = record.measureTime();
    test.endTime = test.startTime;
    test.timed = timer >= 0;
    m_startMs = ms;
    m_anchorTimer = -1;
    append(test, record, ms, timer, receiveTime);
    if (test.samples.isEmpty())
        return; // a reading that is no number starts nothing
    test.samples.reserve(kReservedSamples);
    m_tests.append(std::move(test));
    m_current = m_tests.size() - 1;
    emit testStarted(m_current);
}

void TestFinder::append(InsulationTest& test, const DmmData& record, qint64 ms, int timer,
                        const QDateTime& receiveTime)
{
    InsulationTest::Sample s;
    s.overRange = record.overload() != 0;
    if (s.overRange)
        s.ohms = std::numeric_limits<double>::quiet_NaN();
    else if (!ohms(record, &s.ohms))
        return;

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
    s.outputVoltage = record.outputVoltage();
    s.testerDar = quint16(qBound(0, record.absorptionRatio(), 65535));
    s.testerPi = quint16(qBound(0, record.polarizationIndex(), 65535));
    // Beyond the room every test starts with, the test is a long one: it is given room for the
    // rest of the stream (a test that ends early gives back what it did not use), and an eighth
    // more, so that a count a little short does not make it copy everything again at the end.
    const int size = test.samples.size();
    if (size >= kReservedSamples && size == test.samples.capacity() && m_expected > 0) {
        const qint64 needed = size + 1 + m_expected;
        test.samples.reserve(int(qMin<qint64>(needed + needed / 8, std::numeric_limits<int>::max())));
    }
    test.samples.append(s);
    if (receiveTime.isValid())
        test.endTime = receiveTime;
    const int stored = location(record.store());
    if (stored >= 0)
        test.memoryLocation = stored;
}

void TestFinder::addStored(const DmmData& record, qint64 ms, const QDateTime& receiveTime)
{
    InsulationTest test;
    test.origin = InsulationTest::Origin::Stored;
    test.end = InsulationTest::End::Single;
    test.startTime = receiveTime.isValid() ? receiveTime : QDateTime::fromMSecsSinceEpoch(ms);
    test.endTime = test.startTime;
    test.measureTime = record.measureTime();
    test.memoryLocation = m_recallLocation;
    m_recallLocation = -1;
    InsulationTest::Sample s;
    s.overRange = record.overload() != 0;
    if (s.overRange)
        s.ohms = std::numeric_limits<double>::quiet_NaN();
    else if (record.valueText() == kBlank || !record.isValid() || !ohms(record, &s.ohms))
        return;
    s.receiveMs = ms;
    s.testerDar = quint16(qBound(0, record.absorptionRatio(), 65535));
    s.testerPi = quint16(qBound(0, record.polarizationIndex(), 65535));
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
    // The lines are parsed on a second thread while the tests are found on this one.
    ThreadedJournalReader reader(device);
    while (const JournalEntry* entry = reader.next()) {
        if (entry->type == JournalEntry::Type::Delete)
            cleared(entry->mode);
        else if (entry->record)
            addRecord(*entry->record);
    }
    finish();
    if (entries)
        *entries = reader.entries();
    if (skipped)
        *skipped = reader.skipped();
    return reader.entries() > 0 || reader.skipped() == 0;
}
