#pragma once

#include "insulationcriteria.h"
#include "reportdata.h"
#include "sessionconditions.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class TestCurveView;
class TestFinder;

// The insulation tests of what the main window shows, live or from a reopened session: one row
// per test with its marks, ratios (computed and the tester's), the PI estimate while it runs,
// the temperature correction and the verdict with the criteria applied; the conditions the
// user fills in, judged at once and kept beside the session's journal; the selected test's
// curve. Non-modal; the finder belongs to the main window.
class InsulationTestsWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column
    {
        ColStart,
        ColVoltage,
        ColDuration,
        ColR15,
        ColR30,
        ColR60,
        ColR600,
        ColDar,
        ColDar15,
        ColPi,
        ColTesterDar,
        ColTesterPi,
        ColEstimate,
        ColFactor,
        ColCorrected,
        ColVerdict,
        ColCount
    };

    explicit InsulationTestsWindow(TestFinder* finder, QWidget* parent = nullptr);
    ~InsulationTestsWindow() override;

    // The journal whose tests are shown. Its conditions are read when it has them; a first
    // journal of a live run takes the conditions already entered.
    void setJournalPath(const QString& path);
    // Asked on every refresh which journal is shown (a live run's begins with its first record).
    void setJournalSource(std::function<QString()> source);
    // Writes out the journal's lines still held in memory, before a save reads them.
    void setJournalSync(std::function<void()> sync) { m_journalSync = std::move(sync); }
    // A reopened session: its journal and the conditions kept beside it.
    void showSession(const QString& path);
    QString journalPath() const { return m_journalPath; }
    // Read again from the file beside the journal (a session reopened).
    void reloadConditions();

    const SessionConditions& conditions() const { return m_conditions; }
    // As if the user had entered them; saved beside the journal.
    void setConditions(const SessionConditions& conditions);

    // The report of the selected tests (all tests when none is selected), with the journal
    // lines each came from when the journal holds it. False with the reason when there is
    // nothing to report.
    bool reportData(ReportData* data, QString* error) const;
    // Where the operator's name is remembered between runs (an INI file of the program's own).
    void setSettingsFile(const QString& path);

    // Asks where, then writes the PDF; told when it fails.
    void saveReport();
    void printReport();
    // Asks where in the history, then saves the selected tests there and tells what became
    // of each: saved, already there, or not saved and why.
    void saveToHistory();

    QTableWidget* list() const { return m_list; }
    TestCurveView* curve() const { return m_curve; }

signals:
    // "History…" was clicked.
    void historyRequested();
    // The test whose curve is shown spans these times on the main chart; sent again when a
    // running test grows.
    void testSelected(const QDateTime& start, const QDateTime& end);
    // No test is selected any more, or the window was closed.
    void testDeselected();

public slots:
    // Rebuilds the rows from the finder.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildForm(QWidget* box);
    void showConditions();
    void takeConditions();
    void saveConditions();
    void scheduleRefresh();
    void updateCurve();
    void announceSelection();
    void updateFileLabel();
    QStringList rowTexts(int index, QString* verdictTip) const;

    TestFinder* m_finder;
    SessionConditions m_conditions;
    QString m_journalPath;
    std::function<QString()> m_journalSource;
    std::function<void()> m_journalSync;
    bool m_filling = false;
    QTimer m_refreshTimer;

    QLabel* m_fileLabel = nullptr;
    QTableWidget* m_list = nullptr;
    TestCurveView* m_curve = nullptr;
    QLineEdit* m_asset = nullptr;
    QComboBox* m_testPoint = nullptr;
    QDoubleSpinBox* m_ratedKv = nullptr;
    QComboBox* m_winding = nullptr;
    QComboBox* m_thermalClass = nullptr;
    QDoubleSpinBox* m_insulationTemp = nullptr;
    QDoubleSpinBox* m_ambientTemp = nullptr;
    QDoubleSpinBox* m_humidity = nullptr;
    QComboBox* m_reference = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_saveError = nullptr;
    QLineEdit* m_operator = nullptr;
    QLineEdit* m_serial = nullptr;
    QString m_settingsFile;
    bool m_open = false;
    // What testSelected last said; invalid after testDeselected.
    QDateTime m_announcedStart;
    QDateTime m_announcedEnd;
};
