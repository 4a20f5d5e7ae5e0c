/*
 * Turns the flat rows of the history tree into QTreeWidget items: a site item and an asset item
 * the first time each id appears, and a point item for every row that names a point, each item
 * carrying the names above it.
 */
#include "historytreeitems.h"

#include <QHash>
#include <QTreeWidget>

QVector<QTreeWidgetItem*> HistoryTreeItems::fill(QTreeWidget* tree, const QVector<HistoryTreeRow>& rows)
{
    QVector<QTreeWidgetItem*> points;
    // Keyed by id rather than name, so two sites or assets of the same name stay separate items;
    // the tree owns every item created.
    QHash<qint64, QTreeWidgetItem*> sites;
    QHash<qint64, QTreeWidgetItem*> assets;
    for (const HistoryTreeRow& row : rows) {
        // A reference into the hash: a null entry means the first sight of this id, and the new
        // item is stored in place.
        QTreeWidgetItem*& site = sites[row.siteId];
        if (!site) {
            site = new QTreeWidgetItem(tree, {row.site});
            site->setData(0, SiteRole, row.site);
        }
        // An assetId of 0 marks a site with no asset, so only the site item is made.
        if (row.assetId == 0)
            continue;
        QTreeWidgetItem*& asset = assets[row.assetId];
        if (!asset) {
            asset = new QTreeWidgetItem(site, {row.asset});
            asset->setData(0, SiteRole, row.site);
            asset->setData(0, AssetRole, row.asset);
        }
        if (row.pointId == 0)
            continue;
        // Column 1 holds the point's test count, right-aligned below.
        auto* point = new QTreeWidgetItem(asset, {row.point, QString::number(row.testCount)});
        // Only point items carry an id, so reading PointIdRole from a site or asset gives 0, which
        // callers use to tell points apart.
        point->setData(0, PointIdRole, row.pointId);
        point->setData(0, SiteRole, row.site);
        point->setData(0, AssetRole, row.asset);
        point->setData(0, PointRole, row.point);
        point->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        points.append(point);
    }
    return points;
}
