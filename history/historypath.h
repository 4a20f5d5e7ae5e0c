#pragma once

#include <QString>

// Where a test is kept: SITE/ASSET/POINT. The asset and the point are the parts after the last
// slashes, so only a site's name may hold a '/'; any other character is allowed anywhere.
struct HistoryPath
{
    QString site;
    QString asset;
    QString point;

    // "SITE/ASSET/POINT"; false (and *error set) when a part is missing or empty.
    static bool parsePoint(const QString& text, HistoryPath* path, QString* error = nullptr);
    // "SITE/ASSET", the point given apart.
    static bool parseAsset(const QString& text, HistoryPath* path, QString* error = nullptr);
    QString toString() const;
    bool operator==(const HistoryPath& o) const
    {
        return site == o.site && asset == o.asset && point == o.point;
    }
};
