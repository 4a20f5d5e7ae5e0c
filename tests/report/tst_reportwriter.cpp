// Reports written by kx740r-tests from journals made by the program's journal writer from the
// simulator's frames, read back as a reader would: pdftotext, pdfinfo, pdffonts, qpdf --check
// and a page rendered by pdftoppm.
#include "journaltests.h"
#include "reportwriter.h"
#include "teststream.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QStringList errors;
};

// Runs a program and waits up to 120 s for it. If it does not finish in that time, or cannot be
// started, the returned Run keeps exitCode -1, an empty output and no error lines, so every check
// against 0 or 2 fails.
Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    // A crash counts as -1 rather than as whatever exit code Qt reports for it, so a crashing
    // writer can never pass as exit 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    // Empty lines are dropped, so a trailing newline does not count as an error line; badInput and
    // existingFile expect exactly one line on failure.
    r.errors = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// Runs the report-writing executable whose path the build supplies as KX740R_TESTS.
Run report(const QStringList& args)
{
    return run(QStringLiteral(KX740R_TESTS), args);
}

// pdftotext without layout: one word run per line, whitespace folded so that wrapped text
// reads as one.
QString text(const QString& pdf)
{
    // The "-" output argument sends the text to standard output. If pdftotext fails, the output is
    // empty and every later contains() check fails with it.
    const Run r = run(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    return QString::fromUtf8(r.out).simplified();
}

// Returns the value of the first pdfinfo line that begins with the key and a colon, trimmed. For
// example, "Pages:   5" gives "5". It returns an empty string when the key is absent, which
// toInt() turns into 0.
QString info(const QString& pdf, const QString& key)
{
    const Run r = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

// Test conditions shared by asset and two badInput rows. They must agree with the Conditions built
// in asset, or the values computed there will not match the report.
const QStringList kArgs = {QStringLiteral("--temperature"), QStringLiteral("30"),
                           QStringLiteral("--rated-kv"),    QStringLiteral("6.6"),
                           QStringLiteral("--winding"),     QStringLiteral("form"),
                           QStringLiteral("--class"),       QStringLiteral("F")};

} // namespace

// All slots share m_dir and the three journals that initTestCase writes there: insulation.csv,
// short.csv and long.csv.
class TestReportWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void asset_data();
    void asset();
    void journalHash();
    void curveInk();
    void badInput_data();
    void badInput();
    void existingFile();
    void units_data();
    void units();
    void pageSizeFromLocale_data();
    void pageSizeFromLocale();

private:
    // Writes the records as a journal in the temporary folder. Returns its path, or an empty
    // string if writing failed, which the callers check.
    QString journal(const QString& name, const TestStream::Records& records);
    // Holds every journal and report of the run, and is removed with the object.
    QTemporaryDir m_dir;
    QString m_insulation;
    QString m_short;
};

QString TestReportWriter::journal(const QString& name, const TestStream::Records& records)
{
    const QString path = m_dir.filePath(name);
    return TestStream::writeJournal(records, path) ? path : QString();
}

void TestReportWriter::initTestCase()
{
    // Skips the whole test case, rather than failing it, when any reader tool is not on PATH.
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "pdftoppm", "qpdf"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("%1 is missing: scripts/deps.sh test installs poppler-utils and qpdf")
                    .arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_dir.isValid());
    m_insulation =
        journal(QStringLiteral("insulation.csv"), TestStream::scenario(QStringLiteral("insulation")));
    QVERIFY(!m_insulation.isEmpty());
    // This journal ends before the 10-minute mark. The "no 10-minute mark" row of badInput uses it
    // through the name short.csv.
    TestStream s;
    s.timedTest(0, 0, 70, 800.0);
    m_short = journal(QStringLiteral("short.csv"), s.take());
    QVERIFY(!m_short.isEmpty());
    TestStream big; // 10^5 readings, one every 100 ms
    big.timedTest(0, 0, 9999, 800.0, 2.0, 100);
    // Only the name is kept. badInput finds the file again as long.csv in m_dir.
    QVERIFY(!journal(QStringLiteral("long.csv"), big.take()).isEmpty());
}

// sizeText is the ending that pdfinfo gives its "Page size" line for that paper.
void TestReportWriter::asset_data()
{
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("A4") << QStringLiteral("A4") << QStringLiteral("(A4)");
    QTest::newRow("Letter") << QStringLiteral("Letter") << QStringLiteral("(letter)");
}

// Every test point of the insulation scenario: what the summary and the sections must say.
void TestReportWriter::asset()
{
    QFETCH(QString, pageSize);
    QFETCH(QString, sizeText);
    // One file per row, so the A4 and Letter runs do not overwrite each other.
    const QString pdf = m_dir.filePath(QStringLiteral("asset-%1.pdf").arg(pageSize));
    const Run r = report(QStringList{m_insulation, QStringLiteral("--report"), pdf, QStringLiteral("--asset"),
                                     QStringLiteral("Motor M3 feed pump"), QStringLiteral("--point"),
                                     QStringLiteral("U-E"), QStringLiteral("--point"), QStringLiteral("V-E"),
                                     QStringLiteral("--point"), QStringLiteral("W-E"),
                                     QStringLiteral("--page-size"), pageSize}
                         << kArgs);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(QLatin1Char('\n'))));

    // Reads the same journal in-process and computes the expected figures with ReportData and
    // ReportWriter. The report is then checked against the library's own values, not against fixed
    // numbers.
    JournalTests journal;
    QString error;
    QVERIFY(journal.read(m_insulation, &error));
    // The insulation scenario holds three tests. Only the first is labelled U-E here, and it is
    // the one expected to pass.
    QCOMPARE(journal.tests().size(), 3);
    InsulationCriteria::Conditions c;
    c.ratedKv = 6.6;
    c.winding = InsulationCriteria::Winding::Form;
    c.thermalClass = InsulationCriteria::ThermalClass::F;
    c.correction = TemperatureCorrection(30.0);

    const QString t = text(pdf);
    QVERIFY(t.contains(QStringLiteral("Motor M3 feed pump")));
    for (const char* point : {"U-E", "V-E", "W-E"})
        QVERIFY2(t.contains(QStringLiteral("Test point %1").arg(QString::fromLatin1(point))), point);
    // The good 10-minute test: every mark, the ratios, the corrected value, verdict, criterion.
    const ReportData::Point good = ReportData::point(journal.tests().at(0), 1, QStringLiteral("U-E"), c);
    for (const TestMetrics::Reading* m :
         {&good.metrics.r15, &good.metrics.r30, &good.metrics.r60, &good.metrics.r600}) {
        QVERIFY(m->hasValue());
        // Each mark must appear exactly as ohmsText formats it, so this also ties the report to
        // the rules tested in units.
        QVERIFY2(t.contains(ReportWriter::ohmsText(m->ohms)), qPrintable(ReportWriter::ohmsText(m->ohms)));
    }
    QVERIFY(good.metrics.dar.valid && good.metrics.pi.valid);
    // Ratios are looked for with two decimals, as QString::number gives them.
    QVERIFY(t.contains(QString::number(good.metrics.dar.value, 'f', 2)));
    QVERIFY(t.contains(QString::number(good.metrics.dar15.value, 'f', 2)));
    QVERIFY(t.contains(QString::number(good.metrics.pi.value, 'f', 2)));
    // The 60-second reading after temperature correction, formatted like the raw readings.
    QVERIFY(t.contains(ReportWriter::ohmsText(c.correction.correct(good.metrics.r60.ohms))));
    QVERIFY(t.contains(QStringLiteral("factor 0.500")));
    QCOMPARE(good.verdict.outcome, InsulationCriteria::Verdict::Outcome::Pass);
    QVERIFY(t.contains(QStringLiteral("PASS")));
    for (const char* key : {"min-r-form", "min-pi", "temperature"}) {
        const InsulationCriteria::Criterion& cr = InsulationCriteria::criterion(QString::fromLatin1(key));
        QVERIFY2(t.contains(cr.name), key);
        QVERIFY2(t.contains(cr.source), key);
    }
    // For tests 2 and 3, any outcome other than Fail makes the check look for "INCOMPLETE".
    for (int i = 1; i < 3; ++i) {
        const ReportData::Point p = ReportData::point(journal.tests().at(i), i + 1, QString(), c);
        QVERIFY(t.contains(p.verdict.outcome == InsulationCriteria::Verdict::Outcome::Fail
                               ? QStringLiteral("FAIL")
                               : QStringLiteral("INCOMPLETE")));
    }

    const int pages = info(pdf, QStringLiteral("Pages")).toInt();
    // At least one page for the summary and one section for each of the three tests.
    QVERIFY2(pages >= 4, "page 1 and one section per test");
    QVERIFY2(info(pdf, QStringLiteral("Page size")).endsWith(sizeText),
             qPrintable(info(pdf, QStringLiteral("Page size"))));
    // Each page must carry a footer that counts that page against the total from pdfinfo.
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(t.contains(QStringLiteral("page %1 of %2").arg(n).arg(pages)),
                 qPrintable(QString::number(n)));

    const Run fonts = run(QStringLiteral("pdffonts"), {pdf});
    QCOMPARE(fonts.exitCode, 0);
    // mid(2) drops the two header lines of pdffonts (column names and dashes). Each remaining line
    // is one font.
    const QStringList rows = QString::fromUtf8(fonts.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!rows.isEmpty());
    for (const QString& row : rows) {
        // Columns are counted from the end because the type column can itself contain spaces, as
        // in "CID TrueType". Splitting on spaces alone would shift the columns counted from the
        // front.
        const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name type encoding emb sub uni object ID: emb is the fifth column from the end.
        QVERIFY2(cols.size() >= 7 && cols.at(cols.size() - 5) == QLatin1String("yes"), qPrintable(row));
    }
    const Run check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    // A nonzero qpdf status means it found a problem; its report is shown as the failure message.
    QVERIFY2(check.exitCode == 0, check.out.constData());
}

// The hash in the report is that of the journal's lines it names, as sed and sha256sum see them.
void TestReportWriter::journalHash()
{
    const QString pdf = m_dir.filePath(QStringLiteral("hash.pdf"));
    // "--tests 2" selects only the second test of the journal.
    const Run r = report({m_insulation, QStringLiteral("--report"), pdf, QStringLiteral("--asset"),
                          QStringLiteral("M3"), QStringLiteral("--tests"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 0);
    const QString t = text(pdf);
    // The text is already folded to one line. The pattern takes the line range written with an en
    // dash, then the first run of 64 lowercase hex digits after it.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("insulation\\.csv, lines (\\d+)\u2013(\\d+);.*?([0-9a-f]{64})"))
            .match(t);
    QVERIFY2(m.hasMatch(), qPrintable(t));
    const int first = m.captured(1).toInt();
    const int last = m.captured(2).toInt();
    QVERIFY(first > 1 && last > first);
    QFile f(m_insulation);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QByteArray wanted;
    for (int i = first; i <= last; ++i)
        wanted += lines.at(i - 1) + '\n';
    QCOMPARE(m.captured(3),
             QString::fromLatin1(QCryptographicHash::hash(wanted, QCryptographicHash::Sha256).toHex()));
    // Only test 2 is reported, and its lines lie after those of test 1.
    QVERIFY(!t.contains(QStringLiteral("test 1 of the journal")));
    QVERIFY(t.contains(QStringLiteral("test 2 of the journal")));
}

// The curve is drawn: dark pixels inside the plot frame of page 2, away from its border.
void TestReportWriter::curveInk()
{
    const QString pdf = m_dir.filePath(QStringLiteral("ink.pdf"));
    QCOMPARE(report({m_insulation, QStringLiteral("--report"), pdf, QStringLiteral("--asset"),
                     QStringLiteral("M3"), QStringLiteral("--tests"), QStringLiteral("1"),
                     QStringLiteral("--page-size"), QStringLiteral("A4")})
                 .exitCode,
             0);
    // At 72 dpi one pixel is one PDF point, so the rectangle from plotFrame is used directly as
    // pixel coordinates.
    const int dpi = 72;
    const QString prefix = m_dir.filePath(QStringLiteral("ink"));
    // -f 2 -l 2 renders only page 2, the first test's section. -singlefile drops the page-number
    // suffix, so the file is prefix.png.
    QCOMPARE(
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                         QStringLiteral("2"), QStringLiteral("-singlefile"), pdf, prefix})
            .exitCode,
        0);
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // The frame is asked for A4 because the report was written on A4. With Letter, the layout
    // would differ.
    const QRectF frame = ReportWriter::plotFrame(QPageSize(QPageSize::A4));
    // The border itself is dark: it proves the frame is where the layout says.
    int border = 0;
    // Walks the bottom edge row and skips 5 pixels at each end, where corners or tick marks may
    // differ.
    for (int x = int(frame.left()) + 5; x < int(frame.right()) - 5; ++x)
        border += qGray(page.pixel(x, qRound(frame.bottom()))) < 128 ? 1 : 0;
    // More than half the frame width must be dark for the edge to count as found.
    QVERIFY2(border > frame.width() / 2, "frame bottom edge not found");
    // Inside: the curve, away from the grid (light grey) and the border.
    int ink = 0;
    // toAlignedRect rounds outward to whole pixels. Shrinking by 3 pixels on each side then keeps
    // the border out of the count.
    const QRect inside = frame.toAlignedRect().adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(page.pixel(x, y)) < 100 ? 1 : 0;
    }
    // A curve crossing the plot leaves at least about one dark pixel per column. For example, an
    // inside width of 400 needs more than 400 dark pixels.
    QVERIFY2(ink > inside.width(), qPrintable(QString::number(ink)));
}

// journal is a file name inside m_dir. exitCode is 0 when a report must be written and 2 when the
// writer must refuse.
void TestReportWriter::badInput_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("found"); // in the text, or on standard error when failing

    // The note is 400 numbered words and a final word. The row expects the first two and the last
    // two, so nothing is dropped when the note wraps or runs onto more pages.
    QString longNote;
    for (int i = 0; i < 400; ++i)
        longNote += QStringLiteral("winding%1 ").arg(i);
    longNote += QStringLiteral("lastwordofthenote");

    // Latin, Greek and Cyrillic text must come back unchanged through pdftotext's UTF-8 output,
    // which needs fonts that cover those glyphs.
    QTest::newRow("unicode asset and notes")
        << QStringLiteral("insulation.csv")
        << QStringList{QStringLiteral("--asset"),
                       QStringLiteral("Pumpe 7 \u2013 \u00D6lk\u00FChler \u041D\u0430\u0441\u043E\u0441"),
                       QStringLiteral("--notes"), QStringLiteral("\u0394T \u2248 5 K, \u00C9tat: s\u00E8che")}
        << 0
        << QStringList{QStringLiteral("Pumpe 7 \u2013 \u00D6lk\u00FChler \u041D\u0430\u0441\u043E\u0441"),
                       QStringLiteral("\u0394T \u2248 5 K, \u00C9tat: s\u00E8che")};
    QTest::newRow("very long note") << QStringLiteral("insulation.csv")
                                    << QStringList{QStringLiteral("--asset"), QStringLiteral("M3"),
                                                   QStringLiteral("--notes"), longNote}
                                    << 0
                                    << QStringList{QStringLiteral("winding0 winding1"),
                                                   QStringLiteral("winding399 lastwordofthenote")};
    QTest::newRow("no 10-minute mark")
        << QStringLiteral("short.csv")
        << (QStringList{QStringLiteral("--asset"), QStringLiteral("M3")} << kArgs) << 0
        << QStringList{QStringLiteral("10 min not reached"), QStringLiteral("INCOMPLETE"),
                       QStringLiteral("no PI")};
    // The 10^5-reading journal must still give a report, with the reading count and a PASS
    // verdict.
    QTest::newRow("10^5 readings") << QStringLiteral("long.csv")
                                   << (QStringList{QStringLiteral("--asset"), QStringLiteral("M3")} << kArgs)
                                   << 0
                                   << QStringList{QStringLiteral("100000 readings"), QStringLiteral("PASS")};
    // nothere.csv is never written, so the writer cannot open it.
    QTest::newRow("missing journal") << QStringLiteral("nothere.csv")
                                     << QStringList{QStringLiteral("--asset"), QStringLiteral("M3")} << 2
                                     << QStringList{QStringLiteral("cannot read")};
    // A path under /proc where no folder can be created, so opening the output fails.
    QTest::newRow("unwritable folder")
        << QStringLiteral("insulation.csv")
        << QStringList{QStringLiteral("--asset"), QStringLiteral("M3"), QStringLiteral("--report"),
                       QStringLiteral("/proc/no-folder/r.pdf")}
        << 2 << QStringList{QStringLiteral("cannot write /proc/no-folder/r.pdf")};
    // Test 9 is not in the three-test journal. The error must name the option.
    QTest::newRow("bad --tests") << QStringLiteral("insulation.csv")
                                 << QStringList{QStringLiteral("--asset"), QStringLiteral("M3"),
                                                QStringLiteral("--tests"), QStringLiteral("1,9")}
                                 << 2 << QStringList{QStringLiteral("--tests")};
    // No arguments at all besides the journal and the default --report. The error must name the
    // missing --asset.
    QTest::newRow("no asset") << QStringLiteral("insulation.csv") << QStringList() << 2
                              << QStringList{QStringLiteral("--asset")};
}

void TestReportWriter::badInput()
{
    QFETCH(QString, journal);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, found);
    // The name comes from the row tag, with spaces turned to dashes; for example, "very long note"
    // gives bad-very-long-note.pdf. The bad- prefix is what the leftover check below looks for.
    const QString pdf = m_dir.filePath(QStringLiteral("bad-%1.pdf")
                                           .arg(QTest::currentDataTag())
                                           .replace(QLatin1Char(' '), QLatin1Char('-')));
    QStringList all{m_dir.filePath(journal)};
    // The default output is added only when the row gives none, so the "unwritable folder" row
    // keeps its own path.
    if (!args.contains(QStringLiteral("--report")))
        all << QStringLiteral("--report") << pdf;
    all << args;
    const Run r = report(all);
    QCOMPARE(r.exitCode, exitCode);
    // On failure there must be exactly one error line, containing every expected fragment, and no
    // report.
    if (exitCode != 0) {
        QCOMPARE(r.errors.size(), 1);
        for (const QString& f : found)
            QVERIFY2(r.errors.first().contains(f), qPrintable(r.errors.first()));
        QVERIFY(!QFile::exists(pdf));
        // No temporary file left beside it either.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("bad-*")}, QDir::Files).size(), 0);
        return;
    }
    QVERIFY(r.errors.isEmpty());
    const QString t = text(pdf);
    for (const QString& f : found)
        QVERIFY2(t.contains(f), qPrintable(f));
    QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
    // Removing the report keeps the bad-* count at zero for the failing rows that run after this
    // one.
    QFile::remove(pdf);
}

// An existing report is kept unless --force, and then replaced whole.
void TestReportWriter::existingFile()
{
    const QString pdf = m_dir.filePath(QStringLiteral("exists.pdf"));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QStringList args{m_insulation, QStringLiteral("--report"), pdf, QStringLiteral("--asset"),
                           QStringLiteral("M3")};
    // Without --force, an existing file makes the writer stop with status 2 and a single error
    // line saying that the file exists.
    const Run refused = report(args);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errors.size(), 1);
    QVERIFY(refused.errors.first().contains(QStringLiteral("exists")));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The refused run must not touch the old contents.
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    f.close();
    QCOMPARE(report(args + QStringList{QStringLiteral("--force")}).exitCode, 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF header at the very start shows the old bytes were replaced, not kept in front of the
    // new ones.
    QVERIFY(f.readAll().startsWith("%PDF-"));
}

void TestReportWriter::units_data()
{
    QTest::addColumn<double>("ohms");
    QTest::addColumn<QString>("expected");
    // Values are given to four significant figures in the largest unit that keeps the number below
    // 1000. 999.96e6 would round to 1000.0 M, so it moves up to 1.000 G. Zero and NaN get fixed
    // texts.
    QTest::newRow("ohms") << 512.0 << QStringLiteral("512.0 \u03A9");
    QTest::newRow("kilo") << 51234.0 << QStringLiteral("51.23 k\u03A9");
    QTest::newRow("mega") << 1.2345e6 << QStringLiteral("1.234 M\u03A9");
    QTest::newRow("rounds up a unit") << 999.96e6 << QStringLiteral("1.000 G\u03A9");
    QTest::newRow("giga") << 123.44e9 << QStringLiteral("123.4 G\u03A9");
    QTest::newRow("tera") << 5e12 << QStringLiteral("5.000 T\u03A9");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0 \u03A9");
    QTest::newRow("over range") << qQNaN() << QStringLiteral("over range");
}

void TestReportWriter::units()
{
    QFETCH(double, ohms);
    QFETCH(QString, expected);
    QCOMPARE(ReportWriter::ohmsText(ohms), expected);
}

void TestReportWriter::pageSizeFromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("size");
    // Letter for the United States and for Canada in either language. A4 for the others, including
    // the C locale.
    QTest::newRow("United States") << QStringLiteral("en_US") << int(QPageSize::Letter);
    QTest::newRow("Canada") << QStringLiteral("en_CA") << int(QPageSize::Letter);
    QTest::newRow("Canada, French") << QStringLiteral("fr_CA") << int(QPageSize::Letter);
    QTest::newRow("United Kingdom") << QStringLiteral("en_GB") << int(QPageSize::A4);
    QTest::newRow("Germany") << QStringLiteral("de_DE") << int(QPageSize::A4);
    QTest::newRow("C") << QStringLiteral("C") << int(QPageSize::A4);
}

void TestReportWriter::pageSizeFromLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, size);
    // The page size ids are compared as ints because the data column holds the enum as an int.
    QCOMPARE(int(ReportWriter::defaultPageSize(QLocale(locale)).id()), size);
}

QTEST_MAIN(TestReportWriter)
#include "tst_reportwriter.moc"
