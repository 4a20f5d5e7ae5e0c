// The LCD-like reading panel: what the tester's own display shows for the newest live reading.
#include "dmmdata.h"
#include "panelcachestyle.h"
#include "readingtexts.h"
#include "recordkind.h"
#include "ui_widget.h"
#include "widget.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidgetItem>

namespace {

const Qt::Alignment kCellAlignment = Qt::AlignRight | Qt::AlignBottom;

void setCellText(QTableWidget* table, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = table->item(row, column))
        item->setText(text);
}

// QLineEdit lays its text out again on every setText, even the same text; a steady reading
// repeats it at the line rate.
void setLcdText(QLineEdit* lcd, const QString& text)
{
    if (lcd->text() != text)
        lcd->setText(text);
}

} // namespace

void Widget::initParamTable()
{
    QTableWidget* tw = m_ui->twParam;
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

void Widget::initPanelBackground()
{
    // The fields that change at every reading lie on the plain window colour. A page (and a
    // header label, inside the header's frame) that fills it itself is opaque: repainting a
    // field then repaints it alone, not the main window, the dock and the frames under it.
    QList<QWidget*> filled;
    for (int page = 0; page < m_ui->stackedWgtDisplay->count(); ++page)
        filled << m_ui->stackedWgtDisplay->widget(page);
    filled << m_ui->lblH1 << m_ui->lblH2 << m_ui->lblH3 << m_ui->lblH4 << m_ui->lblH5;
    // So are the fields that change on a page, which the page then no longer repaints under
    // them. A line edit fills with the colour of the page, not of its text area, so that the
    // corners its style leaves out look as before.
    filled << m_ui->edtLCD << m_ui->edtLCDVolt << m_ui->lblTestCurrent << m_ui->lblDatetime
           << m_ui->lblStoreNum << m_ui->lblUnit << m_ui->lblVoltUnit;
    m_ui->edtLCD->setBackgroundRole(QPalette::Window);
    m_ui->edtLCDVolt->setBackgroundRole(QPalette::Window);
    for (QWidget* widget : filled)
        widget->setAutoFillBackground(true);

    // The reading fields repaint at every reading; their panels are copied, not drawn anew.
    // A child of the window, so it outlives both fields.
    auto* fieldStyle = new PanelCacheStyle;
    fieldStyle->setParent(this);
    m_ui->edtLCD->setStyle(fieldStyle);
    m_ui->edtLCDVolt->setStyle(fieldStyle);
}

void Widget::updatePanel(const DmmData* data)
{
    if (!data)
        return;
    const std::optional<RecordKind> kind = recordKind(*data);
    if (kind == RecordKind::Voltage) {
        setLcdText(m_ui->edtLCDVolt, QStringLiteral("%1").arg(data->valueText()));
        m_ui->lblVoltUnit->setText(ReadingTexts::voltageUnit(data->isDC()));
    } else if (kind == RecordKind::Resistance) {
        updateResistancePanel(*data);
    }
}

void Widget::updateResistancePanel(const DmmData& data)
{
    m_ui->lblH3->setText(ReadingTexts::presetVoltage(data.presetVoltage()));
    m_ui->lblH4->setText(ReadingTexts::outputVoltage(data.outputVoltageText()));
    setLcdText(m_ui->edtLCD, QStringLiteral("%1").arg(data.valueText()));
    m_ui->lblUnit->setText(ReadingTexts::resistanceUnit(data.unitPrefix()));
    m_ui->lblTestCurrent->setText(ReadingTexts::testCurrent(tr("Test Current"), data));

    const DmmParam& store = data.store();
    const DmmParam& load = data.load();
    m_ui->lblStoreNum->setVisible(store.enabled || load.enabled);
    if (store.enabled)
        m_ui->lblStoreNum->setText(ReadingTexts::memoryText(tr("Store"), store));
    else if (load.enabled)
        m_ui->lblStoreNum->setText(ReadingTexts::memoryText(tr("Load"), load));

    const QDateTime measured = data.measureTime();
    m_ui->lblDatetime->setText(QStringLiteral("%1\n%2").arg(measured.toString(QStringLiteral("yyyy-MM-dd")),
                                                            measured.toString(QStringLiteral("hh:mm:ss"))));
    updateParamTable(data);
}

void Widget::updateParamTable(const DmmData& data)
{
    QTableWidget* tw = m_ui->twParam;
    const DmmParam& timing = data.timing();
    tw->setRowHidden(0, !timing.enabled);
    setCellText(tw, 0, 1, ReadingTexts::timing(timing));

    const DmmParam& compare = data.compare();
    tw->setRowHidden(1, !compare.enabled);
    setCellText(tw, 1, 1, ReadingTexts::compareLimit(compare));
    const char* verdict = ReadingTexts::verdictSource(ReadingTexts::compareResult(compare));
    setCellText(tw, 1, 2, verdict ? tr(verdict) : QString());

    // A ratio of 0 means "not shown by the tester": hide the row, keep its last text.
    const int ar = data.absorptionRatio();
    tw->setRowHidden(2, ar == 0);
    if (ar != 0)
        setCellText(tw, 2, 1, ReadingTexts::ratio(ar));
    const int pi = data.polarizationIndex();
    tw->setRowHidden(3, pi == 0);
    if (pi != 0)
        setCellText(tw, 3, 1, ReadingTexts::ratio(pi));

    tw->setVisible(timing.enabled || compare.enabled || ar != 0 || pi != 0);
}
