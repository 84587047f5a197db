#pragma once
#include "devices/px30file.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <array>
#include <optional>

class QPainter;
class QPaintDevice;

// The drawing of a PX30 curve group: the cell voltages over time on a fixed 0 to 15 V
// scale. One routine draws the screen, the printed page, PNG and PDF alike; print mode
// draws everything black with wide lines for a printer's resolution.
namespace vlm::px30 {

constexpr int Divisions = 10;     // time divisions
constexpr int FullScaleVolts = 15;
constexpr int CurveColours = 255;
// The curve window's drawing rectangle on screen.
constexpr QRect ScreenRect{0, 0, 891, 561};

QColor curveColour(int i);

// A text of the drawing and the box it covers, in the drawing's device pixels.
struct ChartLabel
{
    QString text;
    QPointF baseline;  // where its baseline begins
    QRectF box;
    int curve = -1;    // the cell of a "#n" label, -1 for the scale and the times
};

// Where everything of a drawing stands. Sizes are in points (a device's resolution turns
// them into pixels) or fractions of the plot, so the drawing reads alike on a screen, a
// PNG and a 1200 dpi printer: every label inside the rectangle, none over another.
struct ChartLayout
{
    QRectF plot;
    double pixelsPerPoint = 1;
    QFont scaleFont;  // the volts and the times
    QFont curveFont;  // the "#n" labels
    QList<ChartLabel> labels;
};

struct CurveDrawing
{
    CurveSet set;
    QColor background = Qt::white;
    bool transparent = false;
    QColor plotColour = Qt::white;
    QColor borderColour = Qt::black;
    QColor gridColour = QColor(150, 150, 150);
    std::array<bool, Cells> visible = [] {
        std::array<bool, Cells> a{};
        a.fill(true);
        return a;
    }();

    void draw(QPainter &p, const QRect &rect, bool printing) const;
    // The drawing into `rect` on a device of `dpi` dots per inch.
    ChartLayout layout(const QRect &rect, double dpi) const;
    // The plot area inside `rect`: 5 % of the width and height off each side.
    static QRect plotRect(const QRect &rect);
    // The time at `point` of a drawing into `rect`; nothing outside its plot area. A group
    // whose points all share one time gives its start time everywhere.
    std::optional<qint64> timeAt(const QPoint &point, const QRect &rect) const;
};

// "1,3,5-7": cells 1..40; empty for anything else.
QList<int> hideList(const QString &text);
// Draws in print mode onto a whole page (a printer, a PDF writer).
void paintPage(const CurveDrawing &d, QPaintDevice &page);
// The drawing into files, each written whole or not at all; the failure text, or empty.
// A PNG is the screen's rectangle, or an A4 page at 300 dpi in print mode; a PDF is one
// A4 landscape page, drawn at its own resolution in either mode.
QString renderPng(const CurveDrawing &d, const QString &path, bool printing);
QString renderPdf(const CurveDrawing &d, const QString &path, bool printing);

}  // namespace vlm::px30
