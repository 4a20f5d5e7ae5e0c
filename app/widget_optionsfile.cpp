// options.xml on the window's side: what the window puts in and takes out, and where the file
// lives. The file itself is OptionsFile's.
#include "dmmchart.h"
#include "filefailurebox.h"
#include "mydmm.h"
#include "options.h"
#include "optionsfile.h"
#include "optionslocation.h"
#include "widget.h"
#include "windowstatecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Pairs the program directory with the per-user writable config directory; OptionsLocation's
// readPath and writePath choose between the two.
OptionsLocation optionsLocation(const QString& programDir)
{
    return OptionsLocation(programDir, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// The chart scales are the program's own choice beside options.xml, whose contents stay as
// they are.
QString chartScalesPath(const QString& programDir)
{
    // view.ini goes in whichever directory writePath picks for options.xml, so both files move
    // together.
    return QFileInfo(optionsLocation(programDir).writePath()).dir().filePath(QStringLiteral("view.ini"));
}

// Each chart keeps its own logarithmic flag under a separate key.
const QString kLogResistance = QStringLiteral("chart/logarithmic");
const QString kLogVoltage = QStringLiteral("chartVolt/logarithmic");

} // namespace

// Reads the meter's four sampling settings at the moment of the call.
SamplingOptions Widget::sampling() const
{
    SamplingOptions o;
    o.samplePoints = m_dmm->samplePoints();
    o.infinite = m_dmm->isInfinite();
    o.sampleRate = m_dmm->sampleRate();
    o.skipRepeat = m_dmm->isSkipRepeat();
    return o;
}

void Widget::saveSettings()
{
    Options options;
    options.geometry = saveGeometry();
    options.state = saveState(0);
    options.setSampling(sampling());

    // The directory is created only for the per-user location, not when the file sits beside the
    // program.
    const OptionsLocation where = optionsLocation(m_settingsDir);
    const QString path = where.writePath();
    if (!where.besideProgram())
        QDir().mkpath(QFileInfo(path).path());
    QString reason;
    // A failed save shows OptionsFile's reason unless m_quietSettings is set; otherwise it is
    // silent.
    if (!OptionsFile::save(path, options, &reason) && !m_quietSettings)
        FileFailureBox::warn(this, path, reason);
}

QString Widget::viewSettingsPath() const
{
    return chartScalesPath(m_settingsDir);
}

void Widget::saveChartScales()
{
    // QSettings writes the file when view goes out of scope at the end of this method.
    QSettings view(chartScalesPath(m_settingsDir), QSettings::IniFormat);
    view.setValue(kLogResistance, m_chart->isLogarithmic());
    view.setValue(kLogVoltage, m_chartVolt->isLogarithmic());
}

void Widget::restoreChartScales()
{
    const QString path = chartScalesPath(m_settingsDir);
    // With no file, both charts keep their current scales. With a file that lacks a key, that
    // chart becomes linear, since the default is false.
    if (!QFileInfo(path).isFile())
        return;
    const QSettings view(path, QSettings::IniFormat);
    m_chart->setLogarithmic(view.value(kLogResistance, false).toBool());
    m_chartVolt->setLogarithmic(view.value(kLogVoltage, false).toBool());
}

void Widget::restoreSettings()
{
    // Chart scales are restored even when options.xml is missing or fails to load.
    restoreChartScales();
    Options options;
    if (!OptionsFile::load(optionsLocation(m_settingsDir).readPath(), &options))
        return;
    // Every field is optional. Only the fields the file holds are applied, and the rest keep their
    // current values.
    if (options.geometry)
        restoreReachableGeometry(*options.geometry);
    if (options.state)
        restoreStateWithBars(*options.state);
    if (options.samplePoints)
        m_dmm->setSamplePoints(*options.samplePoints);
    if (options.infinite)
        m_dmm->setInfinite(*options.infinite);
    if (options.sampleRate)
        m_dmm->setSampleRate(*options.sampleRate);
    if (options.skipRepeat)
        m_dmm->setSkipRepeat(*options.skipRepeat);
}

void Widget::restoreReachableGeometry(const QByteArray& geometry)
{
    if (restoreGeometry(geometry))
        keepGeometryReachable();
}

// Version 0 matches saveState(0) in saveSettings. showHiddenBars runs only after both the check
// and restoreState succeed.
void Widget::restoreStateWithBars(const QByteArray& state)
{
    // Qt's own reader can crash on a damaged blob: only a state that fits this window's docks
    // and toolbars is applied.
    if (WindowStateCheck::forWindow(*this).accepts(state, 0) && restoreState(state, 0))
        showHiddenBars();
}
