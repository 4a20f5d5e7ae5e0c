/*
 * Exports fixture tables through SheetExporter, or writes a workbook through the automation
 * interface, then runs an external xlrd script that dumps every sheet, row and cell as JSON.
 * readBack() produces that JSON object, and checkTable() holds the cell-by-cell rules that the
 * export tests share. Other tests cover target paths and their failures, tables longer than one
 * sheet, long shared strings and, when it is installed, a LibreOffice CSV conversion of an export.
 */
#include "axobject.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "excelapplication.h"
#include "sheetexporter.h"
#include "tablefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Workbooks written by the in-process server, read back by independent readers: xlrd (through
// /usr/bin/python3) for cell types, values, dates and number formats; LibreOffice, where
// installed, for what a user sees.
class TestXlsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void exportedTable_data();
    void exportedTable();
    void targetPath_data();
    void targetPath();
    void largeTableSpansSheets();
    void longSharedStrings();
    void libreOfficeShowsTheTable();

private:
    bool readBack(const QString& xls, QJsonObject* book, QString* error) const;
    void checkTable(const QJsonObject& book, const QAbstractItemModel& model,
                    const QStringList& headers) const;

    QTemporaryDir m_dir;
};

namespace {
// The row limit of one .xls sheet; the header row counts against it.
const int kRowsPerSheet = 65536;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString cellText(const QJsonArray& cell)
{
    // Formats a dumped cell [kind, value, format] for failure messages; the value goes through
    // QVariant so that numbers print as well.
    return QStringLiteral("[%1, %2, %3]")
        .arg(cell.at(0).toString(), cell.at(1).toVariant().toString(), cell.at(2).toString());
}
} // namespace

void TestXlsFile::initTestCase()
{
    // Fails the case at once when the interpreter is missing, instead of failing each row inside
    // readBack().
    ExcelApplication::registerServer();
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable(),
             "needs /usr/bin/python3 with xlrd");
}

bool TestXlsFile::readBack(const QString& xls, QJsonObject* book, QString* error) const
{
    const QString json = xls + QStringLiteral(".json");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_READXLS_SCRIPT), xls, json});
    // A timeout after five minutes, a crash or a non-zero exit all fail with the script's stderr.
    if (!python.waitForFinished(300000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        *error = QStringLiteral("xlrd could not read %1: %2")
                     .arg(xls, QString::fromLocal8Bit(python.readAllStandardError()));
        return false;
    }
    QFile f(json);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    // Only a JSON object is accepted; an array or a parse error fails with the parser's message.
    if (!doc.isObject()) {
        *error = parseError.errorString();
        return false;
    }
    *book = doc.object();
    return true;
}

// Every cell as the spreadsheet application would leave it: header texts; "No." as numbers;
// times as dates in the time format; the other columns as the table's exact texts in "@".
// Rows past the format's limit continue on the next sheet.
void TestXlsFile::checkTable(const QJsonObject& book, const QAbstractItemModel& model,
                             const QStringList& headers) const
{
    // The reader must log nothing, and the workbook must use xlrd's 1900 date system (datemode 0).
    QCOMPARE(book.value(QStringLiteral("log")).toString(), QString());
    QCOMPARE(book.value(QStringLiteral("datemode")).toInt(), 0);
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    const int n = model.rowCount();
    const int m = model.columnCount();
    // The header plus n rows, divided into sheets of kRowsPerSheet and rounded up, with at least
    // one sheet: n = 0 gives 1 sheet, and n = 100000 gives 100001 rows on 2 sheets.
    const int expectedSheets = std::max(1, (n + 1 + kRowsPerSheet - 1) / kRowsPerSheet);
    QCOMPARE(sheets.size(), expectedSheets);

    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets.at(s).toObject();
        QCOMPARE(sheet.value(QStringLiteral("name")).toString(),
                 s == 0 ? QStringLiteral("Sheet1") : QStringLiteral("Sheet1 (%1)").arg(s + 1));
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        QVERIFY(sheet.value(QStringLiteral("ncols")).toInt() <= m);
        for (int i = 0; i < rows.size(); ++i) {
            // Only the first row of the first sheet is a header; row 0 of sheet 2 is table row
            // 65535.
            const int r = s * kRowsPerSheet + i - 1; // table row; -1 is the header row
            const QJsonArray cells = rows.at(i).toArray();
            for (int c = 0; c < cells.size(); ++c) {
                const QJsonArray cell = cells.at(c).toArray();
                const QString kind = cell.at(0).toString();
                const QString where = QStringLiteral("sheet %1 row %2 column %3: %4")
                                          .arg(s + 1)
                                          .arg(i + 1)
                                          .arg(c + 1)
                                          .arg(cellText(cell));
                if (r < 0) {
                    QVERIFY2(c < headers.size(), qPrintable(where));
                    QVERIFY2(kind == QLatin1String("text") && cell.at(1).toString() == headers.at(c),
                             qPrintable(where));
                    continue;
                }
                if (r >= n) { // the empty table's formatted but empty row
                    QVERIFY2(kind == QLatin1String("empty"), qPrintable(where));
                    continue;
                }
                const QVariant shown = model.data(model.index(r, c), Qt::DisplayRole);
                const QString format = cell.at(2).toString();
                // A cell the model leaves without display data must be written empty.
                if (!shown.isValid()) {
                    QVERIFY2(kind == QLatin1String("empty"), qPrintable(where));
                } else if (c == 0) {
                    // The row-number column must hold real numbers equal to the displayed integer.
                    QVERIFY2(kind == QLatin1String("number") && cell.at(1).toDouble() == shown.toInt(),
                             qPrintable(where));
                    QVERIFY2(format == QLatin1String("General"), qPrintable(where));
                } else if (c == 1) {
                    QVERIFY2(kind == QLatin1String("date") && cell.at(1).toString() == shown.toString(),
                             qPrintable(where));
                    QVERIFY2(format == kTimeFormat, qPrintable(where));
                } else {
                    // Every other column keeps the model's exact text, so "12.50" stays "12.50"
                    // and "1e5" does not become a number.
                    QVERIFY2(kind == QLatin1String("text") && cell.at(1).toString() == shown.toString(),
                             qPrintable(where));
                    QVERIFY2(format == QLatin1String("@"), qPrintable(where));
                }
            }
            // Data rows must carry every column; the header row and the empty table's extra row
            // are exempt.
            if (r >= 0 && r < n)
                QVERIFY2(cells.size() == m,
                         qPrintable(QStringLiteral("row %1 has %2 cells").arg(i + 1).arg(cells.size())));
        }
        // Every sheet but the last is full, and the last takes the remainder: for n = 100000 that
        // is 65536 rows, then 100001 - 65536 = 34465.
        const int expectedRows = s + 1 < expectedSheets ? kRowsPerSheet : (n + 1) - s * kRowsPerSheet;
        // The empty table still formats row 2 (B2:B1 is B1:B2), so it may show as an empty row.
        QVERIFY2(rows.size() == expectedRows || (n == 0 && rows.size() == 2),
                 qPrintable(QStringLiteral("%1 rows").arg(rows.size())));
        // The time column is wide enough to show its dates instead of ####.
        if (n > 0)
            QVERIFY(sheet.value(QStringLiteral("widths")).toObject().value(QStringLiteral("1")).toInt() >=
                    20 * 256);
    }
}

void TestXlsFile::exportedTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");

    // Empty and one-row tables exercise the edges of checkTable: the formatted empty row and a
    // single data row.
    QTest::addRow("resistance, empty") << "resistance" << 0;
    QTest::addRow("resistance, 1 row") << "resistance" << 1;
    QTest::addRow("resistance, 40 rows") << "resistance" << 40;
    QTest::addRow("voltage, empty") << "voltage" << 0;
    QTest::addRow("voltage, 1 row") << "voltage" << 1;
    QTest::addRow("voltage, 12 rows") << "voltage" << 12;
}

void TestXlsFile::exportedTable()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);

    const bool resistance = kind == QLatin1String("resistance");
    const auto model = TableFixture::table(resistance, rows);
    const QStringList headers = TableFixture::headers(resistance);
    // Named by kind and row count, so no two rows share a file.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.xls").arg(kind).arg(rows));

    // The exporter gets native separators, while readBack uses the path as it was built.
    QCOMPARE(SheetExporter::exportTable(*model, headers, QDir::toNativeSeparators(path)),
             SheetExporter::Saved);
    QJsonObject book;
    QString error;
    QVERIFY2(readBack(path, &book, &error), qPrintable(error));
    checkTable(book, *model, headers);
}

void TestXlsFile::targetPath_data()
{
    QTest::addColumn<QString>("path"); // in a fresh directory holding "old.xls" and "adir"
    QTest::addColumn<int>("result");

    QTest::addRow("new file") << "new.xls" << int(SheetExporter::Saved);
    QTest::addRow("existing file is replaced") << "old.xls" << int(SheetExporter::Saved);
    // Non-ASCII letters in the file name must survive path handling.
    QTest::addRow("Unicode name") << "Messung \u03A9 \u00B5.xls" << int(SheetExporter::Saved);
    // The rows from here on name targets that cannot be written: a missing parent, an existing
    // directory, and a path below a regular file.
    QTest::addRow("missing directory") << "missing/out.xls" << int(SheetExporter::Failed);
    QTest::addRow("directory") << "adir" << int(SheetExporter::Failed);
    QTest::addRow("below a file") << "old.xls/out.xls" << int(SheetExporter::Failed);
}

void TestXlsFile::targetPath()
{
    QFETCH(QString, path);
    QFETCH(int, result);

    // A fresh directory per row, so the final listing shows only this row's effects.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile old(dir.filePath(QStringLiteral("old.xls")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Bytes that are not a workbook; replacing them must still succeed.
        old.write("not a workbook");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("adir")));

    const auto model = TableFixture::voltage(3);
    const QString target = dir.filePath(path);
    // Compared as int because the data column stores the result as int.
    QCOMPARE(int(SheetExporter::exportTable(*model, TableFixture::voltageHeaders(),
                                            QDir::toNativeSeparators(target))),
             result);

    QStringList expected{QStringLiteral("adir"), QStringLiteral("old.xls")};
    if (result == SheetExporter::Saved) {
        QJsonObject book;
        QString error;
        QVERIFY2(readBack(target, &book, &error), qPrintable(error));
        checkTable(book, *model, TableFixture::voltageHeaders());
        // The reader's JSON would otherwise show up in the listing.
        QFile::remove(target + QStringLiteral(".json"));
        // "old.xls" is already expected; a new name is added only once.
        if (!expected.contains(path))
            expected << path;
    }
    // A failed export leaves no file, partial or temporary, behind.
    QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);
}

void TestXlsFile::largeTableSpansSheets()
{
    // More rows than one sheet holds, so checkTable walks two sheets.
    const auto model = TableFixture::resistance(100000);
    const QString path = m_dir.filePath(QStringLiteral("large.xls"));
    QCOMPARE(SheetExporter::exportTable(*model, TableFixture::resistanceHeaders(), path),
             SheetExporter::Saved);
    QJsonObject book;
    QString error;
    QVERIFY2(readBack(path, &book, &error), qPrintable(error));
    // 100 001 rows: 65 536 on the first sheet, the rest on a second.
    checkTable(book, *model, TableFixture::resistanceHeaders());
}

void TestXlsFile::longSharedStrings()
{
    // Long strings, 8- and 16-bit, cross the record size limit at every kind of boundary.
    QStringList texts;
    for (int i = 0; i < 60; ++i) {
        // Lengths run from 700 to 8783 in steps of 137; each string with i % 3 == 1 gets an Ω at
        // every k % 17 == 5, and the rest use only a to z.
        const int length = 700 + i * 137;
        QString s;
        s.reserve(length);
        for (int k = 0; k < length; ++k)
            s += (i % 3 == 1 && k % 17 == 5) ? QChar(0x03A9) : QChar('a' + (i + k) % 26);
        texts << s;
    }
    // Two strings at the 32767-character cell limit, and two short ones.
    texts << QString(32767, QChar(0x00B5)) << QString(32767, QLatin1Char('x'));
    texts << QStringLiteral("short \u03A9") << QStringLiteral("a");
    const QString tooLong(40000, QLatin1Char('y'));

    AxObject excel;
    // Drives the automation object directly instead of SheetExporter, so exactly these strings
    // reach the workbook.
    QVERIFY(excel.setControl(QStringLiteral("Excel.Application")));
    excel.querySubObject("Workbooks")->dynamicCall("Add");
    AxObject* workbook = excel.querySubObject("ActiveWorkBook");
    QVERIFY(workbook);
    AxObject* sheet = workbook->querySubObject("Sheets")->querySubObject("Item(int)", 1);
    QVERIFY(sheet);
    // The texts plus the over-long string, one per row of column A: 64 + 1 = 65 rows.
    const int count = texts.size() + 1;
    AxObject* range = sheet->querySubObject("Range(const QString&)", QStringLiteral("A1:A%1").arg(count));
    QVERIFY(range);
    // Text format "@" is set before the values are written.
    range->dynamicCall("SetNumberFormat(const QString&)", QStringLiteral("@"));
    QVariantList rows;
    // Each row is a one-element list, matching a single-column range.
    for (const QString& t : texts)
        rows << QVariant(QVariantList{t});
    rows << QVariant(QVariantList{tooLong});
    range->setProperty("Value", rows);

    const QString path = m_dir.filePath(QStringLiteral("strings.xls"));
    QCOMPARE(workbook->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)", path, -4143,
                                   QString(""), QString(""), false, false),
             QVariant(true));
    QJsonObject book;
    QString error;
    QVERIFY2(readBack(path, &book, &error), qPrintable(error));
    QCOMPARE(book.value(QStringLiteral("log")).toString(), QString());
    const QJsonArray read = book.value(QStringLiteral("sheets"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("rows"))
                                .toArray();
    // Every written row must come back, including the cut-down last one.
    QCOMPARE(read.size(), count);
    for (int i = 0; i < texts.size(); ++i) {
        const QJsonArray cell = read.at(i).toArray().at(0).toArray();
        QCOMPARE(cell.at(0).toString(), QStringLiteral("text"));
        QVERIFY2(cell.at(1).toString() == texts.at(i), qPrintable(QStringLiteral("string %1").arg(i)));
    }
    // A cell holds at most 32767 characters.
    QCOMPARE(read.at(count - 1).toArray().at(0).toArray().at(1).toString(), tooLong.left(32767));
}

void TestXlsFile::libreOfficeShowsTheTable()
{
    // Either executable name is accepted; without both the test is skipped, not failed.
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");

    const auto model = TableFixture::resistance(9);
    const QStringList headers = TableFixture::resistanceHeaders();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.xls"));
    QCOMPARE(SheetExporter::exportTable(*model, headers, path), SheetExporter::Saved);

    QProcess soffice;
    soffice.setWorkingDirectory(dir.path());
    // A user profile inside the temporary directory keeps the conversion apart from the user's own
    // LibreOffice profile.
    soffice.start(office,
                  {QStringLiteral("-env:UserInstallation=file://%1/profile").arg(dir.path()),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                   QStringLiteral("--outdir"), dir.path(), path});
    // Waits up to five minutes; a missing CSV is reported together with soffice's stderr.
    QVERIFY(soffice.waitForFinished(300000));
    QFile csv(dir.filePath(QStringLiteral("table.csv")));
    QVERIFY2(csv.open(QIODevice::ReadOnly),
             qPrintable(QString::fromLocal8Bit(soffice.readAllStandardError())));
    // Splits on LF or CRLF and drops empty lines.
    const QStringList lines = QString::fromUtf8(csv.readAll())
                                  .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);

    // Expects the header line, then each row's display texts joined by commas, with no quoting.
    QStringList expected{headers.join(QLatin1Char(','))};
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < model->columnCount(); ++c)
            fields << model->data(model->index(r, c)).toString();
        expected << fields.join(QLatin1Char(','));
    }
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestXlsFile)
#include "tst_xlsfile.moc"
