#pragma once

#include <QString>
#include <QtGlobal>

// The content and number format of one worksheet cell. Dates are numbers (serials of the 1900
// date system) that a date format shows as dates.
struct SheetCell
{
    enum Type : quint8
    {
        Empty,
        Number,
        Text,
        Boolean
    };

    Type type = Empty;
    quint16 format = 0; // index into the sheet's format list; 0 is "General"
    double number = 0;  // Number; Boolean as 0 or 1
    QString text;       // Text
};
