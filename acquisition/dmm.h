#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class DeviceSelector;
class DmmData;

// A meter on the USB link: opens and closes the link and turns the bytes it delivers into
// measurement records. Knows the link, not the tester's frame format.
class Dmm : public QObject
{
    Q_OBJECT
public:
    // device is not owned; it must outlive this object or be destroyed as a QObject.
    Dmm(DeviceSelector* device, QObject* parent = nullptr);
    // Closes the link whether or not it is open.
    ~Dmm() override;

    // false when the link is already open, else whether the link opened.
    virtual bool open();
    // Closes the link only while it is open.
    virtual void close();
    virtual bool isOpen() const;
    // Handles one complete frame cut from the byte stream.
    virtual void parseFrame(const QByteArray& frame) = 0;

signals:
    void opened();
    void closed();
    void message(QString msg);
    // The receiver takes ownership of data.
    void display(DmmData* data);

public slots:
    virtual void slotSerialDevRead(const uint8_t* data, int len) = 0;

protected:
    // Guarded so that a link destroyed first does not leave a dangling pointer behind.
    QPointer<DeviceSelector> device;
};
