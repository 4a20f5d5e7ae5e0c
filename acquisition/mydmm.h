#pragma once

#include "dmm.h"

#include <QByteArray>

#include <memory>

class DmmData;
class QTimerEvent;

// The KX740R on the USB link: cuts the byte stream into live (0xAB 0xCD, 63 bytes) and
// stored-record (0xCC 0xDD, 28 bytes) frames, decodes them and paces live readings with a
// sampling timer. Also keeps the sampling options the main window applies.
class MyDmm : public Dmm
{
    Q_OBJECT
public:
    explicit MyDmm(DeviceSelector* device, QObject* parent = nullptr);
    // Deletes a record still waiting for the sampling timer.
    ~MyDmm() override;

    // Drops whatever was received so far, then opens the link.
    bool open() override;
    void close() override;
    void parseFrame(const QByteArray& frame) override;

    // Period of the sampling timer in ms; 0 or less emits every live reading at once.
    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int ms);
    int samplePoints() const { return m_samplePoints; }
    void setSamplePoints(int points) { m_samplePoints = points; }
    bool isInfinite() const { return m_infinite; }
    void setInfinite(bool infinite) { m_infinite = infinite; }
    bool isSkipRepeat() const { return m_skipRepeat; }
    void setSkipRepeat(bool skip) { m_skipRepeat = skip; }

    // Decoders: pure functions of the frame bytes and the clock. The caller owns the new
    // record. Bytes missing from a short frame read as 0; nothing past the end is read.
    static DmmData* decodeLive(const QByteArray& frame);
    static DmmData* decodeStored(const QByteArray& frame);

    // For tests and tools that watch the framing.
    const QByteArray& receiveBuffer() const { return rxBuffer; }
    const QByteArray& lastFrame() const { return frame; }
    const DmmData* pendingRecord() const { return pendingData.get(); }
    int samplingTimerId() const { return timerId; }

public slots:
    void slotSerialDevRead(const uint8_t* data, int len) override;
    void slotUSBRemoved();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Candidate
    {
        Frame, // cut it
        Torn,  // drop its header and search on
        Wait   // a frame that may be real starts inside it and is not complete yet
    };

    int findFrame(char first, char second, int length, int from = 0) const;
    bool insideLiveRatios(int at) const;
    bool takeFrame();
    Candidate judge(int at, int length, int* inner) const;

    QByteArray rxBuffer;
    QByteArray frame;
    int timerId = 0;
    bool m_skipRepeat = false;
    int m_sampleRate = 1000;
    int m_samplePoints = 1000;
    bool m_infinite = true;
    // The newest live reading waiting for the sampling timer; owned until it is emitted.
    std::unique_ptr<DmmData> pendingData;
};
