#pragma once

#include "historytreerow.h"

#include <QVector>
#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;

// The site → asset → test point tree as the History window and the save dialog show it: an
// item per site, asset and point, each carrying its names, and a point its id and test count.
class HistoryTreeItems
{
public:
    enum Role
    {
        PointIdRole = Qt::UserRole,
        SiteRole,
        AssetRole,
        PointRole
    };

    // Adds the rows (sorted by site, asset, point) under tree's root; the points' items in the
    // order of the rows.
    static QVector<QTreeWidgetItem*> fill(QTreeWidget* tree, const QVector<HistoryTreeRow>& rows);
};
