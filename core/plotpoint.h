#pragma once

#include <QDateTime>
#include <QString>

class DmmData;

// What a chart shows of one accepted record, apart from any chart class.
struct PlotPoint
{
    QDateTime time;
    double value = 0.0; // not a number where the record carries none: the curve breaks there
    // The label in two shared parts (ReadingTexts' label parts): the record's text and the rest.
    QString labelHead;
    QString labelTail;

    QString label() const { return labelHead + labelTail; }

    // Resistance in megaohms whatever range the tester was on, at the tester's own time for a
    // stored record and at the receive time for a live one; voltage in volts at the receive time.
    static PlotPoint of(const DmmData& record);
};
