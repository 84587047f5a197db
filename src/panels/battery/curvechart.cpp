/*
 * A fixed-size widget that holds one px30::CurveDrawing, which is the curve set plus a per-cell
 * visibility array, and paints it on screen through the same draw routine that other callers use
 * for any painter and rectangle. Setters store into the drawing and schedule a repaint. Mouse
 * moves turn the pointer position into a time text and emit it as timeUnderMouse, and leaving the
 * widget emits an empty text.
 */
#include "panels/battery/curvechart.h"

#include <QMouseEvent>
#include <QPainter>

namespace vlm {

CCurveChart::CCurveChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chart"));
    // Every label of the drawing stands inside its rectangle.
    setFixedSize(px30::ScreenRect.size());
    // Mouse tracking delivers moves with no button pressed, so the emitted time follows the bare
    // pointer.
    setMouseTracking(true);
}

void CCurveChart::setCurveSet(const px30::CurveSet &set)
{
    m_drawing.set = set;
    update();
}

void CCurveChart::setVisible(int cell, bool visible)
{
    // Out-of-range cells and unchanged values return early, so they never schedule a repaint.
    if (cell < 0 || cell >= px30::Cells || m_drawing.visible[cell] == visible)
        return;
    m_drawing.visible[cell] = visible;
    update();
}

void CCurveChart::draw(QPainter &painter, const QRect &rect, bool printing) const
{
    m_drawing.draw(painter, rect, printing);
}

QString CCurveChart::timeTextAt(const QPoint &point) const
{
    const std::optional<qint64> t = m_drawing.timeAt(point, px30::ScreenRect);
    return t ? px30::timeText(*t) : QString();
}

void CCurveChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    draw(p, px30::ScreenRect, false);
}

void CCurveChart::mouseMoveEvent(QMouseEvent *event)
{
    emit timeUnderMouse(timeTextAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void CCurveChart::leaveEvent(QEvent *event)
{
    emit timeUnderMouse(QString());
    QWidget::leaveEvent(event);
}

}  // namespace vlm
