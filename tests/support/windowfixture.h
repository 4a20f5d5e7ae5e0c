#pragma once

// A real main window fed through its real meter connection, with no USB bridge attached.
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "framebuilder.h"
#include "mydmm.h"
#include "widget.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct WindowFixture
{
    QTemporaryDir settingsDir;
    QTemporaryDir journalDir;
    std::shared_ptr<FakeHidBridge> bridge = std::make_shared<FakeHidBridge>();
    std::unique_ptr<Widget> window;

    WindowFixture()
    {
        bridge->setPresent(false);
        window = std::make_unique<Widget>(nullptr, bridge);
        window->setSettingsDirectory(settingsDir.path());
        window->setJournalDirectory(journalDir.filePath(QStringLiteral("sessions")));
        // Every decoded reading straight through, none held back by the sampling timer.
        window->meter()->setSampleRate(0);
    }

    void feed(const QByteArray& bytes)
    {
        window->meter()->slotSerialDevRead(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    }

    // Hands a hand-made record to the window exactly as the meter connection would.
    void deliver(DmmData* data) { emit window->meter()->display(data); }

    template <typename T> T* find(const char* name) const
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no widget named %s", name);
        return w;
    }
};

inline FrameBuilder::LiveFrame resistanceFrame(const QString& reading, quint8 range = 0,
                                               int outputVolts = 1000)
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = QString::number(outputVolts).rightJustified(5, '0');
    f.reading = reading;
    f.range = range;
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    f.currentUnit = 1;
    f.current = "01.25";
    return f;
}

inline FrameBuilder::LiveFrame voltageFrame(const QString& reading, bool dc, bool negative = false)
{
    FrameBuilder::LiveFrame f;
    f.voltage = true;
    f.voltageReading = reading;
    f.acDc = dc ? 0 : 1;
    f.polarity = negative ? 1 : 0;
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    return f;
}
