/*
 * Converts a QVariant that a program writes into a cell's type, number, text and format, the way
 * the spreadsheet application would. assign picks a path by the variant's type: booleans, numbers
 * and Qt date/time values go straight into a typed cell. Anything else that converts to a string
 * goes through assignText, which tries parseNumber, then parseDateTime, then TRUE/FALSE, unless
 * the cell is text-formatted. Dates and times are stored as 1900-system serials built by
 * dateSerial and timeFraction, and setDate gives a General cell a matching date format from the
 * sheet.
 */
#include "cellinput.h"

#include "sheetcell.h"
#include "sheetdata.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {
// Formats the spreadsheet gives a "General" cell that receives a date.
const QString kDateFormat = QStringLiteral("m/d/yyyy");
const QString kTimeFormat = QStringLiteral("h:mm:ss");
const QString kDateTimeFormat = QStringLiteral("m/d/yyyy h:mm");

bool isDigit(QChar c)
{
    // Only ASCII 0 to 9 count, so digits of other scripts never reach the numeric conversion.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads 1..maxDigits digits at *i.
bool readNumber(const QString& s, int* i, int maxDigits, int* value, int minDigits = 1)
{
    // Stops at maxDigits and then fails if yet another digit follows, so a field is never split:
    // reading at most 2 digits from "123" fails instead of giving 12. Fewer than minDigits also
    // fails. *i has advanced either way, and *value is written only on success.
    int v = 0, n = 0;
    while (*i < s.size() && isDigit(s.at(*i)) && n < maxDigits) {
        v = v * 10 + (s.at(*i).unicode() - '0');
        ++*i;
        ++n;
    }
    if (n < minDigits || (*i < s.size() && isDigit(s.at(*i))))
        return false;
    *value = v;
    return true;
}

// "h:mm" or "h:mm:ss" from *i to the end of s.
bool readTime(const QString& s, int i, QTime* time)
{
    // Hours take one or two digits, minutes and seconds exactly two, so "9:05" and "09:05:30" pass
    // while "9:5" fails; QTime then rejects out-of-range fields such as 25:00.
    int h = 0, m = 0, sec = 0;
    if (!readNumber(s, &i, 2, &h))
        return false;
    if (i >= s.size() || s.at(i) != QLatin1Char(':'))
        return false;
    ++i;
    if (!readNumber(s, &i, 2, &m, 2))
        return false;
    if (i < s.size()) {
        if (s.at(i) != QLatin1Char(':'))
            return false;
        ++i;
        if (!readNumber(s, &i, 2, &sec, 2))
            return false;
    }
    // Anything after the seconds, such as a trailing "AM", makes the whole text not a time.
    if (i != s.size())
        return false;
    const QTime t(h, m, sec);
    if (!t.isValid())
        return false;
    *time = t;
    return true;
}

void setDate(SheetData& sheet, SheetCell& cell, double serial, CellInput::DateKind kind)
{
    cell.type = SheetCell::Number;
    cell.number = serial;
    cell.text.clear();
    // A cell whose format index is not 0 keeps its format; only format 0 (General) gets a date
    // format, and only when the sheet returns a positive index for it.
    if (cell.format != 0)
        return;
    const QString& format = kind == CellInput::DateOnly   ? kDateFormat
                            : kind == CellInput::TimeOnly ? kTimeFormat
                                                          : kDateTimeFormat;
    const int index = sheet.formatIndex(format);
    if (index > 0)
        cell.format = quint16(index);
}

void setEmpty(SheetCell& cell)
{
    cell.type = SheetCell::Empty;
    cell.text.clear();
}

void setBoolean(SheetCell& cell, bool truth)
{
    cell.type = SheetCell::Boolean;
    // A boolean keeps its truth in number as 1 or 0, which readers of the cell compare against
    // zero.
    cell.number = truth ? 1 : 0;
    cell.text.clear();
}

// False, cell unchanged, for infinity and NaN, which a cell cannot hold.
bool setNumber(SheetCell& cell, double number)
{
    if (!qIsFinite(number))
        return false;
    cell.type = SheetCell::Number;
    cell.number = number;
    cell.text.clear();
    return true;
}

bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A QTime, QDate or QDateTime; false for one the 1900 date system cannot hold.
bool assignDateTime(SheetData& sheet, SheetCell& cell, const QVariant& value)
{
    const int type = value.userType();
    if (type == QMetaType::QTime) {
        const QTime t = value.toTime();
        // An invalid QTime would give a meaningless fraction, so the value is refused and the cell
        // is left as it was.
        if (!t.isValid())
            return false;
        setDate(sheet, cell, CellInput::timeFraction(t), CellInput::TimeOnly);
        return true;
    }
    const bool dateOnly = type == QMetaType::QDate;
    // A QDate becomes midnight of that day, so its serial has no fraction; 1900-03-01 gives 61.
    const QDateTime dt = dateOnly ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
    const double day = CellInput::dateSerial(dt.date());
    if (day < 0)
        return false;
    setDate(sheet, cell, day + CellInput::timeFraction(dt.time()),
            dateOnly ? CellInput::DateOnly : CellInput::DateAndTime);
    return true;
}

// A text that reads as a number, a date or time, or TRUE/FALSE becomes that value; false for
// any other text.
bool assignConverted(SheetData& sheet, SheetCell& cell, const QString& text)
{
    double number = 0;
    // Number is tried before date, so "2024" becomes the number 2024; a date also needs its
    // separators.
    if (CellInput::parseNumber(text, &number))
        return setNumber(cell, number);
    const CellInput::DateKind kind = CellInput::parseDateTime(text, &number);
    if (kind != CellInput::NoDate) {
        setDate(sheet, cell, number, kind);
        return true;
    }
    // Case and surrounding blanks are ignored, so " true " becomes TRUE.
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
        setBoolean(cell, upper == QLatin1String("TRUE"));
        return true;
    }
    return false;
}

// A text is cut to what a cell holds; a text-formatted cell keeps it as it is.
void assignText(SheetData& sheet, SheetCell& cell, QString text)
{
    // The text is cut before conversion, so a text longer than kMaxTextLength is judged only on
    // its first 32767 characters.
    if (text.size() > CellInput::kMaxTextLength)
        text.truncate(CellInput::kMaxTextLength);
    if (text.isEmpty()) {
        setEmpty(cell);
        return;
    }
    // The cell's current format decides: an "@" cell stores "12" as text, while any other format
    // turns it into the number 12.
    if (!CellInput::isTextFormat(sheet.format(cell.format)) && assignConverted(sheet, cell, text))
        return;
    cell.type = SheetCell::Text;
    cell.text = text;
}
} // namespace

bool CellInput::parseNumber(const QString& text, double* number)
{
    const QString s = text.trimmed();
    int i = 0;
    const int n = s.size();
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers but "."
    // and "+" are not.
    int mantissaDigits = 0;
    while (i < n && isDigit(s.at(i))) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(s.at(i))) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    // An exponent marker must be followed by at least one digit: "1e" and "1e+" fail.
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(s.at(i))) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = s.toDouble(&ok); // QString::toDouble always reads the C locale
    // The scan has already checked the grammar; overflow such as "1e400" is caught here by ok or
    // the finiteness test.
    if (!ok || !qIsFinite(v))
        return false;
    *number = v;
    return true;
}

CellInput::DateKind CellInput::parseDateTime(const QString& text, double* serial)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return NoDate;
    QTime time;
    // A bare time is at most 8 characters ("12:34:56"), so longer texts go straight to the date
    // grammar.
    if (s.size() <= 8 && readTime(s, 0, &time)) {
        *serial = timeFraction(time);
        return TimeOnly;
    }
    int i = 0, y = 0, m = 0, d = 0;
    // The year needs exactly four digits and something after them, so "24-1-1" and "2024" are not
    // dates.
    if (!readNumber(s, &i, 4, &y, 4) || i >= s.size())
        return NoDate;
    const QChar sep = s.at(i);
    // The same separator must appear twice: "2024-1-5" and "2024/1/5" pass, "2024-1/5" fails.
    if (sep != QLatin1Char('-') && sep != QLatin1Char('/'))
        return NoDate;
    ++i;
    if (!readNumber(s, &i, 2, &m) || i >= s.size() || s.at(i) != sep)
        return NoDate;
    ++i;
    if (!readNumber(s, &i, 2, &d))
        return NoDate;
    // An impossible day such as 2023-2-30 gives an invalid QDate, which dateSerial turns into -1.
    const double day = dateSerial(QDate(y, m, d));
    if (day < 0)
        return NoDate;
    if (i == s.size()) {
        *serial = day;
        return DateOnly;
    }
    // At least one space must separate date and time; a run of several spaces is skipped.
    if (s.at(i) != QLatin1Char(' '))
        return NoDate;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    if (!readTime(s, i, &time))
        return NoDate;
    *serial = day + timeFraction(time);
    return DateAndTime;
}

double CellInput::dateSerial(const QDate& date)
{
    static const QDate first(1900, 1, 1);
    static const QDate last(9999, 12, 31);
    static const QDate march1900(1900, 3, 1);
    if (!date.isValid() || date < first || date > last)
        return -1;
    // Counting from 1899-12-31 makes 1900-01-01 serial 1; from March 1900 on one day is added, so
    // 1900-03-01 is 61 rather than 60.
    qint64 days = QDate(1899, 12, 31).daysTo(date);
    if (date >= march1900)
        ++days; // the 1900 system counts a 29 February 1900 that never was
    return double(days);
}

double CellInput::timeFraction(const QTime& time)
{
    // Milliseconds over the 86,400,000 of a day: 12:00 gives 0.5 and 06:00 gives 0.25.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

bool CellInput::assign(SheetData& sheet, SheetCell& cell, const QVariant& value)
{
    const int type = value.userType();
    // An invalid QVariant has UnknownType and empties the cell.
    if (type == QMetaType::UnknownType) {
        setEmpty(cell);
        return true;
    }
    if (type == QMetaType::Bool) {
        setBoolean(cell, value.toBool());
        return true;
    }
    // setNumber can still refuse: an infinite or NaN double returns false and leaves the cell
    // unchanged.
    if (isNumberType(type))
        return setNumber(cell, value.toDouble());
    if (type == QMetaType::QTime || type == QMetaType::QDate || type == QMetaType::QDateTime)
        return assignDateTime(sheet, cell, value);
    // A type with no string conversion has no cell form, so the cell stays unchanged.
    if (!value.canConvert<QString>())
        return false;
    assignText(sheet, cell, value.toString());
    return true;
}
