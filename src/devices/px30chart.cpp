#include "devices/px30chart.h"

#include "devices/safefile.h"

#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

namespace vlm::px30 {

namespace {
constexpr double VoltFraction = 0.06666667;  // 1 / 15
constexpr int MarkerRadius = 3;

QFont labelFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(12);
    // Narrow like the Song face's half-width digits, so "15.0V" fits left of the plot
    // whichever face stands in for it.
    f.setStretch(80);
    return f;
}

// Right-aligned on the baseline, as the labels stand beside the scale.
void rightText(QPainter &p, double x, double y, const QString &text)
{
    p.drawText(QPointF(x - p.fontMetrics().horizontalAdvance(text), y), text);
}
}  // namespace

QColor curveColour(int i)
{
    const int r = ((255 - 49 * i) % 256 + 256) % 256;
    return QColor(r, (51 * i) % 256, (51 * i) % 256);
}

QRect CurveDrawing::plotRect(const QRect &rect)
{
    const int dx = int(rect.width() * 0.05), dy = int(rect.height() * 0.05);
    return QRect(QPoint(rect.left() + dx, rect.top() + dy), QPoint(rect.right() - dx, rect.bottom() - dy));
}

void CurveDrawing::draw(QPainter &p, const QRect &rect, bool printing) const
{
    p.save();
    p.setPen(Qt::NoPen);
    if (!transparent)
        p.fillRect(rect, background);
    if (set.curves.isEmpty()) {
        p.restore();
        return;
    }
    const QRect plot = plotRect(rect);
    const double left = plot.left(), right = plot.right(), top = plot.top(), bottom = plot.bottom();
    const double width = right - left, height = bottom - top;
    p.setPen(QPen(borderColour, 2));
    p.setBrush(plotColour);
    p.drawRect(QRectF(left, top, width, height));
    p.setBrush(Qt::NoBrush);

    const qint64 span = set.end - set.start;
    const double perSecond = span > 0 ? width / double(span) : 0.0;
    const double perVolt = height * VoltFraction;
    const auto xOf = [&](qint64 t) { return left + double(t - set.start) * perSecond; };

    const QPen grid(gridColour, 1, Qt::DashDotDotLine);
    p.setPen(grid);
    for (int i = 0; i <= Divisions; ++i) {
        const double x = right - i * (width / Divisions);
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    p.setFont(labelFont());
    for (int i = 0; i <= FullScaleVolts; ++i) {
        const double y = top + i * perVolt;
        if (i >= 1 && i < FullScaleVolts) {
            p.setPen(grid);
            p.drawLine(QPointF(left, y), QPointF(right, y));
        }
        p.setPen(Qt::black);
        rightText(p, left - 3, y, QString::asprintf("%0.1fV", double(FullScaleVolts - i)));
    }

    // The cells only: the last curve is the total voltage, on another scale.
    const int labelStep = printing ? 150 : 25;
    QPolygonF line;
    for (int c = 0; c + 1 < set.curves.size(); ++c) {
        if (c >= Cells || !visible[c])
            continue;
        const Curve &curve = set.curves[c];
        if (curve.times.isEmpty())
            continue;
        const QColor colour = printing ? QColor(Qt::black) : curveColour(c % CurveColours);
        line.clear();
        line.reserve(curve.times.size());
        for (qsizetype k = curve.times.size() - 1; k >= 0; --k)
            line.append(QPointF(xOf(curve.times[k]), bottom - double(curve.values[k]) * perVolt));
        p.setPen(QPen(colour, printing ? 15 : 2));
        p.drawPolyline(line);
        if (perSecond == 0.0)
            p.drawPoint(line.first());  // one point, or one time: a dot, not an empty line
        p.setPen(colour);
        const double lx = c % 2 ? right + labelStep : right + 2 * labelStep - 5;
        p.drawText(QPointF(lx, line.first().y() + 4), QString::asprintf("#%d", c + 1));
    }

    p.setPen(Qt::black);
    const double timeY = bottom + (printing ? 120 : 25);
    rightText(p, left + 50, timeY, timeText(set.start));
    rightText(p, right + 20, timeY, timeText(set.end));

    p.setPen(grid);
    for (qint64 t : set.curves.first().times)
        p.drawEllipse(QPointF(xOf(t), bottom), MarkerRadius, MarkerRadius);
    p.restore();
}

std::optional<qint64> CurveDrawing::timeAt(const QPoint &point, const QRect &rect) const
{
    const QRect plot = plotRect(rect);
    if (!set.loaded || !plot.contains(point))
        return std::nullopt;
    const qint64 span = set.end - set.start;
    if (span <= 0)
        return set.start;
    const double perSecond = double(plot.right() - plot.left()) / double(span);
    return set.start + qint64(double(point.x() - plot.left()) / perSecond);
}

QList<int> hideList(const QString &text)
{
    QList<int> cells;
    static const QRegularExpression item(QStringLiteral("^(\\d{1,2})(?:-(\\d{1,2}))?$"));
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = item.match(part.trimmed());
        if (!m.hasMatch())
            return {};
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        if (from < 1 || to > Cells || from > to)
            return {};
        for (int c = from; c <= to; ++c)
            cells << c;
    }
    return cells;
}

void paintPage(const CurveDrawing &d, QPaintDevice &page)
{
    QPainter p(&page);
    d.draw(p, QRect(0, 0, page.width(), page.height()), true);
}

QString renderPng(const CurveDrawing &d, const QString &path, bool printing)
{
    // A4 landscape at 300 dpi for the printed look, whose lines and labels are sized for it.
    constexpr int DotsPerMetre300 = 11811;
    QImage image(printing ? QSize(3508, 2480) : ScreenRect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (printing) {
        image.setDotsPerMeterX(DotsPerMetre300);
        image.setDotsPerMeterY(DotsPerMetre300);
    }
    {
        QPainter p(&image);
        d.draw(p, QRect(QPoint(0, 0), image.size()), printing);
    }
    QSaveFile f(path);
    if (!mayWriteFile(path) || !f.open(QIODevice::WriteOnly) || !image.save(&f, "PNG") || !f.commit())
        return saveFailedText();
    return {};
}

QString renderPdf(const CurveDrawing &d, const QString &path, bool printing)
{
    QSaveFile f(path);
    if (!mayWriteFile(path) || !f.open(QIODevice::WriteOnly))
        return saveFailedText();
    {
        QPdfWriter pdf(&f);
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("SimplePrintDoc"));
        if (printing) {
            paintPage(d, pdf);
        } else {
            // The screen's drawing, scaled onto the page.
            QPainter p(&pdf);
            const double scale = std::min(pdf.width() / double(ScreenRect.width()), pdf.height() / double(ScreenRect.height()));
            p.scale(scale, scale);
            d.draw(p, ScreenRect, false);
        }
    }
    if (!f.commit())
        return saveFailedText();
    return {};
}

}  // namespace vlm::px30
