// Every record the meter connection hands over goes to the router; the window shows what the
// router tells it: the pages of the kind, the reading panel, the newest row, a full table.
#include "bottomfollower.h"
#include "chartsink.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "journalsink.h"
#include "mydmm.h"
#include "ui_widget.h"
#include "widget.h"

#include <QMessageBox>

void Widget::initRouter()
{
    m_chartSinks[0] = std::make_unique<ChartSink>(m_chart);
    m_chartSinks[1] = std::make_unique<ChartSink>(m_chartVolt);
    m_journalSink = std::make_unique<JournalSink>(m_journal);
    m_router.setTargets(RecordKind::Resistance, m_dataModel.get(), m_chartSinks[0].get());
    m_router.setTargets(RecordKind::Voltage, m_dataModelVolt.get(), m_chartSinks[1].get());
    m_router.setJournal(m_journalSink.get());
    m_router.setDisplay(this);
    // Read anew for every record: the options dialog and options.xml change them on the meter.
    m_router.setSamplingSource([this] { return sampling(); });
}

void Widget::slotDmmDisplay(DmmData* data)
{
    m_router.route(std::unique_ptr<DmmData>(data), RouteMode::Live);
}

void Widget::showKind(RecordKind kind)
{
    const int page = pageOf(kind);
    m_ui->stackedWgtDisplay->setCurrentIndex(page);
    m_ui->stackedWgtTable->setCurrentIndex(page);
    m_ui->stackedWgtChart->setCurrentIndex(page);
}

void Widget::showReading(const DmmData& record)
{
    updatePanel(&record);
}

void Widget::recordListed(RecordKind)
{
    // The views follow the rows their models announce (BottomFollower), which may come a
    // moment after the record when readings arrive in a burst.
}

void Widget::tableFull(RecordKind kind, int samplePoints)
{
    const QString text =
        (kind == RecordKind::Voltage
             ? tr("The voltage table holds %1 records, the sample-point limit. New readings are shown, "
                  "but not listed, plotted or kept in the journal until records are deleted or the "
                  "limit is raised in the options.")
             : tr("The resistance table holds %1 records, the sample-point limit. New readings are "
                  "shown, but not listed, plotted or kept in the journal until records are deleted or "
                  "the limit is raised in the options."))
            .arg(samplePoints);
    // Told without stopping anything, as the journal's failure is; a newer notice replaces one
    // still open.
    if (m_limitNotice)
        m_limitNotice->close();
    auto* notice = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("limitNotice"));
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
    m_limitNotice = notice;
}
