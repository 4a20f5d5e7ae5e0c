#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "dmmchart.h"
#include "localzone.h"
#include "sheetexporter.h"
#include "windowfixture.h"

#include <QProcess>
#include <QtTest>
#include <ctime>

namespace {

// The Time cell of the first data row as a spreadsheet shows it, or an "exit N" text.
QString exportedTime(const QString& path)
{
    // cell(1, 1) is the Time column of the row under the header. A date cell is printed in the
    // same format the test compares with; any other cell prints its value as it is. Exit code 3
    // means xlrd could not be imported.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "try:\n    import xlrd\nexcept ImportError:\n    sys.exit(3)\n"
                                 "book = xlrd.open_workbook(sys.argv[1])\n"
                                 "cell = book.sheet_by_index(0).cell(1, 1)\n"
                                 "if cell.ctype == xlrd.XL_CELL_DATE:\n"
                                 "    print('%04d-%02d-%02d %02d:%02d:%02d' % "
                                 "xlrd.xldate_as_tuple(cell.value, book.datemode), end='')\n"
                                 "else:\n    print(cell.value, end='')\n"),
                  path});
    // A timeout or nonzero exit comes back as "exit N", which the caller tells apart from a time.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("exit %1").arg(python.exitCode());
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace

class TestSpringForward : public QObject
{
    Q_OBJECT
private slots:
    void storedRecordKeepsTesterClock_data();
    void storedRecordKeepsTesterClock();
};

void TestSpringForward::storedRecordKeepsTesterClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("clock"); // the tester's wall clock, written as UTC to stay valid

    // 02:30 on these dates lies in the hour that each zone's clocks skip.
    QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin")
                                   << QDateTime({2024, 3, 31}, {2, 30}, Qt::UTC);
    QTest::newRow("America/New_York")
        << QByteArray("America/New_York") << QDateTime({2024, 3, 10}, {2, 30}, Qt::UTC);
}

// A stored record from the hour the local clocks skip: the table, the chart and the export all
// show the tester's clock.
void TestSpringForward::storedRecordKeepsTesterClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, clock);
    const LocalZone local(zone);
    // Precondition: read as local time the clock must be invalid, which shows both that the zone
    // is in effect and that the time falls in the gap.
    QVERIFY(!QDateTime(clock.date(), clock.time(), Qt::LocalTime).isValid());
    const QString text = clock.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    WindowFixture f;
    FrameBuilder::StoredFrame frame;
    frame.voltageCode = 2;
    frame.reading = "01.25";
    frame.measureTime = clock;
    f.feed(FrameBuilder::stored(frame));

    DataModel* table = f.window->resistanceRecords();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->index(0, 1).data().toString(), text);
    QCOMPARE(table->index(0, 5).data().toString(), QStringLiteral("Store"));

    const ChartLine* line = f.find<DMMChart>("chart")->line(0);
    QCOMPARE(line->pointCount(), 1);
    const QDateTime pointTime = line->points().first()->time;
    QCOMPARE(pointTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), text);
    // The chart's time labels and hover text.
    QCOMPARE(pointTime.toString(QStringLiteral("hh:mm:ss")), clock.toString(QStringLiteral("hh:mm:ss")));

    const QString path = f.settingsDir.filePath(QStringLiteral("records.xls"));
    QCOMPARE(SheetExporter::exportTable(*table,
                                        {QStringLiteral("No."), QStringLiteral("Time"),
                                         QStringLiteral("Value"), QStringLiteral("Unit"),
                                         QStringLiteral("Voltage"), QStringLiteral("Type")},
                                        path),
             SheetExporter::Saved);
    // These skips come after the export, so exportTable is still checked when python3 is missing.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is missing");
    const QString exported = exportedTime(path);
    if (exported == QLatin1String("exit 3"))
        QSKIP("python3-xlrd is missing");
    QCOMPARE(exported, text);
}

QTEST_MAIN(TestSpringForward)
#include "tst_springforward.moc"
