/*
 * Builds the save dialog: a tree of the sites, assets and points already in the history, filled by
 * HistoryTreeItems::fill, above editable site, asset and point fields. Clicking an item copies its
 * names into the fields through pick. Every change to a field runs check, which shows the problem
 * and enables Save only for a complete path without a slash in the asset or point. The caller
 * reads path() after the dialog is accepted.
 */
#include "historysavedialog.h"

#include "historytreeitems.h"
#include "sessionconditions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Short names for the item data roles that HistoryTreeItems::fill sets on each item.
constexpr HistoryTreeItems::Role SiteRole = HistoryTreeItems::SiteRole;
constexpr HistoryTreeItems::Role AssetRole = HistoryTreeItems::AssetRole;
constexpr HistoryTreeItems::Role PointRole = HistoryTreeItems::PointRole;

} // namespace

HistorySaveDialog::HistorySaveDialog(const QVector<HistoryTreeRow>& tree, const HistoryPath& suggested,
                                     const QString& where, int testCount, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("historySaveDialog"));
    setWindowTitle(tr("Save to history"));

    // %n takes the plural form for testCount and %1 is where the history lives, so 3 tests give
    // "Save 3 test(s)…" with the translation's plural.
    auto* intro =
        new QLabel(tr("Save %n test(s) to the history at %1 under:", nullptr, testCount).arg(where));
    intro->setWordWrap(true);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("saveTree"));
    m_tree->setHeaderLabels({tr("Site / asset / test point"), tr("Tests")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    QTreeWidgetItem* chosen = nullptr;
    // Only point items are returned and matched on all three names; if several match, the last one
    // in row order is chosen.
    for (QTreeWidgetItem* point : HistoryTreeItems::fill(m_tree, tree))
        if (point->data(0, SiteRole).toString() == suggested.site &&
            point->data(0, AssetRole).toString() == suggested.asset &&
            point->data(0, PointRole).toString() == suggested.point)
            chosen = point;
    m_tree->expandAll();
    connect(m_tree, &QTreeWidget::itemClicked, this, &HistorySaveDialog::pick);

    m_site = new QLineEdit(suggested.site);
    m_site->setObjectName(QStringLiteral("saveSite"));
    m_asset = new QLineEdit(suggested.asset);
    m_asset->setObjectName(QStringLiteral("saveAsset"));
    // Editable, so the list from SessionConditions::testPoints is a suggestion and any other name
    // can be typed.
    m_point = new QComboBox;
    m_point->setObjectName(QStringLiteral("savePoint"));
    m_point->setEditable(true);
    m_point->addItems(SessionConditions::testPoints());
    // On an editable combo this sets the edit text even when the suggested point is not in the
    // list.
    m_point->setCurrentText(suggested.point);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("saveProblem"));
    m_problem->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Site"), m_site);
    form->addRow(tr("Asset"), m_asset);
    form->addRow(tr("Test point"), m_point);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_tree, 1);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);

    // Connected only after all three fields hold the suggestion, so building them does not run
    // check on half-made fields.
    connect(m_site, &QLineEdit::textChanged, this, &HistorySaveDialog::check);
    connect(m_asset, &QLineEdit::textChanged, this, &HistorySaveDialog::check);
    connect(m_point, &QComboBox::currentTextChanged, this, &HistorySaveDialog::check);
    // setCurrentItem does not emit itemClicked, so pick is not run and the fields keep the
    // suggestion as given.
    if (chosen)
        m_tree->setCurrentItem(chosen);
    // Run once here so Save starts disabled when the suggestion is incomplete.
    check();
    resize(sizeHint().expandedTo(QSize(460, 420)));
}

void HistorySaveDialog::pick()
{
    // The clicked item passed by itemClicked is not used; the tree's current item is read instead.
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    // Every item carries SiteRole, but a site item has no asset or point role, so the validity
    // checks keep what is typed there; clicking a site changes only the site field.
    m_site->setText(item->data(0, SiteRole).toString());
    const QVariant asset = item->data(0, AssetRole);
    if (asset.isValid())
        m_asset->setText(asset.toString());
    const QVariant point = item->data(0, PointRole);
    if (point.isValid())
        m_point->setCurrentText(point.toString());
}

void HistorySaveDialog::check()
{
    const HistoryPath p = path();
    QString problem;
    // Emptiness is judged on trimmed text although path() keeps the spaces, so "  " counts as
    // missing; the missing-name message wins over the slash message.
    if (p.site.trimmed().isEmpty() || p.asset.trimmed().isEmpty() || p.point.trimmed().isEmpty())
        problem = tr("A site, an asset and a test point are needed.");
    else if (p.asset.contains(QLatin1Char('/')) || p.point.contains(QLatin1Char('/')))
        problem = tr("An asset or a test point cannot hold a '/'.");
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // Save stays disabled for as long as a problem is shown.
    m_buttons->button(QDialogButtonBox::Save)->setEnabled(problem.isEmpty());
}

HistoryPath HistorySaveDialog::path() const
{
    // Names are kept exactly as typed, as the command line keeps them.
    return {m_site->text(), m_asset->text(), m_point->currentText()};
}

// Static, usable without a dialog. Rows are scanned in order; a row with assetId 0 has a site but
// no asset and is skipped, and the name comparison is exact.
QString HistorySaveDialog::siteOfAsset(const QVector<HistoryTreeRow>& tree, const QString& asset,
                                       const QString& fallback)
{
    for (const HistoryTreeRow& row : tree) {
        if (row.assetId != 0 && row.asset == asset)
            return row.site;
    }
    return fallback;
}
