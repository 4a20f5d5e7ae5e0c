// Routing of every record the meter connection hands over: page switching, sampling
// limits, and the hand-off to one table and one chart.
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "mydmm.h"
#include "ui_widget.h"
#include "widget.h"

#include <QtMath>

namespace {

// Over range and a blank display carry no number: the chart breaks its curve there rather than
// plot a zero, which would read as a dead short.
double plottedValue(const DmmData& d, double value)
{
    const QString& text = d.valueText();
    if (text == QLatin1String(" OL ") || text == QLatin1String(" -OL ") || text == QLatin1String(" --- "))
        return qQNaN();
    return value;
}

// Resistance points are plotted in megaohms whatever range the tester was on.
ChartPoint* resistancePoint(const DmmData& d, const QDateTime& time)
{
    auto* p = new ChartPoint;
    p->time = time;
    p->value = plottedValue(d, d.value() * qPow(10.0, 3.0 * d.unitIndex()));
    p->label = QStringLiteral("%1%2%3 %4V")
                   .arg(d.valueText(), d.unitPrefix(), QStringLiteral("\u03A9"))
                   .arg(d.outputVoltage());
    return p;
}

ChartPoint* voltagePoint(const DmmData& d)
{
    auto* p = new ChartPoint;
    p->time = d.receiveTime();
    p->value = plottedValue(d, d.value());
    p->label =
        QStringLiteral("%1 V%2").arg(d.valueText(), d.isDC() ? QStringLiteral("DC") : QStringLiteral("AC"));
    return p;
}

} // namespace

void Widget::slotDmmDisplay(DmmData* data)
{
    if (!data)
        return;

    const int page = data->mode() == 1 ? 1 : 0;
    ui->stackedWgtDisplay->setCurrentIndex(page);
    ui->stackedWgtTable->setCurrentIndex(page);
    ui->stackedWgtChart->setCurrentIndex(page);

    const bool voltage = data->mode() == 1;
    const bool liveResistance = data->mode() == 0 && data->dataType() == 1;
    const bool storedResistance = data->mode() == 0 && data->dataType() == 0;

    if (storedResistance) {
        // Records from the tester's memory are never limited or skipped.
        ChartPoint* point = resistancePoint(*data, data->measureTime());
        journalRecord(*data);
        dataModel->addData(data);
        ui->tv->scrollToBottom();
        chart->addPoint(point, 0);
        return;
    }
    if (!voltage && !liveResistance) {
        delete data;
        return;
    }

    // A live reading is shown even when the options keep it out of the table.
    if (!m_replaying)
        updatePanel(data);

    QAbstractItemModel* table = voltage ? static_cast<QAbstractItemModel*>(dataModelVolt)
                                        : static_cast<QAbstractItemModel*>(dataModel);
    if (!m_replaying && !dmm->isInfinite() && table->rowCount(QModelIndex()) >= dmm->samplePoints()) {
        delete data;
        return;
    }
    if (!m_replaying && dmm->isSkipRepeat() && data->valueText() == lastValueText) {
        delete data;
        return;
    }
    lastValueText = data->valueText();
    journalRecord(*data);

    // The table owns the record from here on: build the point from it first.
    if (voltage) {
        ChartPoint* point = voltagePoint(*data);
        dataModelVolt->addData(data);
        ui->tvVolt->scrollToBottom();
        chartVolt->addPoint(point, 0);
    } else {
        ChartPoint* point = resistancePoint(*data, data->receiveTime());
        dataModel->addData(data);
        ui->tv->scrollToBottom();
        chart->addPoint(point, 0);
    }
}
