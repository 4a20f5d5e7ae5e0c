#pragma once

#include <QString>
#include <optional>

// What the technician noted about a test: temperatures, the winding and who measured with what.
struct HistoryConditions
{
    std::optional<double> insulationTemperatureC;
    std::optional<double> ambientTemperatureC;
    std::optional<double> humidityPercent;
    std::optional<double> ratedKv;
    QString windingType;  // e.g. "old", "form", "random"
    QString thermalClass; // "A", "B", "F", "H"
    double referenceTemperatureC = 40;
    QString notes;
    QString operatorName;
    QString instrumentSerial;
};
