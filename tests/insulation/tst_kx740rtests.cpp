// kx740r-tests as a process, on journals written by the program's journal writer from the
// simulator's frames and on bad input.
#include "csvline.h"
#include "journalformat.h"
#include "teststream.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every run is expected to print this exact column list first. With --until given, three
// pi_estimate columns follow it.
const QString kHeader =
    QStringLiteral("test,start,end,duration_s,preset_voltage_V,r15_ohm,r30_ohm,r60_ohm,r600_ohm,dar,dar15,pi,"
                   "tester_dar,tester_pi,r60_corrected_ohm,correction_factor,verdict");

// Outcome of one process run. exitCode stays -1 when the process does not finish within 120000 ms.
// A default Run is also returned when any output line is not valid CSV, or has a different field
// count than the header, so a test's exitCode check then fails.
struct Run
{
    int exitCode = -1;
    QString header;
    // Each row maps a header column name to that row's field text, so tests look columns up by
    // name; an absent name reads as an empty string.
    QVector<QMap<QString, QString>> rows;
    // Standard error split into its non-empty lines, so a single message gives a list of size 1.
    QStringList errors;
};

Run run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KX740R_TESTS), args);
    Run r;
    // A timeout or a failed start both leave exitCode at -1, with no rows or errors read.
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.errors = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Output is split on '\n' and a trailing '\r' is chopped, so CRLF and LF output parse the
    // same. The empty piece after the final line end is skipped.
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    QStringList names;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringList fields;
        if (!CsvLine::split(line, &fields))
            return Run();
        // The first non-empty line is the header: its fields become the column names and are
        // rejoined with commas into r.header, which is compared against kHeader as field text, not
        // as raw bytes.
        if (names.isEmpty()) {
            names = fields;
            r.header = names.join(QLatin1Char(','));
            continue;
        }
        if (fields.size() != names.size())
            return Run();
        QMap<QString, QString> row;
        for (int i = 0; i < names.size(); ++i)
            row[names.at(i)] = fields.at(i);
        r.rows << row;
    }
    return r;
}

// Digits with an optional fraction, e.g. "560000000" or "1.5"; exponent forms, signs and "OL" do
// not match.
bool plainOhms(const QString& text)
{
    return QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)?$")).match(text).hasMatch();
}

// Exactly two decimals: "1.06" matches, while "1.1" and "1.060" do not.
bool twoDecimals(const QString& text)
{
    return QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(text).hasMatch();
}

} // namespace

class TestKx740rTests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void insulationJournal();
    void watchedUntil();
    void storedResults();
    void badInput_data();
    void badInput();
    void unreadable_data();
    void unreadable();

private:
    QString journal(const QString& name, const TestStream::Records& records);
    // Holds every journal written by this test case, including the per-row files of badInput and
    // the paths of unreadable.
    QTemporaryDir m_dir;
    // Path of the "insulation" scenario journal, written once in initTestCase and reused by
    // insulationJournal, watchedUntil and the option checks in unreadable.
    QString m_insulation;
};

// Returns an empty string when writeJournal reports failure, which initTestCase checks with
// isEmpty.
QString TestKx740rTests::journal(const QString& name, const TestStream::Records& records)
{
    const QString path = m_dir.filePath(name);
    return TestStream::writeJournal(records, path) ? path : QString();
}

void TestKx740rTests::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_insulation =
        journal(QStringLiteral("insulation.csv"), TestStream::scenario(QStringLiteral("insulation")));
    QVERIFY(!m_insulation.isEmpty());
}

void TestKx740rTests::insulationJournal()
{
    const Run r = run({m_insulation, QStringLiteral("--temperature"), QStringLiteral("30"),
                       QStringLiteral("--rated-kv"), QStringLiteral("6.6"), QStringLiteral("--winding"),
                       QStringLiteral("form"), QStringLiteral("--class"), QStringLiteral("F")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.errors.isEmpty());
    QCOMPARE(r.header, kHeader);
    // The insulation scenario gives three tests: a complete one, a damp cable stopped early and
    // open leads.
    QCOMPARE(r.rows.size(), 3);

    const auto& good = r.rows.at(0);
    QCOMPARE(good["test"], QStringLiteral("1"));
    QCOMPARE(good["duration_s"], QStringLiteral("600.0"));
    QCOMPARE(good["preset_voltage_V"], QStringLiteral("1000"));
    QVERIFY(good["start"].startsWith(QLatin1String("2024-04-01T13:05:")));
    for (const char* column : {"r15_ohm", "r30_ohm", "r60_ohm", "r600_ohm", "r60_corrected_ohm"})
        QVERIFY2(plainOhms(good[column]), column);
    for (const char* column : {"dar", "dar15", "pi", "tester_dar", "tester_pi"})
        QVERIFY2(twoDecimals(good[column]), column);
    // The computed ratios may differ from the tester's own by at most 0.02 for DAR and 0.03 for
    // PI.
    QVERIFY(qAbs(good["dar"].toDouble() - good["tester_dar"].toDouble()) <= 0.02);
    QVERIFY(qAbs(good["pi"].toDouble() - good["tester_pi"].toDouble()) <= 0.03);
    // At 30 °C the factor is 0.5, and the corrected r60 must be r60 times 0.5 to within a relative
    // 1e-3.
    QCOMPARE(good["correction_factor"], QStringLiteral("0.5"));
    QVERIFY(qAbs(good["r60_corrected_ohm"].toDouble() / good["r60_ohm"].toDouble() - 0.5) < 1e-3);
    QCOMPARE(good["verdict"], QStringLiteral("pass"));

    // The damp cable stopped at 2 s; the open leads read over range after the ramp.
    QCOMPARE(r.rows.at(1)["duration_s"], QStringLiteral("2.0"));
    QCOMPARE(r.rows.at(1)["r15_ohm"], QString());
    QCOMPARE(r.rows.at(1)["dar"], QString());
    QCOMPARE(r.rows.at(1)["verdict"],
             QStringLiteral("incomplete:no reading at 1 min (test ran 2 s); no PI: no reading at 10 min"));
    QCOMPARE(r.rows.at(2)["r15_ohm"], QString());
    QCOMPARE(r.rows.at(2)["verdict"], r.rows.at(1)["verdict"]);

    // The PI criterion of class F at 20 °C reference: the corrected value changes, not the ratios.
    const Run at20 = run({m_insulation, QStringLiteral("--temperature"), QStringLiteral("30"),
                          QStringLiteral("--reference"), QStringLiteral("20"), QStringLiteral("--rated-kv"),
                          QStringLiteral("6.6"), QStringLiteral("--class"), QStringLiteral("F")});
    // With --reference 20 the same 30 °C reading gets factor 2 instead of 0.5. PI stays identical
    // because it is a ratio of two readings.
    QCOMPARE(at20.rows.at(0)["correction_factor"], QStringLiteral("2"));
    QCOMPARE(at20.rows.at(0)["pi"], good["pi"]);
}

void TestKx740rTests::watchedUntil()
{
    // --until 180 evaluates each test as if it stopped at 180 s. There is then no 10 min reading,
    // so r600 and PI are empty, and the estimate columns are added to the header.
    const Run r = run({m_insulation, QStringLiteral("--until"), QStringLiteral("180"),
                       QStringLiteral("--temperature"), QStringLiteral("40"), QStringLiteral("--rated-kv"),
                       QStringLiteral("1"), QStringLiteral("--class"), QStringLiteral("B")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.header, kHeader + QStringLiteral(",pi_estimate,pi_estimate_low,pi_estimate_high"));
    const auto& good = r.rows.at(0);
    QCOMPARE(good["duration_s"], QStringLiteral("180.0"));
    QCOMPARE(good["r600_ohm"], QString());
    QCOMPARE(good["pi"], QString());
    QCOMPARE(good["tester_pi"], QString()); // the tester shows its PI only at 10 min
    QVERIFY(twoDecimals(good["tester_dar"]));
    QCOMPARE(good["verdict"], QStringLiteral("incomplete:no PI: no reading at 10 min"));
    const double low = good["pi_estimate_low"].toDouble();
    const double estimate = good["pi_estimate"].toDouble();
    const double high = good["pi_estimate_high"].toDouble();
    QVERIFY(twoDecimals(good["pi_estimate"]));
    QVERIFY(low <= estimate && estimate <= high);
    // The estimate band must contain 2.4; on failure the message prints the band as low..high.
    QVERIFY2(low <= 2.4 && 2.4 <= high, qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
    // Too early to say for the short tests.
    QCOMPARE(r.rows.at(1)["pi_estimate"], QString());
}

void TestKx740rTests::storedResults()
{
    const QString path =
        journal(QStringLiteral("mixed.csv"), TestStream::scenario(QStringLiteral("mixed"), 30.0));
    const Run r = run({path});
    QCOMPARE(r.exitCode, 0);
    // The mixed scenario gives three timed tests followed by twelve stored results. Rows 3 to 14
    // are the stored ones, with no duration and no r60.
    QCOMPARE(r.rows.size(), 3 + 12);
    for (int i = 3; i < 15; ++i) {
        QCOMPARE(r.rows.at(i)["verdict"],
                 QStringLiteral("incomplete:stored result without its readings over time"));
        QCOMPARE(r.rows.at(i)["duration_s"], QString());
        QCOMPARE(r.rows.at(i)["r60_ohm"], QString());
    }
}

void TestKx740rTests::badInput_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("args");
    // In the expected list, "rows" checks the row count, "stderr" checks the only stderr line, and
    // any other key compares that column of the first row.
    QTest::addColumn<QStringList>("expected"); // "column=value" of the first row, and "rows=N"

    // Temperature, rated voltage and class are all given, so a verdict can be judged rather than
    // reported as missing input.
    const QStringList judged = {QStringLiteral("--temperature"), QStringLiteral("40"),
                                QStringLiteral("--rated-kv"),    QStringLiteral("1"),
                                QStringLiteral("--class"),       QStringLiteral("F")};
    // Concatenates the record lines of every record in the stream; each line carries its own line
    // end.
    const auto lines = [](TestStream& s) {
        QByteArray all;
        for (const auto& r : s.records())
            all += JournalFormat::recordLine(*r);
        return all;
    };
    QByteArray header = JournalFormat::headerLine();

    {
        TestStream s;
        s.timedTest(0, 0, 70, 800.0);
        s.blank(71000);
        QByteArray body = lines(s);
        QList<QByteArray> l = body.split('\n');
        // Gaps: every third line lost; a cut line in the middle; a binary line.
        QByteArray damaged = header;
        for (int i = 0; i < l.size(); ++i) {
            if (i % 3 == 1 || l.at(i).isEmpty())
                continue;
            // Splitting on '\n' leaves any '\r' on the piece, so appending '\n' restores the
            // original line end.
            damaged += i == 40 ? l.at(i).left(30) + "\n" : l.at(i) + '\n';
            if (i == 60) {
                static const char binary[] = "\x00\xff\xfe binary\n";
                // sizeof - 1 drops only the terminating zero, keeping the leading NUL byte inside
                // the line.
                damaged += QByteArray(binary, sizeof(binary) - 1);
            }
        }
        QTest::newRow("gaps and cut lines") << damaged << judged
                                            << QStringList{"rows=1", "duration_s=70.0",
                                                           "verdict=incomplete:no PI: no "
                                                           "reading at 10 min"};
    }
    {
        TestStream s;
        s.timedTest(0, 0, 20, 800.0);
        // A voltage record between two timed tests separates them into two rows; the first row is
        // the 20 s test.
        s.voltage(20500);
        s.timedTest(21000, 0, 10, 800.0);
        QTest::newRow("mixed kinds") << header + lines(s) << judged
                                     << QStringList{"rows=2", "duration_s=20.0"};
    }
    {
        TestStream s;
        // Live readings without a timer (-1), one a second from 0 to 70 s, at 500 + n. The 60 s
        // reading gives r60 = 560000000 Ω, and r60 / r30 = 560 / 530 ≈ 1.057, printed as dar 1.06.
        for (int n = 0; n <= 70; ++n)
            s.live(n * 1000, -1, 500.0 + n);
        s.live(71000, -1, 571.0, 0);
        QTest::newRow("no timer") << header + lines(s) << judged
                                  << QStringList{"rows=1", "duration_s=70.0", "r60_ohm=560000000",
                                                 "dar=1.06"};
    }
    {
        TestStream s;
        s.timedTest(0, 0, 20, 800.0);
        // The second run starts 500 ms later, with the timer jumping from 20 to 300 s. It is
        // expected to join the first as one test that ran 310 s, with no 30 s or 60 s reading, so
        // those columns and both DARs are empty.
        s.timedTest(20500, 300, 310, 800.0);
        QTest::newRow("timer jumps") << header + lines(s) << judged
                                     << QStringList{
                                            "rows=1",
                                            "r30_ohm=",
                                            "r60_ohm=",
                                            "dar=",
                                            "dar15=",
                                            "verdict=incomplete:no reading at 1 min (test ran 310 s); no "
                                            "PI: no reading at 10 min"};
    }
    {
        TestStream s;
        // Readings every 500 ms with timer n / 2, i.e. 0 to 65 s, all 0 Ω. r60 is 0, the ratios
        // stay empty, and the verdict is a fail against the 2 MΩ limit.
        for (int n = 0; n <= 130; ++n)
            s.live(n * 500, n / 2, 0.0);
        QTest::newRow("0 ohm throughout")
            << header + lines(s) << judged
            << QStringList{
                   "rows=1", "r60_ohm=0", "dar=", "pi=",
                   "verdict=fail:r60 0 M\u03A9 at 40 \u00B0C below 2 M\u03A9 (winding before 1970 or other)"};
    }
    {
        TestStream s;
        // 1201 readings with the timer running 0 to 600 s, all over range. Resistance columns
        // print "OL" and the verdict points at open leads.
        for (int n = 0; n <= 1200; ++n)
            s.live(n * 500, n / 2, -1.0);
        QTest::newRow("over range throughout")
            << header + lines(s) << judged
            << QStringList{"rows=1",
                           "r60_ohm=OL",
                           "r600_ohm=OL",
                           "dar=",
                           "pi=",
                           "r60_corrected_ohm=OL",
                           "verdict=incomplete:over range throughout (test leads open?)"};
    }
    {
        TestStream s;
        s.timedTest(0, 0, 70, 800.0);
        // 200 °C lies outside -40..150 °C, so there is no correction. The verdict says so, and
        // exactly one stderr line is expected.
        QTest::newRow("temperature outside range")
            << header + lines(s) << QStringList{"--temperature", "200", "--rated-kv", "1", "--class", "F"}
            << QStringList{
                   "rows=1", "r60_corrected_ohm=", "correction_factor=",
                   "verdict=incomplete:insulation temperature 200 \u00B0C outside -40..150 \u00B0C; no PI: "
                   "no "
                   "reading at 10 min",
                   "stderr=kx740r-tests: insulation temperature 200 \u00B0C outside -40..150 \u00B0C: no "
                   "correction"};
        // At 20 °C the factor is 0.25, next to 0.5 at 30 °C in insulationJournal. Rated voltage 0
        // counts as not given.
        QTest::newRow("rated voltage 0")
            << header + lines(s) << QStringList{"--temperature", "20", "--rated-kv", "0", "--class", "F"}
            << QStringList{"rows=1", "correction_factor=0.25",
                           "verdict=incomplete:rated voltage not given; no PI: no reading at 10 min"};
    }
    // A header alone still prints the output header, with zero rows.
    QTest::newRow("empty journal") << header << judged << QStringList{"rows=0"};
}

void TestKx740rTests::badInput()
{
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    // Each row writes its own file named after its data tag, e.g. "gaps and cut lines.csv".
    const QString path = m_dir.filePath(QStringLiteral("%1.csv").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(journal);
    file.close();
    const Run r = run(QStringList{path} + args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.header, kHeader);
    bool stderrExpected = false;
    for (const QString& e : expected) {
        // The split is at the first '=', so a value may itself contain '='.
        const int eq = e.indexOf(QLatin1Char('='));
        const QString key = e.left(eq);
        const QString value = e.mid(eq + 1);
        if (key == QLatin1String("rows")) {
            QCOMPARE(r.rows.size(), value.toInt());
        } else if (key == QLatin1String("stderr")) {
            QCOMPARE(r.errors, QStringList{value});
            stderrExpected = true;
        } else {
            QVERIFY(!r.rows.isEmpty());
            // Comparing the whole "key=value" string shows the column name in a failure message; a
            // missing column compares as an empty value.
            QCOMPARE(key + QLatin1Char('=') + r.rows.first().value(key), e);
        }
    }
    // Without a "stderr" entry, standard error must be empty.
    if (!stderrExpected)
        QCOMPARE(r.errors, QStringList());
}

void TestKx740rTests::unreadable_data()
{
    QTest::addColumn<QString>("name");
    // A null QByteArray means no file is created. The "folder" row makes a directory at the path
    // instead.
    QTest::addColumn<QByteArray>("content"); // null: do not create
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing.csv" << QByteArray() << "cannot read";
    QTest::newRow("a folder") << "folder" << QByteArray() << "it is a folder";
    // The length 17 is given explicitly so that the NUL bytes in the content are kept.
    QTest::newRow("not a journal") << "image.csv" << QByteArray("\x89PNG\r\n\x1a\n\x00\x00binary\n", 17)
                                   << "is not a session journal";
}

void TestKx740rTests::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(name);
    if (name == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Run r = run({path});
    // Each unreadable input gives exit code 2, a single stderr line containing the row's message,
    // and no output rows.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(message), qPrintable(r.errors.first()));
    QVERIFY(r.rows.isEmpty());
    // Options that make no sense are refused the same way.
    for (const QStringList& bad : {QStringList{"--class", "C"}, QStringList{"--reference", "30"},
                                   QStringList{"--winding", "coil"}, QStringList{"--temperature", "warm"}}) {
        // Each invalid option, given with the valid insulation journal, must also give exit code 2
        // and exactly one stderr line.
        const Run b = run(QStringList{m_insulation} + bad);
        QCOMPARE(b.exitCode, 2);
        QCOMPARE(b.errors.size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestKx740rTests)
#include "tst_kx740rtests.moc"
