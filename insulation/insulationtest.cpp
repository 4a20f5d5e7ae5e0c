/*
 * Turns the reason an insulation test ended into the short phrase that reports and the window show
 * beside the test.
 */
#include "insulationtest.h"

QString InsulationTest::endText(End end)
{
    switch (end) {
    case End::Running:
        return QStringLiteral("running");
    case End::OutputOff:
        return QStringLiteral("output off");
    case End::Blank:
        return QStringLiteral("display blank");
    case End::TimerReset:
        return QStringLiteral("timer reset");
    case End::PresetChanged:
        return QStringLiteral("test voltage changed");
    case End::Recall:
        return QStringLiteral("memory recall");
    case End::KindChanged:
        // A voltage reading ends a resistance run, so this end is named after the reading that
        // came.
        return QStringLiteral("voltage reading");
    case End::LinkClosed:
        return QStringLiteral("link closed");
    case End::Cleared:
        return QStringLiteral("records deleted");
    case End::StreamEnd:
        return QStringLiteral("end of readings");
    case End::Single:
        return QStringLiteral("stored result");
    }
    // Reached only for a value that is no enumerator, such as one cast from an integer; the caller
    // then gets an empty string.
    return QString();
}
