#include "plotpoint.h"

#include "dmmdata.h"
#include "readingtexts.h"
#include "recordkind.h"

#include <QtMath>

namespace {

// The tail of the last resistance label made on this thread, and what it was made from. A run
// of readings keeps its range and test voltage: its tail is found once, not built and looked up
// for every point of a reopened session.
struct LastTail
{
    bool valid = false;
    QString prefix;
    int volts = 0;
    QString tail;
};

bool hasPlaceMarker(const QString& text)
{
    return text.contains(QLatin1Char('%'));
}

void resistanceLabel(const DmmData& record, QString* head, QString* tail)
{
    thread_local LastTail last;
    const QString text = record.valueText();
    // A place marker changes how the whole label reads; ReadingTexts knows what to do with it.
    if (!hasPlaceMarker(text) && last.valid && last.volts == record.outputVoltage() &&
        last.prefix == record.unitPrefix()) {
        *head = text;
        *tail = last.tail;
        return;
    }
    ReadingTexts::resistanceLabelParts(record, head, tail);
    const QString prefix = record.unitPrefix();
    last.valid = !hasPlaceMarker(text) && !hasPlaceMarker(prefix);
    if (last.valid) {
        last.prefix = prefix;
        last.volts = record.outputVoltage();
        last.tail = *tail;
    }
}

} // namespace

PlotPoint PlotPoint::of(const DmmData& record)
{
    PlotPoint p;
    // Over range and a blank display carry no number: a zero would read as a dead short.
    const bool number = hasNumber(record);
    if (shownKind(record) == RecordKind::Voltage) {
        p.time = record.receiveTime();
        p.value = number ? record.value() : qQNaN();
        ReadingTexts::voltageLabelParts(record, &p.labelHead, &p.labelTail);
        return p;
    }
    const bool stored = recordOrigin(record) == RecordOrigin::Stored;
    p.time = stored ? record.measureTime() : record.receiveTime();
    p.value = number ? record.value() * qPow(10.0, 3.0 * record.unitIndex()) : qQNaN();
    resistanceLabel(record, &p.labelHead, &p.labelTail);
    return p;
}
