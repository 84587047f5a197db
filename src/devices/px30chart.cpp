#include "devices/px30chart.h"

#include "devices/safefile.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace vlm::px30 {

namespace {
constexpr double VoltFraction = 0.06666667;  // 1 / 15
// Sizes in points: a screen's 96 dpi makes them the pixels the screen drawing always had.
constexpr double ScalePoints = 12;
constexpr double CurvePoints = 9;        // the "#n" labels: 40 of them share the right margin
constexpr double BorderPoints = 1.5;
constexpr double GridPoints = 0.75;
constexpr double CurveLinePoints = 1.5;
constexpr double PrintLinePoints = 3.6;  // a printer's wide line, 15 dots at 300 dpi
constexpr double MarkerPoints = 2.25;
constexpr double GapPoints = 2.25;

QFont labelFont(double pixels)
{
    QFont f(QStringLiteral("宋体"));
    // In the device's pixels, so that what is measured is what is drawn on any device.
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    // Narrow like the Song face's half-width digits, so "15.0V" fits left of the plot
    // whichever face stands in for it.
    f.setStretch(80);
    return f;
}

// A label whose box stands at `top`, `left`: its baseline below by the ascent.
ChartLabel boxedLabel(const QString &text, const QFontMetricsF &fm, double left, double top, int curve = -1)
{
    const double w = fm.horizontalAdvance(text);
    return {text, QPointF(left, top + fm.ascent()), QRectF(left, top, w, fm.ascent() + fm.descent()), curve};
}

// Labels wanted at their tops `want`, `step` high each, moved apart as little as needed so
// that none covers another and all lie within low..high; their tops in the wanted order.
QList<double> spread(QList<QPair<double, int>> want, double step, double low, double high)
{
    std::sort(want.begin(), want.end());
    QList<double> top(want.size());
    for (int i = 0; i < want.size(); ++i)
        top[i] = std::max(want[i].first, i ? top[i - 1] + step : low);
    for (int i = int(want.size()) - 1; i >= 0; --i)
        top[i] = std::min(top[i], i + 1 < want.size() ? top[i + 1] - step : high - step);
    for (int i = 0; i < want.size(); ++i)
        top[i] = std::max(top[i], i ? top[i - 1] + step : low);
    return top;  // in the order of the wanted tops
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

ChartLayout CurveDrawing::layout(const QRect &rect, double dpi) const
{
    ChartLayout out;
    const QRect plotArea = plotRect(rect);
    const double left = plotArea.left(), right = plotArea.right(), top = plotArea.top(), bottom = plotArea.bottom();
    out.plot = QRectF(left, top, right - left, bottom - top);
    out.pixelsPerPoint = (dpi > 0 ? dpi : 96) / 72.0;
    const double pt = out.pixelsPerPoint;
    const double gap = GapPoints * pt;
    if (set.curves.isEmpty())
        return out;

    // The scale: its labels right-aligned at the plot's left, on their lines' baselines.
    // A margin too small for 12 points takes a smaller face.
    const double perVolt = out.plot.height() * VoltFraction;
    out.scaleFont = labelFont(std::min(ScalePoints * pt, (rect.bottom() - bottom) / 1.6));
    const QFontMetricsF scale(out.scaleFont);
    for (int i = 0; i <= FullScaleVolts; ++i) {
        const QString text = QString::asprintf("%0.1fV", double(FullScaleVolts - i));
        const double w = scale.horizontalAdvance(text);
        const double y = top + i * perVolt;
        out.labels.append({text, QPointF(left - gap - w, y), QRectF(left - gap - w, y - scale.ascent(), w,
                                                                     scale.ascent() + scale.descent())});
    }
    // The start and end times under the plot's two ends, below the lowest volt label.
    const double timeTop = bottom + scale.descent() + gap / 2;
    out.labels.append(boxedLabel(timeText(set.start), scale, left, timeTop));
    const QString end = timeText(set.end);
    out.labels.append(boxedLabel(end, scale, right - scale.horizontalAdvance(end), timeTop));

    // The "#n" labels in two columns right of the plot, odd cells nearer it, each as near
    // its curve's last point as the others let it.
    const double margin = rect.right() - right;
    const double column = (margin - 3 * gap) / 2;
    double pixels = CurvePoints * pt;
    QFont probe = labelFont(pixels);
    const double widest = QFontMetricsF(probe).horizontalAdvance(QStringLiteral("#40"));
    if (widest > column && widest > 0)
        pixels *= column / widest;
    // Twenty in a column must fit its height.
    pixels = std::min(pixels, rect.height() / (Cells / 2.0) / 1.25);
    out.curveFont = labelFont(pixels);
    const QFontMetricsF fm(out.curveFont);
    const double step = fm.ascent() + fm.descent();
    QList<QPair<double, int>> wanted[2];
    for (int c = 0; c + 1 < set.curves.size() && c < Cells; ++c) {
        const Curve &curve = set.curves[c];
        if (!visible[c] || curve.times.isEmpty())
            continue;
        const double y = bottom - double(curve.values.last()) * perVolt;
        wanted[c % 2 ? 0 : 1].append({y - step / 2, c});
    }
    for (int col = 0; col < 2; ++col) {
        const QList<double> tops = spread(wanted[col], step, rect.top(), rect.bottom());
        std::sort(wanted[col].begin(), wanted[col].end());
        const double x = right + gap + col * (column + gap);
        for (int i = 0; i < wanted[col].size(); ++i)
            out.labels.append(
                boxedLabel(QString::asprintf("#%d", wanted[col][i].second + 1), fm, x, tops[i], wanted[col][i].second));
    }
    return out;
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
    const ChartLayout l = layout(rect, p.device() ? p.device()->logicalDpiY() : 96);
    const double pt = l.pixelsPerPoint;
    const double left = l.plot.left(), right = l.plot.right(), top = l.plot.top(), bottom = l.plot.bottom();
    const double width = l.plot.width(), height = l.plot.height();
    p.setPen(QPen(borderColour, BorderPoints * pt));
    p.setBrush(plotColour);
    p.drawRect(l.plot);
    p.setBrush(Qt::NoBrush);

    const qint64 span = set.end - set.start;
    const double perSecond = span > 0 ? width / double(span) : 0.0;
    const double perVolt = height * VoltFraction;
    const auto xOf = [&](qint64 t) { return left + double(t - set.start) * perSecond; };

    const QPen grid(gridColour, GridPoints * pt, Qt::DashDotDotLine);
    p.setPen(grid);
    for (int i = 0; i <= Divisions; ++i) {
        const double x = right - i * (width / Divisions);
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    for (int i = 1; i < FullScaleVolts; ++i)
        p.drawLine(QPointF(left, top + i * perVolt), QPointF(right, top + i * perVolt));

    // The cells only: the last curve is the total voltage, on another scale.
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
        p.setPen(QPen(colour, (printing ? PrintLinePoints : CurveLinePoints) * pt));
        p.drawPolyline(line);
        if (perSecond == 0.0)
            p.drawPoint(line.first());  // one point, or one time: a dot, not an empty line
    }

    for (const ChartLabel &label : l.labels) {
        const bool curve = label.curve >= 0;
        p.setFont(curve ? l.curveFont : l.scaleFont);
        p.setPen(curve && !printing ? curveColour(label.curve % CurveColours) : QColor(Qt::black));
        p.drawText(label.baseline, label.text);
    }

    p.setPen(QPen(gridColour, GridPoints * pt));
    const double r = MarkerPoints * pt;
    for (qint64 t : set.curves.first().times)
        p.drawEllipse(QPointF(xOf(t), bottom), r, r);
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
        // The page at its own resolution: sizes in points read alike in both modes.
        QPainter p(&pdf);
        d.draw(p, QRect(0, 0, pdf.width(), pdf.height()), printing);
    }
    if (!f.commit())
        return saveFailedText();
    return {};
}

}  // namespace vlm::px30
