#include "plotpoint.h"

#include "dmmdata.h"
#include "readingtexts.h"
#include "recordkind.h"

#include <QtMath>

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
    ReadingTexts::resistanceLabelParts(record, &p.labelHead, &p.labelTail);
    return p;
}
