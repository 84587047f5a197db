// The curve window's chart painted with a full group: 255 points of 41 curves (40 drawn),
// as the widget paints itself on screen, and in print mode onto an A4 page at 300 dpi.
// Goal: a screen paint within 16 ms (one frame).
//   bench_curvechart [--rounds N]

#include "panels/battery/curvechart.h"
#include "sim/px30sim.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vlm;

namespace {
struct Stats
{
    double median, worst;
};

Stats timeRounds(int rounds, const std::function<void()> &paint)
{
    std::vector<double> ms;
    paint();  // warm the font and glyph caches
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        paint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}
}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 50;
    if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i >= 0 && i + 1 < args.size())
        rounds = std::max(1, args[i + 1].toInt());

    const QByteArray group =
        sim::Px30Device::makeGroup(QDateTime(QDate(2026, 3, 14), QTime(7, 30, 0)), 255, 30, 12.9);
    CCurveChart chart;
    chart.setCurveSet(*px30::convertGroup(group));
    chart.resize(px30::ScreenRect.size());

    // The widget's own paint: render() runs its paintEvent into the image.
    QImage screen(chart.size(), QImage::Format_ARGB32_Premultiplied);
    const Stats s = timeRounds(rounds, [&] { chart.render(&screen); });
    QImage page(3508, 2480, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    const Stats p = timeRounds(std::max(1, rounds / 5), [&] {
        page.fill(Qt::white);
        QPainter painter(&page);
        chart.draw(painter, page.rect(), true);
    });
    std::printf("points=255 curves=41 rounds=%d\n", rounds);
    std::printf("screen paint: median %.2f ms, worst %.2f ms (goal 16 ms)\n", s.median, s.worst);
    std::printf("print page (3508x2480): median %.2f ms, worst %.2f ms\n", p.median, p.worst);
    return s.median <= 16.0 ? 0 : 1;
}
