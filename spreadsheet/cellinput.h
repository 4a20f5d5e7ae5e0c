#pragma once

#include <QString>
#include <QVariant>

class QDate;
class QTime;
class SheetData;
struct SheetCell;

// What becomes of a value that a program writes into a cell, the way the spreadsheet
// application converts it: a text in a text-formatted ("@") cell stays text; elsewhere a text
// that reads as a number, a date or time, or TRUE/FALSE becomes that value, and any other text
// stays text. Reading is locale-independent: "." is the decimal point, dates are year-month-day.
class CellInput
{
public:
    enum DateKind
    {
        NoDate,
        DateOnly,
        TimeOnly,
        DateAndTime
    };

    // The longest text a cell holds; longer texts are cut.
    static constexpr int kMaxTextLength = 32767;

    // Writes value into cell. An invalid or empty value empties the cell; the cell keeps its
    // number format, except that a date landing in a "General" cell gets a date format. False
    // (cell unchanged) for a value of a type that has no cell representation.
    static bool assign(SheetData& sheet, SheetCell& cell, const QVariant& value);

    // Optional sign, digits with an optional decimal point, optional exponent; blanks around.
    static bool parseNumber(const QString& text, double* number);
    // "yyyy-M-d", "yyyy/M/d", either followed by "h:mm[:ss]", or "h:mm[:ss]" alone. Dates before
    // 1900 are not dates (the 1900 date system has no serials for them).
    static DateKind parseDateTime(const QString& text, double* serial);
    // Serial of a day in the 1900 date system, including its phantom 29 February 1900;
    // -1 for days it cannot express.
    static double dateSerial(const QDate& date);
    static double timeFraction(const QTime& time);
    static bool isTextFormat(const QString& format) { return format == QLatin1String("@"); }
};
