#pragma once

#include "historydatabase.h"
#include "historytest.h"
#include "historytestflags.h"

#include <QVector>
#include <QWidget>

class CurveOverlayView;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeWidget;
class TrendChart;

// The history of every asset: the site → asset → test point tree with a search field; for the
// chosen point the table of its tests with their flags, the trend of corrected 1-minute
// resistance and PI, and the chosen test's curve with another test's (the baseline, say) laid
// over it. Where the history lives is set here with "Database…". Non-modal.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column
    {
        ColDate,
        ColVoltage,
        ColTemperature,
        ColR60,
        ColCorrected,
        ColDar,
        ColPi,
        ColVerdict,
        ColFlags,
        ColCount
    };

    // settingsFile: view.ini, where the database setting is kept.
    explicit HistoryWindow(const QString& settingsFile, QWidget* parent = nullptr);

    // Opens the database again and reads the tree with the search applied, keeping the point
    // shown when it is still there.
    void reload();
    // Shows that point's tests; false when the tree has no such point.
    bool selectPoint(const HistoryPath& path);
    // The test (row of the table) whose curve another one is laid over; -1 for none.
    void setOverlay(int row);

    QTreeWidget* tree() const { return m_tree; }
    QTableWidget* table() const { return m_table; }
    TrendChart* trend() const { return m_trend; }
    CurveOverlayView* curve() const { return m_curve; }
    // The tests of the point shown, oldest first, and their flags.
    const QVector<HistoryTest>& tests() const { return m_tests; }
    const QVector<HistoryTestFlags>& flags() const { return m_flags; }
    // What went wrong with the database, empty when nothing did.
    QString problem() const;

public slots:
    // Asks where the history lives and opens it.
    void chooseDatabase();
    // A folder of session journals into the history, under the point chosen in the tree or named
    // in the dialog.
    void importJournals();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillTree();
    void showPoint();
    void showCurve();
    void setProblem(const QString& message);
    qint64 currentPointId() const;

    QString m_settingsFile;
    HistoryDatabase m_db;
    bool m_opened = false;
    qint64 m_pointId = 0;
    QVector<HistoryTest> m_tests;
    QVector<HistoryTestFlags> m_flags;

    QLabel* m_where = nullptr;
    QLabel* m_problem = nullptr;
    QLineEdit* m_search = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_pointTitle = nullptr;
    QTableWidget* m_table = nullptr;
    TrendChart* m_trend = nullptr;
    CurveOverlayView* m_curve = nullptr;
    QComboBox* m_overlay = nullptr;
};
