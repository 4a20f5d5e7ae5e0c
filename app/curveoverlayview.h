#pragma once

#include "historyreading.h"

#include <QVector>
#include <QWidget>

class QPainter;

// A saved test's curve with another one of the same test point laid over it on the same axes
// (resistance on decades against elapsed minutes, as the tests window draws a curve): how the
// winding's absorption changed since the baseline. paint() draws into any painter.
class CurveOverlayView : public QWidget
{
    Q_OBJECT
public:
    struct Curve
    {
        QVector<HistoryReading> readings;
        QString label;
    };
    struct Data
    {
        Curve main;
        Curve overlay;            // no readings: none
        double minimumOhms = 0.0; // at the readings' temperature; 0: no line
    };

    explicit CurveOverlayView(QWidget* parent = nullptr);

    void setData(const Data& data);
    const Data& data() const { return m_data; }

    static void paint(QPainter& painter, const QRect& area, const Data& data);
    static QColor mainColor() { return QColor(0, 70, 180); }
    static QColor overlayColor() { return QColor(235, 120, 0); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data m_data;
};
