#pragma once

#include "historytestflags.h"
#include "historytrendpoint.h"
#include "historytrendscale.h"

#include <QVector>
#include <QWidget>

class QPainter;

// A test point's trend: corrected 1-minute resistance on decades (left axis) and PI (right
// axis) over the dates of its tests, each flagged test marked by a red triangle on the date
// axis and a red ring round its resistance. Margins follow the font; paint() draws into any
// painter (tests render it into an image).
class TrendChart : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        QVector<HistoryTrendPoint> points; // oldest first
        QVector<HistoryTestFlags> flags;   // one per point
        int selected = -1;
    };

    explicit TrendChart(QWidget* parent = nullptr);

    void setData(const Data& data);
    const Data& data() const { return m_data; }

    static QRectF plotRect(const QRect& area, const QFontMetrics& fm);
    static HistoryTrendScale scaleFor(const QRect& area, const QFontMetrics& fm, const Data& data);
    static void paint(QPainter& painter, const QRect& area, const Data& data);
    static QColor flagColor() { return QColor(210, 0, 0); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data m_data;
};
