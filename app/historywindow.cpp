/*
 * Builds the History window: the database line and buttons on top, a searchable site, asset and
 * point tree on the left, and the selected point's tests in a table above a trend chart and a
 * curve view. reload opens the history through HistoryAccess and calls fillTree, which rebuilds
 * the tree and calls showPoint; showPoint reads the point's tests, evaluates their flags, fills
 * the table and trend and calls showCurve, which reads the readings of the chosen test and of an
 * optional overlay. m_pointId, m_tests and m_flags carry the state between these steps, with
 * m_tests, m_flags and the table rows sharing one index.
 */
#include "historywindow.h"

#include "curveoverlayview.h"
#include "historyaccess.h"
#include "historyflags.h"
#include "historyimportdialog.h"
#include "historytreeitems.h"
#include "ohmstext.h"
#include "sessionjournal.h"
#include "trendchart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kMeasuredRows = 50;

using Role = HistoryTreeItems::Role;
constexpr Role PointIdRole = HistoryTreeItems::PointIdRole;
constexpr Role SiteRole = HistoryTreeItems::SiteRole;
constexpr Role AssetRole = HistoryTreeItems::AssetRole;
constexpr Role PointRole = HistoryTreeItems::PointRole;

// Beyond this many rows the tree opens folded; a search opens it whatever its size.
constexpr int kExpandRows = 200;

// An over-range mark shows its own text; a mark without a value shows an empty cell.
QString markText(const HistoryMark& m)
{
    if (m.state == HistoryMark::State::OverRange)
        return OhmsText::overRange();
    return m.hasValue() ? OhmsText::format(m.ohm) : QString();
}

QString ratioText(const std::optional<double>& v)
{
    // Two decimals, so 1.234 shows as "1.23"; a missing ratio leaves the cell empty.
    return v ? QString::number(*v, 'f', 2) : QString();
}

QString dateText(const QDateTime& utc, const QTimeZone& zone = QTimeZone::systemTimeZone())
{
    // Through a zone read once: a local-time conversion per row makes the C library check the
    // zone file again each time.
    return utc.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Rounded to whole percent, with the sign chosen from percent: −12.6 shows as "−13 %" and 4.2 as
// "+4 %".
QString percentText(double percent)
{
    // A minus sign, not a hyphen, before a fall.
    const QString number = QString::number(std::abs(percent), 'f', 0);
    return (percent < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + number + QStringLiteral(" %");
}

QString flagsText(const HistoryTestFlags& f)
{
    QStringList parts;
    if (f.belowMinimum)
        parts << QObject::tr("below minimum");
    // Relies on the flags giving a change percent whenever they set the matching fall flag, since
    // the optional is read without a check.
    if (f.fallFromPrevious)
        parts << QObject::tr("%1 vs previous").arg(percentText(*f.changeFromPreviousPercent));
    if (f.fallFromBaseline)
        parts << QObject::tr("%1 vs baseline").arg(percentText(*f.changeFromBaselinePercent));
    if (f.piBelowMinimum)
        parts << QObject::tr("PI below class minimum");
    // One flag a line keeps the column narrow.
    return parts.join(QLatin1Char('\n'));
}

// Copies only the fields HistoryFlags and the trend chart need; points are built in the order of
// m_tests, so flags line up with table rows.
HistoryTrendPoint trendPointOf(const HistoryTest& t)
{
    HistoryTrendPoint p;
    p.testId = t.id;
    p.start = t.start;
    p.r60CorrectedOhm = t.r60CorrectedOhm;
    p.pi = t.pi;
    p.criterionMinimumOhm = t.criterionMinimumOhm;
    p.criterionMinimumPi = t.criterionMinimumPi;
    return p;
}

} // namespace

// Nothing is read from the database here; the first reload comes with the show event.
HistoryWindow::HistoryWindow(const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("History"));

    m_where = new QLabel;
    m_where->setObjectName(QStringLiteral("historyDatabase"));
    // Selectable so the location can be copied.
    m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is cut, not allowed to widen the window; the whole of it is in the tooltip.
    m_where->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* database = new QPushButton(tr("Database\u2026"));
    database->setObjectName(QStringLiteral("btnDatabase"));
    connect(database, &QPushButton::clicked, this, &HistoryWindow::chooseDatabase);
    auto* import = new QPushButton(tr("Import\u2026"));
    import->setObjectName(QStringLiteral("btnImport"));
    connect(import, &QPushButton::clicked, this, &HistoryWindow::importJournals);
    auto* top = new QHBoxLayout;
    top->addWidget(m_where, 1);
    top->addWidget(database);
    top->addWidget(import);

    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("historyProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->hide();

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(tr("Search sites, assets, test points"));
    m_search->setClearButtonEnabled(true);
    // Each keystroke rebuilds the tree from a new query, filtered by the database.
    connect(m_search, &QLineEdit::textChanged, this, &HistoryWindow::fillTree);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("historyTree"));
    m_tree->setHeaderLabels({tr("Site / asset / test point"), tr("Tests")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Also fires for site and asset items, which give id 0 and leave the shown point in place;
    // choosing the point already shown does not read it again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        const qint64 id = currentPointId();
        if (id != 0 && id != m_pointId) {
            m_pointId = id;
            showPoint();
        }
    });
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_tree);

    m_pointTitle = new QLabel;
    m_pointTitle->setObjectName(QStringLiteral("historyPoint"));
    m_pointTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The header labels below are in column order; texts in showPoint follow the same order.
    m_table = new QTableWidget(0, ColCount);
    m_table->setObjectName(QStringLiteral("historyTests"));
    m_table->setHorizontalHeaderLabels({tr("Date"), tr("Voltage"), tr("Temperature"), tr("1 min"),
                                        tr("1 min corrected"), tr("DAR"), tr("PI"), tr("Verdict"),
                                        tr("Flags")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // The flags, one a line, are read whole: the table scrolls rather than cut or fold them.
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setWordWrap(false);
    // showPoint blocks the table's signals while it refills and calls showCurve itself once at the
    // end.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showCurve);
    auto* upper = new QWidget;
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(m_pointTitle);
    upperLayout->addWidget(m_table);

    m_trend = new TrendChart;
    m_curve = new CurveOverlayView;
    m_overlay = new QComboBox;
    m_overlay->setObjectName(QStringLiteral("overlayBaseline"));
    m_overlay->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_overlay->setMinimumContentsLength(12);
    // Choosing another overlay redraws the curve; showPoint blocks this while it refills the list.
    connect(m_overlay, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &HistoryWindow::showCurve);
    auto* overlayLabel = new QLabel(tr("Overlay baseline:"));
    overlayLabel->setBuddy(m_overlay);
    auto* overlayRow = new QHBoxLayout;
    overlayRow->addWidget(overlayLabel);
    overlayRow->addWidget(m_overlay, 1);
    auto* curveBox = new QWidget;
    auto* curveLayout = new QVBoxLayout(curveBox);
    curveLayout->setContentsMargins(0, 0, 0, 0);
    curveLayout->addLayout(overlayRow);
    curveLayout->addWidget(m_curve, 1);

    auto* charts = new QSplitter(Qt::Horizontal);
    charts->addWidget(m_trend);
    charts->addWidget(curveBox);
    charts->setStretchFactor(0, 1);
    charts->setStretchFactor(1, 1);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(upper);
    right->addWidget(charts);
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 3);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // The tree wide enough for a site and an asset's name from the start.
    const int treeWidth = fontMetrics().averageCharWidth() * 30;
    left->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
    // The max keeps the right pane at least as wide as the tree when the font makes the tree wider
    // than 500 px.
    split->setSizes({treeWidth, std::max(treeWidth, 1000 - treeWidth)});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_problem);
    layout->addWidget(split, 1);
    // No larger than the screen it opens on (a 1024×600 netbook, say).
    QSize size(1000, 680);
    // With no screen the window keeps 1000×680 at the default position. An available area of
    // 1024×560 gives 973×532, centred on that area.
    if (const QScreen* shown = screen()) {
        const QRect free = shown->availableGeometry();
        size = size.boundedTo(free.size() * 0.95);
        move(free.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    resize(size);
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only a show asked for by the program reloads.
    if (!event->spontaneous())
        reload();
}

void HistoryWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back from the tests window, where tests may have been saved. A history that could not be
    // opened waits for "Database…" instead of asking again at every click.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_opened)
        reload();
}

QString HistoryWindow::problem() const
{
    return m_problem->text();
}

void HistoryWindow::setProblem(const QString& message)
{
    m_problem->setText(message);
    m_problem->setVisible(!message.isEmpty());
}

void HistoryWindow::reload()
{
    // Cleared first, so a problem from an earlier attempt does not stay after a successful open.
    setProblem(QString());
    // Built fresh each time, so a setting changed through chooseDatabase is read at once.
    const HistoryAccess access(m_settingsFile);
    const QString where = access.connection().toDisplayString();
    m_where->setText(tr("History: %1").arg(where));
    m_where->setToolTip(where);
    // Opened again each time: another program (or the tests window) may have made the file
    // or changed the history since.
    QString message;
    // m_opened gates fillTree, the reload on activation and importJournals; open leaves message
    // empty when the user declined to give a password.
    m_opened = access.open(&m_db, this, &message);
    if (!m_opened)
        setProblem(message.isEmpty() ? tr("The history was not opened: no password was given.") : message);
    // Runs even when opening failed: with no rows the tree empties and the shown point is dropped.
    fillTree();
}

qint64 HistoryWindow::currentPointId() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // Site and asset items have no PointIdRole; the invalid QVariant converts to 0.
    return item ? item->data(0, PointIdRole).toLongLong() : 0;
}

void HistoryWindow::fillTree()
{
    QVector<HistoryTreeRow> rows;
    if (m_opened) {
        rows = m_db.tree(m_search->text());
        if (m_db.lastError().isError())
            setProblem(m_db.lastError().message);
    }
    QTreeWidgetItem* keep = nullptr;
    {
        // Blocked because clear and setCurrentItem would emit currentItemChanged and read points
        // mid-rebuild; showPoint runs once at the end instead.
        const QSignalBlocker block(m_tree);
        m_tree->clear();
        for (QTreeWidgetItem* point : HistoryTreeItems::fill(m_tree, rows))
            if (point->data(0, PointIdRole).toLongLong() == m_pointId)
                keep = point;
        // 150 rows open expanded; 300 rows stay folded unless a search is typed.
        if (!m_search->text().isEmpty() || rows.size() <= kExpandRows)
            m_tree->expandAll();
        if (keep)
            m_tree->setCurrentItem(keep);
    }
    // The point shown is read again (a save may have added to it), or dropped when the search
    // or the database no longer has it.
    if (!keep)
        m_pointId = 0;
    // Called even when the point is unchanged, so its table and charts are read again.
    showPoint();
}

bool HistoryWindow::selectPoint(const HistoryPath& path)
{
    // Only items with a point id can match, so a site or asset with the same names is never
    // chosen. setCurrentItem then emits currentItemChanged, whose handler shows the point.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (item->data(0, PointIdRole).toLongLong() != 0 && item->data(0, SiteRole).toString() == path.site &&
            item->data(0, AssetRole).toString() == path.asset &&
            item->data(0, PointRole).toString() == path.point) {
            m_tree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

void HistoryWindow::showPoint()
{
    // The test chosen and the one laid over it stay chosen when the point is read again.
    const int oldRow = m_table->currentRow();
    // Kept by test id, not row, since tests saved since the last read can shift the rows.
    const qint64 chosenId = oldRow >= 0 && oldRow < m_tests.size() ? m_tests.at(oldRow).id : 0;
    // Index 0 of the overlay list is "none", so index − 1 is the test's row and −1 means no
    // overlay.
    const int oldOverlay = m_overlay->currentIndex() - 1;
    const qint64 overlayId = oldOverlay >= 0 && oldOverlay < m_tests.size() ? m_tests.at(oldOverlay).id : 0;
    m_tests.clear();
    if (m_pointId != 0) {
        m_tests = m_db.tests(m_pointId);
        if (m_db.lastError().isError())
            setProblem(m_db.lastError().message);
    }
    QVector<HistoryTrendPoint> points;
    points.reserve(m_tests.size());
    for (const HistoryTest& t : m_tests)
        points << trendPointOf(t);
    // The table loop reads m_flags at each test's row, in the order of m_tests.
    m_flags = HistoryFlags::evaluate(points);

    const QTreeWidgetItem* item = m_tree->currentItem();
    // The title comes from the current tree item's names; without a point a prompt is shown
    // instead.
    m_pointTitle->setText(m_pointId != 0 && item ? HistoryPath{item->data(0, SiteRole).toString(),
                                                               item->data(0, AssetRole).toString(),
                                                               item->data(0, PointRole).toString()}
                                                       .toString()
                                                 : tr("Choose a test point in the tree."));

    const QTimeZone zone = QTimeZone::systemTimeZone();
    QStringList dates;
    dates.reserve(m_tests.size());
    for (const HistoryTest& t : m_tests)
        dates << dateText(t.start, zone);

    // Blocked while rows are cleared and refilled so showCurve does not run on a half-filled
    // table; it is called at the end.
    const QSignalBlocker blockTable(m_table);
    m_table->clearContents();
    m_table->setRowCount(m_tests.size());
    for (int i = 0; i < m_tests.size(); ++i) {
        const HistoryTest& t = m_tests.at(i);
        const HistoryTestFlags& f = m_flags.at(i);
        QString corrected;
        // An over-range 1-minute reading shows over-range in the corrected column too; otherwise
        // the corrected value is followed by the reference temperature it is corrected to.
        if (t.r60.state == HistoryMark::State::OverRange)
            corrected = OhmsText::overRange();
        else if (t.r60CorrectedOhm)
            corrected = QStringLiteral("%1 (%2 \u00B0C)")
                            .arg(OhmsText::format(*t.r60CorrectedOhm))
                            .arg(t.conditions.referenceTemperatureC);
        // One text per column in header order; texts.value(c) gives an empty string for any column
        // past the list's end. A preset voltage of 0 or less shows "stored".
        const QStringList texts = {
            dates.at(i),
            t.presetVoltage > 0 ? QStringLiteral("%1 V").arg(t.presetVoltage) : tr("stored"),
            t.conditions.insulationTemperatureC
                ? QStringLiteral("%1 \u00B0C").arg(*t.conditions.insulationTemperatureC, 0, 'f', 1)
                : QString(),
            markText(t.r60),
            corrected,
            ratioText(t.dar),
            ratioText(t.pi),
            t.verdict,
            flagsText(f)};
        for (int c = 0; c < ColCount; ++c)
            m_table->setItem(i, c, new QTableWidgetItem(texts.value(c)));
        QStringList verdictTip;
        if (!t.verdictReason.isEmpty())
            verdictTip << t.verdictReason;
        if (!t.criterion.isEmpty())
            verdictTip << tr("Criteria: %1").arg(t.criterion);
        m_table->item(i, ColVerdict)->setToolTip(verdictTip.join(QLatin1Char('\n')));
        // Only flagged rows get the colour and tooltip; clearContents has removed the old items,
        // so no earlier colour remains.
        if (f.any()) {
            QTableWidgetItem* flags = m_table->item(i, ColFlags);
            flags->setForeground(TrendChart::flagColor());
            flags->setBackground(QColor(255, 230, 230));
            flags->setToolTip(HistoryFlags::describe(f).join(QLatin1Char('\n')));
        }
    }
    // Measuring every cell of a long history costs more than the query; widths come from the
    // rows in view and a few hundred others, heights only where flags take several lines.
    m_table->horizontalHeader()->setResizeContentsPrecision(kMeasuredRows);
    m_table->resizeColumnsToContents();
    // Only rows whose flags text holds a newline, that is two or more flags, are measured for
    // height.
    for (int i = 0; i < m_flags.size(); ++i)
        if (m_table->item(i, ColFlags)->text().contains(QLatin1Char('\n')))
            m_table->resizeRowToContents(i);

    // Without an earlier choice the last row is selected; with no tests this is −1 and nothing is
    // selected.
    int row = m_tests.size() - 1;
    {
        // Blocked so that clearing and refilling the list does not run showCurve for each entry.
        const QSignalBlocker blockOverlay(m_overlay);
        m_overlay->clear();
        m_overlay->addItem(tr("none"));
        for (int i = 0; i < m_tests.size(); ++i) {
            // The first test is labelled the baseline; entry i + 1 stands for row i.
            m_overlay->addItem(i == 0 ? tr("%1 (baseline)").arg(dates.at(i)) : dates.at(i));
            if (m_tests.at(i).id == overlayId)
                m_overlay->setCurrentIndex(i + 1);
            if (m_tests.at(i).id == chosenId)
                row = i;
        }
    }
    // The trend is replaced whole; showCurve then sets only which point is selected.
    TrendChart::Data trend;
    trend.points = points;
    trend.flags = m_flags;
    m_trend->setData(trend);
    // Selected under a blocker; the showCurve call below picks up the row.
    if (row >= 0) {
        const QSignalBlocker blockSelection(m_table);
        m_table->selectRow(row);
    }
    showCurve();
}

void HistoryWindow::setOverlay(int row)
{
    // Row −1 chooses "none".
    m_overlay->setCurrentIndex(row + 1);
}

void HistoryWindow::showCurve()
{
    const int row = m_table->currentRow();
    CurveOverlayView::Data data;
    // Keeps the points and flags showPoint set and changes only the selection.
    TrendChart::Data trend = m_trend->data();
    trend.selected = row >= 0 && row < m_tests.size() ? row : -1;
    m_trend->setData(trend);
    if (trend.selected >= 0) {
        const HistoryTest& t = m_tests.at(row);
        // Readings are queried from the database each time the selection changes; they are not
        // kept in m_tests.
        data.main.readings = m_db.readings(t.id);
        data.main.label = dateText(t.start);
        // The minimum holds at the reference temperature; the curve is at the readings'.
        if (t.criterionMinimumOhm && t.correctionFactor && *t.correctionFactor > 0)
            data.minimumOhms = *t.criterionMinimumOhm / *t.correctionFactor;
        const int other = m_overlay->currentIndex() - 1;
        // No overlay is drawn when it is the same test as the main curve.
        if (other >= 0 && other < m_tests.size() && other != row) {
            data.overlay.readings = m_db.readings(m_tests.at(other).id);
            data.overlay.label = m_overlay->currentText();
        }
    }
    m_curve->setData(data);
}

void HistoryWindow::importJournals()
{
    // A history that failed to open is tried once more here; if it still fails, the problem stays
    // shown and no dialog opens.
    if (!m_opened)
        reload();
    if (!m_opened)
        return;
    HistoryImportDialog dialog(&m_db, this);
    dialog.setObjectName(QStringLiteral("importDialog"));
    dialog.setFolder(SessionJournal::defaultDirectory());
    // For a site or asset item the missing roles give empty strings, leaving those fields for the
    // user to fill.
    if (const QTreeWidgetItem* item = m_tree->currentItem())
        dialog.setPoint({item->data(0, SiteRole).toString(), item->data(0, AssetRole).toString(),
                         item->data(0, PointRole).toString()});
    // exec blocks until the dialog closes; the import runs inside it on m_db.
    dialog.exec();
    // Reloaded so the tree and tests show what the import saved.
    reload();
}

void HistoryWindow::chooseDatabase()
{
    HistoryAccess access(m_settingsFile);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("databaseDialog"));
    dialog.setWindowTitle(tr("History database"));
    dialog.setLabelText(tr("Where the history lives:\n"
                           "  sqlite:PATH \u2014 a file\n"
                           "  postgresql://user@host:port/database?sslmode=require \u2014 a server\n"
                           "Empty: the file in your data folder (%1).\n"
                           "No password is kept; the server's is asked for when it needs one.")
                            .arg(HistoryConnection::embeddedDefaultPath()));
    // Prefilled with the current setting, empty for the embedded default.
    dialog.setTextValue(access.setting());
    dialog.resize(dialog.sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 70, 0)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    // On failure the setting stays as it was and the window keeps its current history.
    if (!access.setSetting(dialog.textValue(), &error)) {
        QMessageBox::warning(this, tr("History database"), tr("The setting was not changed: %1").arg(error));
        return;
    }
    // Cleared because an id from the old history could name a different point in the new one.
    m_pointId = 0;
    reload();
}
