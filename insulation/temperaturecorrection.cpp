/*
 * Builds the factor that carries a resistance read at the insulation temperature to a 40 °C or 20
 * °C reference, or keeps the reason it cannot.
 */
#include "temperaturecorrection.h"

#include <cmath>

TemperatureCorrection::TemperatureCorrection(double insulationCelsius, double referenceCelsius)
    : m_given(true), m_temperature(insulationCelsius), m_reference(referenceCelsius)
{
    if (!std::isfinite(insulationCelsius) || insulationCelsius < kMinCelsius ||
        insulationCelsius > kMaxCelsius)
        m_error = QStringLiteral("insulation temperature %1 \u00B0C outside %2..%3 \u00B0C")
                      .arg(insulationCelsius)
                      .arg(kMinCelsius)
                      .arg(kMaxCelsius);
    else if (referenceCelsius != 40.0 && referenceCelsius != 20.0)
        m_error = QStringLiteral("reference %1 \u00B0C is neither 40 nor 20 \u00B0C").arg(referenceCelsius);
    else
        m_factor = std::pow(0.5, (referenceCelsius - insulationCelsius) / kHalvingCelsius);
}

QString TemperatureCorrection::error() const
{
    if (!m_given)
        return QStringLiteral("no insulation temperature");
    return m_error;
}

TemperatureCorrection TemperatureCorrection::to(double referenceCelsius) const
{
    if (!m_given)
        return TemperatureCorrection();
    return TemperatureCorrection(m_temperature, referenceCelsius);
}
