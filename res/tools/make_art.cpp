// Draws the main picture, the application icon, the lamp icons, the alarm icons and the
// leak-monitor icons.
// Usage: QT_QPA_PLATFORM=offscreen make_art <res-dir>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Renders the program's pictures offscreen with QPainter and writes them as PNG files under the
// directory named on the command line. main creates a QGuiApplication before any drawing, since
// fonts and painting on images need one. It then calls each drawing function in turn and hands the
// image to save, which reports a failed write on stderr without stopping the run. The lamp, alarm
// and leak icons are drawn on a 128-unit canvas and smoothly scaled down to 32 px. The application
// icon instead scales the painter, so each theme size is rendered at its own resolution. All text
// goes through font, which asks for the one family named in kFamily; main only warns when that
// family is missing.
const char *kFamily = "WenQuanYi Micro Hei";

// Sets the size in pixels rather than points, so text keeps the same size in the image whatever
// the screen's resolution.
QFont font(int pixelSize, bool bold = false)
{
    QFont f(QString::fromLatin1(kFamily));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Without hinting, glyph outlines are not snapped to the pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A device on the bus: a rounded box with a small glyph-like pictogram and a label.
void drawDevice(QPainter &p, const QRectF &box, const QString &label, const QColor &accent, int kind)
{
    p.setPen(QPen(QColor(150, 190, 235), 1.4));
    // Runs from the box's top edge to its bottom edge: lighter blue at the top, darker at the
    // bottom.
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(36, 70, 118));
    g.setColorAt(1, QColor(20, 42, 78));
    p.setBrush(g);
    p.drawRoundedRect(box, 6, 6);

    // status lamp
    p.setPen(Qt::NoPen);
    // The lamp sits 9 units in from the top-right corner. The gradient's radius of 5 is larger
    // than the drawn disc of 3.5, so the disc shows the lightened centre fading towards the accent
    // colour without reaching it fully.
    QRadialGradient lamp(box.right() - 9, box.top() + 9, 5);
    lamp.setColorAt(0, accent.lighter(170));
    lamp.setColorAt(1, accent);
    p.setBrush(lamp);
    p.drawEllipse(QPointF(box.right() - 9, box.top() + 9), 3.5, 3.5);

    // pictogram
    const QPointF c(box.center().x(), box.top() + box.height() * 0.42);
    p.setPen(QPen(QColor(205, 225, 250), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // mainPicture passes each device's index, 0 to 5, as kind, so the sixth device (index 5) and
    // any other value fall to the water drop.
    switch (kind) {
    case 0: {  // thermometer
        p.drawRoundedRect(QRectF(c.x() - 3, c.y() - 12, 6, 17), 3, 3);
        p.setBrush(QColor(230, 90, 80));
        p.drawEllipse(c + QPointF(0, 8), 5, 5);
        break;
    }
    case 1: {  // switch contacts
        p.drawLine(c + QPointF(-12, 4), c + QPointF(-4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(6, -5));
        p.drawLine(c + QPointF(6, 4), c + QPointF(12, 4));
        p.setBrush(QColor(205, 225, 250));
        p.drawEllipse(c + QPointF(-4, 4), 1.8, 1.8);
        p.drawEllipse(c + QPointF(6, 4), 1.8, 1.8);
        break;
    }
    case 2: {  // snowflake for the air conditioner
        // Three passes rotated by 0, 60 and 120 degrees each draw one full line, giving six arms.
        // save and restore undo the translate and rotate before the next pass.
        for (int i = 0; i < 3; ++i) {
            p.save();
            p.translate(c);
            p.rotate(60 * i);
            p.drawLine(QPointF(0, -11), QPointF(0, 11));
            p.drawLine(QPointF(-3, -8), QPointF(0, -5));
            p.drawLine(QPointF(3, -8), QPointF(0, -5));
            p.drawLine(QPointF(-3, 8), QPointF(0, 5));
            p.drawLine(QPointF(3, 8), QPointF(0, 5));
            p.restore();
        }
        break;
    }
    case 3: {  // battery
        p.drawRect(QRectF(c.x() - 12, c.y() - 6, 22, 12));
        p.drawRect(QRectF(c.x() + 10, c.y() - 3, 3, 6));
        p.setBrush(QColor(110, 210, 120));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - 10, c.y() - 4, 12, 8));
        break;
    }
    case 4: {  // meter dial
        QRectF dial(c.x() - 12, c.y() - 9, 24, 24);
        // Qt's arc angles are in sixteenths of a degree: the arc starts at 20 degrees and sweeps
        // 140 degrees, forming the top of the dial.
        p.drawArc(dial, 20 * 16, 140 * 16);
        p.drawLine(c + QPointF(0, 3), c + QPointF(7, -5));
        break;
    }
    default: {  // water drop
        QPainterPath drop;
        drop.moveTo(c + QPointF(0, -12));
        drop.cubicTo(c + QPointF(10, 0), c + QPointF(9, 10), c + QPointF(0, 10));
        drop.cubicTo(c + QPointF(-9, 10), c + QPointF(-10, 0), c + QPointF(0, -12));
        p.setBrush(QColor(90, 170, 240));
        p.drawPath(drop);
        break;
    }
    }

    p.setPen(QColor(215, 230, 250));
    // The longest English word still fits the box.
    QFont f = font(11);
    while (f.pointSizeF() > 7 && QFontMetricsF(f).horizontalAdvance(label) > box.width() - 4)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    p.setFont(f);
    // The label occupies a 16-unit band whose top is 18 units above the box's bottom edge.
    p.drawText(QRectF(box.left(), box.bottom() - 18, box.width(), 16), Qt::AlignCenter, label);
}

// The windows picture in Chinese, or with its words in English for the English interface.
QImage mainPicture(bool english)
{
    // An opaque format is enough because the background gradient below covers every pixel.
    QImage img(530, 280, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The gradient runs diagonally from the top-left corner to the bottom-right corner.
    QLinearGradient bg(0, 0, 530, 280);
    bg.setColorAt(0, QColor(10, 32, 72));
    bg.setColorAt(0.55, QColor(14, 52, 104));
    bg.setColorAt(1, QColor(6, 22, 52));
    p.fillRect(img.rect(), bg);

    // faint grid, like a measurement screen
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // The line at 530 falls on the image's edge. With 20-unit steps, the lines come out at 0, 20,
    // …, 520 across and 0, 20, …, 280 down.
    for (int x = 0; x <= 530; x += 20)
        p.drawLine(x, 0, x, 280);
    for (int y = 0; y <= 280; y += 20)
        p.drawLine(0, y, 530, y);

    // a soft glow behind the title
    QRadialGradient glow(265, 70, 220);
    // The glow fades from partly transparent blue at its centre (265, 70) to fully transparent at
    // radius 220, so the backdrop shows through at the edge.
    glow.setColorAt(0, QColor(80, 150, 255, 60));
    glow.setColorAt(1, QColor(80, 150, 255, 0));
    p.fillRect(img.rect(), glow);

    // title
    p.setFont(font(38, true));
    // The title is drawn first in translucent black 2 units lower and to the right as a shadow,
    // then in near-white on top.
    p.setPen(QColor(0, 0, 0, 90));
    // fromUtf8 expects the source file's string literals to be UTF-8.
    const QString title = english ? QStringLiteral("VLM Test Utility") : QString::fromUtf8("VLM综合测试软件");
    p.drawText(QRectF(2, 30, 530, 56), Qt::AlignCenter, title);
    p.setPen(QColor(245, 250, 255));
    p.drawText(QRectF(0, 28, 530, 56), Qt::AlignCenter, title);
    p.setFont(font(13));
    p.setPen(QColor(160, 195, 235));
    p.drawText(QRectF(0, 86, 530, 22), Qt::AlignCenter,
               english ? QStringLiteral("Commissioning · Parameter search · Monitoring")
                       : QString::fromUtf8("现场设备调试 · 参数搜索 · 数据监测"));

    // the bus: two conductors (A and B) running across the picture
    const qreal busY = 150;
    // The device spacing below is also computed from these two ends, so moving them moves the
    // devices with the bus.
    const qreal left = 78, right = 508;
    p.setPen(QPen(QColor(250, 200, 70), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, busY), QPointF(right, busY));
    p.setPen(QPen(QColor(120, 200, 255), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, busY + 7), QPointF(right, busY + 7));
    p.setFont(font(10));
    p.setPen(QColor(250, 200, 70));
    // The A label sits above the upper conductor and the B label below the lower one, both 12
    // units in from the right end.
    p.drawText(QPointF(right - 12, busY - 5), QStringLiteral("A"));
    p.setPen(QColor(120, 200, 255));
    p.drawText(QPointF(right - 12, busY + 20), QStringLiteral("B"));

    // the PC at the head of the line
    {
        // The screen's right edge is at x 68. The cable drawn below leaves from there, runs to the
        // bus's left end, then drops to the B conductor at busY + 7.
        QRectF screen(18, busY - 30, 50, 36);
        p.setPen(QPen(QColor(150, 190, 235), 1.4));
        p.setBrush(QColor(24, 48, 88));
        p.drawRoundedRect(screen, 4, 4);
        p.setBrush(QColor(60, 140, 230));
        p.setPen(Qt::NoPen);
        p.drawRect(screen.adjusted(5, 5, -5, -8));
        p.setPen(QPen(QColor(150, 190, 235), 1.4));
        p.drawLine(QPointF(43, busY + 6), QPointF(43, busY + 14));
        p.drawLine(QPointF(31, busY + 14), QPointF(55, busY + 14));
        p.setPen(QPen(QColor(200, 215, 235), 1.6));
        p.drawLine(QPointF(68, busY - 12), QPointF(left, busY - 12));
        p.drawLine(QPointF(left, busY - 12), QPointF(left, busY + 7));
        p.setPen(QColor(160, 195, 235));
        p.setFont(font(10));
        p.drawText(QRectF(4, busY + 18, 80, 16), Qt::AlignCenter, QStringLiteral("RS-485"));
    }

    // devices hanging on the line
    struct Dev { const char *label; const char *english; QColor accent; };
    // Each entry holds the Chinese label, the English label and the lamp colour. The order also
    // selects each device's pictogram through its index.
    const Dev devs[] = {
        {"温湿度", "Temp/RH", QColor(90, 210, 110)},  {"开关量", "Switches", QColor(90, 210, 110)},
        {"空调", "A/C", QColor(230, 80, 70)},         {"电池", "Battery", QColor(90, 210, 110)},
        {"电量", "Meters", QColor(90, 210, 110)},     {"水浸", "Leak", QColor(90, 210, 110)},
    };
    const int n = int(sizeof devs / sizeof devs[0]);
    // Worked example: the row spans from left + 24 = 102 to right − 14 = 494, which is 392 wide.
    // The six boxes take 6 × 56 = 336, so gap = 56 / 5 = 11.2. The last box then starts at 102 + 5
    // × 67.2 = 438 and ends exactly at 494.
    const qreal w = 56, gap = (right - 14 - (left + 24) - n * w) / (n - 1);
    for (int i = 0; i < n; ++i) {
        const qreal x = left + 24 + i * (w + gap);
        const qreal cx = x + w / 2;
        // top is 184, and each box is 66 units high, so the boxes end at 250, inside the image's
        // 280.
        const qreal top = busY + 34;
        p.setPen(QPen(QColor(250, 200, 70), 1.5));
        // Each device taps the A conductor 3 units left of its centre and the B conductor 3 units
        // right of it. The dots drawn next mark the joints.
        p.drawLine(QPointF(cx - 3, busY), QPointF(cx - 3, top));
        p.setPen(QPen(QColor(120, 200, 255), 1.5));
        p.drawLine(QPointF(cx + 3, busY + 7), QPointF(cx + 3, top));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 70));
        p.drawEllipse(QPointF(cx - 3, busY), 2.6, 2.6);
        p.setBrush(QColor(120, 200, 255));
        p.drawEllipse(QPointF(cx + 3, busY + 7), 2.6, 2.6);
        // Both labels go through fromUtf8; the English ones are plain ASCII, which decodes the
        // same way.
        drawDevice(p, QRectF(x, top, w, 66), QString::fromUtf8(english ? devs[i].english : devs[i].label), devs[i].accent, i);
    }

    // a few bytes travelling the line
    p.setFont(font(9));
    p.setPen(QColor(150, 200, 255, 150));
    // These byte strings are fixed decorative text and are drawn as they stand.
    p.drawText(QPointF(150, busY - 8), QStringLiteral("01 04 00 00 00 02 71 CB"));
    p.drawText(QPointF(330, busY - 8), QStringLiteral("14 3E 00 01 ..."));
    return img;
}

// Drawn on a 128-unit canvas scaled to the size asked, so every icon size stays sharp.
QImage appIcon(int size = 128)
{
    // The premultiplied ARGB format keeps the corners outside the rounded square transparent once
    // filled.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Worked example: for size 16 the factor is 0.125, so the 120-unit square becomes 15 px.
    p.scale(size / 128.0, size / 128.0);

    // The 4-unit inset leaves room for half of the 3-unit border pen on every side.
    QRectF r(4, 4, 120, 120);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(36, 98, 190));
    g.setColorAt(1, QColor(10, 34, 84));
    p.setPen(QPen(QColor(170, 205, 250), 3));
    p.setBrush(g);
    p.drawRoundedRect(r, 22, 22);

    // two bus conductors with three nodes
    p.setPen(QPen(QColor(250, 200, 70), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 84), QPointF(108, 84));
    p.setPen(QPen(QColor(120, 200, 255), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 97), QPointF(108, 97));
    // Three small boxes hang under the lower conductor at x 34, 64 and 94, each with a green dot
    // at its middle.
    for (qreal x : {34.0, 64.0, 94.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 245, 255));
        p.drawRoundedRect(QRectF(x - 9, 99, 18, 14), 3, 3);
        p.setBrush(QColor(90, 210, 110));
        p.drawEllipse(QPointF(x, 106), 3, 3);
    }

    // The 40-pixel font is given in canvas units, so the painter's scale shrinks it along with the
    // rest.
    p.setFont(font(40, true));
    p.setPen(QColor(0, 0, 0, 80));
    p.drawText(QRectF(2, 18, 128, 52), Qt::AlignCenter, QStringLiteral("VLM"));
    p.setPen(QColor(250, 252, 255));
    p.drawText(QRectF(0, 16, 128, 52), Qt::AlignCenter, QStringLiteral("VLM"));
    return img;
}

// When on is false, only the black disc and the white ring are drawn and lit is never read; main
// passes an invalid QColor in that case.
QImage lamp(const QColor &lit, bool on)
{
    // Drawn at 4x and scaled down for clean edges at 32 px.
    QImage big(128, 128, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(64, 64);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, 62, 62);
    if (on) {
        // The gradient's centre is offset up and to the left of the disc's centre, which makes the
        // lamp look lit from that side. The white ellipse drawn afterwards adds a highlight.
        QRadialGradient g(QPointF(52, 50), 56);
        g.setColorAt(0, lit.lighter(190));
        g.setColorAt(0.45, lit);
        g.setColorAt(1, lit.darker(220));
        p.setBrush(g);
        p.drawEllipse(c, 48, 48);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(48, 44), 14, 10);
    }
    // The ring's radius of 50 with a 9-unit pen covers the edge of the 48-radius lit disc and the
    // gap to the black rim.
    p.setPen(QPen(Qt::white, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 50, 50);
    // Painting must be finished before the image is scaled.
    p.end();
    // The image goes from 128 to 32, a factor of 4, so all widths drawn above shrink by 4; for
    // example, the 9-unit ring becomes about 2 px.
    return big.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The alarm-state pictures of the fire-alarm sensor, drawn at 4x and scaled to 32 px:
// 143 normal, 144 unknown, 145 above the upper limit, 146 rising too fast, 147 fire.
QImage alarmIcon(int icon)
{
    QImage big(128, 128, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(64, 64);
    // Icons 143, 144, 145 and 147 use this shaded disc with a darker rim. Icon 146 draws a
    // triangle instead. Any number outside 143–147 gives a fully transparent 32 px image.
    const auto disc = [&](const QColor &colour) {
        QRadialGradient g(QPointF(50, 44), 80);
        g.setColorAt(0, colour.lighter(140));
        g.setColorAt(1, colour.darker(130));
        p.setPen(QPen(colour.darker(180), 5));
        p.setBrush(g);
        p.drawEllipse(c, 58, 58);
    };
    // The 14-unit stroke becomes 3.5 px after the 4× reduction.
    const QPen white(Qt::white, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case 143: {  // a white tick on green
        disc(QColor(40, 170, 60));
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(34, 66);
        tick.lineTo(56, 88);
        tick.lineTo(96, 42);
        p.drawPath(tick);
        break;
    }
    case 144: {  // a question mark on grey
        disc(QColor(135, 140, 150));
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        QPainterPath q;
        q.moveTo(44, 48);
        q.cubicTo(44, 22, 86, 22, 86, 46);
        q.cubicTo(86, 62, 64, 62, 64, 78);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(64, 100), 9, 9);
        break;
    }
    case 145: {  // a full thermometer under an upward arrow, on orange
        disc(QColor(235, 120, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The white rounded tube and bulb form the thermometer's outline. The red tube and bulb
        // drawn next fill it, inset by 6 units.
        p.drawRoundedRect(QRectF(42, 22, 24, 70), 12, 12);
        p.drawEllipse(QPointF(54, 94), 18, 18);
        p.setBrush(QColor(210, 20, 20));
        p.drawRoundedRect(QRectF(48, 30, 12, 64), 6, 6);
        p.drawEllipse(QPointF(54, 94), 12, 12);
        QPainterPath arrow;
        arrow.moveTo(92, 24);
        arrow.lineTo(108, 48);
        arrow.lineTo(98, 48);
        arrow.lineTo(98, 74);
        arrow.lineTo(86, 74);
        arrow.lineTo(86, 48);
        arrow.lineTo(76, 48);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case 146: {  // a steeply rising line on an amber warning triangle
        QPainterPath tri;
        tri.moveTo(64, 8);
        tri.lineTo(122, 114);
        tri.lineTo(6, 114);
        tri.closeSubpath();
        QLinearGradient g(QPointF(64, 8), QPointF(64, 114));
        g.setColorAt(0, QColor(255, 215, 70));
        g.setColorAt(1, QColor(235, 160, 0));
        p.setPen(QPen(QColor(150, 95, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(tri);
        // The rise ends at (90, 50). The red triangle drawn after it points up and to the right
        // from there as the arrowhead.
        QPainterPath rise;
        rise.moveTo(28, 100);
        rise.lineTo(52, 88);
        rise.lineTo(66, 94);
        rise.lineTo(90, 50);
        p.setPen(QPen(QColor(190, 20, 20), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rise);
        QPainterPath head;
        head.moveTo(98, 36);
        head.lineTo(100, 64);
        head.lineTo(78, 52);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(190, 20, 20));
        p.drawPath(head);
        break;
    }
    case 147: {  // a flame on red
        disc(QColor(205, 25, 25));
        QPainterPath flame;
        flame.moveTo(64, 16);
        flame.cubicTo(74, 40, 98, 52, 96, 78);
        flame.cubicTo(94, 100, 78, 110, 64, 110);
        flame.cubicTo(48, 110, 32, 100, 32, 80);
        flame.cubicTo(32, 62, 44, 56, 48, 42);
        flame.cubicTo(54, 54, 56, 60, 60, 64);
        flame.cubicTo(66, 50, 70, 34, 64, 16);
        QLinearGradient g(QPointF(64, 16), QPointF(64, 110));
        g.setColorAt(0, QColor(255, 150, 20));
        g.setColorAt(1, QColor(255, 230, 60));
        p.setPen(QPen(QColor(255, 245, 200), 4));
        p.setBrush(g);
        p.drawPath(flame);
        QPainterPath core;
        core.moveTo(64, 62);
        core.cubicTo(72, 76, 80, 84, 78, 94);
        core.cubicTo(76, 104, 52, 104, 50, 94);
        core.cubicTo(50, 84, 60, 78, 64, 62);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 215));
        p.drawPath(core);
        break;
    }
    }
    p.end();
    return big.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The channel pictures of the water-leak monitor, drawn at 4x and scaled to 32 px:
// 182 a green disc (normal), 178 a red ball (leak), 181 a white disc with a red cross
// (line break).
QImage leakIcon(int icon)
{
    // Only 178, 181 and 182 draw anything; any other number gives a transparent 32 px image.
    QImage big(128, 128, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(64, 64);
    switch (icon) {
    case 182: {
        QRadialGradient g(QPointF(50, 46), 78);
        g.setColorAt(0, QColor(120, 230, 120));
        g.setColorAt(1, QColor(20, 140, 40));
        p.setPen(QPen(QColor(10, 90, 25), 5));
        p.setBrush(g);
        p.drawEllipse(c, 58, 58);
        break;
    }
    case 178: {
        QRadialGradient g(QPointF(46, 42), 84);
        g.setColorAt(0, QColor(255, 170, 160));
        g.setColorAt(0.35, QColor(230, 30, 25));
        g.setColorAt(1, QColor(110, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, 60, 60);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(44, 38), 16, 11);
        break;
    }
    case 181: {
        p.setPen(QPen(QColor(120, 120, 120), 5));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 58, 58);
        p.setPen(QPen(QColor(215, 20, 20), 16, Qt::SolidLine, Qt::RoundCap));
        // Two diagonals from (36, 36) to (92, 92) and from (92, 36) to (36, 92) form the cross
        // inside the 58-radius disc.
        p.drawLine(QPointF(36, 36), QPointF(92, 92));
        p.drawLine(QPointF(92, 36), QPointF(36, 92));
        break;
    }
    }
    p.end();
    return big.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Returns false after naming the path on stderr, so main can keep going and still report the
// failure in its exit code.
bool save(const QImage &img, const QString &path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // The application object is created before the argument check, since the font database and
    // text drawing need it.
    QGuiApplication app(argc, argv);
    // Exit code 2 means a usage error, as opposed to 1, which means some file could not be
    // written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_art <res-dir>\n");
        return 2;
    }
    // A missing family only produces a warning; the pictures are still written with whatever font
    // Qt substitutes.
    if (!QFontDatabase::families().contains(QString::fromLatin1(kFamily)))
        std::fprintf(stderr, "warning: %s not installed; Chinese text will not render\n", kFamily);
    const QDir res(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates the directory given in argv[1] if it does not exist yet.
    res.mkpath(QStringLiteral("icons"));
    // save is called before && ok, so every file is still attempted after an earlier failure,
    // while ok keeps the failure.
    bool ok = save(mainPicture(false), res.filePath(QStringLiteral("main.png")));
    ok = save(mainPicture(true), res.filePath(QStringLiteral("main_en.png"))) && ok;
    ok = save(appIcon(), res.filePath(QStringLiteral("app.png"))) && ok;
    // The desktop entry's icon in the usual theme sizes.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // For example, size 48 gives hicolor/48x48/apps/vlm-tool.png.
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        res.mkpath(dir);
        ok = save(appIcon(size), res.filePath(dir + QStringLiteral("/vlm-tool.png"))) && ok;
    }
    ok = save(lamp(QColor(), false), res.filePath(QStringLiteral("icons/lamp_150.png"))) && ok;
    ok = save(lamp(QColor(225, 30, 25), true), res.filePath(QStringLiteral("icons/lamp_151.png"))) && ok;
    ok = save(lamp(QColor(30, 200, 50), true), res.filePath(QStringLiteral("icons/lamp_156.png"))) && ok;
    // The loop covers exactly the five numbers alarmIcon draws, and each file name carries its
    // number.
    for (int icon = 143; icon <= 147; ++icon)
        ok = save(alarmIcon(icon), res.filePath(QStringLiteral("icons/alarm_%1.png").arg(icon))) && ok;
    for (int icon : {178, 181, 182})
        ok = save(leakIcon(icon), res.filePath(QStringLiteral("icons/leak_%1.png").arg(icon))) && ok;
    // Returns 0 only if every image was written.
    return ok ? 0 : 1;
}
