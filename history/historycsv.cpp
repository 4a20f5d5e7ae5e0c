/*
 * Turns one stored HistoryTest into the text fields of a CSV row whose header is the test list's
 * own columns plus saved_at. Each reading mark becomes "OL", an ohm text or an empty field, ratios
 * print with two decimals, and every time is printed in UTC with the journal's time format.
 */
#include "historycsv.h"

#include "journalformat.h"
#include "testcsv.h"

namespace {

QString mark(const HistoryMark& m)
{
    switch (m.state) {
    case HistoryMark::State::OverRange:
        return QStringLiteral("OL");
    case HistoryMark::State::Value:
        return TestCsv::ohmsText(m.ohm);
    case HistoryMark::State::Absent:
        break;
    }
    return QString();
}

QString ratio(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

// A pass or an empty verdict prints alone; any other verdict is followed by its reason after a
// colon, so verdict "x" with reason "y" prints "x:y".
QString verdict(const HistoryTest& t)
{
    if (t.verdict.isEmpty() || t.verdict == QLatin1String("pass"))
        return t.verdict;
    return t.verdict + QLatin1Char(':') + t.verdictReason;
}

} // namespace

QStringList HistoryCsv::header()
{
    return TestCsv::header(false) << QStringLiteral("saved_at");
}

QStringList HistoryCsv::fields(int number, const HistoryTest& t)
{
    QStringList f;
    f << QString::number(number);
    f << JournalFormat::timeText(t.start.toUTC());
    // A test without a valid end reuses its start here, as save does when storing it.
    f << JournalFormat::timeText((t.end.isValid() ? t.end : t.start).toUTC());
    f << QString::number(t.durationSeconds, 'f', 1);
    f << (t.presetVoltage > 0 ? QString::number(t.presetVoltage) : QString());
    f << mark(t.r15) << mark(t.r30) << mark(t.r60) << mark(t.r600);
    f << ratio(t.dar) << ratio(t.dar15) << ratio(t.pi);
    f << ratio(t.testerDar) << ratio(t.testerPi);
    // The corrected R60 and factor columns are filled only when a factor was kept; without a
    // corrected value, the raw R60 mark fills that column.
    if (t.correctionFactor) {
        f << (t.r60CorrectedOhm ? TestCsv::ohmsText(*t.r60CorrectedOhm) : mark(t.r60));
        f << QString::number(*t.correctionFactor, 'g', 4);
    } else {
        f << QString() << QString();
    }
    f << verdict(t);
    f << JournalFormat::timeText(t.savedAt.toUTC());
    return f;
}
