/*
 * A table maps field names to getters that read one value from a DmmData record as a QVariant.
 * mismatches() looks up each expected name in that table, reads the value and compares it with
 * same(). describe() walks the whole table to put a record on one line. Both render values through
 * show(). The table is built on the first call to getters() and shared by every later call.
 */
#pragma once

#include "dmmdata.h"

#include <QDebug>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>

// Reads a record's fields by name, so tables of cases can list only the fields they are about.
// "x.isNull" / "x.isValid" names tell a null text or date-time from an empty or invalid one.
namespace RecordFields {

using Getter = std::function<QVariant(const DmmData&)>;

// This lets a getter put the parameter's values into a QVariant. The list's elements are later
// compared by QVariant's own ==, not by the exact double test that same() applies to a top-level
// double.
inline QVariantList paramValues(const DmmParam& p)
{
    return p.values;
}

inline const std::map<QString, Getter>& getters()
{
    // A function-local static, so it is built once. Being a std::map, its keys are kept sorted,
    // and describe() prints fields in that order, with "compare.enabled" before "current". With an
    // initializer list, a repeated key keeps its first entry, so a new field needs a name of its
    // own.
    static const std::map<QString, Getter> table = {
        {"receiveTime", [](const DmmData& d) { return QVariant(d.receiveTime()); }},
        {"value", [](const DmmData& d) { return QVariant(d.value()); }},
        {"valueText", [](const DmmData& d) { return QVariant(d.valueText()); }},
        {"overload", [](const DmmData& d) { return QVariant(d.overload()); }},
        {"valid", [](const DmmData& d) { return QVariant(d.isValid()); }},
        {"unitIndex", [](const DmmData& d) { return QVariant(d.unitIndex()); }},
        {"unitPrefix", [](const DmmData& d) { return QVariant(d.unitPrefix()); }},
        {"unitPrefix.isNull", [](const DmmData& d) { return QVariant(d.unitPrefix().isNull()); }},
        {"nominalVoltage", [](const DmmData& d) { return QVariant(d.nominalVoltage()); }},
        {"presetVoltage", [](const DmmData& d) { return QVariant(d.presetVoltage()); }},
        {"outputVoltage", [](const DmmData& d) { return QVariant(d.outputVoltage()); }},
        {"outputVoltageText", [](const DmmData& d) { return QVariant(d.outputVoltageText()); }},
        {"outputVoltageText.isNull",
         [](const DmmData& d) { return QVariant(d.outputVoltageText().isNull()); }},
        {"dataType", [](const DmmData& d) { return QVariant(d.dataType()); }},
        {"measureTime", [](const DmmData& d) { return QVariant(d.measureTime()); }},
        {"measureTime.isValid", [](const DmmData& d) { return QVariant(d.measureTime().isValid()); }},
        {"store.enabled", [](const DmmData& d) { return QVariant(d.store().enabled); }},
        {"store.values", [](const DmmData& d) { return QVariant(paramValues(d.store())); }},
        {"load.enabled", [](const DmmData& d) { return QVariant(d.load().enabled); }},
        {"load.values", [](const DmmData& d) { return QVariant(paramValues(d.load())); }},
        {"timing.enabled", [](const DmmData& d) { return QVariant(d.timing().enabled); }},
        {"timing.values", [](const DmmData& d) { return QVariant(paramValues(d.timing())); }},
        {"compare.enabled", [](const DmmData& d) { return QVariant(d.compare().enabled); }},
        {"compare.values", [](const DmmData& d) { return QVariant(paramValues(d.compare())); }},
        {"absorptionRatio", [](const DmmData& d) { return QVariant(d.absorptionRatio()); }},
        {"polarizationIndex", [](const DmmData& d) { return QVariant(d.polarizationIndex()); }},
        {"currentUnitPrefix", [](const DmmData& d) { return QVariant(d.currentUnitPrefix()); }},
        {"currentUnitPrefix.isNull",
         [](const DmmData& d) { return QVariant(d.currentUnitPrefix().isNull()); }},
        {"current", [](const DmmData& d) { return QVariant(d.current()); }},
        {"currentText", [](const DmmData& d) { return QVariant(d.currentText()); }},
        {"currentText.isNull", [](const DmmData& d) { return QVariant(d.currentText().isNull()); }},
        {"mode", [](const DmmData& d) { return QVariant(d.mode()); }},
        {"dc", [](const DmmData& d) { return QVariant(d.isDC()); }},
        {"negative", [](const DmmData& d) { return QVariant(d.isNegative()); }},
    };
    return table;
}

// QDebug prints a QVariant with its type name, so a message can tell an int 1 from a double 1.
inline QString show(const QVariant& v)
{
    QString text;
    QDebug(&text).nospace() << v;
    return text;
}

// Same type and same value; doubles exactly, without QVariant's fuzzy compare.
inline bool same(const QVariant& actual, const QVariant& expected)
{
    // Types are checked first: an expected int 1 never matches an actual double 1.0, even though
    // plain == might convert one to the other.
    if (actual.userType() != expected.userType())
        return false;
    // An exact compare: 0.1 + 0.2 does not match 0.3. An expected NaN never matches, since NaN ==
    // NaN is false.
    if (expected.userType() == QMetaType::Double)
        return actual.toDouble() == expected.toDouble();
    return actual == expected;
}

// Empty when every expected field matches, else one line per mismatch.
inline QString mismatches(const DmmData& d, const QVariantMap& expected)
{
    QStringList out;
    // The map is walked in key order, so mismatch lines come out sorted by field name.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto getter = getters().find(it.key());
        if (getter == getters().end()) {
            // An unknown name is reported rather than skipped, so a misspelt field in a case table
            // fails the case instead of passing unchecked.
            out << QStringLiteral("unknown field %1").arg(it.key());
            continue;
        }
        const QVariant actual = getter->second(d);
        if (!same(actual, it.value()))
            out << QStringLiteral("%1: got %2, expected %3").arg(it.key(), show(actual), show(it.value()));
    }
    // With no mismatches the list is empty and the joined text is an empty string.
    return out.join(QLatin1Char('\n'));
}

// Every field but the computer's clock, for comparing records decoded at different moments.
inline QString describe(const DmmData& d)
{
    QStringList out;
    for (const auto& entry : getters()) {
        // receiveTime is the only field left out, since two decodes of the same bytes differ in
        // it.
        if (entry.first != QLatin1String("receiveTime"))
            out << entry.first + QLatin1Char('=') + show(entry.second(d));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace RecordFields
