/*
 * Writes a resistance with the largest prefix it reaches, to three significant digits, or as the
 * over-range mark for NaN.
 */
#include "ohmstext.h"

#include <cmath>

QString OhmsText::format(double ohms)
{
    if (std::isnan(ohms))
        return overRange();
    static const struct
    {
        double scale;
        const char* unit;
    } kUnits[] = {{1e12, "T\u03a9"}, {1e9, "G\u03a9"}, {1e6, "M\u03a9"}, {1e3, "k\u03a9"}, {1.0, "\u03a9"}};
    for (const auto& u : kUnits) {
        // The plain-ohm row catches what is left, zero and values below 1 Ω included; the sign
        // does not affect the choice. Example: 4.56e8 → 456/1 → "456 MΩ".
        if (std::fabs(ohms) >= u.scale || u.scale == 1.0) {
            const double v = ohms / u.scale;
            // Three significant digits: 1.23, 12.3, 123.
            const int decimals = std::fabs(v) >= 100 ? 0 : std::fabs(v) >= 10 ? 1 : 2;
            return QString::number(v, 'f', decimals) + QLatin1Char(' ') + QString::fromUtf8(u.unit);
        }
    }
    return QString();
}
