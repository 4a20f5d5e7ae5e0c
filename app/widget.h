#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

class DataModel;
class DataModelVolt;
class DeviceSelector;
class DMMChart;
class DmmData;
class HidBackend;
class MyDmm;
class QMenu;
class QTableView;
class SessionJournal;

namespace Ui {
class Widget;
}

// The one main window: owns the link, the meter connection, both record tables and the
// widget tree, and routes every record that arrives.
class Widget : public QMainWindow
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
    MyDmm* meter() const { return dmm; }
    DataModel* resistanceRecords() const { return dataModel; }
    DataModelVolt* voltageRecords() const { return dataModelVolt; }

    // No toolbar or dock of this window may be hidden by the user: no context menu offers it.
    QMenu* createPopupMenu() override;
    // Where the session journals go (tests); the user's data folder otherwise.
    void setJournalDirectory(const QString& dir);
    // The journal of this run; empty until the first record is written.
    QString journalFile() const;
    void syncJournal();

public slots:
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
    void initParamTable();
    void updatePanel(const DmmData* data);
    void exportResistance();
    void exportVoltage();
    void initJournal();
    void journalRecord(const DmmData& data);
    void journalDelete(int page);
    void clearKind(int page);
    void copyRows(QTableView* view);
    void exportCsv(QTableView* view);
    void copyChartImage(DMMChart* shown);

    QString openFailureText() const;
    // options.xml's geometry and state, applied so that the window stays reachable and every
    // toolbar and dock shows.
    void restoreReachableGeometry(const QByteArray& geometry);
    void restoreStateWithBars(const QByteArray& state);
    void keepGeometryReachable();
    void showHiddenBars();
    void saveSettingsQuietly();

    Ui::Widget* ui = nullptr;
    DMMChart* chart = nullptr;
    DMMChart* chartVolt = nullptr;
    DataModel* dataModel = nullptr;
    DataModelVolt* dataModelVolt = nullptr;
    MyDmm* dmm = nullptr;
    DeviceSelector* device = nullptr;

    std::shared_ptr<HidBackend> m_hidBackend;
    QString m_settingsDir;
    // Set while options.xml is written on the way out of sight, where a message box would
    // stand alone; the close that follows still reports a failure.
    bool m_quietSettings = false;
    // Between a close, which has just written options.xml, and the next show.
    bool m_closing = false;
    // valueText of the last live reading accepted into a table, shared by both kinds.
    QString lastValueText;
    SessionJournal* m_journal = nullptr;
    // A journal is being replayed: no sampling options, no panel, no journal entries.
    bool m_replaying = false;
};
