#pragma once

#include "recorddisplay.h"
#include "recordrouter.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class ChartSink;
class BottomFollower;
class DataModel;
class DataModelVolt;
class DeviceSelector;
class DMMChart;
class DmmData;
class HidBackend;
class HistoryWindow;
class InsulationTestsWindow;
struct JournalEntry;
class JournalSink;
class MyDmm;
class QMenu;
class QMessageBox;
class QTableView;
class RecordTableModel;
class SessionJournal;
class TestFinder;
class TestFinderSink;

namespace Ui {
class Widget;
}

// The one main window: owns the link, the meter connection, both record tables and the
// widget tree. Every record that arrives goes to the router, which decides where it goes; the
// window shows what the router tells it (RecordDisplay).
class Widget : public QMainWindow, private RecordDisplay
{
    Q_OBJECT
public:
    // hidBackend: where the link finds its USB bridge; null means real hardware through hidapi.
    // Tests and the demo build pass a simulated bridge here.
    explicit Widget(QWidget* parent = nullptr, std::shared_ptr<HidBackend> hidBackend = nullptr);
    ~Widget() override;

    // Moves options.xml away from the executable's directory (tests).
    void setSettingsDirectory(const QString& dir) { m_settingsDir = dir; }

    // For tests and tools that drive the window from outside.
    MyDmm* meter() const { return m_dmm.get(); }
    DataModel* resistanceRecords() const { return m_dataModel.get(); }
    DataModelVolt* voltageRecords() const { return m_dataModelVolt.get(); }
    // Where more consumers of accepted records plug in (RecordRouter::addSink).
    RecordRouter& router() { return m_router; }

    // No toolbar or dock of this window may be hidden by the user: no context menu offers it.
    QMenu* createPopupMenu() override;
    // Where the session journals go (tests); the user's data folder otherwise.
    void setJournalDirectory(const QString& dir);
    // The journal of this run; empty until the first record is written.
    QString journalFile() const;
    void syncJournal();
    // The tests found in the resistance records shown, live or replayed.
    TestFinder* testFinder() const { return m_testFinder.get(); }
    // Null until "Insulation tests…" opened it.
    InsulationTestsWindow* insulationTestsWindow() const;
    // Null until "History…" opened it.
    HistoryWindow* historyWindow() const;
    // The journal whose records are shown: the session opened, else this run's.
    QString shownSessionFile() const;

public slots:
    // Opens the insulation tests window, or raises it when it is open.
    void showInsulationTests();
    // Opens the history window, or reads the history again and raises it when it is open.
    void showHistory();
    // Replays a session journal into the tables and charts, after asking when records are shown.
    void openSession(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void initObj();
    void initConnec();
    void initWidget();
    void initSelf();
    void saveSettings();
    void restoreSettings();
    void slotAction();
    void slotDmmOpened();
    void slotDmmClosed();
    void on_actionManual_triggered();
    void on_actionExport_triggered();
    void on_actionDelete_triggered();
    void on_actionSaveImage_triggered();
    void slotMessage(QString msg);
    void slotDmmDisplay(DmmData* data);
    void slotJournalFailed(const QString& reason);
    void slotTableMenu(const QPoint& pos);
    void slotChartMenu(const QPoint& pos);

private:
    // RecordDisplay
    void showKind(RecordKind kind) override;
    void showReading(const DmmData& record) override;
    void recordListed(RecordKind kind) override;
    void tableFull(RecordKind kind, int samplePoints) override;

    void initRouter();
    void initCharts();
    void initParamTable();
    void initPanelBackground();
    void updatePanel(const DmmData* data);
    void updateResistancePanel(const DmmData& data);
    void updateParamTable(const DmmData& data);
    void exportResistance();
    void exportVoltage();
    void initJournal();
    void journalDelete(RecordKind kind);
    void clearKind(RecordKind kind);
    bool disconnectToOpen();
    void saveChartScales();
    // The program's own settings beside options.xml (chart scales, the report's operator).
    QString viewSettingsPath() const;
    void restoreChartScales();
    struct ReplayResult
    {
        int loaded = 0;
        int skipped = 0;
        int entries = 0;
    };
    // Replaces the records shown with a journal's; false, with the window as it was, when the
    // user cancels or the file cannot be read.
    bool replayJournal(const QString& path, ReplayResult* result);
    void replayEntries(std::vector<JournalEntry>& entries, int* loaded);
    // The tables and charts make room at once for the records still to come from a session.
    void makeRoomForReplay(qint64 toCome);
    void copyRows(QTableView* view);
    void exportCsv(QTableView* view);
    void copyChartImage(DMMChart* shown);
    // "Can not open file." with the reason under it.
    void warnCannotOpen(const QString& reason);

    RecordKind kindOnShow() const;
    RecordTableModel* table(RecordKind kind) const;
    QTableView* view(RecordKind kind) const;
    DMMChart* chartOf(RecordKind kind) const;

    QString openFailureText() const;
    // The meter's sampling options as they are now.
    SamplingOptions sampling() const;
    // options.xml's geometry and state, applied so that the window stays reachable and every
    // toolbar and dock shows.
    void restoreReachableGeometry(const QByteArray& geometry);
    void restoreStateWithBars(const QByteArray& state);
    void keepGeometryReachable();
    void showHiddenBars();
    void saveSettingsQuietly();

    std::unique_ptr<Ui::Widget> m_ui;
    // Each table follows its newest row only while the user leaves it at the bottom.
    BottomFollower* m_followTable = nullptr;
    BottomFollower* m_followTableVolt = nullptr;
    DMMChart* m_chart = nullptr;
    DMMChart* m_chartVolt = nullptr;
    std::unique_ptr<DataModel> m_dataModel;
    std::unique_ptr<DataModelVolt> m_dataModelVolt;
    std::unique_ptr<MyDmm> m_dmm;
    std::unique_ptr<DeviceSelector> m_device;

    std::shared_ptr<HidBackend> m_hidBackend;
    QString m_settingsDir;
    // Set while options.xml is written on the way out of sight, where a message box would
    // stand alone; the close that follows still reports a failure.
    bool m_quietSettings = false;
    // Between a close, which has just written options.xml, and the next show.
    bool m_closing = false;
    SessionJournal* m_journal = nullptr;
    RecordRouter m_router;
    std::array<std::unique_ptr<ChartSink>, 2> m_chartSinks;
    std::unique_ptr<JournalSink> m_journalSink;
    // The notice that a table is full, while it is open.
    QPointer<QMessageBox> m_limitNotice;
    std::unique_ptr<TestFinder> m_testFinder;
    std::unique_ptr<TestFinderSink> m_testFinderSink;
    QPointer<InsulationTestsWindow> m_testsWindow;
    QPointer<HistoryWindow> m_historyWindow;
    // The session opened last; empty while this run's records are shown.
    QString m_openedSession;
    // While a session loads (its batches come between other events).
    bool m_replaying = false;
    // Files from this size on show their progress and can be cancelled.
    static constexpr qint64 kReplayProgressBytes = 4 * 1024 * 1024;
    static constexpr int kReplayProgressSteps = 1000;
    // The longest the GUI thread takes batches of a session in one go.
    static constexpr int kReplaySliceMs = 25;
    // How often the charts are painted while a session loads.
    static constexpr int kReplayPaintMs = 100;
};
