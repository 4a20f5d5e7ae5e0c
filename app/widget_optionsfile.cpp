// options.xml on the window's side: what the window puts in and takes out. The file itself is
// OptionsFile's.
#include "mydmm.h"
#include "options.h"
#include "optionsfile.h"
#include "widget.h"
#include "windowstatecheck.h"

QString Widget::optionsPath() const
{
    return m_settingsDir + QStringLiteral("/options.xml");
}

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

    QString reason;
    if (!OptionsFile::save(optionsPath(), options, &reason) && !m_quietSettings)
        warnCannotOpen(reason);
}

void Widget::restoreSettings()
{
    Options options;
    if (!OptionsFile::load(optionsPath(), &options))
        return;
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

void Widget::restoreStateWithBars(const QByteArray& state)
{
    // Qt's own reader can crash on a damaged blob: only a state that fits this window's docks
    // and toolbars is applied.
    if (WindowStateCheck::forWindow(*this).accepts(state, 0) && restoreState(state, 0))
        showHiddenBars();
}
