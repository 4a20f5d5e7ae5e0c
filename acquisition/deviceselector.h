#pragma once

#include "hidbackend.h"
#include "hiddeviceinfo.h"
#include "linkopenfailure.h"

#include <QObject>
#include <QVector>
#include <cstdint>
#include <memory>

using byte = std::uint8_t;

// Receive-only link to the tester's serial line through a CP2110 or CH9329 USB-HID bridge.
// Reading happens on a worker thread; every report's bytes are re-emitted as a chunk with
// readyRead on the thread that owns this object, in order. Reports that arrive close together
// are handed over to that thread at once.
class DeviceSelector : public QObject
{
    Q_OBJECT
public:
    // Talks to real hardware through hidapi.
    explicit DeviceSelector(QObject* parent = nullptr);
    // Talks to whatever the backend provides (tests, demo).
    explicit DeviceSelector(std::shared_ptr<HidBackend> backend, QObject* parent = nullptr);
    ~DeviceSelector() override;

    void setCh9329VID(const quint16& vid);
    void setCh9329PID(const quint16& pid);
    void setCp2110VID(const quint16& vid);
    void setCp2110PID(const quint16& pid);
    void setBaudrate(const int& baudrate);
    void setReadTimeout(const int& ms);
    void setWriteTimeout(const int& ms);

    bool open();
    void close();
    bool isActived() const;
    // Why the last open() returned false, as far as the bridge's platform tells; reason None
    // after one that succeeded.
    LinkOpenFailure openFailure() const;

signals:
    void opened();
    void closed();
    // data points into a buffer that lives only while the signal is being delivered: a
    // receiver copies what it keeps and must not hold the pointer (queued connections would
    // see a dangling pointer).
    void readyRead(const byte* data, int len);
    void deviceDiscovered(HIDDeviceInfo info);
    void deviceRemoved(HIDDeviceInfo info);

private:
    void shutDown();
    void onChunks(quint64 session, const QByteArray& bytes, const QVector<int>& ends);
    void onReaderFailed(quint64 session);

    struct Private;
    std::unique_ptr<Private> d;
};
