#pragma once

#include <QImage>
#include <QPoint>

#include <cstdlib>

// The first pixel where two images differ by more than a step of rounding in some channel, or
// (-1, -1) when there is none; (0, 0) for images of different sizes. Blending a drawing made
// apart may round a channel one step off from drawing it in place.
inline QPoint firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QPoint(0, 0);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                std::abs(qBlue(p) - qBlue(q)) > 1 || std::abs(qAlpha(p) - qAlpha(q)) > 1)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}
