// The LCD-like reading panel: what the tester's own display shows for the newest live reading.
#include "dmmdata.h"
#include "ui_widget.h"
#include "widget.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace {

const Qt::Alignment kCellAlignment = Qt::AlignRight | Qt::AlignBottom;

// The decoder always fills the indicator lists; a short list still must not crash the panel,
// so a missing entry yields no text at all.
bool hasValues(const DmmParam& p, int count)
{
    return p.values.size() >= count;
}

int at(const DmmParam& p, int i)
{
    return p.values.at(i).toInt();
}

// Three decimal digits (hundreds, tens, units) as a plain number: 0, 0, 7 -> "7".
QString location(const DmmParam& p)
{
    if (!hasValues(p, 3))
        return QString();
    return QString::number(100 * at(p, 0) + 10 * at(p, 1) + at(p, 2));
}

void setCellText(QTableWidget* table, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = table->item(row, column))
        item->setText(text);
}

} // namespace

void Widget::initParamTable()
{
    QTableWidget* tw = ui->twParam;
    tw->setRowCount(4);
    tw->setColumnCount(3);
    tw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tw->horizontalHeader()->setVisible(false);
    tw->verticalHeader()->setVisible(false);
    tw->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tw->horizontalHeader()->setSectionsClickable(false);
    tw->setSelectionBehavior(QAbstractItemView::SelectRows);
    tw->setSelectionMode(QAbstractItemView::NoSelection);
    tw->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tw->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tw->setFocusPolicy(Qt::NoFocus);
    tw->setFrameShape(QFrame::NoFrame);

    const QStringList names = {tr("Timing"), tr("Compare"), tr("AbsorptionRatio"), tr("Polarization")};
    QFont bold = tw->font();
    bold.setWeight(75);
    for (int row = 0; row < names.size(); ++row) {
        auto* name = new QTableWidgetItem(QStringLiteral("%1: ").arg(names.at(row)));
        name->setTextAlignment(kCellAlignment);
        tw->setItem(row, 0, name);
        for (int column = 1; column <= 2; ++column) {
            auto* cell = new QTableWidgetItem(QString());
            cell->setFont(bold);
            cell->setTextAlignment(kCellAlignment);
            tw->setItem(row, column, cell);
        }
    }
    tw->resizeColumnsToContents();
    tw->resizeRowsToContents();
}

void Widget::updatePanel(const DmmData* data)
{
    if (!data)
        return;

    if (data->mode() == 1) {
        ui->edtLCDVolt->setText(QStringLiteral("%1").arg(data->valueText()));
        ui->lblVoltUnit->setText(
            QStringLiteral("V%1").arg(data->isDC() ? QStringLiteral("DC") : QStringLiteral("AC")));
        return;
    }
    if (data->mode() != 0)
        return;

    ui->lblH3->setText(QStringLiteral("SET %1V").arg(data->presetVoltage()));
    ui->lblH4->setText(QStringLiteral("OUT %1V").arg(data->outputVoltageText()));
    ui->edtLCD->setText(QStringLiteral("%1").arg(data->valueText()));
    ui->lblUnit->setText(QStringLiteral("%1%2").arg(data->unitPrefix(), QStringLiteral("\u03A9")));
    // An over-range current has no meaningful prefix.
    const QString currentPrefix = data->overload() != 0 ? QString() : data->currentUnitPrefix();
    ui->lblTestCurrent->setText(
        QStringLiteral("%1: %2%3A").arg(tr("Test Current"), data->currentText(), currentPrefix));

    const DmmParam& store = data->store();
    const DmmParam& load = data->load();
    ui->lblStoreNum->setVisible(store.enabled || load.enabled);
    if (store.enabled)
        ui->lblStoreNum->setText(QStringLiteral("%1\n%2/%3").arg(tr("Store"), location(store)).arg(999));
    else if (load.enabled)
        ui->lblStoreNum->setText(QStringLiteral("%1\n%2/%3").arg(tr("Load"), location(load)).arg(999));

    const QDateTime measured = data->measureTime();
    ui->lblDatetime->setText(QStringLiteral("%1\n%2").arg(measured.toString(QStringLiteral("yyyy-MM-dd")),
                                                          measured.toString(QStringLiteral("hh:mm:ss"))));

    QTableWidget* tw = ui->twParam;
    const DmmParam& timing = data->timing();
    tw->setRowHidden(0, !timing.enabled);
    setCellText(tw, 0, 1,
                hasValues(timing, 2) ? QStringLiteral("%1m%2s").arg(at(timing, 0)).arg(at(timing, 1))
                                     : QString());

    const DmmParam& compare = data->compare();
    tw->setRowHidden(1, !compare.enabled);
    QString limit;
    QString verdict;
    if (hasValues(compare, 4)) {
        limit = QStringLiteral("%1%2%3 %4")
                    .arg(at(compare, 0))
                    .arg(at(compare, 1))
                    .arg(at(compare, 2))
                    .arg(at(compare, 3) == 1 ? QStringLiteral("G") : QStringLiteral("M"));
    }
    if (hasValues(compare, 5)) {
        switch (at(compare, 4)) {
        case 0:
            verdict = tr("Invalid");
            break;
        case 1:
            verdict = tr("Pass");
            break;
        case 2:
            verdict = tr("Fail");
            break;
        default:
            break;
        }
    }
    setCellText(tw, 1, 1, limit);
    setCellText(tw, 1, 2, verdict);

    // A ratio of 0 means "not shown by the tester": hide the row, keep its last text.
    const int ar = data->absorptionRatio();
    tw->setRowHidden(2, ar == 0);
    if (ar != 0)
        setCellText(tw, 2, 1, QString::number(ar / 100.0, 'f', 2));
    const int pi = data->polarizationIndex();
    tw->setRowHidden(3, pi == 0);
    if (pi != 0)
        setCellText(tw, 3, 1, QString::number(pi / 100.0, 'f', 2));

    tw->setVisible(timing.enabled || compare.enabled || ar != 0 || pi != 0);
}
