#pragma once

#include <QString>

// A resistance in the unit that suits it: kΩ, MΩ, GΩ or TΩ (Ω below 1 kΩ), three significant
// digits; over range is "OL".
class OhmsText
{
public:
    static QString format(double ohms);
    static QString overRange() { return QStringLiteral("OL"); }
};
