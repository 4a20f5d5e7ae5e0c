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
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads 1..maxDigits digits at *i.
bool readNumber(const QString& s, int* i, int maxDigits, int* value, int minDigits = 1)
{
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
    if (cell.format != 0)
        return;
    const QString& format = kind == CellInput::DateOnly   ? kDateFormat
                            : kind == CellInput::TimeOnly ? kTimeFormat
                                                          : kDateTimeFormat;
    const int index = sheet.formatIndex(format);
    if (index > 0)
        cell.format = quint16(index);
}
} // namespace

bool CellInput::parseNumber(const QString& text, double* number)
{
    const QString s = text.trimmed();
    int i = 0;
    const int n = s.size();
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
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
    if (s.size() <= 8 && readTime(s, 0, &time)) {
        *serial = timeFraction(time);
        return TimeOnly;
    }
    int i = 0, y = 0, m = 0, d = 0;
    if (!readNumber(s, &i, 4, &y, 4) || i >= s.size())
        return NoDate;
    const QChar sep = s.at(i);
    if (sep != QLatin1Char('-') && sep != QLatin1Char('/'))
        return NoDate;
    ++i;
    if (!readNumber(s, &i, 2, &m) || i >= s.size() || s.at(i) != sep)
        return NoDate;
    ++i;
    if (!readNumber(s, &i, 2, &d))
        return NoDate;
    const double day = dateSerial(QDate(y, m, d));
    if (day < 0)
        return NoDate;
    if (i == s.size()) {
        *serial = day;
        return DateOnly;
    }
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
    qint64 days = QDate(1899, 12, 31).daysTo(date);
    if (date >= march1900)
        ++days; // the 1900 system counts a 29 February 1900 that never was
    return double(days);
}

double CellInput::timeFraction(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

bool CellInput::assign(SheetData& sheet, SheetCell& cell, const QVariant& value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::UnknownType:
        cell.type = SheetCell::Empty;
        cell.text.clear();
        return true;
    case QMetaType::Bool:
        cell.type = SheetCell::Boolean;
        cell.number = value.toBool() ? 1 : 0;
        cell.text.clear();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const double v = value.toDouble();
        if (!qIsFinite(v))
            return false;
        cell.type = SheetCell::Number;
        cell.number = v;
        cell.text.clear();
        return true;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid())
            return false;
        setDate(sheet, cell, timeFraction(t), TimeOnly);
        return true;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const bool dateOnly = type == QMetaType::QDate;
        const QDateTime dt = dateOnly ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        const double day = dateSerial(dt.date());
        if (day < 0)
            return false;
        setDate(sheet, cell, day + timeFraction(dt.time()), dateOnly ? DateOnly : DateAndTime);
        return true;
    }
    default:
        break;
    }
    if (!value.canConvert<QString>())
        return false;
    QString text = value.toString();
    if (text.size() > kMaxTextLength)
        text.truncate(kMaxTextLength);
    if (text.isEmpty()) {
        cell.type = SheetCell::Empty;
        cell.text.clear();
        return true;
    }
    if (!isTextFormat(sheet.format(cell.format))) {
        double number = 0;
        if (parseNumber(text, &number)) {
            cell.type = SheetCell::Number;
            cell.number = number;
            cell.text.clear();
            return true;
        }
        const DateKind kind = parseDateTime(text, &number);
        if (kind != NoDate) {
            setDate(sheet, cell, number, kind);
            return true;
        }
        const QString upper = text.trimmed().toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            cell.type = SheetCell::Boolean;
            cell.number = upper == QLatin1String("TRUE") ? 1 : 0;
            cell.text.clear();
            return true;
        }
    }
    cell.type = SheetCell::Text;
    cell.text = text;
    return true;
}
