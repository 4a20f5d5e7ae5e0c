// The flags of a test point's tests: below the criterion, fallen against the previous test and
// the baseline (a rule of thumb), PI below its class minimum.
#include "historyflags.h"

#include <QtTest>
#include <cmath>

namespace {

// A series of tests, oldest first: corrected R60 in MΩ (NaN for none), PI (NaN for none).
struct FlagsRow
{
    // One value per test, in megaohms. NaN becomes an empty optional through maybe().
    QVector<double> r60Megaohm;
    QVector<double> pi;
    double minimumMegaohm; // NaN: no criterion
    double minimumPi;      // NaN: PI is no criterion (e.g. above 5000 MΩ)
    // The fractional fall that raises p or B. With 0.5, 1000 → 500 is not flagged, but with 0.25,
    // 1000 → 700 (a 30 % fall) is.
    double threshold;
    QStringList
        expected; // per test: letters b (below), p (fall from previous), B (fall from baseline), i (PI)
};

// NaN gives nullopt; otherwise the value is scaled, e.g. 2000 with scale 1e6 gives 2e9 Ω.
std::optional<double> maybe(double v, double scale = 1)
{
    return std::isnan(v) ? std::nullopt : std::optional<double>(v * scale);
}

// Letters are appended in the fixed order b, p, B, i, so expected strings compare exactly; "pB"
// means both falls.
QString letters(const HistoryTestFlags& f)
{
    QString s;
    if (f.belowMinimum)
        s += 'b';
    if (f.fallFromPrevious)
        s += 'p';
    if (f.fallFromBaseline)
        s += 'B';
    if (f.piBelowMinimum)
        s += 'i';
    return s;
}

} // namespace
Q_DECLARE_METATYPE(FlagsRow)

class TstHistoryFlags : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void changesAndWording();
};

void TstHistoryFlags::evaluate_data()
{
    const double n = std::nan("");
    QTest::addColumn<FlagsRow>("row");
    QTest::addRow("steady") << FlagsRow{{2000, 1900, 2100}, {3, 3, 3}, 100, 2, 0.5, {"", "", ""}};
    // 2000 → 800 is a 60 % fall from both the previous test and the baseline. 790 is about 1 %
    // below 800 but 60.5 % below 2000, so it gets only B.
    QTest::newRow("one fall of 60 %") << FlagsRow{{2000, 800, 790}, {3, 3, 3}, 100, 2, 0.5, {"", "pB", "B"}};
    // Each step falls 40 %, under the threshold, but 360 is 64 % below the baseline 1000.
    QTest::newRow("two falls of 40 % pass the previous, not the baseline")
        << FlagsRow{{1000, 600, 360}, {n, n, n}, n, n, 0.5, {"", "", "B"}};
    // 500 is exactly half of 1000 and is not flagged, so a fall must be strictly greater than the
    // threshold.
    QTest::addRow("exactly half is not more than half") << FlagsRow{{1000, 500}, {n, n}, n, n, 0.5, {"", ""}};
    QTest::addRow("a tighter threshold") << FlagsRow{{1000, 700}, {n, n}, n, n, 0.25, {"", "pB"}};
    // 90 MΩ is below the 100 MΩ minimum and PI 1.7 is below 2. The fall 150 → 90 is 40 %, so there
    // is no p or B.
    QTest::addRow("below the minimum and PI low") << FlagsRow{{150, 90}, {2.5, 1.7}, 100, 2, 0.5, {"", "bi"}};
    // With minimumPi NaN, low PI values raise no i.
    QTest::addRow("PI no criterion above 5000 MΩ")
        << FlagsRow{{8000, 9000}, {1.1, 1.0}, 100, n, 0.5, {"", ""}};
    // Tests with no corrected value get no flags and are passed over. 400 is therefore compared
    // with 1000 both as previous and as baseline: a 60 % fall.
    QTest::addRow("tests without a corrected value are skipped, the baseline is the first with one")
        << FlagsRow{{n, 1000, n, 400}, {n, n, n, n}, n, n, 0.5, {"", "", "", "pB"}};
    // 900 is a rise from 300, and only 10 % below the baseline 1000, so it raises nothing.
    QTest::addRow("rise after a fall") << FlagsRow{{1000, 300, 900}, {n, n, n}, n, n, 0.5, {"", "pB", ""}};
}

void TstHistoryFlags::evaluate()
{
    QFETCH(FlagsRow, row);
    QVector<HistoryTrendPoint> series;
    for (int i = 0; i < row.r60Megaohm.size(); ++i) {
        HistoryTrendPoint p;
        // Test ids start at 1; every point here carries the same criteria.
        p.testId = i + 1;
        p.r60CorrectedOhm = maybe(row.r60Megaohm[i], 1e6);
        p.pi = maybe(row.pi[i]);
        p.criterionMinimumOhm = maybe(row.minimumMegaohm, 1e6);
        p.criterionMinimumPi = maybe(row.minimumPi);
        series.append(p);
    }
    const QVector<HistoryTestFlags> flags = HistoryFlags::evaluate(series, row.threshold);
    // evaluate returns one entry per point, including points without a value.
    QCOMPARE(flags.size(), series.size());
    QStringList got;
    for (const HistoryTestFlags& f : flags)
        got << letters(f);
    QCOMPARE(got, row.expected);
}

// No criteria are set and the threshold is left at evaluate's default; the wording checked below
// names more than 50 %.
void TstHistoryFlags::changesAndWording()
{
    QVector<HistoryTrendPoint> series;
    for (double megaohm : {2000.0, 1500.0, 600.0}) {
        HistoryTrendPoint p;
        p.r60CorrectedOhm = megaohm * 1e6;
        series.append(p);
    }
    const QVector<HistoryTestFlags> flags = HistoryFlags::evaluate(series);
    // The first test has no previous test and is itself the baseline, so both changes are empty.
    QVERIFY(!flags[0].changeFromPreviousPercent && !flags[0].changeFromBaselinePercent);
    // The change is (1500 − 2000) / 2000 = −25 %.
    QCOMPARE(*flags[1].changeFromBaselinePercent, -25.0);
    // (600 − 1500) / 1500 = −60 % from the previous test, and (600 − 2000) / 2000 = −70 % from the
    // baseline.
    QCOMPARE(*flags[2].changeFromPreviousPercent, -60.0);
    QCOMPARE(*flags[2].changeFromBaselinePercent, -70.0);
    // describe gives one line per raised fall: flags[2] has both (60 % and 70 %), while flags[1]
    // at 25 % has none and gives an empty list.
    const QStringList lines = HistoryFlags::describe(flags[2]);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0],
             QString("corrected 1-minute resistance fell 60 % since the previous test (rule of thumb: "
                     "more than 50 %)"));
    QVERIFY(lines[1].contains("70 % since the baseline"));
    QVERIFY(HistoryFlags::describe(flags[1]).isEmpty());
}

QTEST_GUILESS_MAIN(TstHistoryFlags)
#include "tst_historyflags.moc"
