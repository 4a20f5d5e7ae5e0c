/*
 * Tests SheetExporter::exportTable against a RecordingServer that init registers under the
 * automation server name the exporter asks for. Every server the registered factory makes shares
 * one RecordingLog, and cleanup removes the factory again. callSequence compares the whole logged
 * call list with the one expectedCalls builds, then checks the data matrix cell by cell.
 * missingObject makes one named query answer null and checks that only closing and quitting
 * follow. saveResult varies what SaveAs answers, and noServer expects NoServer when there is no
 * factory or the factory gives null.
 */
#include "axserverregistry.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "recordingserver.h"
#include "sheetexporter.h"
#include "tablefixture.h"

#include <QAbstractItemModel>
#include <QtTest>

#include <memory>

// Lets SheetExporter::Result be used as a typed QTest data column, as saveResult_data does, and be
// read back by QFETCH.
Q_DECLARE_METATYPE(SheetExporter::Result)

// The export drives an automation server that only records what it is asked: the calls, their
// order, ranges, argument types and the data matrix, and what happens when the server hands
// out no object or refuses the save.
class TestSheetExporter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callSequence_data();
    void callSequence();
    void missingObject_data();
    void missingObject();
    void saveResult_data();
    void saveResult();
    void noServer_data();
    void noServer();

private:
    // Picks the fixture model by kind name, holding rows data rows.
    std::unique_ptr<QAbstractItemModel> table(const QString& kind, int rows) const;
    // Builds the exact log a successful export must leave, in order, from the headers, the three
    // ranges, the matrix size and the save path.
    static QStringList expectedCalls(const QStringList& headers, const QString& timeRange,
                                     const QString& textRange, const QString& dataRange, int rows,
                                     int columns, const QString& path);

    // Made fresh for each test row by init and shared with every server the registered factory
    // creates; tests set its failure and save options before exporting and read its entries after.
    std::shared_ptr<RecordingLog> m_log;
};

// Qt Test calls this before each data row, so entries, failing queries and save settings never
// carry over between rows.
void TestSheetExporter::init()
{
    m_log = std::make_shared<RecordingLog>();
    // Captured by value, so the factory holds its own reference to this row's log.
    std::shared_ptr<RecordingLog> log = m_log;
    AxServerRegistry::registerServer(QStringLiteral("Excel.Application"), [log] {
        // Each call gives a new root object logged as "app"; expectedCalls assumes the objects it
        // hands out are numbered o1, o2, ... in hand-out order.
        return std::make_shared<RecordingServer>(log, QStringLiteral("app"));
    });
}

void TestSheetExporter::cleanup()
{
    // Also undoes whatever noServer registered or removed for its row.
    AxServerRegistry::unregisterServer(QStringLiteral("Excel.Application"));
    m_log.reset();
}

std::unique_ptr<QAbstractItemModel> TestSheetExporter::table(const QString& kind, int rows) const
{
    // Any kind other than "resistance" gives the voltage table.
    if (kind == QLatin1String("resistance"))
        return TableFixture::resistance(rows);
    return TableFixture::voltage(rows);
}

QStringList TestSheetExporter::expectedCalls(const QStringList& headers, const QString& timeRange,
                                             const QString& textRange, const QString& dataRange, int rows,
                                             int columns, const QString& path)
{
    // The fixed opening: hide the application, turn off alerts, add a workbook, then take the
    // first sheet of the active workbook as o4.
    QStringList e{
        QStringLiteral("app call SetVisible(bool) (bool:false)"),
        QStringLiteral("app put DisplayAlerts (bool:false)"),
        QStringLiteral("app query Workbooks () -> o1"),
        QStringLiteral("o1 call Add ()"),
        QStringLiteral("app query ActiveWorkBook () -> o2"),
        QStringLiteral("o2 query Sheets () -> o3"),
        QStringLiteral("o3 query Item(int) (int:1) -> o4"),
    };
    // o1 to o4 are taken by the opening, so the first header cell is o5.
    int id = 5;
    // One cell object per header in row 1. With the resistance table's six headers, the cells are
    // o5 to o10 and the first Range object is o11.
    for (int c = 0; c < headers.size(); ++c, ++id) {
        e << QStringLiteral("o4 query Cells(int,int) (int:1, int:%1) -> o%2").arg(c + 1).arg(id);
        e << QStringLiteral("o%1 put Value (QString:\"%2\")").arg(id).arg(headers.at(c));
    }
    e << QStringLiteral("o4 query Range(const QString&) (QString:\"%1\") -> o%2").arg(timeRange).arg(id);
    // id++ after use, so the next Range object gets the following number.
    e << QStringLiteral("o%1 call SetNumberFormat(const QString&) (QString:\"yyyy-MM-dd hh:mm:ss\")")
             .arg(id++);
    e << QStringLiteral("o4 query Range(const QString&) (QString:\"%1\") -> o%2").arg(textRange).arg(id);
    e << QStringLiteral("o%1 call SetNumberFormat(const QString&) (QString:\"@\")").arg(id++);
    e << QStringLiteral("o4 query Range(const QString&) (QString:\"%1\") -> o%2").arg(dataRange).arg(id);
    // With zero rows the matrix is logged as 0x0 rather than 0 by columns.
    e << QStringLiteral("o%1 put Value (list[%2x%3])").arg(id).arg(rows).arg(rows ? columns : 0);
    // The path must reach SaveAs unchanged, with backslashes, spaces and non-ASCII characters as
    // given in the data rows.
    e << QStringLiteral("o2 call SaveAs(const QString &,int,QString,QString,bool,bool) "
                        "(QString:\"%1\", int:-4143, QString:\"\", QString:\"\", bool:false, bool:false)")
             .arg(path);
    e << QStringLiteral("o2 call Close(Boolean) (bool:false)");
    e << QStringLiteral("app call Quit(void) ()");
    // Sub-objects go before the objects they came from, the application last.
    for (int o = id; o >= 1; --o)
        e << QStringLiteral("release o%1").arg(o);
    // For the resistance table id ends at 13, the data-range object. So o13 down to o1 are
    // released, then the root object.
    e << QStringLiteral("release app");
    return e;
}

// Every range starts at row 2, below the header row, and ends at row rows + 1. Column B holds the
// time, C onward the text columns, and A to the last header column the data.
void TestSheetExporter::callSequence_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("timeRange");
    QTest::addColumn<QString>("textRange");
    QTest::addColumn<QString>("dataRange");

    // 25 rows end at row 26; six headers end at column F.
    QTest::addRow("resistance, 25 rows") << "resistance" << 25 << "C:\\data\\test.xls"
                                         << "B2:B26"
                                         << "C2:F26"
                                         << "A2:F26";
    QTest::addRow("resistance, 1 row") << "resistance" << 1 << "/tmp/one.xls"
                                       << "B2:B2"
                                       << "C2:F2"
                                       << "A2:F2";
    // With zero rows the end row is 1, so each range is inverted, such as B2:B1, and is still
    // expected to be requested.
    QTest::addRow("resistance, empty") << "resistance" << 0 << "/tmp/empty.xls"
                                       << "B2:B1"
                                       << "C2:F1"
                                       << "A2:F1";
    // Four voltage headers end at column D. The path's spaces and capital omega check that SaveAs
    // gets it unchanged.
    QTest::addRow("voltage, 12 rows") << "voltage" << 12 << "D:\\Mess daten\\Spannung \u03A9.xls"
                                      << "B2:B13"
                                      << "C2:D13"
                                      << "A2:D13";
    QTest::addRow("voltage, empty") << "voltage" << 0 << "/tmp/v.xls"
                                    << "B2:B1"
                                    << "C2:D1"
                                    << "A2:D1";
}

void TestSheetExporter::callSequence()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QString, path);
    QFETCH(QString, timeRange);
    QFETCH(QString, textRange);
    QFETCH(QString, dataRange);

    const std::unique_ptr<QAbstractItemModel> model = table(kind, rows);
    // Uses the same header list the model was built for, so expectedCalls counts the right number
    // of cells.
    const QStringList headers = kind == QLatin1String("resistance") ? TableFixture::resistanceHeaders()
                                                                    : TableFixture::voltageHeaders();

    QCOMPARE(SheetExporter::exportTable(*model, headers, path), SheetExporter::Saved);
    // An exact list comparison, so order, argument types and object numbers all count.
    QCOMPARE(m_log->entries,
             expectedCalls(headers, timeRange, textRange, dataRange, rows, headers.size(), path));

    // The matrix holds the table's display data, row by row, with the model's own types.
    const QVariantList matrix = m_log->lastMatrix.toList();
    // One list entry per table row; an empty table leaves an empty list.
    QCOMPARE(matrix.size(), rows);
    for (int r = 0; r < rows; ++r) {
        const QVariantList row = matrix.at(r).toList();
        QCOMPARE(row.size(), model->columnCount());
        for (int c = 0; c < row.size(); ++c) {
            const QVariant expected = model->data(model->index(r, c), Qt::DisplayRole);
            // Types are checked on their own, so a number stored under another type fails even
            // where QVariant equality would convert between them.
            QCOMPARE(row.at(c).userType(), expected.userType());
            QCOMPARE(row.at(c), expected);
        }
    }
}

void TestSheetExporter::missingObject_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("workbookExists");

    // Each name is a query signature plus which occurrence of it fails, counting from 1. Only the
    // first two fail before the active workbook o2 exists, so they expect no Close.
    QTest::addRow("no Workbooks") << "Workbooks#1" << false;
    QTest::addRow("no active workbook") << "ActiveWorkBook#1" << false;
    QTest::addRow("no Sheets") << "Sheets#1" << true;
    QTest::addRow("no first sheet") << "Item(int)#1" << true;
    QTest::addRow("no first header cell") << "Cells(int,int)#1" << true;
    // The sixth Cells query is the last of the resistance table's six header cells.
    QTest::addRow("no last header cell") << "Cells(int,int)#6" << true;
    QTest::addRow("no time column") << "Range(const QString&)#1" << true;
    QTest::addRow("no text columns") << "Range(const QString&)#2" << true;
    QTest::addRow("no data range") << "Range(const QString&)#3" << true;
}

void TestSheetExporter::missingObject()
{
    QFETCH(QString, failing);
    QFETCH(bool, workbookExists);
    // Set before exporting so the recording server answers that one query with null.
    m_log->failingQueries << failing;

    const auto model = TableFixture::resistance(3);
    QCOMPARE(
        SheetExporter::exportTable(*model, TableFixture::resistanceHeaders(), QStringLiteral("/tmp/x.xls")),
        SheetExporter::Failed);

    const QStringList& log = m_log->entries;
    int nullAt = -1;
    // Finds the first query that was answered with null; the log must contain one or the failure
    // prints it in full.
    for (int i = 0; i < log.size() && nullAt < 0; ++i) {
        if (log.at(i).endsWith(QLatin1String(" -> null")))
            nullAt = i;
    }
    QVERIFY2(nullAt >= 0, qPrintable(log.join(QLatin1Char('\n'))));

    // Nothing is asked of the missing object or after it but closing and quitting.
    QStringList after;
    // Releases are left out here and checked separately below.
    for (int i = nullAt + 1; i < log.size(); ++i) {
        if (!log.at(i).startsWith(QLatin1String("release ")))
            after << log.at(i);
    }
    QStringList expected;
    // The workbook can only be closed if it was handed out before the failure.
    if (workbookExists)
        expected << QStringLiteral("o2 call Close(Boolean) (bool:false)");
    expected << QStringLiteral("app call Quit(void) ()");
    QCOMPARE(after, expected);

    // Every object handed out is released, the application last.
    for (int o = 1; o <= m_log->nextId; ++o)
        QVERIFY2(log.contains(QStringLiteral("release o%1").arg(o)), qPrintable(QString::number(o)));
    // Together with the loop over 1 to nextId, each handed-out object must have a release line
    // somewhere in the log, while only the root's release is fixed to the very end.
    QCOMPARE(log.last(), QStringLiteral("release app"));
}

void TestSheetExporter::saveResult_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<SheetExporter::Result>("result");

    // An explicit true counts as saved, and false as failed.
    QTest::addRow("true") << QVariant(true) << false << SheetExporter::Saved;
    QTest::addRow("false") << QVariant(false) << false << SheetExporter::Failed;
    // The spreadsheet application's own SaveAs returns nothing when it succeeds.
    QTest::addRow("no value, no exception") << QVariant() << false << SheetExporter::Saved;
    // An exception from SaveAs counts as failed even though no value came back.
    QTest::addRow("refused (exception)") << QVariant() << true << SheetExporter::Failed;
}

void TestSheetExporter::saveResult()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, refused);
    QFETCH(SheetExporter::Result, result);
    // Both settings must be in the log before exportTable, which is when the recording server
    // reads them.
    m_log->saveAsResult = answer;
    m_log->refuseSaveAs = refused;

    const auto model = TableFixture::voltage(2);
    QCOMPARE(SheetExporter::exportTable(*model, TableFixture::voltageHeaders(), QStringLiteral("/tmp/x.xls")),
             result);
    // The workbook is closed and the application quit whatever the save answered.
    int saveAt = -1;
    // Finds the first SaveAs call, which holds whatever Close and Quit follow must come right
    // after.
    for (int i = 0; i < m_log->entries.size() && saveAt < 0; ++i) {
        if (m_log->entries.at(i).startsWith(QLatin1String("o2 call SaveAs(")))
            saveAt = i;
    }
    QVERIFY(saveAt >= 0);
    QCOMPARE(m_log->entries.at(saveAt + 1), QStringLiteral("o2 call Close(Boolean) (bool:false)"));
    QCOMPARE(m_log->entries.at(saveAt + 2), QStringLiteral("app call Quit(void) ()"));
}

void TestSheetExporter::noServer_data()
{
    QTest::addColumn<bool>("registered");

    QTest::addRow("no server of that name") << false;
    QTest::addRow("server does not start") << true;
}

void TestSheetExporter::noServer()
{
    QFETCH(bool, registered);
    // Replaces init's factory with one that yields null, so a server name exists but no object
    // starts.
    if (registered)
        AxServerRegistry::registerServer(QStringLiteral("Excel.Application"),
                                         []() -> std::shared_ptr<AxDispatch> { return nullptr; });
    else
        AxServerRegistry::unregisterServer(QStringLiteral("Excel.Application"));

    const auto model = TableFixture::resistance(2);
    QCOMPARE(
        SheetExporter::exportTable(*model, TableFixture::resistanceHeaders(), QStringLiteral("/tmp/x.xls")),
        SheetExporter::NoServer);
    // Neither case ever creates a RecordingServer, so nothing reaches the log.
    QVERIFY(m_log->entries.isEmpty());
}

// The tests draw nothing, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestSheetExporter)
#include "tst_sheetexporter.moc"
