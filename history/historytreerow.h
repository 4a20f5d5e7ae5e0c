#pragma once

#include <QString>

// One row of the site → asset → test point tree. An asset without points (or a site without
// assets) has a row of its own with the lower ids 0.
struct HistoryTreeRow
{
    qint64 siteId = 0;
    QString site;
    qint64 assetId = 0;
    QString asset;
    qint64 pointId = 0;
    QString point;
    int testCount = 0;
};
