#pragma once
#include "devices/px30chart.h"

#include <QWidget>

namespace vlm {

// The chart of the curve window: a plain widget that draws itself with the one drawing
// routine that also prints and renders files.
class CCurveChart : public QWidget
{
    Q_OBJECT
public:
    explicit CCurveChart(QWidget *parent = nullptr);

    void setCurveSet(const px30::CurveSet &set);
    const px30::CurveSet &curveSet() const { return m_drawing.set; }
    void setVisible(int cell, bool visible);  // cell 0..39
    bool isCurveVisible(int cell) const { return m_drawing.visible[cell]; }
    const px30::CurveDrawing &drawing() const { return m_drawing; }

    void draw(QPainter &painter, const QRect &rect, bool printing) const;
    // The time under a point of the widget, "%H:%M:%S"; empty outside the plot area.
    QString timeTextAt(const QPoint &point) const;

signals:
    void timeUnderMouse(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    px30::CurveDrawing m_drawing;
};

}  // namespace vlm
