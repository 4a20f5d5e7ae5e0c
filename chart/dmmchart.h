#pragma once

#include "chartlayercache.h"
#include "chartlayout.h"
#include "chartticks.h"
#include "chartviewport.h"
#include "framestrips.h"
#include "indicatortextcache.h"
#include "overlaypainter.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class ChartLine;
class QFontMetrics;
class QTimer;
struct ChartPoint;

// Time chart of one kind of reading: the points of its series, drawn over an index axis from
// cached layers (ChartLayerCache) at the screen's pixel density, so that hovering and dragging
// never redraw axes or curves. The window and scales are a ChartViewport's, the grid and labels
// ChartTicks', the margins ChartLayout's. Values that are not finite (over range, blank) break
// the curve. Hover shows an indicator; a drag right-and-down zooms, any other drag returns to
// following all points; the wheel zooms around the pointer. The value axis is linear unless set
// logarithmic, where values not above 0 are gaps too.
class DMMChart : public QFrame
{
    Q_OBJECT
public:
    explicit DMMChart(QWidget* parent = nullptr);
    ~DMMChart() override;

    // The series takes ownership. Outside a zoom the chart is rebuilt at the next repaint.
    void addPoint(ChartPoint* point, int line);
    // addPoint() for each, with one rebuild for all of them.
    void addPoints(const QList<ChartPoint*>& points, int line);
    void clearPoints();
    // About this many more points come soon to a line (a session being read): room is made now.
    void expectPoints(qint64 more, int line);
    bool hasData() const;
    // Writes the chart as last painted; the format follows the file name's suffix.
    bool saveImage(const QString& fileName);

    void setMarginLeft(int margin);
    void setMarginBottom(int margin);
    void setYTitle(const QString& title);
    void setXTitle(const QString& title);
    void setDecimals(int decimals);
    // Draws the literal polyline through every visible point however many there are, instead of
    // the envelope; for measuring what the envelope saves.
    void setLiteralCurve(bool literal);
    // 0 (the default): new points are drawn at the next repaint, requested at once. Above 0:
    // a point added sooner than this after the chart last drew its curves waits for the next
    // point that comes later than that, or for this long when none does; points coming faster
    // are thus drawn together. The first point after a quiet interval is drawn at once, and
    // any repaint in the meantime draws every point added.
    void setNewPointsInterval(int ms);
    int newPointsInterval() const { return m_newPointsMs; }
    // A logarithmic value axis with a grid line per decade (or every few decades); linear is the
    // default.
    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const { return m_viewport.isLogarithmic(); }
    // The decade labels of the logarithmic axis: the values are in units of 10^exponent unit
    // ("Ω", 6 for megaohms gives "1MΩ", "10MΩ", ... "1GΩ"). Empty, 0 by default.
    void setLogUnit(const QString& unit, int exponent);
    // Marks the run of consecutive points timed from .. to (both included) with a translucent
    // band under the curve until cleared; an image saved meanwhile shows it too. Invalid times
    // clear it.
    void setHighlight(const QDateTime& from, const QDateTime& to);
    void clearHighlight();
    bool hasHighlight() const { return m_highlight; }
    QDateTime highlightFrom() const { return m_highlightFrom; }
    QDateTime highlightTo() const { return m_highlightTo; }
    QColor highlightColor() const { return m_highlightColor; }

    int marginLeft() const { return m_margins.left; }
    int marginRight() const { return m_margins.right; }
    int marginTop() const { return m_margins.top; }
    int marginBottom() const { return m_margins.bottom; }
    QRect plotRect() const { return m_viewport.plot(); }
    int lineCount() const { return m_lines.size(); }
    const ChartLine* line(int index) const;
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor indicatorColor() const { return m_indicatorColor; }
    QString xTitle() const { return m_xTitle; }
    QString yTitle() const { return m_yTitle; }
    int decimals() const { return m_decimals; }

    // The window and scales, and the grid, as the last rebuild left them.
    const ChartViewport& viewport() const { return m_viewport; }
    const ChartTicks::Grid& grid() const { return m_grid; }

    bool isIndicatorVisible() const { return m_indicatorVisible; }
    int indicatorIndex() const { return m_indicatorIndex; }
    bool isSelecting() const { return m_selecting; }
    QPoint selStart() const { return m_selStart; }
    QPoint selEnd() const { return m_selEnd; }

public slots:
    void slotTmrIndicatorTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void requestRebuild();
    // requestRebuild() for points added, kept to the new points interval.
    void requestRebuildForPoints();
    bool rebuildLayers();
    AxisPainter::Input prepareRebuild(const QFontMetrics& fm);
    QVector<ChartTicks::Tick> scaleTo(const QRect& plot, int timeLabelSpan);
    void computeScale();
    // below: what the painter's image is to show under the curves, copied by the first curve.
    void drawCurves(QPainter& painter, const QImage* below = nullptr) const;
    QRect highlightBand();
    void findHighlightedRun();
    void forgetHighlightedPoints();
    void recomposeIndicator(const QRegion& painted);
    OverlayPainter::Indicator indicatorAt(int windowIndex);
    QPoint plotPosition(const QPoint& widgetPos) const;

    ChartLayout::Margins m_margins;
    // The plot as the last resize set it from the margins; labels that need more room than the
    // margins give narrow it at the rebuild.
    QRect m_resizedRect;
    QList<ChartLine*> m_lines;
    ChartLayerCache m_layers;
    FrameStrips m_frame;
    QTimer* m_tmrIndicator = nullptr;
    QTimer* m_tmrNewPoints = nullptr;
    QElapsedTimer m_sinceCurvesDrawn;
    int m_newPointsMs = 0;
    QColor m_backgroundColor = Qt::white;
    ChartViewport m_viewport;
    ChartTicks::Grid m_grid;
    bool m_indicatorVisible = false;
    int m_indicatorIndex = -1;
    // The indicator as the screen shows it: composed from the state above at the last paint
    // that had anything to recompose.
    OverlayPainter::Indicator m_shownIndicator;
    // The last indicator placed, and for which point of which window: a move places it, the
    // paint that follows shows it without measuring its texts again.
    OverlayPainter::Indicator m_placedIndicator;
    IndicatorTextCache m_indicatorTexts;
    int m_placedIndex = -1;
    int m_placedFirst = -1;
    QRect m_placedPlot;
    double m_placedScale = 0.0;
    bool m_selecting = false;
    QPoint m_selStart;
    QPoint m_selEnd;
    QColor m_indicatorColor = QColor(0, 100, 250);
    bool m_highlight = false;
    QDateTime m_highlightFrom;
    QDateTime m_highlightTo;
    QColor m_highlightColor = QColor(0, 100, 250, 40);
    // The run of points within the highlighted times, as found among the first m_highlightScanned.
    int m_highlightFirst = -1;
    int m_highlightLast = -1;
    int m_highlightScanned = 0;
    QString m_xTitle;
    QString m_yTitle;
    int m_decimals = 2;
    bool m_literalCurve = false;
    QString m_logUnit;
    int m_logUnitExponent = 0;
};
