// The session journal on the window's side: every record a table accepts goes to the journal,
// a journal can be replayed into the tables and charts, and the tables and charts offer CSV
// export and the clipboard.
#include "chartline.h"
#include "chartpoint.h"
#include "chartsink.h"
#include "copykeyfilter.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "filefailurebox.h"
#include "insulationtestswindow.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalloader.h"
#include "mydmm.h"
#include "sessiondropfilter.h"
#include "sessionfilecheck.h"
#include "sessionjournal.h"
#include "testfinder.h"
#include "testfindersink.h"
#include "ui_widget.h"
#include "widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

void Widget::initJournal()
{
    m_journal = new SessionJournal(this);
    m_testFinder = std::make_unique<TestFinder>();
    m_testFinderSink = std::make_unique<TestFinderSink>(m_testFinder.get());
    m_router.addSink(m_testFinderSink.get());
    connect(m_journal, &SessionJournal::failed, this, &Widget::slotJournalFailed);
    // Disconnect puts the journal on the disk; the next Connect tries a failed journal again.
    connect(m_dmm.get(), &MyDmm::closed, m_journal, &SessionJournal::sync);
    connect(m_dmm.get(), &MyDmm::opened, m_journal, &SessionJournal::retry);

    auto* copyKeys = new CopyKeyFilter(this);
    connect(copyKeys, &CopyKeyFilter::copyRequested, this,
            [this](QObject* view) { copyRows(static_cast<QTableView*>(view)); });
    for (QTableView* view : {m_ui->tv, m_ui->tvVolt}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, &Widget::slotTableMenu);
        view->installEventFilter(copyKeys);
    }
    for (DMMChart* c : {m_chart, m_chartVolt}) {
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(c, &QWidget::customContextMenuRequested, this, &Widget::slotChartMenu);
    }

    auto* drops = new SessionDropFilter(this);
    connect(drops, &SessionDropFilter::fileDropped, this, &Widget::openSession);
    installEventFilter(drops);
    setAcceptDrops(true);
}

void Widget::setJournalDirectory(const QString& dir)
{
    m_journal->setDirectory(dir);
}

QString Widget::journalFile() const
{
    return m_journal->filePath();
}

void Widget::syncJournal()
{
    m_journal->sync();
}

void Widget::journalDelete(RecordKind kind)
{
    m_journal->appendDelete(modeOf(kind));
}

void Widget::slotJournalFailed(const QString& reason)
{
    const QString text =
        tr("The session journal cannot be written (%1). Readings are still shown, but they are not kept.")
            .arg(reason);
    for (QTableView* view : {m_ui->tv, m_ui->tvVolt})
        view->setToolTip(text);
    // Told once, without stopping anything: measuring goes on behind the notice.
    auto* notice = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("journalNotice"));
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
}

void Widget::clearKind(RecordKind kind)
{
    if (kind == RecordKind::Resistance)
        m_testFinder->cleared(0);
    table(kind)->clearData();
    chartOf(kind)->clearPoints();
    m_chartSinks[pageOf(kind)]->cleared();
}

void Widget::openSession(const QString& path)
{
    // One session at a time: a file dropped while another loads is not opened.
    if (m_replaying)
        return;
    // Judged before anything on screen is replaced: another kind of file is refused, not read
    // as a journal whose every line is skipped.
    QString problem = SessionFileCheck::problem(path);
    QFile file(path);
    if (problem.isEmpty() && !file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    if (!problem.isEmpty()) {
        FileFailureBox::warn(this, path, problem);
        return;
    }
    file.close();
    if (m_dmm->isOpen() && !disconnectToOpen())
        return;
    const int onScreen = m_dataModel->rowCount() + m_dataModelVolt->rowCount();
    if (onScreen > 0) {
        const auto answer = QMessageBox::question(
            this, QString(),
            tr("Replace the records on screen with the session? They stay in the journal of this run."),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // Reopening this run's own journal reads all of it.
    m_journal->sync();
    QVector<RecordKind> emptied;
    for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
        if (table(kind)->rowCount() > 0)
            emptied << kind;
    }

    ReplayResult result;
    if (!replayJournal(path, &result))
        return;
    // A test at the end of a journal is over: nothing more comes for it.
    m_testFinder->finish();
    m_openedSession = path;
    if (m_testsWindow)
        m_testsWindow->showSession(path);
    // This run's journal notes that the tables were emptied, as a Delete would; only now, so
    // that reopening this very journal does not read the notes.
    for (RecordKind kind : emptied)
        journalDelete(kind);
    // Where the records are, the user sees which file they came from; a live run that follows
    // starts a curve of its own.
    const QString shown = tr("Session: %1").arg(QFileInfo(path).fileName());
    m_ui->tv->setToolTip(shown);
    m_ui->tvVolt->setToolTip(shown);
    for (const auto& sink : m_chartSinks)
        sink->breakCurve();

    if (result.skipped > 0 || result.entries == 0)
        QMessageBox::information(
            this, QString(),
            tr("%1 records loaded, %2 lines skipped.").arg(result.loaded).arg(result.skipped));
}

bool Widget::disconnectToOpen()
{
    // A session opened while readings arrive would mix two runs in one table.
    QMessageBox box(QMessageBox::Question, QString(),
                    tr("The tester is connected. Disconnect it to open the session?"), QMessageBox::Cancel,
                    this);
    box.setObjectName(QStringLiteral("disconnectToOpen"));
    QPushButton* disconnect = box.addButton(tr("Disconnect"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != disconnect)
        return false;
    m_dmm->close();
    return true;
}

namespace {

// What the window showed before a session replaced it, put back when the user cancels.
struct ShownBefore
{
    std::array<std::vector<std::unique_ptr<DmmData>>, 2> records;
    std::array<std::vector<ChartPoint>, 2> points;
    std::array<bool, 2> breakPending = {false, false};
    std::array<int, 2> scroll = {0, 0};
    std::array<int, 3> pages = {0, 0, 0};
    TestFinder finder;
};

} // namespace

bool Widget::replayJournal(const QString& path, ReplayResult* result)
{
    JournalLoader loader;
    if (!loader.start(path)) {
        FileFailureBox::warn(this, path, loader.errorString());
        return false;
    }
    m_replaying = true;
    // The tests window, if open, is shown the session once it has loaded (or what was there
    // before, if cancelled); told of every record on the way, it would go over every test again
    // after each slice, and a day-long test has a million readings.
    const QSignalBlocker quietFinder(m_testFinder.get());
    const QVector<QStackedWidget*> stacks = {m_ui->stackedWgtDisplay, m_ui->stackedWgtTable,
                                             m_ui->stackedWgtChart};
    ShownBefore before;
    for (int i = 0; i < stacks.size(); ++i)
        before.pages[size_t(i)] = stacks.at(i)->currentIndex();
    before.finder.restoreFrom(*m_testFinder);
    for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
        const auto k = size_t(pageOf(kind));
        before.scroll[k] = view(kind)->verticalScrollBar()->value();
        before.breakPending[k] = m_chartSinks[k]->breakPending();
        if (const ChartLine* line = chartOf(kind)->line(0)) {
            before.points[k].reserve(size_t(line->pointCount()));
            for (int i = 0; i < line->pointCount(); ++i)
                before.points[k].push_back(*line->pointAt(i));
        }
        if (kind == RecordKind::Resistance)
            m_testFinder->cleared(0);
        before.records[k] = table(kind)->takeRecords();
        chartOf(kind)->clearPoints();
        m_chartSinks[k]->cleared();
    }
    m_testFinder->reset();

    // The views are detached while the records go in: each insertion would otherwise lay out
    // and scroll them, at a cost that grows with the rows already there.
    struct Detached
    {
        QTableView* view;
        QAbstractItemModel* model;
        QVector<int> widths;
    };
    QVector<Detached> detached;
    for (QTableView* v : {m_ui->tv, m_ui->tvVolt}) {
        Detached d{v, v->model(), {}};
        for (int c = 0; c < d.model->columnCount(); ++c)
            d.widths << v->columnWidth(c);
        v->setModel(nullptr);
        detached << d;
    }

    // A large file shows how far it is, and can be given up.
    QProgressDialog* progress = nullptr;
    if (loader.fileSize() >= kReplayProgressBytes) {
        progress = new QProgressDialog(tr("Opening %1\u2026").arg(QFileInfo(path).fileName()), tr("Cancel"),
                                       0, kReplayProgressSteps, this);
        progress->setObjectName(QStringLiteral("replayProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }

    // Batches are taken as long as they wait, for a slice of time at most; then the event loop
    // has a turn, so that the window keeps painting and answering between slices.
    QEventLoop loop;
    bool busy = false;
    bool cancelled = false;
    // The charts are painted a few times a second while records pour in, not after every slice:
    // a painting of a million points costs as much as listing thousands of records.
    const auto holdCharts = [this](bool hold) {
        for (DMMChart* c : {m_chart, m_chartVolt})
            c->setUpdatesEnabled(!hold);
    };
    QElapsedTimer sincePaint;
    sincePaint.start();
    std::function<void()> takeNext = [&] {
        if (busy || cancelled)
            return;
        busy = true;
        holdCharts(true);
        QElapsedTimer slice;
        slice.start();
        JournalLoader::Batch batch;
        qint64 bytesRead = -1;
        while (loader.takeBatch(&batch)) {
            // A long test of the file is given its room at once, not doubled again and again.
            m_testFinder->expectRecords(qint64(batch.entries.size()) + batch.entriesToCome);
            replayEntries(batch.entries, &result->loaded);
            makeRoomForReplay(batch.entriesToCome);
            bytesRead = batch.bytesRead;
            if (slice.elapsed() >= kReplaySliceMs)
                break;
        }
        if (sincePaint.elapsed() >= kReplayPaintMs) {
            holdCharts(false);
            sincePaint.restart();
        }
        // A modal dialog runs the event loop when its value changes, so only then.
        if (progress && bytesRead >= 0 && loader.fileSize() > 0) {
            const int step = int(kReplayProgressSteps * bytesRead / loader.fileSize());
            if (step != progress->value())
                progress->setValue(step);
        }
        busy = false;
        // Cancel clicked, Escape pressed, or the dialog closed.
        if (progress && progress->wasCanceled()) {
            cancelled = true;
            loop.quit();
        }
        if (cancelled)
            return;
        if (loader.isDone())
            loop.quit();
        else if (loader.hasWaiting())
            QTimer::singleShot(0, &loop, takeNext);
    };
    connect(&loader, &JournalLoader::batchReady, &loop, takeNext);
    connect(&loader, &JournalLoader::readerEnded, &loop, takeNext);
    if (progress) {
        connect(progress, &QProgressDialog::canceled, &loop, [&] {
            cancelled = true;
            loop.quit();
        });
    }
    if (!loader.isDone())
        loop.exec();
    holdCharts(false);
    // Anything else that ended the loop (the application quitting) gives the session up too.
    cancelled = cancelled || !loader.isDone();
    loader.cancel();
    delete progress;

    if (cancelled) {
        for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
            const auto k = size_t(pageOf(kind));
            table(kind)->clearData();
            table(kind)->appendRecords(std::move(before.records[k]));
            chartOf(kind)->clearPoints();
            QList<ChartPoint*> points;
            points.reserve(int(before.points[k].size()));
            for (const ChartPoint& p : before.points[k])
                points.append(new ChartPoint(p));
            chartOf(kind)->addPoints(points, 0);
            m_chartSinks[k]->setBreakPending(before.breakPending[k]);
        }
        m_testFinder->restoreFrom(before.finder);
        if (m_testsWindow)
            m_testsWindow->showSession(shownSessionFile());
        for (int i = 0; i < stacks.size(); ++i)
            stacks.at(i)->setCurrentIndex(before.pages[size_t(i)]);
    } else {
        result->skipped = loader.skipped();
        result->entries = loader.entries();
    }

    for (const Detached& d : detached) {
        d.view->setModel(d.model);
        for (int c = 0; c < d.widths.size(); ++c)
            d.view->setColumnWidth(c, d.widths.at(c));
        // setModel() leaves the replaced selection models (the view's and its headers') to us.
        const QVector<QItemSelectionModel*> inUse = {d.view->selectionModel(),
                                                     d.view->horizontalHeader()->selectionModel(),
                                                     d.view->verticalHeader()->selectionModel()};
        for (QItemSelectionModel* old : d.view->findChildren<QItemSelectionModel*>()) {
            if (!inUse.contains(old))
                delete old;
        }
        if (!cancelled)
            d.view->scrollToBottom();
    }
    if (cancelled) {
        for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
            QScrollBar* bar = view(kind)->verticalScrollBar();
            // The restored rows are laid out before the old position means anything again.
            view(kind)->doItemsLayout();
            bar->setValue(before.scroll[size_t(pageOf(kind))]);
        }
    }
    m_replaying = false;
    return !cancelled;
}

void Widget::makeRoomForReplay(qint64 toCome)
{
    // Shared between the kinds as the file has shared its records so far.
    const qint64 shown = m_dataModel->rowCount() + m_dataModelVolt->rowCount();
    if (shown <= 0 || toCome <= 0)
        return;
    for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
        const qint64 more = toCome * table(kind)->rowCount() / shown;
        table(kind)->expectRecords(more);
        chartOf(kind)->expectPoints(more, 0);
    }
}

void Widget::replayEntries(std::vector<JournalEntry>& entries, int* loaded)
{
    // Replayed records take the road live ones take to the tables and charts, but not the
    // sampling options (they were applied when the records first arrived), not the panel,
    // and not this run's journal. A Delete splits the records around it.
    std::vector<std::unique_ptr<DmmData>> records;
    records.reserve(entries.size());
    for (JournalEntry& entry : entries) {
        if (entry.type == JournalEntry::Type::Delete) {
            m_router.routeBatch(std::move(records), RouteMode::Replay);
            records.clear();
            clearKind(kindOfMode(entry.mode));
            continue;
        }
        records.push_back(std::move(entry.record));
        ++*loaded;
    }
    m_router.routeBatch(std::move(records), RouteMode::Replay);
}

void Widget::slotTableMenu(const QPoint& pos)
{
    auto* view = qobject_cast<QTableView*>(sender());
    if (!view)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menuRecords"));
    QAction* open = menu.addAction(tr("Open session\u2026"));
    open->setObjectName(QStringLiteral("menuOpenSession"));
    menu.addSeparator();
    QAction* exportCsvAction = menu.addAction(tr("Export CSV\u2026"));
    exportCsvAction->setObjectName(QStringLiteral("menuExportCsv"));
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setObjectName(QStringLiteral("menuCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(view->selectionModel() && view->selectionModel()->hasSelection());
    QAction* tests = nullptr;
    QAction* history = nullptr;
    if (view == m_ui->tv) {
        menu.addSeparator();
        tests = menu.addAction(tr("Insulation tests\u2026"));
        tests->setObjectName(QStringLiteral("menuInsulationTests"));
        history = menu.addAction(tr("History\u2026"));
        history->setObjectName(QStringLiteral("menuHistory"));
    }

    QAction* chosen = menu.exec(view->viewport()->mapToGlobal(pos));
    if (chosen == open) {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open a session."), m_journal->directory(),
                                                          QStringLiteral("Session File(*.csv)"));
        if (!path.isEmpty())
            openSession(path);
    } else if (chosen == exportCsvAction) {
        exportCsv(view);
    } else if (chosen == copy) {
        copyRows(view);
    } else if (chosen && chosen == tests) {
        showInsulationTests();
    } else if (chosen && chosen == history) {
        showHistory();
    }
}

void Widget::copyRows(QTableView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model || !view->selectionModel())
        return;
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const int columns = model->columnCount();
    QStringList lines;
    QStringList cells;
    for (int c = 0; c < columns; ++c)
        cells << model->headerData(c, Qt::Horizontal).toString();
    lines << cells.join(QLatin1Char('\t'));
    for (const QModelIndex& row : rows) {
        cells.clear();
        for (int c = 0; c < columns; ++c)
            cells << model->index(row.row(), c).data().toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void Widget::exportCsv(QTableView* view)
{
    QString path = QFileDialog::getSaveFileName(this, tr("Export the records to a CSV file."), QString(),
                                                QStringLiteral("CSV File(*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // The byte-order mark makes spreadsheet programs read the file as UTF-8 (the Ω sign).
        file.write("\xEF\xBB\xBF");
        file.write(JournalFormat::headerLine());
        const RecordTableModel* records =
            table(view == m_ui->tvVolt ? RecordKind::Voltage : RecordKind::Resistance);
        for (int r = 0; r < records->rowCount(); ++r)
            file.write(JournalFormat::recordLine(*records->record(r)));
        ok = file.commit();
    }
    if (ok)
        QMessageBox::information(this, QString(), tr("The records are exported successfully."));
    else
        warnCannotOpen(file.errorString());
}

void Widget::slotChartMenu(const QPoint& pos)
{
    auto* shown = qobject_cast<DMMChart*>(sender());
    if (!shown)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menuChart"));
    QAction* copy = menu.addAction(tr("Copy image"));
    copy->setObjectName(QStringLiteral("menuCopyImage"));
    // One outlier (open leads read as teraohms) flattens a linear axis; decades keep every
    // reading readable.
    QAction* logScale = menu.addAction(tr("Logarithmic scale"));
    logScale->setObjectName(QStringLiteral("menuLogScale"));
    logScale->setCheckable(true);
    logScale->setChecked(shown->isLogarithmic());
    QAction* tests = nullptr;
    QAction* history = nullptr;
    if (shown == m_chart) {
        tests = menu.addAction(tr("Insulation tests\u2026"));
        tests->setObjectName(QStringLiteral("menuInsulationTests"));
        history = menu.addAction(tr("History\u2026"));
        history->setObjectName(QStringLiteral("menuHistory"));
    }
    QAction* chosen = menu.exec(shown->mapToGlobal(pos));
    if (chosen == copy) {
        copyChartImage(shown);
    } else if (chosen == logScale) {
        shown->setLogarithmic(logScale->isChecked());
        saveChartScales();
    } else if (chosen && chosen == tests) {
        showInsulationTests();
    } else if (chosen && chosen == history) {
        showHistory();
    }
}

InsulationTestsWindow* Widget::insulationTestsWindow() const
{
    return m_testsWindow;
}

QString Widget::shownSessionFile() const
{
    return m_openedSession.isEmpty() ? journalFile() : m_openedSession;
}

void Widget::showInsulationTests()
{
    if (!m_testsWindow) {
        m_testsWindow = new InsulationTestsWindow(m_testFinder.get(), this);
        m_testsWindow->setJournalSource([this] { return shownSessionFile(); });
        m_testsWindow->setSettingsFile(viewSettingsPath());
        connect(m_testsWindow, &InsulationTestsWindow::historyRequested, this, &Widget::showHistory);
        m_testsWindow->setJournalSync([this] { syncJournal(); });
        connect(m_testsWindow, &InsulationTestsWindow::testSelected, m_chart, &DMMChart::setHighlight);
        connect(m_testsWindow, &InsulationTestsWindow::testDeselected, m_chart, &DMMChart::clearHighlight);
        if (!m_openedSession.isEmpty())
            m_testsWindow->showSession(m_openedSession);
    }
    m_testsWindow->show();
    m_testsWindow->raise();
    m_testsWindow->activateWindow();
}

void Widget::copyChartImage(DMMChart* shown)
{
    // The chart hands its picture out only as a file; a lossless one keeps it exact.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    if (!dir.isValid() || !shown->saveImage(path))
        return;
    const QImage image(path);
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}
