#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

// A scroll bar that repaints on a change of range, value or steps only when what it shows
// changes. Over a long table a new row lengthens the range without moving the slider by a
// pixel, and a repainted scroll bar repaints everything under it. What it shows is compared
// once the changes made together are done, before the paint they would cause: a range
// lengthened under a view that follows its rows leaves the slider off the end only until the
// value follows.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a style draws from the range and value: where the slider is, and whether the bar
    // is at either end or has nowhere to go.
    struct Look
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        QStyle::State state;
        bool operator==(const Look& other) const
        {
            return slider == other.slider && atMinimum == other.atMinimum && atMaximum == other.atMaximum &&
                   state == other.state;
        }
        bool operator!=(const Look& other) const { return !(*this == other); }
    };
    Look look() const;
    void compareLook();

    Look m_painted;
    bool m_hasPainted = false;
    bool m_comparePending = false;
};
