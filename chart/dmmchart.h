#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class ChartLine;
class QFontMetrics;
class QPainter;
class QTimer;
struct ChartPoint;

// Time chart of one kind of reading. The time axis is an index axis: every visible point owns
// an equal slot of the plot width. Drawn from four cached layers, at the screen's pixel density,
// so that hovering and dragging never redraw axes or curves. A window with more points than
// pixel columns is drawn from the series' min/max envelope, one segment per column, so a
// rebuild costs the plot width, not the point count. Values that are not finite (over range,
// blank) break the curve. Hover shows an indicator; a drag right-and-down zooms, any other drag
// returns to following all points; the wheel zooms around the pointer.
class DMMChart : public QFrame
{
    Q_OBJECT
public:
    explicit DMMChart(QWidget* parent = nullptr);
    ~DMMChart() override;

    // The series takes ownership. Outside a zoom the chart is rebuilt at the next repaint.
    void addPoint(ChartPoint* point, int line);
    void clearPoints();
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

    // Points per time-grid step: the first of 1, 2, 3, 5, 10, 20, 30, 40, then multiples of 50,
    // that spans at least minPixels. 0 when no step can (pixelsPerPoint not positive).
    static int xGridStep(double pixelsPerPoint, int minPixels);
    // Value units per value-grid step, chosen the same way from 0.00001 .. 40, then multiples
    // of 50. 0 when no step can.
    static double yGridStep(double pixelsPerUnit, int minPixels);

    // Window-relative index of the visible point nearest to the plot-relative x; -1 for none.
    int indexAtX(int x) const;
    // Pixel row of the value 0.
    int zeroY() const;
    // The margins the labels and titles need with the given font; the plot keeps at least these.
    int leftMarginNeeded(const QFontMetrics& fm) const;
    int bottomMarginNeeded(const QFontMetrics& fm) const;

    int marginLeft() const { return m_marginLeft; }
    int marginRight() const { return m_marginRight; }
    int marginTop() const { return m_marginTop; }
    int marginBottom() const { return m_marginBottom; }
    QRect plotRect() const { return m_plotRect; }
    int lineCount() const { return m_lines.size(); }
    const ChartLine* line(int index) const;
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor indicatorColor() const { return m_indicatorColor; }
    QString xTitle() const { return m_xTitle; }
    QString yTitle() const { return m_yTitle; }
    int decimals() const { return m_decimals; }

    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double xScale() const { return m_xScale; }
    double yScale() const { return m_yScale; }
    double xGridPixels() const { return m_xGridPixels; }
    double yGridPixels() const { return m_yGridPixels; }
    int xGridCount() const { return m_xGridCount; }
    int yGridCountPos() const { return m_yGridCountPos; }
    int yGridCountNeg() const { return m_yGridCountNeg; }
    int xGridPoints() const { return m_xGridPoints; }
    double yGridValue() const { return m_yGridValue; }

    bool isIndicatorVisible() const { return m_indicatorVisible; }
    int indicatorIndex() const { return m_indicatorIndex; }
    bool isSelecting() const { return m_selecting; }
    bool isZoomHold() const { return m_zoomHold; }
    int firstIndex() const { return m_firstIndex; }
    int lastIndex() const { return m_lastIndex; }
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
    void prepareRebuild(const QFontMetrics& fm);
    void makeGridLayer(const QSize& size);
    void computeScale();
    void computeGrid();
    void drawAxes(QPainter& painter);
    void drawLine(QPainter& painter, const ChartLine* series);
    void drawSelection(QPainter& painter);
    void drawIndicator(QPainter& painter);
    QPoint plotPosition(const QPoint& widgetPos) const;

    int m_marginLeft = 60;
    int m_marginRight = 20;
    int m_marginTop = 40;
    int m_marginBottom = 40;
    QRect m_plotRect;
    // The plot as the last resize set it from the margins; labels that need more room than the
    // margins give narrow it at the rebuild.
    QRect m_resizedRect;
    // Least pixels between time-grid lines: 80, or more where the time labels need it.
    int m_timeLabelSpan = 80;
    QList<ChartLine*> m_lines;
    QPixmap m_gridLayer;
    QPixmap m_curveLayer;
    QPixmap m_finalLayer;
    QPixmap m_overlayLayer;
    QTimer* m_tmrIndicator = nullptr;
    bool m_gridDirty = true;
    bool m_curveDirty = true;
    bool m_indicatorDirty = false;
    bool m_overlayDirty = false;
    QColor m_backgroundColor = Qt::white;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    double m_xGridPixels = 0.0;
    double m_yGridPixels = 0.0;
    int m_xGridCount = 0;
    int m_yGridCountPos = 0;
    int m_yGridCountNeg = 0;
    int m_xGridPoints = 0;
    double m_yGridValue = 0.0;
    bool m_indicatorVisible = false;
    int m_indicatorIndex = -1;
    bool m_selecting = false;
    bool m_zoomHold = false;
    int m_firstIndex = 0;
    int m_lastIndex = 0;
    QPoint m_selStart;
    QPoint m_selEnd;
    QMutex m_mutex;
    QColor m_indicatorColor = QColor(0, 100, 250);
    QString m_xTitle;
    QString m_yTitle;
    int m_decimals = 2;
    bool m_literalCurve = false;
};
