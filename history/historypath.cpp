/*
 * Splits "SITE/ASSET/POINT" and "SITE/ASSET" text at their last slashes. parsePoint cuts off the
 * point and hands the rest to parseAsset, which cuts off the asset and keeps everything before it,
 * slashes included, as the site. toString joins the three parts with slashes again.
 */
#include "historypath.h"

namespace {

// Sets *error only when the caller passed one, and always returns false so that each check can end
// with return fail(...).
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool HistoryPath::parsePoint(const QString& text, HistoryPath* path, QString* error)
{
    const int pointSlash = text.lastIndexOf('/');
    if (pointSlash < 0)
        return fail(error, QStringLiteral("\"%1\" is not SITE/ASSET/POINT").arg(text));
    HistoryPath p;
    // Passing nullptr drops parseAsset's own message, so the caller gets a message that quotes the
    // whole text.
    if (!parseAsset(text.left(pointSlash), &p, nullptr))
        return fail(error, QStringLiteral("\"%1\" is not SITE/ASSET/POINT").arg(text));
    // Example: "a/b/c/d" gives point "d", asset "c" and site "a/b".
    p.point = text.mid(pointSlash + 1);
    if (p.point.isEmpty())
        return fail(error, QStringLiteral("\"%1\" names no test point").arg(text));
    *path = p;
    return true;
}

bool HistoryPath::parseAsset(const QString& text, HistoryPath* path, QString* error)
{
    const int assetSlash = text.lastIndexOf('/');
    if (assetSlash < 0)
        return fail(error, QStringLiteral("\"%1\" is not SITE/ASSET").arg(text));
    const QString site = text.left(assetSlash);
    const QString asset = text.mid(assetSlash + 1);
    if (site.isEmpty())
        return fail(error, QStringLiteral("\"%1\" names no site").arg(text));
    if (asset.isEmpty())
        return fail(error, QStringLiteral("\"%1\" names no asset").arg(text));
    path->site = site;
    path->asset = asset;
    // Clears any point left in a reused *path, so an asset parse never keeps an old point.
    path->point.clear();
    return true;
}

QString HistoryPath::toString() const
{
    return site + '/' + asset + '/' + point;
}
