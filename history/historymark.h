#pragma once

// The resistance at one mark of a test (15 s, 30 s, 1 min, 10 min): a value, over range (the
// tester showed OL there) or absent (the test ended before the mark).
struct HistoryMark
{
    enum class State
    {
        Absent,
        Value,
        OverRange
    };
    State state = State::Absent;
    double ohm = 0; // set when state is Value

    static HistoryMark value(double ohm) { return {State::Value, ohm}; }
    static HistoryMark overRangeMark() { return {State::OverRange, 0}; }
    bool hasValue() const { return state == State::Value; }
    bool operator==(const HistoryMark& o) const
    {
        return state == o.state && (state != State::Value || ohm == o.ohm);
    }
};
