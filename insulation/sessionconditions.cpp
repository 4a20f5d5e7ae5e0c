/*
 * Holds the conditions entered for a session, maps them to the criteria's Conditions and keeps
 * them as JSON in a file beside the journal. Measurements not entered are NaN in memory and null
 * in the file; missing or unknown values load as defaults, and a missing file loads as all
 * defaults without error.
 */
#include "sessionconditions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Positions follow the Winding enumerators: the index is written, and indexOf reads it back, so
// the two orders must agree.
const QStringList kWindingKeys = {QStringLiteral("old"), QStringLiteral("form"), QStringLiteral("random")};
// Positions follow the ThermalClass enumerators; the first entry stands for None.
const QStringList kClassKeys = {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("F"),
                                QStringLiteral("H")};

QJsonValue number(double value)
{
    // JSON has no NaN, so a value not entered is written as null.
    return std::isnan(value) ? QJsonValue() : QJsonValue(value);
}

double numberOf(const QJsonObject& o, const QString& key, double fallback)
{
    const QJsonValue v = o.value(key);
    // null, strings and missing keys all give the fallback.
    return v.isDouble() ? v.toDouble() : fallback;
}

bool same(double a, double b)
{
    // NaN is unequal to itself, so two values not entered compare equal here.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

QStringList SessionConditions::testPoints()
{
    // Each of U, V and W to E, then each pair among U, V and W.
    return {QStringLiteral("U\u2013E"), QStringLiteral("V\u2013E"), QStringLiteral("W\u2013E"),
            QStringLiteral("U\u2013V"), QStringLiteral("V\u2013W"), QStringLiteral("W\u2013U")};
}

QString SessionConditions::pathFor(const QString& journalPath)
{
    // The suffix is appended to the whole name: session.csv becomes session.csv.conditions.json.
    return journalPath + QStringLiteral(".conditions.json");
}

InsulationCriteria::Conditions SessionConditions::criteria() const
{
    InsulationCriteria::Conditions c;
    c.ratedKv = ratedKv;
    c.winding = winding;
    c.thermalClass = thermalClass;
    // Without an insulation temperature the correction stays default-constructed, and the
    // reference is not passed on.
    if (!std::isnan(insulationCelsius))
        c.correction = TemperatureCorrection(insulationCelsius, referenceCelsius);
    return c;
}

QByteArray SessionConditions::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("asset"), asset);
    o.insert(QStringLiteral("testPoint"), testPoint);
    o.insert(QStringLiteral("ratedKv"), ratedKv);
    // value() gives an empty string for an index outside the list.
    o.insert(QStringLiteral("winding"), kWindingKeys.value(static_cast<int>(winding)));
    o.insert(QStringLiteral("thermalClass"), kClassKeys.value(static_cast<int>(thermalClass)));
    o.insert(QStringLiteral("insulationCelsius"), number(insulationCelsius));
    o.insert(QStringLiteral("ambientCelsius"), number(ambientCelsius));
    o.insert(QStringLiteral("humidityPercent"), number(humidityPercent));
    o.insert(QStringLiteral("referenceCelsius"), referenceCelsius);
    o.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

SessionConditions SessionConditions::fromJson(const QByteArray& json, bool* ok)
{
    SessionConditions c;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // ok tells only whether the text is a JSON object; fields that are missing or of the wrong
    // type fall back to defaults.
    if (ok)
        *ok = doc.isObject();
    if (!doc.isObject())
        return c;
    const QJsonObject o = doc.object();
    c.asset = o.value(QStringLiteral("asset")).toString();
    c.testPoint = o.value(QStringLiteral("testPoint")).toString();
    c.ratedKv = numberOf(o, QStringLiteral("ratedKv"), 0.0);
    // A name not in the list leaves the default winding.
    const int winding = kWindingKeys.indexOf(o.value(QStringLiteral("winding")).toString());
    if (winding >= 0)
        c.winding = static_cast<InsulationCriteria::Winding>(winding);
    const int cls = kClassKeys.indexOf(o.value(QStringLiteral("thermalClass")).toString());
    if (cls >= 0)
        c.thermalClass = static_cast<InsulationCriteria::ThermalClass>(cls);
    c.insulationCelsius = numberOf(o, QStringLiteral("insulationCelsius"), kUnset);
    c.ambientCelsius = numberOf(o, QStringLiteral("ambientCelsius"), kUnset);
    c.humidityPercent = numberOf(o, QStringLiteral("humidityPercent"), kUnset);
    c.referenceCelsius =
        numberOf(o, QStringLiteral("referenceCelsius"), TemperatureCorrection::kDefaultReference);
    c.notes = o.value(QStringLiteral("notes")).toString();
    return c;
}

bool SessionConditions::save(const QString& path, QString* error) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file as it was.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(toJson());
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

SessionConditions SessionConditions::load(const QString& path, bool* ok, QString* error)
{
    if (ok)
        *ok = true;
    QFile file(path);
    // A missing file is no error: defaults with ok still true.
    if (!file.exists())
        return SessionConditions();
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        if (error)
            *error = file.errorString();
        return SessionConditions();
    }
    bool parsed = false;
    // A file that is not a JSON object still returns the defaults fromJson built, with ok false.
    SessionConditions c = fromJson(file.readAll(), &parsed);
    if (!parsed) {
        if (ok)
            *ok = false;
        if (error)
            *error = QStringLiteral("not a conditions file");
    }
    return c;
}

bool SessionConditions::operator==(const SessionConditions& other) const
{
    // Every field takes part; only the three measurements go through same(), as only they are NaN
    // when not entered.
    return asset == other.asset && testPoint == other.testPoint && ratedKv == other.ratedKv &&
           winding == other.winding && thermalClass == other.thermalClass &&
           same(insulationCelsius, other.insulationCelsius) && same(ambientCelsius, other.ambientCelsius) &&
           same(humidityPercent, other.humidityPercent) && referenceCelsius == other.referenceCelsius &&
           notes == other.notes;
}
