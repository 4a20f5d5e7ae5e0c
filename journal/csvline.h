#pragma once

#include <QByteArray>
#include <QStringList>

// One CSV record as RFC 4180 writes it: fields separated by commas, a field quoted when it
// holds a comma, a quote, a line break or a blank at either end, quotes doubled inside.
class CsvLine
{
public:
    // The fields as UTF-8, ended by CRLF.
    static QByteArray join(const QStringList& fields);
    // Splits one record (its line break already taken off; it may hold line breaks inside
    // quotes). False for a quote in an unquoted field or text after a closing quote.
    static bool split(const QByteArray& record, QStringList* fields);
};
