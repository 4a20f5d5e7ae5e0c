/*
 * Fills one live frame with every field set and decodes it through the meter's live decoder, so
 * benchmarks get records shaped as the meter's. The caller owns the returned record.
 */
#include "benchrecords.h"

#include "dmmdata.h"
#include "framebuilder.h"
#include "mydmm.h"

std::unique_ptr<DmmData> BenchRecords::liveRecord(int n)
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = "01012";
    // n % 9000 keeps four digits, from 1000 up to 9999; n = 9000 wraps back to 1000.
    f.reading = QString::number(1000 + n % 9000).rightJustified(4, '0');
    f.range = quint8(n % 3);
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)).addSecs(n);
    f.store = {1, {0, 4, 2}};
    f.timing = {1, {5, 7}};
    f.compare = {1, {1, 0, 0, 1, 1}};
    f.absorptionRatio = 125;
    f.polarizationIndex = 210;
    f.currentUnit = 1;
    f.current = "01.25";
    return std::unique_ptr<DmmData>(MyDmm::decodeLive(FrameBuilder::live(f)));
}
