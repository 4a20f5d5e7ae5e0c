/*
 * Drives the main window's Save Image and Export actions from end to end. Each row builds a Widget
 * whose HID backend opens no device, fills its resistance and voltage records, triggers an action,
 * and answers the modal dialogs through a ModalWatcher. What the dialogs showed is gathered in a
 * Seen. The files left in a temporary directory are then checked: a JPEG against the chart's own
 * saveImage, and an .xls by reading it back with Python's xlrd. init and cleanup give every row a
 * new window and a new directory.
 */
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "hidbackend.h"
#include "modalwatcher.h"
#include "widget.h"

#include <QAction>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

class NoBridge : public HidBackend
{
public:
    // Returning null for every vendor and product id gives the window no device to read from.
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

// Filled in as the modals appear; messages and informative each grow by one entry per message box,
// so a row that expects one message compares against a list of one.
struct Seen
{
    QString dialogTitle;
    QStringList nameFilters;
    QStringList messages;
    QStringList informative;
};

// Answers the file dialog with `fileName` (or cancels it when empty) and any message box with OK.
ModalWatcher::Handler answerExport(Seen* seen, const QString& fileName)
{
    // The lambda copies fileName but keeps only the pointer to seen, so the Seen must outlive the
    // watcher, as it does in the blocks below.
    return [seen, fileName](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen->dialogTitle = dialog->windowTitle();
            seen->nameFilters = dialog->nameFilters();
            if (fileName.isEmpty()) {
                dialog->reject();
            } else {
                ModalWatcher::acceptFileDialog(dialog, fileName);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen->messages << box->text();
            seen->informative << box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    };
}

// Mode 0 records get the unit prefix M and the others get none; the value is parsed from the same
// text, so "12.5" gives 12.5.
DmmData* record(int mode, const QString& text)
{
    auto* d = new DmmData;
    d->setMode(mode);
    d->setDataType(1);
    d->setValueText(text);
    d->setValue(text.toDouble());
    d->setUnitPrefix(mode == 0 ? QStringLiteral("M") : QString());
    d->setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
    return d;
}

ChartPoint* point(int i, double value)
{
    auto* p = new ChartPoint;
    // The seconds come from i, so i must stay within 0 to 59.
    p->time = QDateTime(QDate(2024, 4, 1), QTime(13, 5, i));
    p->value = value;
    p->label = QString::number(value);
    return p;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so the callers first check that the compared files
    // were written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExportCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveImage_data();
    void saveImage();
    void exportTable_data();
    void exportTable();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Widget> m_w;

    void showPage(int page)
    {
        // All three stacked widgets are set to the same page: 0 shows the resistance side and 1
        // the voltage side of display, table and chart.
        for (const char* name : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
            m_w->findChild<QStackedWidget*>(QString::fromLatin1(name))->setCurrentIndex(page);
    }
};

void TestExportCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each row gets its own window, so dialogs and records never carry over from the row before.
    m_w = std::make_unique<Widget>(nullptr, std::make_shared<NoBridge>());
    m_w->setSettingsDirectory(m_dir->path());
    // Settings and the session journal both go under the temporary directory, so cleanup removes
    // everything the window wrote there.
    m_w->setJournalDirectory(m_dir->filePath(QStringLiteral("sessions")));

    // Three resistance records and two voltage records: these are the row counts 3 and 2 that
    // exportTable expects.
    for (const char* text : {"1.5", "2.5", "12.5"})
        m_w->resistanceRecords()->addData(record(0, QString::fromLatin1(text)));
    for (const char* text : {"230.1", "229.8"})
        m_w->voltageRecords()->addData(record(1, QString::fromLatin1(text)));
}

void TestExportCommands::cleanup()
{
    // The window is destroyed before its directory, so anything it writes while closing still
    // lands in a directory that exists.
    m_w.reset();
    m_dir.reset();
}

void TestExportCommands::saveImage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("fileName"); // empty: cancel the dialog
    QTest::addColumn<QString>("savedAs");  // empty: nothing may be written
    QTest::addColumn<QString>("message");  // empty: none expected

    const QString ok = QStringLiteral("The chart is exported successfully.");
    const QString failed = QStringLiteral("Can not open file.");
    QTest::newRow("resistance chart") << 0 << "chart.jpg"
                                      << "chart.jpg" << ok;
    QTest::newRow("voltage chart") << 1 << "chart.jpg"
                                   << "chart.jpg" << ok;
    QTest::newRow("name without suffix gets .jpg") << 0 << "chart"
                                                   << "chart.jpg" << ok;
    QTest::newRow("cancelled") << 0 << ""
                               << ""
                               << "";
    // An unknown suffix fails at writing, not at opening; the informative text below tells the two
    // failures apart.
    QTest::newRow("unknown image suffix") << 0 << "chart.unknown"
                                          << "" << failed;
    QTest::newRow("directory missing") << 1 << "nowhere/chart.jpg"
                                       << "" << failed;
}

void TestExportCommands::saveImage()
{
    QFETCH(int, page);
    QFETCH(QString, fileName);
    QFETCH(QString, savedAs);
    QFETCH(QString, message);

    auto* chart = m_w->findChild<DMMChart*>(QStringLiteral("chart"));
    auto* chartVolt = m_w->findChild<DMMChart*>(QStringLiteral("chartVolt"));
    // Squares on one chart and a falling line on the other make the two pictures differ, so the
    // byte comparison at the end can tell them apart.
    for (int i = 0; i < 8; ++i) {
        chart->addPoint(point(i, i * i), 0);
        chartVolt->addPoint(point(i, 230 - i), 0);
    }
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    // Paint both charts once, then leave the requested page on show.
    showPage(1 - page);
    (page == 0 ? chartVolt : chart)->repaint();
    showPage(page);
    (page == 0 ? chart : chartVolt)->repaint();

    // An empty name stays empty, which answerExport treats as a cancel; any other name is placed
    // in the temporary directory, so "nowhere/chart.jpg" points into a subdirectory that does not
    // exist.
    const QString typed = fileName.isEmpty() ? QString() : m_dir->filePath(fileName);
    Seen seen;
    {
        // The block ends the watcher before the checks below, and every modal the action raised
        // must have been closed by then.
        ModalWatcher watcher(answerExport(&seen, typed));
        m_w->findChild<QAction*>(QStringLiteral("actionSaveImage"))->trigger();
        QVERIFY(!watcher.leftOpen());
    }
    QCOMPARE(seen.dialogTitle, QStringLiteral("Export the chart to a JPEG file."));
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("JPEG File(*.jpg)")});
    // No save looks like success: a file that was not written is reported.
    QCOMPARE(seen.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // A failure says why under its text: the system's reason where the file is the cause.
    if (message == QLatin1String("Can not open file."))
        QCOMPARE(seen.informative.first(), fileName.startsWith(QLatin1String("nowhere/"))
                                               ? QStringLiteral("No such file or directory")
                                               : QStringLiteral("The image could not be written."));

    // The window's options.xml is none of this test's business.
    QStringList written = QDir(m_dir->path()).entryList(QDir::Files);
    // options.xml may or may not exist at this point, so it is dropped before the listing is
    // compared.
    written.removeAll(QStringLiteral("options.xml"));
    QCOMPARE(written, savedAs.isEmpty() ? QStringList() : QStringList{savedAs});
    if (savedAs.isEmpty())
        return;
    const QString path = m_dir->filePath(savedAs);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    DMMChart* shown = page == 0 ? chart : chartVolt;
    DMMChart* other = page == 0 ? chartVolt : chart;
    // The saved picture has exactly the pixel size of the chart widget on show.
    QCOMPARE(reader.size(), shown->size());

    // Same encoder, same picture: the chart on show written directly gives the same bytes.
    const QString shownRef = m_dir->filePath(QStringLiteral("shown.jpg"));
    const QString otherRef = m_dir->filePath(QStringLiteral("other.jpg"));
    // The reference files are written only after the listing above was taken, so they do not count
    // as extra output.
    QVERIFY(shown->saveImage(shownRef));
    QVERIFY(other->saveImage(otherRef));
    QCOMPARE(readFile(path), readFile(shownRef));
    // The other chart's picture must differ, which shows that the export took the chart on show.
    QVERIFY(readFile(path) != readFile(otherRef));
}

void TestExportCommands::exportTable_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("fileName"); // empty: cancel the dialog
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<QString>("message"); // empty: none expected
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("rows");

    // Resistance tables carry two more columns than voltage tables; these are the header rows that
    // xlrd must read back.
    const QStringList resistance = {"No.", "Time", "Value", "Unit", "Voltage", "Type"};
    const QStringList voltage = {"No.", "Time", "Value", "Unit"};
    const QString ok = QStringLiteral("The datas is exported successfully.");
    QTest::newRow("resistance table") << 0 << "records.xls"
                                      << "records.xls" << ok << resistance << 3;
    QTest::newRow("voltage table") << 1 << "records.xls"
                                   << "records.xls" << ok << voltage << 2;
    QTest::newRow("name without suffix gets .xls") << 0 << "records"
                                                   << "records.xls" << ok << resistance << 3;
    QTest::newRow("cancelled") << 0 << ""
                               << ""
                               << "" << QStringList() << 0;
    // A missing directory fails here too, with its own message and no file left behind.
    QTest::newRow("directory missing") << 1 << "nowhere/records.xls"
                                       << ""
                                       << "The datas is exported failed." << QStringList() << 0;
}

void TestExportCommands::exportTable()
{
    QFETCH(int, page);
    QFETCH(QString, fileName);
    QFETCH(QString, savedAs);
    QFETCH(QString, message);
    QFETCH(QStringList, header);
    QFETCH(int, rows);

    showPage(page);
    const QString typed = fileName.isEmpty() ? QString() : m_dir->filePath(fileName);
    Seen seen;
    {
        ModalWatcher watcher(answerExport(&seen, typed));
        m_w->findChild<QAction*>(QStringLiteral("actionExport"))->trigger();
        QVERIFY(!watcher.leftOpen());
    }
    QCOMPARE(seen.dialogTitle, QStringLiteral("Export the datas to a excel file."));
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("Excel File(*.xls)")});
    QCOMPARE(seen.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             savedAs.isEmpty() ? QStringList() : QStringList{savedAs});
    // Cancelled and failed rows end here; only a written file is read back.
    if (header.isEmpty())
        return;

    const QString path = m_dir->filePath(savedAs);
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is missing");
    QProcess python;
    // The script exits with 3 when xlrd cannot be imported, so a missing module skips the row
    // instead of failing it; otherwise it prints the first row and the count of rows below it as
    // JSON.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, json\n"
                                 "try:\n    import xlrd\nexcept ImportError:\n    sys.exit(3)\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "print(json.dumps({'header': s.row_values(0), 'rows': s.nrows - 1}))\n"),
                  path});
    QVERIFY(python.waitForFinished(60000));
    if (python.exitCode() == 3)
        QSKIP("python3-xlrd is missing");
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(result.value(QStringLiteral("header")).toVariant().toStringList(), header);
    // The count excludes the header row, so three records give nrows 4 and rows 3.
    QCOMPARE(result.value(QStringLiteral("rows")).toInt(), rows);
}

QTEST_MAIN(TestExportCommands)
#include "tst_exportcommands.moc"
