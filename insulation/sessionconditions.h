#pragma once

#include "insulationcriteria.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>

// What the user tells about the tests of one session: the asset, the test point, the rated
// voltage, the winding, the thermal class, the temperatures and humidity, the reference and
// notes. Kept as a small JSON file of our own beside the session journal
// (<journal>.conditions.json), so that a reopened session is judged as it was. An unset
// number is NaN.
struct SessionConditions
{
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

    QString asset;
    QString testPoint;
    double ratedKv = 0.0;
    InsulationCriteria::Winding winding = InsulationCriteria::Winding::Old;
    InsulationCriteria::ThermalClass thermalClass = InsulationCriteria::ThermalClass::None;
    double insulationCelsius = kUnset;
    double ambientCelsius = kUnset;
    double humidityPercent = kUnset;
    double referenceCelsius = TemperatureCorrection::kDefaultReference;
    QString notes;

    static QStringList testPoints();
    // Where the conditions of the journal at journalPath are kept.
    static QString pathFor(const QString& journalPath);

    // What the verdict is judged by.
    InsulationCriteria::Conditions criteria() const;

    QByteArray toJson() const;
    // Fields missing or of the wrong type keep their defaults.
    static SessionConditions fromJson(const QByteArray& json, bool* ok = nullptr);

    // False with the reason when the file cannot be written.
    bool save(const QString& path, QString* error = nullptr) const;
    // Defaults when there is no file; false with the reason when it cannot be read.
    static SessionConditions load(const QString& path, bool* ok = nullptr, QString* error = nullptr);

    bool operator==(const SessionConditions& other) const;
};
