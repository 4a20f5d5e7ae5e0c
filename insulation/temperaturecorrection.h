#pragma once

#include <QString>

// Corrects an insulation resistance to a reference temperature on the rule that it halves for
// every 10 °C rise: R_ref = R_T × 0.5^((T_ref − T) / 10). The reference is 40 °C (IEEE 43) or
// 20 °C (many handheld testers' manuals and cable makers). Temperatures outside −40..150 °C
// and other references are refused with the reason; DAR and PI are never corrected (both of
// their readings are at one temperature).
class TemperatureCorrection
{
public:
    static constexpr double kMinCelsius = -40.0;
    static constexpr double kMaxCelsius = 150.0;
    static constexpr double kHalvingCelsius = 10.0;
    static constexpr double kDefaultReference = 40.0;

    TemperatureCorrection() = default; // no temperature given
    explicit TemperatureCorrection(double insulationCelsius, double referenceCelsius = kDefaultReference);

    bool isGiven() const { return m_given; }
    bool isValid() const { return m_given && m_error.isEmpty(); }
    // Why there is no correction: none given, out of range, unknown reference.
    QString error() const;
    double temperature() const { return m_temperature; }
    double reference() const { return m_reference; }
    // R_ref / R_T.
    double factor() const { return m_factor; }
    double correct(double ohms) const { return ohms * m_factor; }
    // The same temperature corrected to another reference.
    TemperatureCorrection to(double referenceCelsius) const;

private:
    bool m_given = false;
    double m_temperature = 0.0;
    double m_reference = kDefaultReference;
    double m_factor = 1.0;
    QString m_error;
};
