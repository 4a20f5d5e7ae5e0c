#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class DmmData;
struct JournalEntry;

// The columns of a session journal and of the CSV export, and the conversion of a record to
// one line and back. Texts are kept as the tables and the panel show them; numbers are also
// given in base units (ohms, volts, amperes) so that spreadsheets can compute with them.
class JournalFormat
{
public:
    static const QStringList& columns();
    static QByteArray headerLine();

    static QStringList recordFields(const DmmData& record);
    static QByteArray recordLine(const DmmData& record);
    // mode: the kind of the table that was cleared (0 resistance, 1 voltage).
    static QByteArray deleteLine(int mode, const QDateTime& when);

    // Rebuilds an entry from the fields of one line; false when they are not a journal line.
    static bool parse(const QStringList& fields, JournalEntry* entry);

    // ISO 8601 with milliseconds and the UTC offset in force; empty for a null time.
    static QString timeText(const QDateTime& time);
    // Back to a time at the written offset: the same moment, showing the same wall-clock text.
    static bool parseTime(const QString& text, QDateTime* time);

    // A decimal number text moved by exponent places (value × 10^exponent), exactly, without
    // the rounding of a floating-point multiplication. Empty when text is not a number.
    static QString shiftDecimal(const QString& text, int exponent);
};
