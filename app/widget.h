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

private:
    void initParamTable();
    void updatePanel(const DmmData* data);
    void exportResistance();
    void exportVoltage();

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
    // valueText of the last live reading accepted into a table, shared by both kinds.
    QString lastValueText;
};
