/*
 * Lists the insulation tests a TestFinder has found, each with its readings, ratios, tester
 * values, a PI estimate while running, the temperature-corrected 1-minute value and a verdict, and
 * draws the chosen test's curve beside a form of the session's conditions. Finder signals only
 * start a zero-interval timer, and refresh then rebuilds every row through rowTexts, redraws the
 * curve and tells listeners which test is marked. Form edits flow through takeConditions into
 * m_conditions, which is written beside the session journal. Going the other way, showConditions
 * fills the form under the m_filling guard. Reports, printing and saving to history use the
 * selected rows, matched to journal lines by preset voltage and a start within one second.
 */
#include "insulationtestswindow.h"

#include "filefailurebox.h"
#include "historyaccess.h"
#include "historydatabase.h"
#include "historysavedialog.h"
#include "historytestbuilder.h"
#include "journaltests.h"
#include "reportwriter.h"
#include "savefiledialog.h"

#include "ohmstext.h"
#include "piestimate.h"
#include "testcurveview.h"
#include "testfinder.h"
#include "testmetrics.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A spin box whose lowest value stands for "not given".
QDoubleSpinBox* optionalSpin(double low, double high, int decimals, const QString& suffix)
{
    // The range starts one below the lowest real value so that the minimum can mean "not given":
    // humidity 0..100 becomes -1..100, where -1 shows the special text and 0 stays a real reading.
    // The box starts at that minimum.
    auto* s = new QDoubleSpinBox;
    s->setRange(low - 1.0, high);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setSpecialValueText(QObject::tr("not given"));
    s->setValue(s->minimum());
    return s;
}

double optionalValue(const QDoubleSpinBox* s)
{
    // Any value at or below the minimum reads as unset; everything above it is returned as
    // entered.
    return s->value() <= s->minimum() ? SessionConditions::kUnset : s->value();
}

void setOptional(QDoubleSpinBox* s, double v)
{
    // A NaN puts the box at its minimum, so it shows "not given".
    s->setValue(std::isnan(v) ? s->minimum() : v);
}

QString readingText(const TestMetrics::Reading& r)
{
    // Over-range is checked first and wins over any value; a reading with neither gives an empty
    // cell.
    if (r.isOverRange())
        return OhmsText::overRange();
    return r.hasValue() ? OhmsText::format(r.ohms) : QString();
}

QString ratioText(const TestMetrics::Ratio& r)
{
    // Two decimals, so 1.234 shows as "1.23"; an invalid ratio leaves the cell empty.
    return r.valid ? QString::number(r.value, 'f', 2) : QString();
}

QString testerText(double v)
{
    // Zero or a negative value counts as not reported by the tester and leaves the cell empty.
    return v > 0 ? QString::number(v, 'f', 2) : QString();
}

// The preferred size, shrunk to what the screen of the window's parent leaves free.
QSize fittedSize(const QSize& preferred, const QWidget* parent)
{
    // Without a parent the primary screen is used; with no screen at all the preferred size is
    // returned unchanged.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return preferred;
    // The room is 95% of the free area, bounded per dimension: on a 1280x680 free area it is
    // 1216x646, so a preferred 1000x680 becomes 1000x646.
    const QSize room = screen->availableGeometry().size() * 0.95;
    return preferred.boundedTo(room);
}

QString durationText(double seconds)
{
    // Fractions are dropped and minutes are never turned into hours: 125.7 s gives "2:05" and 3725
    // s gives "62:05".
    const int s = int(seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The finder is kept for the whole life of the window; every row, curve and report is read from
// its tests() list.
InsulationTestsWindow::InsulationTestsWindow(TestFinder* finder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_finder(finder)
{
    setObjectName(QStringLiteral("insulationTestsWindow"));
    setWindowTitle(tr("Insulation tests"));

    m_fileLabel = new QLabel;
    m_fileLabel->setObjectName(QStringLiteral("testsFile"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list = new QTableWidget(0, ColCount);
    m_list->setObjectName(QStringLiteral("testsList"));
    // These sixteen labels are in the same order as the cells rowTexts builds for each row.
    m_list->setHorizontalHeaderLabels({tr("Start"), tr("Voltage"), tr("Duration"), tr("15 s"), tr("30 s"),
                                       tr("1 min"), tr("10 min"), tr("DAR"), tr("DAR15"), tr("PI"),
                                       tr("Tester DAR"), tr("Tester PI"), tr("PI estimate"), tr("Factor"),
                                       tr("1 min corrected"), tr("Verdict")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected so that one report or one history save can hold more than one
    // test.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    // A new selection redraws the curve, and through updateCurve it also announces the marked
    // test.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &InsulationTestsWindow::updateCurve);

    m_curve = new TestCurveView;

    auto* box = new QGroupBox(tr("Conditions"));
    buildForm(box);

    // The form is taller than a small screen leaves the window at large font sizes.
    auto* formScroll = new QScrollArea;
    formScroll->setWidget(box);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    // It scrolls up and down only: a form cut at the side hides what the fields hold.
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum width is the form's own plus the vertical bar's width, so the bar never covers
    // the fields when they must scroll.
    formScroll->setMinimumWidth(box->minimumSizeHint().width() +
                                formScroll->verticalScrollBar()->sizeHint().width());

    auto* lower = new QSplitter(Qt::Horizontal);
    lower->addWidget(m_curve);
    lower->addWidget(formScroll);
    // The curve gets three parts of the width to the form's two, and the list two parts of the
    // height to the lower half's three.
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_list);
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    // Who signs the report and with what instrument; the rest comes from the conditions.
    m_operator = new QLineEdit;
    m_operator->setObjectName(QStringLiteral("edtOperator"));
    m_operator->setPlaceholderText(tr("Operator"));
    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("edtSerial"));
    m_serial->setPlaceholderText(tr("Serial number or asset tag"));
    // The operator name is written to the settings only when a settings file is set, and only when
    // editing ends rather than on each key.
    connect(m_operator, &QLineEdit::editingFinished, this, [this] {
        if (!m_settingsFile.isEmpty())
            QSettings(m_settingsFile, QSettings::IniFormat)
                .setValue(QStringLiteral("report/operator"), m_operator->text());
    });
    auto* report = new QPushButton(tr("Report\u2026"));
    report->setObjectName(QStringLiteral("btnReport"));
    connect(report, &QPushButton::clicked, this, &InsulationTestsWindow::saveReport);
    auto* print = new QPushButton(tr("Print\u2026"));
    print->setObjectName(QStringLiteral("btnPrint"));
    connect(print, &QPushButton::clicked, this, &InsulationTestsWindow::printReport);
    auto* save = new QPushButton(tr("Save to history"));
    save->setObjectName(QStringLiteral("btnSaveHistory"));
    connect(save, &QPushButton::clicked, this, &InsulationTestsWindow::saveToHistory);
    auto* history = new QPushButton(tr("History\u2026"));
    history->setObjectName(QStringLiteral("btnHistory"));
    connect(history, &QPushButton::clicked, this, &InsulationTestsWindow::historyRequested);
    // The session's name has a row of its own: beside the fields it squeezed them to nothing
    // on small screens.
    auto* top = new QHBoxLayout;
    top->addWidget(m_operator, 1);
    top->addWidget(m_serial, 1);
    top->addWidget(report);
    top->addWidget(print);
    top->addWidget(save);
    top->addWidget(history);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileLabel);
    layout->addLayout(top);
    layout->addWidget(split);
    // The window starts at 1000x680, shrunk to fit the screen (see fittedSize).
    resize(fittedSize(QSize(1000, 680), parent));

    // Many records may come at once (a replay); the rows are built once they have.
    m_refreshTimer.setSingleShot(true);
    // With a zero interval, restarting the single-shot timer on each signal folds a burst of
    // records into one refresh, run once control returns to the event loop.
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &InsulationTestsWindow::refresh);
    // Starting, updating and ending a test all lead to the same deferred refresh.
    for (auto signal : {&TestFinder::testStarted, &TestFinder::testUpdated, &TestFinder::testEnded})
        connect(m_finder, signal, this, &InsulationTestsWindow::scheduleRefresh);

    // The form is filled from the default conditions before the first rows are built, so rowTexts
    // and updateCurve see consistent conditions.
    showConditions();
    updateFileLabel();
    refresh();
}

// Builds the conditions form and connects each field to takeConditions; the item order of each
// combo box is what showConditions and takeConditions cast to and from their enums.
void InsulationTestsWindow::buildForm(QWidget* box)
{
    m_asset = new QLineEdit;
    m_asset->setObjectName(QStringLiteral("conditionAsset"));
    m_testPoint = new QComboBox;
    m_testPoint->setObjectName(QStringLiteral("conditionTestPoint"));
    m_testPoint->setEditable(true);
    // An empty first item lets "no test point" be chosen; the field is editable, so any other name
    // can be typed.
    m_testPoint->addItem(QString());
    m_testPoint->addItems(SessionConditions::testPoints());
    m_ratedKv = new QDoubleSpinBox;
    m_ratedKv->setObjectName(QStringLiteral("conditionRatedKv"));
    // Unlike the optional boxes, rated voltage uses 0 itself as "not given", and updateCurve draws
    // no minimum line for it.
    m_ratedKv->setRange(0.0, 100.0);
    m_ratedKv->setDecimals(2);
    m_ratedKv->setSuffix(tr(" kV"));
    m_ratedKv->setSpecialValueText(tr("not given"));
    m_winding = new QComboBox;
    m_winding->setObjectName(QStringLiteral("conditionWinding"));
    // The items are added in this order because takeConditions casts the index straight to Winding
    // and showConditions casts back; reordering them would mislabel the saved winding.
    for (auto w : {InsulationCriteria::Winding::Old, InsulationCriteria::Winding::Form,
                   InsulationCriteria::Winding::Random})
        m_winding->addItem(InsulationCriteria::windingName(w));
    m_thermalClass = new QComboBox;
    m_thermalClass->setObjectName(QStringLiteral("conditionClass"));
    // Index 0 is "not given", then the classes; the index is cast to ThermalClass in the same way
    // as the winding.
    m_thermalClass->addItems({tr("not given"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("F"),
                              QStringLiteral("H")});
    m_insulationTemp = optionalSpin(TemperatureCorrection::kMinCelsius, TemperatureCorrection::kMaxCelsius, 1,
                                    QStringLiteral(" \u00B0C"));
    m_insulationTemp->setObjectName(QStringLiteral("conditionInsulationTemp"));
    m_ambientTemp = optionalSpin(-40.0, 80.0, 1, QStringLiteral(" \u00B0C"));
    m_ambientTemp->setObjectName(QStringLiteral("conditionAmbientTemp"));
    m_humidity = optionalSpin(0.0, 100.0, 0, QStringLiteral(" %"));
    m_humidity->setObjectName(QStringLiteral("conditionHumidity"));
    m_reference = new QComboBox;
    m_reference->setObjectName(QStringLiteral("conditionReference"));
    // Index 0 stands for a 40 °C reference and index 1 for 20 °C, as both showConditions and
    // takeConditions map it.
    m_reference->addItems({QStringLiteral("40 \u00B0C"), QStringLiteral("20 \u00B0C")});
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("conditionNotes"));
    m_notes->setMaximumHeight(60);
    m_saveError = new QLabel;
    m_saveError->setObjectName(QStringLiteral("conditionsError"));
    m_saveError->setWordWrap(true);
    m_saveError->hide();

    auto* form = new QFormLayout(box);
    form->addRow(tr("Asset"), m_asset);
    form->addRow(tr("Test point"), m_testPoint);
    form->addRow(tr("Rated voltage"), m_ratedKv);
    form->addRow(tr("Winding"), m_winding);
    form->addRow(tr("Thermal class"), m_thermalClass);
    form->addRow(tr("Insulation temperature"), m_insulationTemp);
    form->addRow(tr("Ambient temperature"), m_ambientTemp);
    form->addRow(tr("Humidity"), m_humidity);
    form->addRow(tr("Reference"), m_reference);
    form->addRow(tr("Notes"), m_notes);
    // The error line spans the whole form and stays hidden until a save or load fails.
    form->addRow(m_saveError);

    // textEdited fires only for the user's typing, but the other signals also fire when
    // showConditions sets the widgets, which is why m_filling exists.
    connect(m_asset, &QLineEdit::textEdited, this, &InsulationTestsWindow::takeConditions);
    connect(m_testPoint, &QComboBox::currentTextChanged, this, &InsulationTestsWindow::takeConditions);
    for (QDoubleSpinBox* s : {m_ratedKv, m_insulationTemp, m_ambientTemp, m_humidity})
        connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &InsulationTestsWindow::takeConditions);
    for (QComboBox* c : {m_winding, m_thermalClass, m_reference})
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &InsulationTestsWindow::takeConditions);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &InsulationTestsWindow::takeConditions);
}

// Copies m_conditions into the widgets. The setters emit change signals, so m_filling makes
// takeConditions ignore them; otherwise the first setter would read a half-filled form back into
// m_conditions and save it.
void InsulationTestsWindow::showConditions()
{
    m_filling = true;
    m_asset->setText(m_conditions.asset);
    m_testPoint->setCurrentText(m_conditions.testPoint);
    m_ratedKv->setValue(m_conditions.ratedKv);
    m_winding->setCurrentIndex(static_cast<int>(m_conditions.winding));
    m_thermalClass->setCurrentIndex(static_cast<int>(m_conditions.thermalClass));
    setOptional(m_insulationTemp, m_conditions.insulationCelsius);
    setOptional(m_ambientTemp, m_conditions.ambientCelsius);
    setOptional(m_humidity, m_conditions.humidityPercent);
    // Only a reference of exactly 20 °C selects the second item; any other value shows 40 °C.
    m_reference->setCurrentIndex(m_conditions.referenceCelsius == 20.0 ? 1 : 0);
    // The notes are replaced only when they differ, since setPlainText would otherwise reset the
    // editor's cursor and undo history while the user types.
    if (m_notes->toPlainText() != m_conditions.notes)
        m_notes->setPlainText(m_conditions.notes);
    m_filling = false;
}

// Rebuilds the whole conditions set from the form each time any field changes.
void InsulationTestsWindow::takeConditions()
{
    if (m_filling)
        return;
    SessionConditions c;
    c.asset = m_asset->text();
    c.testPoint = m_testPoint->currentText();
    c.ratedKv = m_ratedKv->value();
    c.winding = static_cast<InsulationCriteria::Winding>(m_winding->currentIndex());
    c.thermalClass = static_cast<InsulationCriteria::ThermalClass>(m_thermalClass->currentIndex());
    c.insulationCelsius = optionalValue(m_insulationTemp);
    c.ambientCelsius = optionalValue(m_ambientTemp);
    c.humidityPercent = optionalValue(m_humidity);
    c.referenceCelsius = m_reference->currentIndex() == 1 ? 20.0 : 40.0;
    c.notes = m_notes->toPlainText();
    // An unchanged set neither rewrites the file nor rebuilds the rows.
    if (c == m_conditions)
        return;
    m_conditions = c;
    saveConditions();
    refresh();
}

// For conditions set from outside: the form is shown first under the m_filling guard, so this
// method's own save and refresh are the only ones that run.
void InsulationTestsWindow::setConditions(const SessionConditions& conditions)
{
    m_conditions = conditions;
    showConditions();
    saveConditions();
    refresh();
}

void InsulationTestsWindow::saveConditions()
{
    // Until there is a journal path, the conditions live only in memory; setJournalPath writes
    // them once a journal begins.
    if (m_journalPath.isEmpty())
        return;
    QString error;
    const bool ok = m_conditions.save(SessionConditions::pathFor(m_journalPath), &error);
    m_saveError->setVisible(!ok);
    // On success the error line is hidden and emptied; on failure it shows the reason given by
    // save.
    m_saveError->setText(ok ? QString() : tr("The conditions cannot be kept (%1).").arg(error));
}

void InsulationTestsWindow::setJournalPath(const QString& path)
{
    // The same path again changes nothing, so the form is not reloaded over the user's entries.
    if (path == m_journalPath)
        return;
    // First means no journal was known before; only then may the entered conditions be kept.
    const bool first = m_journalPath.isEmpty();
    m_journalPath = path;
    updateFileLabel();
    if (path.isEmpty())
        return;
    // A fresh run's first journal with no conditions file takes what was entered, written only if
    // it differs from the defaults. In every other case, such as switching from one journal to
    // another, the file's conditions replace the form.
    if (first && !QFileInfo::exists(SessionConditions::pathFor(path))) {
        // The journal of this run has just begun: what was entered belongs to it.
        if (!(m_conditions == SessionConditions()))
            saveConditions();
        return;
    }
    // Loading also rebuilds the rows through reloadConditions.
    reloadConditions();
}

// The source is asked for the current journal path at the start of each refresh, so a new run's
// journal is picked up without a separate call.
void InsulationTestsWindow::setJournalSource(std::function<QString()> source)
{
    m_journalSource = std::move(source);
    refresh();
}

// Unlike setJournalPath, this always reloads, even for the same path, and never keeps conditions
// entered in the form.
void InsulationTestsWindow::showSession(const QString& path)
{
    m_journalPath = path;
    updateFileLabel();
    reloadConditions();
}

// Whatever load returns replaces m_conditions even when reading fails, and the error line then
// tells why.
void InsulationTestsWindow::reloadConditions()
{
    bool ok = true;
    QString error;
    m_conditions = SessionConditions::load(SessionConditions::pathFor(m_journalPath), &ok, &error);
    m_saveError->setVisible(!ok);
    m_saveError->setText(ok ? QString() : tr("The conditions cannot be read (%1).").arg(error));
    showConditions();
    refresh();
}

void InsulationTestsWindow::updateFileLabel()
{
    // Only the file name is shown; the full path stays in the tooltip.
    m_fileLabel->setText(m_journalPath.isEmpty()
                             ? tr("Session: no journal yet")
                             : tr("Session: %1").arg(QFileInfo(m_journalPath).fileName()));
    m_fileLabel->setToolTip(m_journalPath);
}

void InsulationTestsWindow::scheduleRefresh()
{
    // Restarting a running single-shot timer just delays it, so many calls give one refresh.
    m_refreshTimer.start();
}

// Builds the cells of one test in header order and fills verdictTip, which must not be null, with
// the text for the verdict's tooltip.
QStringList InsulationTestsWindow::rowTexts(int index, QString* verdictTip) const
{
    const InsulationTest& test = m_finder->tests().at(index);
    const TestMetrics m = TestMetrics::compute(test);
    const InsulationCriteria::Conditions conditions = m_conditions.criteria();
    QStringList t;
    t << test.startTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A preset voltage of zero or less marks a result read back from the tester, shown as
    // "stored".
    t << (test.presetVoltage > 0 ? QStringLiteral("%1 V").arg(test.presetVoltage) : tr("stored"));
    t << durationText(m.durationSeconds) + (test.running() ? tr(" running") : QString());
    t << readingText(m.r15) << readingText(m.r30) << readingText(m.r60) << readingText(m.r600);
    t << ratioText(m.dar) << ratioText(m.dar15) << ratioText(m.pi);
    t << testerText(m.testerDar) << testerText(m.testerPi);
    QString estimate;
    // The estimate exists only for a running test; when there is no 1-minute reading yet, 0 is
    // passed in its place.
    if (test.running()) {
        const PiEstimate e =
            PiEstimate::estimate(test.samples, test.samples.size(), m.r60.hasValue() ? m.r60.ohms : 0.0);
        if (e.valid)
            estimate = QStringLiteral("%1 %2 (%3\u2013%4)")
                           .arg(PiEstimate::label())
                           .arg(e.pi, 0, 'f', 2)
                           .arg(e.piLow, 0, 'f', 2)
                           .arg(e.piHigh, 0, 'f', 2);
    }
    t << estimate;
    const TemperatureCorrection& correction = conditions.correction;
    // The factor and the corrected value need a valid correction; otherwise both cells stay empty
    // so the columns keep their places.
    if (correction.isValid()) {
        t << QStringLiteral("%1 (to %2 \u00B0C)")
                 .arg(correction.factor(), 0, 'f', 3)
                 .arg(correction.reference());
        // An over-range reading cannot be corrected and stays over range.
        t << (m.r60.isOverRange() ? OhmsText::overRange()
              : m.r60.hasValue()  ? OhmsText::format(correction.correct(m.r60.ohms))
                                  : QString());
    } else {
        t << QString() << QString();
    }
    const InsulationCriteria::Verdict v = InsulationCriteria::judge(test, m, conditions);
    QString verdict = v.text();
    // The criteria the verdict applied follow it in brackets, joined by "; ".
    if (!v.applied.isEmpty())
        verdict += QStringLiteral(" [%1]").arg(v.applied.join(QStringLiteral("; ")));
    t << verdict;
    QStringList tip;
    // The tooltip lists reasons, notes, the PI and DAR bands when given, then disagreements
    // between measured and tester values, one per line.
    tip << v.reasons << v.notes;
    if (!v.piBand.isEmpty())
        tip << tr("PI rule of thumb: %1").arg(v.piBand);
    if (!v.darBand.isEmpty())
        tip << tr("DAR rule of thumb: %1").arg(v.darBand);
    tip << m.disagreements;
    *verdictTip = tip.join(QLatin1Char('\n'));
    return t;
}

void InsulationTestsWindow::refresh()
{
    // Stopping the timer keeps a pending refresh from running again right after this one.
    m_refreshTimer.stop();
    if (m_journalSource) {
        const QString path = m_journalSource();
        // A new journal may reload conditions, which calls refresh again; by then the path matches
        // m_journalPath, so that nested call goes no deeper.
        if (!path.isEmpty() && path != m_journalPath)
            setJournalPath(path);
    }
    // The current row is read before the row count changes, so -1 here means the user has chosen
    // nothing.
    const int selected = m_list->currentRow();
    const int count = m_finder->tests().size();
    // Rows are only added or removed at the end; existing items are reused and their texts
    // overwritten.
    m_list->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        QString tip;
        const QStringList texts = rowTexts(i, &tip);
        for (int c = 0; c < ColCount; ++c) {
            QTableWidgetItem* item = m_list->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_list->setItem(i, c, item);
            }
            // value() yields an empty text for a cell rowTexts did not fill.
            item->setText(texts.value(c));
        }
        m_list->item(i, ColVerdict)->setToolTip(tip);
        m_list->item(i, ColEstimate)
            ->setToolTip(tr("An estimate from the readings so far, not a measurement."));
    }
    m_list->resizeColumnsToContents();
    // A running test is followed unless the user chose another.
    const int running = m_finder->runningIndex();
    // Once any row is current it is kept, so only the first refresh with tests picks the running
    // test, or else the last.
    if (selected < 0 && count > 0)
        m_list->selectRow(running >= 0 ? running : count - 1);
    updateCurve();
}

// Redraws the curve of the current row, or an empty curve when no row matches a test.
void InsulationTestsWindow::updateCurve()
{
    TestCurveView::Data data;
    const int row = m_list->currentRow();
    // The finder's list can change before the deferred refresh runs, so the row is checked against
    // it.
    if (row >= 0 && row < m_finder->tests().size()) {
        const InsulationTest& test = m_finder->tests().at(row);
        data.samples = test.samples;
        data.running = test.running();
        const InsulationCriteria::Conditions c = m_conditions.criteria();
        // The minimum line is drawn only when a rated voltage is given.
        if (c.ratedKv > 0.0) {
            // The minimum holds at 40 °C; drawn at the temperature of the readings.
            const TemperatureCorrection to40 = c.correction.to(40.0);
            // The minimum comes in megaohms and is turned into ohms, then divided by the factor to
            // 40 °C: a 100 MΩ minimum with a factor of 2 would be drawn at 50 MΩ. Without a valid
            // correction it is drawn as it stands.
            const double minimum = InsulationCriteria::minimumMegaohms(c.winding, c.ratedKv) * 1e6;
            data.minimumOhms = to40.isValid() ? minimum / to40.factor() : minimum;
        }
        if (data.running) {
            // As in rowTexts, the live estimate uses the 1-minute reading when there is one and 0
            // otherwise.
            const TestMetrics m = TestMetrics::compute(test);
            data.estimate =
                PiEstimate::estimate(test.samples, test.samples.size(), m.r60.hasValue() ? m.r60.ohms : 0.0);
        }
    }
    m_curve->setData(data);
    announceSelection();
}

// Emits testSelected or testDeselected only when the marked span changes, so repeated refreshes
// stay quiet.
void InsulationTestsWindow::announceSelection()
{
    QDateTime start;
    QDateTime end;
    const int row = m_list->currentRow();
    // A test is marked only while the window is open and its row is really selected; a row can
    // stay current after its selection is cleared.
    const bool selected = row >= 0 && row < m_finder->tests().size() && m_open &&
                          m_list->selectionModel()->isRowSelected(row, QModelIndex());
    if (selected) {
        const InsulationTest& test = m_finder->tests().at(row);
        // The chart places a stored result at the tester's clock, a live reading at its arrival.
        const bool stored = test.origin == InsulationTest::Origin::Stored;
        start = stored ? test.measureTime : test.startTime;
        // A stored result has a single time, so its span starts and ends at the same moment.
        end = stored ? test.measureTime : test.endTime;
    }
    if (start == m_announcedStart && end == m_announcedEnd)
        return;
    m_announcedStart = start;
    m_announcedEnd = end;
    // Any span with an invalid end, including none at all, counts as no selection.
    if (start.isValid() && end.isValid())
        emit testSelected(start, end);
    else
        emit testDeselected();
}

void InsulationTestsWindow::showEvent(QShowEvent* event)
{
    // The base handler runs first so the widget's own show handling is done before the mark is
    // sent.
    QWidget::showEvent(event);
    // Minimised and restored by the window system, the window keeps its mark on the chart.
    if (event->spontaneous())
        return;
    m_open = true;
    announceSelection();
}

void InsulationTestsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide by the program, not by the window system, clears the mark on the chart.
    if (event->spontaneous())
        return;
    m_open = false;
    announceSelection();
}

InsulationTestsWindow::~InsulationTestsWindow()
{
    // The line edit loses its focus while the children go, after this window's members: it
    // must not call back into them.
    m_operator->disconnect(this);
}

// setText does not emit editingFinished, so loading the kept name does not write it back.
void InsulationTestsWindow::setSettingsFile(const QString& path)
{
    m_settingsFile = path;
    const QSettings kept(path, QSettings::IniFormat);
    m_operator->setText(kept.value(QStringLiteral("report/operator")).toString());
}

// Fills data from the selected tests, or from all tests when none is selected, and returns false
// with error set when there is no test at all.
bool InsulationTestsWindow::reportData(ReportData* data, QString* error) const
{
    const QVector<InsulationTest>& tests = m_finder->tests();
    QVector<int> chosen;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        chosen << index.row();
    // Rows are sorted so the report lists tests in list order, however they were selected.
    std::sort(chosen.begin(), chosen.end());
    if (chosen.isEmpty()) {
        for (int i = 0; i < tests.size(); ++i)
            chosen << i;
    }
    if (chosen.isEmpty()) {
        *error = tr("There is no test to report.");
        return false;
    }
    // The journal names the lines each test came from; a live test not yet written has none.
    JournalTests journal;
    QString journalError;
    // A journal that cannot be read is not an error here; the points simply go without journal
    // lines and hash.
    const bool fromJournal = !m_journalPath.isEmpty() && journal.read(m_journalPath, &journalError);

    *data = ReportData();
    data->asset = m_conditions.asset;
    data->notes = m_conditions.notes;
    data->operatorName = m_operator->text();
    data->instrumentSerial = m_serial->text();
    data->ambientCelsius = m_conditions.ambientCelsius;
    data->humidityPercent = m_conditions.humidityPercent;
    data->conditions = m_conditions.criteria();
    data->journalFileName = QFileInfo(m_journalPath).fileName();
    for (int row : chosen) {
        if (row < 0 || row >= tests.size())
            continue;
        const InsulationTest& test = tests.at(row);
        // row + 1 numbers tests from 1, as the list shows them.
        ReportData::Point point = ReportData::point(test, row + 1, m_conditions.testPoint, data->conditions);
        for (int j = 0; fromJournal && j < journal.tests().size(); ++j) {
            const InsulationTest& same = journal.tests().at(j);
            // A journal test matches when its preset voltage is equal and its start lies within
            // one second; the first match is taken.
            if (same.presetVoltage == test.presetVoltage &&
                qAbs(same.startTime.msecsTo(test.startTime)) <= 1000) {
                point.journalSha256 = journal.lines().at(j).sha256;
                point.firstLine = journal.lines().at(j).first;
                point.lastLine = journal.lines().at(j).last;
                break;
            }
        }
        data->points << point;
    }
    return true;
}

void InsulationTestsWindow::saveReport()
{
    ReportData data;
    QString error;
    if (!reportData(&data, &error)) {
        QMessageBox::information(this, QString(), error);
        return;
    }
    // The dialog itself asks before a file is replaced.
    // Named after the asset and the day of the first test, without characters a file name
    // cannot hold.
    QString name = data.asset.isEmpty() ? tr("insulation test") : data.asset;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
    const QDate day = data.points.first().test.startTime.date();
    if (day.isValid())
        name += QLatin1Char(' ') + day.toString(Qt::ISODate);
    const QString path =
        SaveFileDialog::getSaveFileName(this, tr("Save report"), tr("PDF document (*.pdf)"),
                                        QStringLiteral("pdf"), name + QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    ReportWriter writer(data);
    // The default page size follows the current locale.
    writer.setPageSize(ReportWriter::defaultPageSize(QLocale()));
    if (!writer.write(path, true, &error))
        FileFailureBox::warn(this, path, error);
}

void InsulationTestsWindow::printReport()
{
    ReportData data;
    QString error;
    if (!reportData(&data, &error)) {
        QMessageBox::information(this, QString(), error);
        return;
    }
    QPrinter printer;
    // The page size is set before the dialog, which the user may then change.
    printer.setPageSize(ReportWriter::defaultPageSize(QLocale()));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The report keeps its own margins.
    printer.setFullPage(true);
    ReportWriter(data).paint(&printer);
}

void InsulationTestsWindow::saveToHistory()
{
    const QString title = tr("Save to history");
    const QVector<InsulationTest>& tests = m_finder->tests();
    QVector<int> chosen;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        // Rows beyond the finder's list are dropped; sorting keeps the saves and the summary in
        // list order.
        if (index.row() < tests.size())
            chosen << index.row();
    }
    std::sort(chosen.begin(), chosen.end());
    if (chosen.isEmpty()) {
        QMessageBox::information(this, title, tr("Choose the tests to save in the list."));
        return;
    }

    // On the GUI thread, but bounded: an unreachable server gives up after its connect timeout
    // and the readings queue up meanwhile.
    const HistoryAccess access(m_settingsFile);
    HistoryDatabase db;
    QString message;
    // A failed open with an empty message returns silently; only a message gets a warning box.
    if (!access.open(&db, this, &message)) {
        if (!message.isEmpty())
            QMessageBox::warning(this, title,
                                 tr("Nothing was saved: the history cannot be opened.\n\n%1").arg(message));
        return;
    }
    // The tree feeds the dialog's choices; a read error stops here so nothing is saved.
    const QVector<HistoryTreeRow> tree = db.tree();
    if (db.lastError().isError()) {
        QMessageBox::warning(this, title, tr("Nothing was saved.\n\n%1").arg(db.lastError().message));
        return;
    }

    const QString siteKey = QStringLiteral("history/site");
    HistoryPath suggested;
    suggested.asset = m_conditions.asset;
    suggested.point = m_conditions.testPoint;
    // The suggestion starts from the session's asset and test point, and the site is looked up
    // from the tree and the site last saved to.
    suggested.site = HistorySaveDialog::siteOfAsset(
        tree, suggested.asset,
        m_settingsFile.isEmpty() ? QString()
                                 : QSettings(m_settingsFile, QSettings::IniFormat).value(siteKey).toString());
    HistorySaveDialog dialog(tree, suggested, db.connection().toDisplayString(), chosen.size(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const HistoryPath where = dialog.path();
    // The chosen site is remembered for the next save when a settings file is set.
    if (!m_settingsFile.isEmpty())
        QSettings(m_settingsFile, QSettings::IniFormat).setValue(siteKey, where.site);

    // The journal's lines of each test give the key that keeps a test from being saved twice:
    // all of them, not those written so far.
    if (m_journalSync)
        m_journalSync();
    JournalTests journal;
    QString journalError;
    const bool fromJournal = !m_journalPath.isEmpty() && journal.read(m_journalPath, &journalError);
    HistoryTestBuilder::Source source;
    source.journalFile = QFileInfo(m_journalPath).fileName();
    source.operatorName = m_operator->text();
    source.instrumentSerial = m_serial->text();

    QStringList lines;
    int saved = 0;
    for (int row : chosen) {
        const InsulationTest& test = tests.at(row);
        const QString name = tr("Test %1 (%2)")
                                 .arg(row + 1)
                                 .arg(test.startTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // A running test is skipped and reported; its readings are not final.
        if (test.running()) {
            lines << tr("%1: still running, not saved.").arg(name);
            continue;
        }
        // The hash is cleared for each test so one without a journal match does not inherit the
        // previous test's key.
        source.journalSha256.clear();
        bool unwritten = false;
        for (int j = 0; fromJournal && j < journal.tests().size(); ++j) {
            const InsulationTest& same = journal.tests().at(j);
            if (same.presetVoltage == test.presetVoltage &&
                qAbs(same.startTime.msecsTo(test.startTime)) <= 1000) {
                source.journalSha256 = journal.lines().at(j).sha256;
                // A hash of part of the test's lines would let it be saved again under another key.
                unwritten = same.samples.size() < test.samples.size();
                break;
            }
        }
        if (unwritten) {
            lines << tr("%1: not saved, the session journal holds only part of its readings.").arg(name);
            continue;
        }
        // Each outcome adds one line; only Saved counts toward the summary.
        switch (db.save(where, HistoryTestBuilder::build(test, m_conditions, source))) {
        case HistoryDatabase::SaveOutcome::Saved:
            lines << tr("%1: saved.").arg(name);
            ++saved;
            break;
        case HistoryDatabase::SaveOutcome::AlreadySaved:
            lines << tr("%1: already saved, not saved again. %2").arg(name, db.lastError().message);
            break;
        case HistoryDatabase::SaveOutcome::Failed:
            lines << tr("%1: not saved. %2").arg(name, db.lastError().message);
            break;
        }
    }
    // One test gets a singular sentence, more get "n of m".
    const QString summary =
        chosen.size() == 1
            ? tr("%1 of 1 test saved under %2.").arg(saved).arg(where.toString())
            : tr("%1 of %2 tests saved under %3.").arg(saved).arg(chosen.size()).arg(where.toString());
    // The box shows information only when every chosen test was saved, and a warning otherwise,
    // with the per-test lines as detail.
    QMessageBox box(saved == chosen.size() ? QMessageBox::Information : QMessageBox::Warning, title, summary,
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("historySaveResult"));
    box.setInformativeText(lines.join(QLatin1Char('\n')));
    box.exec();
}
