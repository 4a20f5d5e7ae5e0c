#pragma once

#include "dmmparam.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstddef>

// One measurement record: a live reading or a record played back from the tester's memory.
// Filled once by a decoder, never changed afterwards.
class DmmData : public QObject
{
    Q_OBJECT
public:
    explicit DmmData(QObject* parent = nullptr);
    ~DmmData() override;

    // Records come from slabs of their own: a day of readings is millions of them, and the heap
    // would add a header and rounding to each. A larger type built on a record uses the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    QDateTime receiveTime() const { return timeOf(m_receiveTime, m_receiveOffset); }
    void setReceiveTime(const QDateTime& t) { setTime(&m_receiveTime, &m_receiveOffset, t); }
    double value() const { return m_value; }
    void setValue(double v) { m_value = v; }
    QString valueText() const { return m_valueText; }
    void setValueText(const QString& t) { m_valueText = t; }
    int overload() const { return m_overload; }
    void setOverload(int o) { m_overload = qint8(o); }
    void setValid(bool v) { m_valid = v; }
    int unitIndex() const { return m_unitIndex; }
    void setUnitIndex(int i) { m_unitIndex = qint16(i); }
    QString unitPrefix() const { return m_unitPrefix; }
    void setUnitPrefix(const QString& p) { m_unitPrefix = p; }
    // code 1..6 selects 500, 1000, 2500, 5000, 10000 or 12000 V; other codes are clamped.
    void setNominalVoltageCode(int code);
    int presetVoltage() const { return m_presetVoltage; }
    void setPresetVoltage(int v) { m_presetVoltage = v; }
    int outputVoltage() const { return m_outputVoltage; }
    void setOutputVoltage(int v) { m_outputVoltage = v; }
    QString outputVoltageText() const { return m_outputVoltageText; }
    void setOutputVoltageText(const QString& t) { m_outputVoltageText = t; }
    int dataType() const { return m_dataType; }
    void setDataType(int t) { m_dataType = qint8(t); }
    QDateTime measureTime() const { return timeOf(m_measureTime, m_measureOffset); }
    void setMeasureTime(const QDateTime& t) { setTime(&m_measureTime, &m_measureOffset, t); }
    DmmParam& store() { return m_store; }
    DmmParam& load() { return m_load; }
    DmmParam& timing() { return m_timing; }
    DmmParam& compare() { return m_compare; }
    const DmmParam& store() const { return m_store; }
    const DmmParam& load() const { return m_load; }
    const DmmParam& timing() const { return m_timing; }
    const DmmParam& compare() const { return m_compare; }
    int absorptionRatio() const { return m_absorptionRatio; }
    void setAbsorptionRatio(int r) { m_absorptionRatio = qint16(r); }
    int polarizationIndex() const { return m_polarizationIndex; }
    void setPolarizationIndex(int i) { m_polarizationIndex = qint16(i); }
    QString currentUnitPrefix() const { return m_currentUnitPrefix; }
    void setCurrentUnitPrefix(const QString& p) { m_currentUnitPrefix = p; }
    void setCurrent(double c) { m_current = c; }
    QString currentText() const { return m_currentText; }
    void setCurrentText(const QString& t) { m_currentText = t; }
    int mode() const { return m_mode; }
    void setMode(int m) { m_mode = qint8(m); }
    bool isDC() const { return m_dc; }
    void setDC(bool dc) { m_dc = dc; }
    bool isNegative() const { return m_negative; }
    void setNegative(bool n) { m_negative = n; }

    // For readers of millions of records: a time held at a whole-minute offset from UTC as its
    // milliseconds since the epoch and the offset in seconds, without making a QDateTime; false
    // for any other time (read it with the accessor).
    bool receiveTimeAtOffset(qint64* ms, int* offsetSeconds) const
    {
        return timeAtOffset(m_receiveTime, m_receiveOffset, ms, offsetSeconds);
    }
    bool measureTimeAtOffset(qint64* ms, int* offsetSeconds) const
    {
        return timeAtOffset(m_measureTime, m_measureOffset, ms, offsetSeconds);
    }

    // The display never reads these three; tests and tools do.
    bool isValid() const { return m_valid; }
    int nominalVoltage() const { return m_nominalVoltage; }
    double current() const { return m_current; }

private:
    // A time at a whole number of minutes from UTC (as a journal writes it) is held as its
    // milliseconds and the offset: kept as a QDateTime it would take a block of the heap of its
    // own, larger than the time, in every record read back. Any other time (local, UTC, null)
    // is kept as it is, and asks for no block. The offset is kept apart, beside the other small
    // numbers.
    union Time {
        Time() : kept() {}
        ~Time() {}
        QDateTime kept;
        qint64 ms;
    };
    static constexpr qint16 kKeptTime = -32768;
    static QDateTime timeOf(const Time& time, qint16 offsetMinutes)
    {
        if (offsetMinutes == kKeptTime)
            return time.kept;
        return QDateTime::fromMSecsSinceEpoch(time.ms, Qt::OffsetFromUTC, offsetMinutes * 60);
    }
    static void setTime(Time* time, qint16* offsetMinutes, const QDateTime& value);
    static bool timeAtOffset(const Time& time, qint16 offsetMinutes, qint64* ms, int* offsetSeconds)
    {
        if (offsetMinutes == kKeptTime)
            return false;
        *ms = time.ms;
        *offsetSeconds = offsetMinutes * 60;
        return true;
    }

    // Widest members first and the small numbers in the narrowest type their values need (a
    // byte of the frame, a code, a voltage of five digits): a day of readings is millions of
    // records. Repeated texts and indicator lists are shared by the decoders.
    Time m_receiveTime;
    Time m_measureTime;
    double m_value = 0.0;
    double m_current = 0.0;
    QString m_valueText;
    QString m_unitPrefix;
    QString m_outputVoltageText;
    QString m_currentUnitPrefix;
    QString m_currentText;
    DmmParam m_store;
    DmmParam m_load;
    DmmParam m_timing;
    DmmParam m_compare;
    qint32 m_presetVoltage = 0;
    qint32 m_outputVoltage = 0;
    qint16 m_unitIndex = 0;
    qint16 m_nominalVoltage = 0;
    qint16 m_absorptionRatio = 0;
    qint16 m_polarizationIndex = 0;
    qint16 m_receiveOffset = kKeptTime; // minutes
    qint16 m_measureOffset = kKeptTime;
    qint8 m_dataType = 1;
    qint8 m_mode = 0;
    qint8 m_overload = 0;
    bool m_valid : 1;    // true
    bool m_dc : 1;       // true
    bool m_negative : 1; // false
};

Q_DECLARE_METATYPE(DmmData*)
