/*
 * Each test gets a newly registered server and a fresh application with one added workbook and its
 * first sheet, built in init and dropped in cleanup. m_excel owns the application, while
 * m_workbook and m_sheet are pointers returned by querySubObject and are only cleared, never
 * deleted, here. The whole run uses a German default locale, so the value checks prove that
 * parsing ignores the locale. Data-driven rows write through dynamicCall or setProperty and read
 * the cell, range, format or return value back. object() maps a row's target name onto these
 * fixture objects.
 */
#include "axobject.h"
#include "cellrange.h"
#include "excelapplication.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

// The in-process "Excel.Application" server through the automation wrapper: how written values
// become cell contents, which ranges it accepts, that unknown calls are refused without harm,
// and that a save that cannot be done reports false and leaves no file.
class TestExcelServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cellValue_data();
    void cellValue();
    void ranges_data();
    void ranges();
    void unknownCalls_data();
    void unknownCalls();
    void saveAs_data();
    void saveAs();
    void writeFailsMidway();
    void closedWorkbookAndQuit();

private:
    // Maps "app", "workbook" and "sheet" to the fixture objects. Any other name gets a fresh A1:B2
    // range from the sheet, which is where the "range" rows go.
    AxObject* object(const QString& which) const;

    std::unique_ptr<AxObject> m_excel;
    AxObject* m_workbook = nullptr;
    AxObject* m_sheet = nullptr;
    // Lives for the whole test case. Only closedWorkbookAndQuit uses it; the save tests make their
    // own directories.
    QTemporaryDir m_dir;
};

void TestExcelServer::initTestCase()
{
    // Values are read the same way whatever the user's locale: "," is never a decimal point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_dir.isValid());
}

void TestExcelServer::cleanupTestCase()
{
    // Puts the default locale back to C so later code in the process does not inherit the German
    // one.
    QLocale::setDefault(QLocale::c());
}

void TestExcelServer::init()
{
    // The server is registered before setControl names it, on every init, because cleanup discards
    // the whole application.
    ExcelApplication::registerServer();
    m_excel = std::make_unique<AxObject>();
    QVERIFY(m_excel->setControl(QStringLiteral("Excel.Application")));
    AxObject* workbooks = m_excel->querySubObject("Workbooks");
    QVERIFY(workbooks);
    // Add creates the workbook that ActiveWorkBook then returns.
    workbooks->dynamicCall("Add");
    m_workbook = m_excel->querySubObject("ActiveWorkBook");
    QVERIFY(m_workbook);
    AxObject* sheets = m_workbook->querySubObject("Sheets");
    QVERIFY(sheets);
    // Sheet items are numbered from 1. unknownCalls checks that item 2 does not exist.
    m_sheet = sheets->querySubObject("Item(int)", 1);
    QVERIFY(m_sheet);
}

void TestExcelServer::cleanup()
{
    // Dropping the application ends every test. The borrowed pointers are cleared with it so
    // nothing uses them afterwards.
    m_excel.reset();
    m_workbook = nullptr;
    m_sheet = nullptr;
}

AxObject* TestExcelServer::object(const QString& which) const
{
    if (which == QLatin1String("app"))
        return m_excel.get();
    if (which == QLatin1String("workbook"))
        return m_workbook;
    if (which == QLatin1String("sheet"))
        return m_sheet;
    return m_sheet->querySubObject("Range(const QString&)", QStringLiteral("A1:B2"));
}

void TestExcelServer::cellValue_data()
{
    QTest::addColumn<QString>("format"); // empty: the new workbook's own
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("formatAfter");

    const QString time = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QString text = QStringLiteral("@");
    const QString general = QStringLiteral("General");
    // 2024-04-01 is day 45383 of the 1900 date system; 13:05:09 is 47109 s into the day.
    const double aprilFirst = 45383 + 47109 / 86400.0;

    QTest::addRow("text cell keeps digits") << text << QVariant("1") << QVariant("1") << text;
    QTest::addRow("text cell keeps a date text")
        << text << QVariant("2024-04-01 13:05:09") << QVariant("2024-04-01 13:05:09") << text;
    QTest::addRow("text cell keeps trailing zero") << text << QVariant("12.30") << QVariant("12.30") << text;
    QTest::addRow("text cell keeps Unicode")
        << text << QVariant("M\u03A9 0.5\u00B5") << QVariant("M\u03A9 0.5\u00B5") << text;
    // A typed number ignores the text format and is stored as a double, so 5 reads back as 5.0.
    QTest::addRow("text cell, typed number stays a number") << text << QVariant(5) << QVariant(5.0) << text;
    QTest::addRow("general digits") << QString() << QVariant("1") << QVariant(1.0) << general;
    QTest::addRow("general decimal point") << QString() << QVariant("12.5") << QVariant(12.5) << general;
    QTest::addRow("general exponent and blanks")
        << QString() << QVariant(" -2.5e3 ") << QVariant(-2500.0) << general;
    // Under the German default locale "1,5" still stays text, because only "." is a decimal point.
    QTest::addRow("general decimal comma is text")
        << QString() << QVariant("1,5") << QVariant("1,5") << general;
    // 1e400 does not fit in a double, so it stays text instead of becoming infinity.
    QTest::addRow("general overflow is text")
        << QString() << QVariant("1e400") << QVariant("1e400") << general;
    QTest::addRow("general header text") << QString() << QVariant("No.") << QVariant("No.") << general;
    QTest::addRow("general TRUE") << QString() << QVariant("true") << QVariant(true) << general;
    QTest::addRow("general typed int") << QString() << QVariant(7) << QVariant(7.0) << general;
    QTest::addRow("general typed bool") << QString() << QVariant(false) << QVariant(false) << general;
    QTest::addRow("general empty text empties") << QString() << QVariant("") << QVariant() << general;
    QTest::addRow("general invalid empties") << QString() << QVariant() << QVariant() << general;
    QTest::addRow("general date text gets a date format")
        << QString() << QVariant("2024-04-01 13:05:09") << QVariant(aprilFirst) << "m/d/yyyy h:mm";
    QTest::addRow("general QDateTime gets a date format")
        << QString() << QVariant(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9))) << QVariant(aprilFirst)
        << "m/d/yyyy h:mm";
    QTest::addRow("date cell, date and time")
        << time << QVariant("2024-04-01 13:05:09") << QVariant(aprilFirst) << time;
    QTest::addRow("date cell, slashes")
        << time << QVariant("2024/04/01 13:05:09") << QVariant(aprilFirst) << time;
    QTest::addRow("date cell, first day") << time << QVariant("1900-01-01") << QVariant(1.0) << time;
    // Serial 59 is 28 February and 61 is 1 March; serial 60 belongs to the phantom leap day and is
    // skipped.
    QTest::addRow("date cell, last real February day of 1900")
        << time << QVariant("1900-02-28") << QVariant(59.0) << time;
    QTest::addRow("date cell, after the phantom leap day")
        << time << QVariant("1900-03-01") << QVariant(61.0) << time;
    QTest::addRow("date cell, before 1900 is text")
        << time << QVariant("1899-12-31") << QVariant("1899-12-31") << time;
    QTest::addRow("date cell, no such day is text")
        << time << QVariant("2024-02-30 00:00:00") << QVariant("2024-02-30 00:00:00") << time;
    // A time with no date becomes only the fraction of a day.
    QTest::addRow("date cell, time only")
        << time << QVariant("13:05:09") << QVariant(47109 / 86400.0) << time;
    QTest::addRow("date cell, seconds out of range is text")
        << time << QVariant("13:05:60") << QVariant("13:05:60") << time;
    QTest::addRow("date cell, number text") << time << QVariant("45383") << QVariant(45383.0) << time;
    QTest::addRow("date cell, empty time cell") << time << QVariant() << QVariant() << time;
}

void TestExcelServer::cellValue()
{
    QFETCH(QString, format);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    QFETCH(QString, formatAfter);

    AxObject* cell = m_sheet->querySubObject("Cells(int,int)", 3, 2);
    QVERIFY(cell);
    if (!format.isEmpty())
        cell->dynamicCall("SetNumberFormat(const QString&)", format);
    // "old" is written first so the empty and invalid rows prove that the write clears the cell
    // rather than finding it blank.
    cell->dynamicCall("Value", QStringLiteral("old"));
    if (input.isValid())
        cell->dynamicCall("Value", input);
    else // a bare invalid argument would read the property; a matrix carries it
        cell->setProperty("Value", QVariant(QVariantList{QVariant(QVariantList{input})}));

    const QVariant value = cell->dynamicCall("Value");
    // Types are compared before values, so a string and a number with the same text cannot pass.
    // Doubles use QCOMPARE's fuzzy comparison.
    QCOMPARE(value.userType(), stored.userType());
    if (stored.userType() == QMetaType::Double)
        QCOMPARE(value.toDouble(), stored.toDouble());
    else
        QCOMPARE(value, stored);
    // The number format after the write shows whether a date text or QDateTime in a General cell
    // switched it to "m/d/yyyy h:mm".
    QCOMPARE(cell->dynamicCall("NumberFormat").toString(), formatAfter);
}

void TestExcelServer::ranges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: no range object

    QTest::addRow("one cell") << "a1"
                              << "A1";
    QTest::addRow("absolute") << "$C$2:$F$26"
                              << "C2:F26";
    // Swapped corners are put in order, not refused.
    QTest::addRow("corners swapped, empty table") << "B2:B1"
                                                  << "B1:B2";
    // XFD1048576 is the last cell accepted. One column further (XFE) or one row further (1048577)
    // gives no range.
    QTest::addRow("last cell of the grid") << "XFD1048576"
                                           << "XFD1048576";
    QTest::addRow("row 0") << "A0"
                           << "";
    QTest::addRow("past the last column") << "XFE1"
                                          << "";
    QTest::addRow("past the last row") << "A1048577"
                                       << "";
    QTest::addRow("three corners") << "A1:B2:C3"
                                   << "";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("no column letter") << "@1"
                                      << "";
    QTest::addRow("digits first") << "1A"
                                  << "";
    QTest::addRow("blank inside") << "A 1"
                                  << "";
}

void TestExcelServer::ranges()
{
    QFETCH(QString, text);
    QFETCH(QString, address);

    // A rejected text yields a null object.
    AxObject* range = m_sheet->querySubObject("Range(const QString&)", text);
    if (address.isEmpty()) {
        QVERIFY(!range);
        return;
    }
    QVERIFY(range);
    // Address comes back in upper case with no dollar signs.
    QCOMPARE(range->dynamicCall("Address").toString(), address);
}

void TestExcelServer::unknownCalls_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("isQuery");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantList>("args");

    QTest::addRow("app method") << "app" << false << "Frobnicate(int)" << QVariantList{1};
    QTest::addRow("app Quit with an argument") << "app" << false << "Quit(int)" << QVariantList{1};
    QTest::addRow("app Visible as text") << "app" << false << "SetVisible(QString)" << QVariantList{"no"};
    QTest::addRow("app object") << "app" << true << "Charts" << QVariantList{};
    QTest::addRow("Workbooks with arguments") << "app" << true << "Workbooks(int)" << QVariantList{1};
    QTest::addRow("SaveAs without format")
        << "workbook" << false << "SaveAs(const QString&)" << QVariantList{QStringLiteral("/tmp/never.xls")};
    QTest::addRow("SaveAs path as number")
        << "workbook" << false << "SaveAs(int,int)" << QVariantList{1, -4143};
    QTest::addRow("Close with text") << "workbook" << false << "Close(QString)" << QVariantList{"x"};
    QTest::addRow("second sheet") << "workbook" << true << "Sheets" << QVariantList{};
    QTest::addRow("cell row 0") << "sheet" << true << "Cells(int,int)" << QVariantList{0, 1};
    QTest::addRow("cell with text") << "sheet" << true << "Cells(int,int)" << QVariantList{"A", 1};
    QTest::addRow("cell one argument") << "sheet" << true << "Cells(int)" << QVariantList{1};
    QTest::addRow("range with a number") << "sheet" << true << "Range(int)" << QVariantList{5};
    QTest::addRow("range method") << "range" << false << "AutoFit()" << QVariantList{};
    QTest::addRow("range sub-object") << "range" << true << "Font" << QVariantList{};
    QTest::addRow("number format as number")
        << "range" << false << "SetNumberFormat(int)" << QVariantList{49};
}

void TestExcelServer::unknownCalls()
{
    QFETCH(QString, target);
    QFETCH(bool, isQuery);
    QFETCH(QString, function);
    QFETCH(QVariantList, args);

    AxObject* o = object(target);
    QVERIFY(o);
    const QByteArray f = function.toLatin1();
    // Pads the arguments to eight so one call form serves every row. The trailing invalid
    // QVariants stand for absent arguments.
    args.reserve(8);
    while (args.size() < 8)
        args << QVariant();
    // The Sheets row is special: the query itself succeeds, and the refusal is of item 2. Item
    // "sheet1" is found, which shows that lookup by name works.
    if (isQuery && function == QLatin1String("Sheets")) {
        // The sheets collection exists; its second item does not.
        AxObject* sheets = o->querySubObject("Sheets");
        QVERIFY(sheets);
        QVERIFY(!sheets->querySubObject("Item(int)", 2));
        QVERIFY(sheets->querySubObject("Item(QString)", QStringLiteral("sheet1")));
        return;
    }
    if (isQuery) {
        QVERIFY(!o->querySubObject(f.constData(), args[0], args[1], args[2], args[3], args[4], args[5],
                                   args[6], args[7]));
    } else {
        // A refused call is reported the way ActiveQt reports a COM exception.
        QSignalSpy exceptions(o, &AxObject::exception);
        const QVariant r = o->dynamicCall(f.constData(), args[0], args[1], args[2], args[3], args[4], args[5],
                                          args[6], args[7]);
        QVERIFY2(!r.isValid(), qPrintable(r.toString()));
        QCOMPARE(exceptions.count(), 1);
    }
    // The objects still work afterwards.
    QVERIFY(m_sheet->querySubObject("Cells(int,int)", 1, 1));
    QCOMPARE(m_excel->dynamicCall("Visible").toBool(), false);
}

void TestExcelServer::saveAs_data()
{
    QTest::addColumn<QString>("path"); // relative to a fresh directory; may name missing places
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("alerts");
    QTest::addColumn<bool>("saved");

    // Each list is the format number, two texts and two flags, in the order of the SaveAs
    // signature used below. Only rows whose texts are empty and flags false, with format -4143 or
    // 56, are expected to save.
    const QVariantList normal{-4143, QString(""), QString(""), false, false};
    const QVariantList excel8{56, QString(""), QString(""), false, false};
    const QVariantList xlsx{51, QString(""), QString(""), false, false};
    const QVariantList password{-4143, QString("secret"), QString(""), false, false};
    const QVariantList readOnly{-4143, QString(""), QString(""), true, false};
    const QVariantList backup{-4143, QString(""), QString(""), false, true};

    QTest::addRow("xls") << "out.xls" << normal << true << true;
    QTest::addRow("xls, Excel 8 number") << "out.xls" << excel8 << true << true;
    // An existing file is replaced only with alerts off. With alerts on the save fails, as the row
    // name says, because nobody can confirm.
    QTest::addRow("existing file, alerts off: replaced") << "file.txt" << normal << false << true;
    QTest::addRow("existing file, alerts on: nobody to confirm") << "file.txt" << normal << true << false;
    QTest::addRow("xlsx format") << "out.xlsx" << xlsx << false << false;
    QTest::addRow("password") << "out.xls" << password << false << false;
    QTest::addRow("read-only recommended") << "out.xls" << readOnly << false << false;
    QTest::addRow("backup") << "out.xls" << backup << false << false;
    QTest::addRow("missing directory") << "no/such/dir/out.xls" << normal << false << false;
    QTest::addRow("parent is a file") << "file.txt/out.xls" << normal << false << false;
    QTest::addRow("path is a directory") << "adir" << normal << false << false;
}

void TestExcelServer::saveAs()
{
    QFETCH(QString, path);
    QFETCH(QVariantList, args);
    QFETCH(bool, alerts);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("adir")));
    // The listing is taken before the save. A successful save adds its name unless it replaced a
    // file that was already listed.
    QStringList expected = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    m_excel->setProperty("DisplayAlerts", alerts);
    QCOMPARE(m_excel->dynamicCall("DisplayAlerts").toBool(), alerts);
    AxObject* cell = m_sheet->querySubObject("Cells(int,int)", 1, 1);
    cell->dynamicCall("Value", QStringLiteral("x"));
    const QString target = QDir::toNativeSeparators(dir.filePath(path));
    const QVariant result =
        m_workbook->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)", target, args.at(0),
                                args.at(1), args.at(2), args.at(3), args.at(4));
    // Both success and failure must return a bool, never an invalid variant.
    QCOMPARE(result.userType(), int(QMetaType::Bool));
    QCOMPARE(result.toBool(), saved);

    if (saved) {
        QFile f(dir.filePath(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A saved file must begin with this fixed eight-byte signature.
        QCOMPARE(f.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
        if (!expected.contains(path))
            expected << path;
    } else {
        // On failure, file.txt must still hold "old", so a refused save leaves an existing file
        // untouched.
        QFile f(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
    // Nothing else is left behind, not even a temporary file.
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
}

void TestExcelServer::writeFailsMidway()
{
    // A file size limit stands in for a full disk: the write fails after the first bytes.
    AxObject* data = m_sheet->querySubObject("Range(const QString&)", QStringLiteral("A1:C20000"));
    QVERIFY(data);
    QVariantList rows;
    for (int r = 0; r < 20000; ++r)
        rows << QVariant(QVariantList{r, QStringLiteral("row %1").arg(r), r * 0.5});
    data->setProperty("Value", rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("full.xls"));

    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // The soft limit drops to 64 KiB. SIGXFSZ is ignored because its default action ends the
    // process; ignored, a write past the limit fails instead.
    small.rlim_cur = 64 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QVariant result = m_workbook->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)",
                                                    target, -4143, QString(""), QString(""), false, false);
    // The limit and handler are restored before any check, so a failing QCOMPARE cannot leave them
    // in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, QVariant(false));
    // The failed save may leave no file at all, not even a partial one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Without the limit the same workbook saves.
    QCOMPARE(m_workbook->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)", target, -4143,
                                     QString(""), QString(""), false, false),
             QVariant(true));
    // The saved file is larger than the limit, which shows that the limit alone stopped the first
    // save.
    QVERIFY(QFileInfo(target).size() > 64 * 1024);
}

void TestExcelServer::closedWorkbookAndQuit()
{
    AxObject* cell = m_sheet->querySubObject("Cells(int,int)", 1, 1);
    QVERIFY(cell);
    m_workbook->dynamicCall("Close(Boolean)", false);

    // Objects of a closed workbook refuse everything; the application has no active workbook.
    QVERIFY(!m_excel->querySubObject("ActiveWorkBook"));
    QVERIFY(!m_workbook->querySubObject("Sheets"));
    QVERIFY(!m_sheet->querySubObject("Cells(int,int)", 1, 1));
    // A cell taken before the close is refused too, and its Value reads back invalid.
    QVERIFY(!cell->dynamicCall("Value").isValid());
    const QString target = m_dir.filePath(QStringLiteral("closed.xls"));
    // On a closed workbook SaveAs returns an invalid variant, not the false that saveAs sees, and
    // writes nothing.
    QVERIFY(!m_workbook
                 ->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)", target, -4143,
                               QString(""), QString(""), false, false)
                 .isValid());
    QVERIFY(!QFileInfo::exists(target));

    // After Quit the application hands out no Workbooks and its Visible reads invalid.
    m_excel->dynamicCall("Quit(void)");
    QVERIFY(!m_excel->querySubObject("Workbooks"));
    QVERIFY(!m_excel->dynamicCall("Visible").isValid());
    m_excel->dynamicCall("Quit(void)"); // a second Quit is harmless
}

QTEST_GUILESS_MAIN(TestExcelServer)
#include "tst_excelserver.moc"
