// The whole program against a simulated tester: bridge reports, link thread, framing, decoding,
// sampling, dispatch, tables and charts, all real.
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "modalwatcher.h"
#include "mydmm.h"
#include "simulatorfeeder.h"
#include "testersimulator.h"
#include "widget.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The meter's hex dump of every chunk would bury the test log.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type != QtDebugMsg)
        defaultHandler(type, context, msg);
}

// What a table row shows, minus the row number and, for live readings, the time of arrival.
QString rowKey(const QAbstractItemModel& model, int row)
{
    const int columns = model.columnCount();
    const bool stored = columns > 5 && model.index(row, 5).data().toString() == QLatin1String("Store");
    QStringList cells;
    for (int c = stored ? 1 : 2; c < columns; ++c)
        cells << model.index(row, c).data().toString();
    return cells.join(QLatin1Char('|'));
}

QStringList rowKeys(const QAbstractItemModel& model)
{
    QStringList keys;
    for (int r = 0; r < model.rowCount(); ++r)
        keys << rowKey(model, r);
    return keys;
}

// The frames of a script as the tables should list them, decoded independently of the window;
// the recalled results the tester shows while it plays back its memory are left out.
struct Expected
{
    struct Frame
    {
        bool stored = false;
        bool voltage = false;
        QString key;
        std::unique_ptr<DmmData> record;
    };
    std::vector<Frame> frames;

    explicit Expected(const TesterSimulator::Script& script)
    {
        // Reference tables, filled in stream order, give each frame's key in the tables' own format.
        DataModel resistance;
        DataModelVolt voltage;
        for (const QByteArray& bytes : script.frames()) {
            Frame f;
            f.stored = bytes.size() == 28;
            const auto decode = [&] {
                return f.stored ? MyDmm::decodeStored(bytes) : MyDmm::decodeLive(bytes);
            };
            f.record.reset(decode());
            // The tester's display of a recalled result (load on) is no reading: no row.
            if (!f.stored && f.record->load().enabled)
                continue;
            f.voltage = f.record->mode() == 1;
            if (f.voltage) {
                voltage.addData(decode());
                f.key = rowKey(voltage, voltage.rowCount() - 1);
            } else {
                resistance.addData(decode());
                f.key = rowKey(resistance, resistance.rowCount() - 1);
            }
            frames.push_back(std::move(f));
        }
    }

    int count(bool voltage) const
    {
        return int(std::count_if(frames.begin(), frames.end(),
                                 [voltage](const Frame& f) { return f.voltage == voltage; }));
    }
};

// Matches the rows of a table to the frames of its kind. Each kind keeps its order; the only
// reordering allowed is the framing's: a complete stored record is cut before a live frame
// still in the buffer ahead of it, and a chunk of at most 63 bytes can hold only the end of
// one such live frame. Returns an error text, or an empty one with rowToFrame filled.
QString matchRows(const Expected& e, const QStringList& rows, bool voltage, QVector<int>* rowToFrame)
{
    QVector<int> live;
    QVector<int> stored;
    for (int i = 0; i < int(e.frames.size()); ++i) {
        if (e.frames[i].voltage == voltage)
            (e.frames[i].stored ? stored : live) << i;
    }
    QVector<bool> taken(int(e.frames.size()), false);
    int nextLive = 0;
    int nextStored = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const bool isStored = rows[r].endsWith(QLatin1String("|Store"));
        const QVector<int>& queue = isStored ? stored : live;
        int& next = isStored ? nextStored : nextLive;
        if (next >= queue.size())
            return QStringLiteral("row %1 (%2) is one too many").arg(r).arg(rows[r]);
        const int f = queue[next++];
        if (rows[r] != e.frames[f].key)
            return QStringLiteral("row %1 shows %2, frame %3 is %4")
                .arg(r)
                .arg(rows[r])
                .arg(f)
                .arg(e.frames[f].key);
        // Earlier frames of this table not listed yet.
        QVector<int> skipped;
        for (int j = 0; j < f; ++j) {
            if (!taken[j] && e.frames[j].voltage == voltage)
                skipped << j;
        }
        if (!isStored && !skipped.isEmpty())
            return QStringLiteral("live row %1 overtook stored frame %2").arg(r).arg(skipped.first());
        if (isStored && skipped.size() > 1)
            return QStringLiteral("stored row %1 overtook %2 live frames").arg(r).arg(skipped.size());
        if (isStored && skipped.size() == 1) {
            for (int j = skipped.first() + 1; j < f; ++j) {
                if (!e.frames[j].stored)
                    return QStringLiteral("stored row %1 overtook live frame %2 from afar")
                        .arg(r)
                        .arg(skipped.first());
            }
        }
        taken[f] = true;
        rowToFrame->append(f);
    }
    if (nextLive != live.size() || nextStored != stored.size())
        return QStringLiteral("%1 of %2 live and %3 of %4 stored frames listed")
            .arg(nextLive)
            .arg(live.size())
            .arg(nextStored)
            .arg(stored.size());
    return QString();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyFrameOneRow_data();
    void everyFrameOneRow();
    void panelShowsNewestReadings();
    void defaultSampleRate();
    void unplugMidStream();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeHidBridge> m_bridge;
    std::unique_ptr<Widget> m_w;
    std::unique_ptr<SimulatorFeeder> m_feeder;

    QAction* action(const char* name) const { return m_w->findChild<QAction*>(QString::fromLatin1(name)); }
    DMMChart* chart(const char* name) const { return m_w->findChild<DMMChart*>(QString::fromLatin1(name)); }
    int rows() const { return m_w->resistanceRecords()->rowCount() + m_w->voltageRecords()->rowCount(); }
    void showPage(int page);
    void connectMeter();
    QJsonObject readXls(const QString& path);
};

void TestEndToEnd::initTestCase()
{
    defaultHandler = qInstallMessageHandler(dropDebug);
}

void TestEndToEnd::cleanupTestCase()
{
    qInstallMessageHandler(defaultHandler);
}

void TestEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_bridge = std::make_shared<FakeHidBridge>(FakeHidBridge::Chip::Cp2110);
    m_w = std::make_unique<Widget>(nullptr, m_bridge);
    m_w->setSettingsDirectory(m_dir->path());
    m_w->setJournalDirectory(m_dir->filePath(QStringLiteral("sessions")));
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_feeder = std::make_unique<SimulatorFeeder>(m_bridge);
}

void TestEndToEnd::cleanup()
{
    m_feeder.reset();
    m_w.reset();
    m_bridge.reset();
    m_dir.reset();
}

void TestEndToEnd::showPage(int page)
{
    for (const char* name : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        m_w->findChild<QStackedWidget*>(QString::fromLatin1(name))->setCurrentIndex(page);
}

void TestEndToEnd::connectMeter()
{
    action("actionConnect")->trigger();
    QVERIFY(m_w->meter()->isOpen());
    QVERIFY(!action("actionConnect")->isEnabled());
    QVERIFY(action("actionDisconnect")->isEnabled());
}

QJsonObject TestEndToEnd::readXls(const QString& path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, json\n"
                        "try:\n    import xlrd\nexcept ImportError:\n    sys.exit(3)\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print(json.dumps({'header': s.row_values(0),\n"
                        "                  'values': [s.cell_value(r, 2) for r in range(1, s.nrows)]}))\n"),
         path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QJsonObject{{QStringLiteral("exit"), python.exitCode()}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

void TestEndToEnd::everyFrameOneRow_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>(
        "maxReport"); // UART bytes per report: 1..maxReport at random; negative: always -maxReport
    QTest::addColumn<quint32>("seed");

    QTest::newRow("insulation, reports of 1 to 63 bytes") << "insulation" << 63 << 11u;
    QTest::newRow("playback, reports of 1 to 63 bytes") << "playback" << 63 << 12u;
    QTest::newRow("playback, reports of 1 to 30 bytes") << "playback" << 30 << 13u;
    QTest::newRow("voltage, reports of 1 to 63 bytes") << "voltage" << 63 << 14u;
    QTest::newRow("mixed, reports of 1 to 63 bytes") << "mixed" << 63 << 15u;
    QTest::newRow("mixed, single-byte reports") << "mixed" << -1 << 16u;
    QTest::newRow("mixed, full reports") << "mixed" << -63 << 17u;
}

// With no sampling, no limit and no repeat skip, every frame becomes one row and one point.
void TestEndToEnd::everyFrameOneRow()
{
    QFETCH(QString, scenario);
    QFETCH(int, maxReport);
    QFETCH(quint32, seed);

    TesterSimulator sim;
    QVERIFY(sim.setScenario(scenario));
    sim.setTimeScale(60);
    sim.setSeed(seed);
    const TesterSimulator::Script script = sim.script();
    const Expected expected(script);

    MyDmm* meter = m_w->meter();
    meter->setSampleRate(0);
    meter->setInfinite(true);
    meter->setSkipRepeat(false);
    if (maxReport > 0)
        m_bridge->setRandomPayloadSize(seed, maxReport);
    else
        m_bridge->setPayloadSize(-maxReport);

    connectMeter();
    const QDateTime started = QDateTime::currentDateTime();
    m_feeder->setBaudrate(0);
    m_feeder->start(script);
    QTRY_VERIFY_WITH_TIMEOUT(!m_feeder->isRunning(), 10000);

    const int total = int(expected.frames.size());
    QTRY_COMPARE_WITH_TIMEOUT(rows(), total, 30000);
    QTRY_COMPARE(m_bridge->pendingUartBytes(), 0);
    QTest::qWait(100); // nothing more comes
    QCOMPARE(rows(), total);
    QVERIFY(meter->isOpen());
    const QDateTime finished = QDateTime::currentDateTime();

    for (const bool voltage : {false, true}) {
        const QAbstractItemModel& model =
            voltage ? static_cast<const QAbstractItemModel&>(*m_w->voltageRecords())
                    : static_cast<const QAbstractItemModel&>(*m_w->resistanceRecords());
        QCOMPARE(model.rowCount(), expected.count(voltage));
        QVector<int> rowToFrame;
        const QString error = matchRows(expected, rowKeys(model), voltage, &rowToFrame);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const ChartLine* line = chart(voltage ? "chartVolt" : "chart")->line(0);
        QVERIFY(line);
        QCOMPARE(line->pointCount(), model.rowCount());
        for (int r = 0; r < model.rowCount(); ++r) {
            const ChartPoint* p = line->points().at(r);
            const DmmData& d = *expected.frames[rowToFrame[r]].record;
            const QString label = p->label.toString();
            QVERIFY2(label.startsWith(model.index(r, 2).data().toString()), qPrintable(label));
            // Over range and blank readings have no number to plot: their points break the curve.
            const QString text = d.valueText();
            const bool noNumber = text == " OL " || text == " -OL " || text == " --- ";
            const double value = voltage ? d.value() : d.value() * std::pow(1000.0, d.unitIndex());
            if (noNumber)
                QVERIFY2(std::isnan(p->value), qPrintable(label));
            else
                QCOMPARE(p->value, value);
            if (d.dataType() == 0)
                QCOMPARE(p->time, d.measureTime());
            else
                QVERIFY(p->time >= started.addMSecs(-1000) && p->time <= finished.addMSecs(1000));
        }
    }
}

// A realistic session (an insulation test rising with its indicators on, stored records, AC and
// DC readings): the panel ends on the newest reading of each kind, on the page of the last one.
void TestEndToEnd::panelShowsNewestReadings()
{
    TesterSimulator sim;
    QVERIFY(sim.setScenario(QStringLiteral("mixed")));
    sim.setTimeScale(60);
    sim.setSeed(31);
    const TesterSimulator::Script script = sim.script();
    const Expected expected(script);

    const DmmData* resistance = nullptr;
    const DmmData* voltage = nullptr;
    bool indicators = false, stored = false, ac = false, dc = false;
    for (const Expected::Frame& f : expected.frames) {
        const DmmData* d = f.record.get();
        stored |= f.stored;
        if (f.stored)
            continue;
        if (f.voltage) {
            voltage = d;
            (d->isDC() ? dc : ac) = true;
        } else {
            resistance = d;
            indicators |= d->timing().enabled && d->compare().enabled && d->absorptionRatio() != 0;
        }
    }
    QVERIFY(resistance && voltage && indicators && stored && ac && dc);

    m_w->meter()->setSampleRate(0);
    m_bridge->setRandomPayloadSize(31, 63);
    connectMeter();
    m_feeder->setBaudrate(0);
    m_feeder->start(script);
    QTRY_VERIFY_WITH_TIMEOUT(!m_feeder->isRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), int(expected.frames.size()), 30000);

    const auto label = [this](const char* name) {
        return m_w->findChild<QLabel*>(QString::fromLatin1(name));
    };
    const auto edit = [this](const char* name) {
        return m_w->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    };
    const int lastPage = expected.frames.back().voltage ? 1 : 0;
    for (const char* name : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        QCOMPARE(m_w->findChild<QStackedWidget*>(QString::fromLatin1(name))->currentIndex(), lastPage);

    QCOMPARE(edit("edtLCD"), resistance->valueText());
    QCOMPARE(label("lblUnit")->text(), resistance->unitPrefix() + QStringLiteral("\u03A9"));
    QCOMPARE(label("lblH3")->text(), QStringLiteral("SET %1V").arg(resistance->presetVoltage()));
    QCOMPARE(label("lblH4")->text(), QStringLiteral("OUT %1V").arg(resistance->outputVoltageText()));
    QCOMPARE(label("lblDatetime")->text(),
             resistance->measureTime().toString(QStringLiteral("yyyy-MM-dd\nhh:mm:ss")));
    QCOMPARE(label("lblStoreNum")->isHidden(), !resistance->store().enabled && !resistance->load().enabled);
    auto* params = m_w->findChild<QTableWidget*>(QStringLiteral("twParam"));
    QCOMPARE(params->isHidden(), !resistance->timing().enabled && !resistance->compare().enabled &&
                                     resistance->absorptionRatio() == 0 &&
                                     resistance->polarizationIndex() == 0);
    QCOMPARE(edit("edtLCDVolt"), voltage->valueText());
    QCOMPARE(label("lblVoltUnit")->text(), voltage->isDC() ? QStringLiteral("VDC") : QStringLiteral("VAC"));

    QCOMPARE(chart("chart")->line(0)->pointCount(), m_w->resistanceRecords()->rowCount());
    QCOMPARE(chart("chartVolt")->line(0)->pointCount(), m_w->voltageRecords()->rowCount());
}

// At the default sample rate the tables get at most one live reading per period, the newest,
// while every stored record goes in at once.
void TestEndToEnd::defaultSampleRate()
{
    MyDmm* meter = m_w->meter();
    QCOMPARE(meter->sampleRate(), 1000);
    meter->setInfinite(true);
    meter->setSkipRepeat(false);

    TesterSimulator sim;
    sim.setScenario(QStringLiteral("playback"));
    sim.setFrameIntervalMs(200);
    sim.setSeed(21);
    const TesterSimulator::Script script = sim.script();
    const Expected expected(script);

    QElapsedTimer clock;
    QVector<qint64> liveInsertedAt;
    QStringList liveKeys;
    QStringList storedKeys;
    DataModel* table = m_w->resistanceRecords();
    connect(table, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        for (int r = first; r <= last; ++r) {
            const QString key = rowKey(*table, r);
            if (key.endsWith(QLatin1String("|Store"))) {
                storedKeys << key;
            } else {
                liveKeys << key;
                liveInsertedAt << clock.elapsed();
            }
        }
    });

    m_bridge->setRandomPayloadSize(21, 63);
    connectMeter();
    clock.start();
    m_feeder->setBaudrate(TesterSimulator::kBaudrate);
    m_feeder->start(script);
    // Keep the event loop running while the tester talks, so the sampling timer ticks.
    QTRY_VERIFY_WITH_TIMEOUT(!m_feeder->isRunning(), 20000);
    const qint64 streamEnd = clock.elapsed();
    QTRY_COMPARE(m_bridge->pendingUartBytes(), 0);
    // The last live reading waits for the next tick.
    QTest::qWait(1300);
    const qint64 end = clock.elapsed();

    QStringList expectedStored;
    QStringList expectedLive;
    for (const Expected::Frame& f : expected.frames)
        (f.stored ? expectedStored : expectedLive) << f.key;
    QCOMPARE(storedKeys, expectedStored);
    QCOMPARE(m_w->voltageRecords()->rowCount(), 0);

    // The live rows are some of the live frames, in order, the last one among them. Playback's
    // only live readings are the blank displays after it; its recalled results are not listed.
    QVERIFY(!liveKeys.isEmpty());
    int at = 0;
    for (const QString& key : liveKeys) {
        at = expectedLive.indexOf(key, at);
        QVERIFY2(at >= 0, qPrintable(key));
        ++at;
    }
    QCOMPARE(liveKeys.last(), expectedLive.last());
    QVERIFY2(liveKeys.size() <= expectedLive.size(),
             qPrintable(QStringLiteral("%1 of %2").arg(liveKeys.size()).arg(expectedLive.size())));
    QVERIFY(liveKeys.size() <= end / 1000 + 1);
    for (int i = 1; i < liveInsertedAt.size(); ++i) {
        QVERIFY2(liveInsertedAt[i] - liveInsertedAt[i - 1] >= 700,
                 qPrintable(
                     QStringLiteral("live rows %1 ms apart").arg(liveInsertedAt[i] - liveInsertedAt[i - 1])));
    }
    QVERIFY(streamEnd > 1000); // the stream outlasted several periods
    QCOMPARE(chart("chart")->line(0)->pointCount(), table->rowCount());
}

// Pulling the bridge in the middle of a stream disconnects the window cleanly; the tables
// and chart can still be exported, and plugging back in and connecting again works.
void TestEndToEnd::unplugMidStream()
{
    MyDmm* meter = m_w->meter();
    meter->setSampleRate(0);
    meter->setInfinite(true);
    meter->setSkipRepeat(false);

    TesterSimulator sim;
    sim.setScenario(QStringLiteral("mixed"));
    sim.setTimeScale(600);
    sim.setFrameIntervalMs(80);
    // The run loops, so readings still come after the plug is back in.
    QStringList validKeys;
    for (int cycle = 0; cycle < 4; ++cycle) {
        const Expected expected(sim.script(cycle));
        for (const Expected::Frame& f : expected.frames)
            validKeys << f.key;
    }

    m_bridge->setRandomPayloadSize(31, 63);
    connectMeter();
    m_feeder->setBaudrate(TesterSimulator::kBaudrate);
    m_feeder->start(sim, true);
    // Well into the voltage readings, so that both tables have rows.
    QTRY_VERIFY_WITH_TIMEOUT(m_w->voltageRecords()->rowCount() >= 4, 30000);

    m_bridge->unplug(FakeHidBridge::Unplug::Immediately);
    QTRY_VERIFY(action("actionConnect")->isEnabled());
    QVERIFY(!action("actionDisconnect")->isEnabled());
    QVERIFY(!meter->isOpen());
    QTRY_COMPARE(m_bridge->openDevices(), 0); // the link let go of the device
    QVERIFY(m_feeder->isRunning());
    const int before = rows();
    QTest::qWait(300);
    QCOMPARE(rows(), before);
    for (const QString& key : rowKeys(*m_w->resistanceRecords()) + rowKeys(*m_w->voltageRecords()))
        QVERIFY2(validKeys.contains(key), qPrintable(key));

    // Both tables and the chart export from here.
    struct Export
    {
        int page;
        const char* action;
        const QAbstractItemModel* model;
    };
    const QVector<Export> exports = {{0, "actionExport", m_w->resistanceRecords()},
                                     {1, "actionExport", m_w->voltageRecords()},
                                     {0, "actionSaveImage", nullptr}};
    for (const Export& e : exports) {
        showPage(e.page);
        const QString path = m_dir->filePath(e.model ? QStringLiteral("table%1.xls").arg(e.page)
                                                     : QStringLiteral("chart.jpg"));
        int fileDialogs = 0;
        QStringList messages;
        ModalWatcher answerer([&](QWidget* modal) {
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                ++fileDialogs;
                ModalWatcher::acceptFileDialog(files, path);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        action(e.action)->trigger();
        QVERIFY(!answerer.leftOpen());
        QCOMPARE(fileDialogs, 1);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QLatin1String("successfully")), qPrintable(messages.first()));
        QVERIFY(QFile::exists(path));

        if (!e.model) {
            QImageReader image(path);
            QCOMPARE(image.format(), QByteArray("jpeg"));
            QCOMPARE(image.size(), chart("chart")->size());
            continue;
        }
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("/usr/bin/python3 is missing");
        const QJsonObject sheet = readXls(path);
        if (sheet.value(QStringLiteral("exit")).toInt() == 3)
            QSKIP("python3-xlrd is missing");
        QVERIFY2(sheet.contains(QStringLiteral("values")), qPrintable(path));
        const QJsonArray values = sheet.value(QStringLiteral("values")).toArray();
        QVERIFY(e.model->rowCount() > 0);
        QCOMPARE(values.size(), e.model->rowCount());
        for (int r = 0; r < values.size(); ++r)
            QCOMPARE(values[r].toString(), e.model->index(r, 2).data().toString());
    }

    // Plugged back in, a new Connect works and readings arrive again.
    m_bridge->setPresent(true);
    connectMeter();
    QCOMPARE(m_bridge->openCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(rows() >= before + 3, 20000);
    m_feeder->stop();
    for (const QString& key : rowKeys(*m_w->resistanceRecords()) + rowKeys(*m_w->voltageRecords()))
        QVERIFY2(validKeys.contains(key), qPrintable(key));

    action("actionDisconnect")->trigger();
    QVERIFY(action("actionConnect")->isEnabled());
    QCOMPARE(m_bridge->openDevices(), 0);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
