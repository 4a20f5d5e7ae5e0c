/*
 * Builds the options dialog, with the controls in a grid above a right-aligned button row. OK and
 * Cancel share one slot that tells them apart by sender, and checking Infinite disables the point
 * count.
 */
#include "optiondialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {

// Labels in the first column sit right-aligned against the control they name.
QLabel* rightAligned(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

OptionDialog::OptionDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Options"));

    samplePoints = new QSpinBox(this);
    samplePoints->setObjectName(QStringLiteral("samplePoints"));
    // At least one point; the upper bound is the largest int.
    samplePoints->setRange(1, std::numeric_limits<int>::max());
    samplePoints->setSingleStep(1);

    sampleRate = new QSpinBox(this);
    sampleRate->setObjectName(QStringLiteral("sampleRate"));
    // Unlike the point count, zero is allowed here.
    sampleRate->setRange(0, std::numeric_limits<int>::max());
    sampleRate->setSingleStep(1);
    sampleRate->setSuffix(QStringLiteral("ms"));

    skipRepeat = new QCheckBox(this);
    skipRepeat->setObjectName(QStringLiteral("skipRepeat"));

    infinite = new QCheckBox(tr("Infinite"), this);
    infinite->setObjectName(QStringLiteral("infinite"));

    btnOk = new QPushButton(tr("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(rightAligned(tr("Sample points"), this), 0, 0);
    grid->addWidget(samplePoints, 0, 1);
    // Infinite sits beside the point count it disables.
    grid->addWidget(infinite, 0, 2);
    grid->addWidget(rightAligned(tr("Sample rate"), this), 1, 0);
    grid->addWidget(sampleRate, 1, 1);
    grid->addWidget(rightAligned(tr("Skip repeat reading"), this), 2, 0);
    grid->addWidget(skipRepeat, 2, 1);

    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addLayout(buttons);

    // Both buttons go to one slot, which tells them apart by sender().
    connect(btnOk, &QPushButton::clicked, this, &OptionDialog::slotBtnClicked);
    connect(btnCancel, &QPushButton::clicked, this, &OptionDialog::slotBtnClicked);
    connect(infinite, &QCheckBox::toggled, this, &OptionDialog::on_infinite_toggled);
}

OptionDialog::~OptionDialog() = default;

void OptionDialog::slotBtnClicked()
{
    // sender() equals btnOk only when this runs from its clicked signal; a direct call has no
    // sender and rejects.
    if (sender() == btnOk)
        accept();
    else
        reject();
}

void OptionDialog::on_infinite_toggled(bool checked)
{
    // Checking Infinite before the dialog is shown also greys the box, since toggled fires when
    // the state changes.
    samplePoints->setEnabled(!checked);
}
