// The session journal on the window's side: every record a table accepts goes to the journal,
// a journal can be replayed into the tables and charts, and the tables and charts offer CSV
// export and the clipboard.
#include "copykeyfilter.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "mydmm.h"
#include "sessiondropfilter.h"
#include "sessionjournal.h"
#include "ui_widget.h"
#include "widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

void Widget::initJournal()
{
    m_journal = new SessionJournal(this);
    connect(m_journal, &SessionJournal::failed, this, &Widget::slotJournalFailed);
    // Disconnect puts the journal on the disk; the next Connect tries a failed journal again.
    connect(dmm, &MyDmm::closed, m_journal, &SessionJournal::sync);
    connect(dmm, &MyDmm::opened, m_journal, &SessionJournal::retry);

    auto* copyKeys = new CopyKeyFilter(this);
    connect(copyKeys, &CopyKeyFilter::copyRequested, this,
            [this](QObject* view) { copyRows(static_cast<QTableView*>(view)); });
    for (QTableView* view : {ui->tv, ui->tvVolt}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, &Widget::slotTableMenu);
        view->installEventFilter(copyKeys);
    }
    for (DMMChart* c : {chart, chartVolt}) {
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

void Widget::journalRecord(const DmmData& data)
{
    if (!m_replaying)
        m_journal->appendRecord(data);
}

void Widget::journalDelete(int page)
{
    if (!m_replaying)
        m_journal->appendDelete(page);
}

void Widget::slotJournalFailed(const QString& reason)
{
    const QString text =
        tr("The session journal cannot be written (%1). Readings are still shown, but they are not kept.")
            .arg(reason);
    for (QTableView* view : {ui->tv, ui->tvVolt})
        view->setToolTip(text);
    // Told once, without stopping anything: measuring goes on behind the notice.
    auto* notice = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("journalNotice"));
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
}

void Widget::clearKind(int page)
{
    if (page != 0) {
        dataModelVolt->clearData();
        chartVolt->clearPoints();
    } else {
        dataModel->clearData();
        chart->clearPoints();
    }
}

void Widget::openSession(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(this, QString(), tr("Can not open file."));
        return;
    }
    const int onScreen = dataModel->rowCount() + dataModelVolt->rowCount();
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
    QVector<int> emptied;
    for (int page : {0, 1}) {
        if ((page == 0 ? dataModel->rowCount() : dataModelVolt->rowCount()) > 0)
            emptied << page;
        clearKind(page);
    }

    // Replayed records take the road live ones take to the tables and charts, but not the
    // sampling options (they were applied when the records first arrived), not the panel,
    // and not this run's journal.
    JournalReader reader(&file);
    JournalEntry entry;
    int loaded = 0;
    const QString lastAccepted = lastValueText;
    // The views are detached while the records go in: each new last row would otherwise lay
    // out and scroll the view, at a cost that grows with the rows already there.
    struct Detached
    {
        QTableView* view;
        QAbstractItemModel* model;
        QVector<int> widths;
    };
    QVector<Detached> detached;
    for (QTableView* view : {ui->tv, ui->tvVolt}) {
        Detached d{view, view->model(), {}};
        for (int c = 0; c < d.model->columnCount(); ++c)
            d.widths << view->columnWidth(c);
        view->setModel(nullptr);
        detached << d;
    }
    m_replaying = true;
    while (reader.next(&entry)) {
        if (entry.type == JournalEntry::Type::Delete) {
            clearKind(entry.mode);
            continue;
        }
        slotDmmDisplay(entry.record.release());
        ++loaded;
    }
    m_replaying = false;
    lastValueText = lastAccepted;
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
        d.view->scrollToBottom();
    }
    // This run's journal notes that the tables were emptied, as a Delete would; only now, so
    // that reopening this very journal does not read the notes.
    for (int page : emptied)
        journalDelete(page);

    if (reader.skipped() > 0 || reader.entries() == 0)
        QMessageBox::information(
            this, QString(), tr("%1 records loaded, %2 lines skipped.").arg(loaded).arg(reader.skipped()));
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
        const bool voltage = view == ui->tvVolt;
        const int rows = voltage ? dataModelVolt->rowCount() : dataModel->rowCount();
        for (int r = 0; r < rows; ++r) {
            const DmmData* record = voltage ? dataModelVolt->record(r) : dataModel->record(r);
            file.write(JournalFormat::recordLine(*record));
        }
        ok = file.commit();
    }
    if (ok)
        QMessageBox::information(this, QString(), tr("The records are exported successfully."));
    else
        QMessageBox::warning(this, QString(), tr("Can not open file."));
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
    if (menu.exec(shown->mapToGlobal(pos)) == copy)
        copyChartImage(shown);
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
