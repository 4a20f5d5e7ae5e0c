#include "steadyscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange || !m_hasPainted) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Widgets paint on a posted event of low priority: a call queued now comes before it.
    if (!m_comparePending) {
        m_comparePending = true;
        QMetaObject::invokeMethod(this, &SteadyScrollBar::compareLook, Qt::QueuedConnection);
    }
}

void SteadyScrollBar::compareLook()
{
    m_comparePending = false;
    // A paint already asked for shows the newest state anyway.
    if (look() != m_painted)
        QScrollBar::sliderChange(SliderValueChange);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
    m_hasPainted = true;
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum = option.sliderPosition == option.minimum;
    look.atMaximum = option.sliderPosition == option.maximum;
    look.state = option.state;
    return look;
}
