#pragma once

#include <QString>

// What the hover indicator shows for one point, built when it is shown. Kept in two parts that
// points share with their records and with each other (the reading's text, and the unit and
// test voltage after it), so a point holds no text of its own.
class ChartLabel
{
public:
    ChartLabel() = default;
    // A whole text as the one part.
    // Not explicit: a point is given its text as before, point->label = text.
    ChartLabel(const QString& text) : m_head(text) {}
    ChartLabel(const QString& head, const QString& tail) : m_head(head), m_tail(tail) {}

    QString toString() const { return m_tail.isEmpty() ? m_head : m_head + m_tail; }

private:
    QString m_head;
    QString m_tail;
};
