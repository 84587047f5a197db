// The curve drawing rendered offscreen: each curve's pixels where its values say, none
// for a hidden curve, black in print mode, a one-page PDF; the time under the mouse from
// the drawing's own plot area; the curve window's tree, "全选" and printing.
#include "devices/px30chart.h"
#include "panels/battery/curvechart.h"
#include "panels/battery/curvedlg.h"
#include "support/promptrecorder.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

using namespace vlm;
using namespace vlm::px30;

namespace {
QByteArray word(double volts, double scale)
{
    const int w = int(volts * 32768.0 / scale + 0.5);
    return QByteArray().append(char(w >> 8)).append(char(w & 0xFF));
}

// Two points, 08:00:00 and 10:00:00: cell 1 at 7.5 V, cell 2 at 3 V, the others at 12 V.
CurveSet twoPoints()
{
    QByteArray g = QByteArray::fromHex("0220260314");
    for (const char *t : {"080000", "100000"}) {
        g += QByteArray::fromHex(t);
        for (int c = 0; c < Cells; ++c)
            g += word(c == 0 ? 7.5 : c == 1 ? 3.0 : 12.0, 17.0);
        g += word(400.0, 600.0);
    }
    return *convertGroup(g);
}

QImage render(const CurveDrawing &d, QSize size, bool printing, int dpi = 96)
{
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    image.fill(Qt::white);
    QPainter p(&image);
    d.draw(p, QRect(QPoint(0, 0), size), printing);
    return image;
}

int count(const QImage &image, QColor colour)
{
    const QRgb want = colour.rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += line[x] == want ? 1 : 0;
    }
    return n;
}

QSet<QRgb> colours(const QImage &image)
{
    QSet<QRgb> all;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            all.insert(line[x]);
    }
    return all;
}

// The y of a value in a drawing into `rect`.
int yOf(const QRect &rect, double volts)
{
    const QRect plot = CurveDrawing::plotRect(rect);
    return int(plot.bottom() - volts * (plot.bottom() - plot.top()) * 0.06666667 + 0.5);
}
}  // namespace

class TestCurveChart : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void coloursAndPlotArea()
    {
        const QList<QColor> expected{{255, 0, 0}, {206, 51, 51}, {157, 102, 102}, {108, 153, 153},
                                 {59, 204, 204}, {10, 255, 255}, {217, 50, 50}};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(curveColour(i), expected[i]);
        QCOMPARE(CurveDrawing::plotRect(ScreenRect), QRect(QPoint(44, 28), QPoint(846, 532)));
    }

    void curvesWhereTheirValuesSay()
    {
        CurveDrawing d;
        d.set = twoPoints();
        const QImage image = render(d, ScreenRect.size(), false);
        const int x = 445;
        // Cell 1 at 7.5 V in red, cell 2 at 3 V in its own colour, 2 pixels wide.
        const auto near = [&](int y, QColor c) {
            for (int dy = -2; dy <= 2; ++dy)
                if (image.pixelColor(x, y + dy) == c)
                    return true;
            return false;
        };
        QVERIFY(near(yOf(ScreenRect, 7.5), curveColour(0)));
        QVERIFY(near(yOf(ScreenRect, 3.0), curveColour(1)));
        QVERIFY(!near(yOf(ScreenRect, 5.0), curveColour(0)));
        QVERIFY(count(image, curveColour(1)) > 700);

        d.visible[1] = false;
        const QImage hidden = render(d, ScreenRect.size(), false);
        QCOMPARE(count(hidden, curveColour(1)), 0);
        QVERIFY(count(hidden, curveColour(0)) > 700);
    }

    void printModeIsBlack()
    {
        CurveDrawing d;
        d.set = twoPoints();
        const QSize page(3508, 2480);
        const QImage image = render(d, page, true, 300);
        const QRect rect(QPoint(0, 0), page);
        QCOMPARE(image.pixelColor(1754, yOf(rect, 7.5)), QColor(Qt::black));
        // 15 units wide.
        QCOMPARE(image.pixelColor(1754, yOf(rect, 7.5) + 6), QColor(Qt::black));
        QCOMPARE(image.pixelColor(1754, yOf(rect, 3.0)), QColor(Qt::black));
        const QSet<QRgb> used = colours(image);
        for (int c = 0; c < 12; ++c)
            QVERIFY(!used.contains(curveColour(c).rgb()));
    }

    // The labels of an A4 page at 96, 300 and 1200 dpi and of the screen's rectangle: each
    // inside the picture, none over another, whether the curves end apart or all at one
    // voltage, and of a size one can read (at least 6 points).
    void labelsInsideThePageAtEveryResolution_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("together");
        for (int dpi : {96, 300, 1200})
            for (bool together : {false, true})
                QTest::addRow("A4 at %d dpi, %s", dpi, together ? "all at 12 V" : "apart") << dpi << false << together;
        QTest::newRow("screen, apart") << 96 << true << false;
        QTest::newRow("screen, all at 12 V") << 96 << true << true;
    }
    void labelsInsideThePageAtEveryResolution()
    {
        QFETCH(int, dpi);
        QFETCH(bool, screen);
        QFETCH(bool, together);
        CurveDrawing d;
        d.set = twoPoints();
        if (!together) {
            // 40 cells ending from 1 V up to 14 V.
            for (int c = 0; c < Cells; ++c)
                d.set.curves[c].values.last() = float(1.0 + c * 13.0 / (Cells - 1));
        }
        const QRect page = screen ? ScreenRect : QRect(0, 0, int(297 / 25.4 * dpi + 0.5), int(210 / 25.4 * dpi + 0.5));
        const ChartLayout l = d.layout(page, dpi);
        QCOMPARE(l.labels.size(), 16 + 2 + Cells);
        for (int i = 0; i < l.labels.size(); ++i) {
            const ChartLabel &a = l.labels[i];
            QVERIFY2(QRectF(page).contains(a.box), qPrintable(a.text));
            QVERIFY2(a.box.height() >= 6 * dpi / 72.0, qPrintable(a.text));
            for (int j = i + 1; j < l.labels.size(); ++j)
                QVERIFY2(!a.box.intersects(l.labels[j].box), qPrintable(a.text + " over " + l.labels[j].text));
        }
        // Drawn where the layout says: ink in every label's box (a 1200 dpi page goes to a
        // PDF, too large a picture to look into).
        if (dpi <= 300) {
            const QImage image = render(d, page.size(), false, dpi);
            for (const ChartLabel &a : l.labels) {
                bool ink = false;
                const QRect box = a.box.toAlignedRect() & image.rect();
                for (int y = box.top(); y <= box.bottom() && !ink; ++y)
                    for (int x = box.left(); x <= box.right() && !ink; ++x)
                        ink = image.pixelColor(x, y) != QColor(Qt::white) && image.pixelColor(x, y).lightness() < 200;
                QVERIFY2(ink, qPrintable(a.text));
            }
        } else {
            QCOMPARE(renderPdf(d, dir.filePath("at1200.pdf"), true), QString());
        }
        // Each "#n" in the right margin, beside its curve's end when there is room.
        for (const ChartLabel &a : l.labels)
            if (a.curve >= 0)
                QVERIFY2(a.box.left() > l.plot.right(), qPrintable(a.text));
        if (!together) {
            const double perVolt = l.plot.height() / 15.0;
            for (const ChartLabel &a : l.labels)
                if (a.curve >= 0)
                    QVERIFY2(std::abs(a.box.center().y() - (l.plot.bottom() - d.set.curves[a.curve].values.last() * perVolt))
                                 < 2 * a.box.height(),
                             qPrintable(a.text));
        }
    }

    // The PDF without print mode is the page at its own resolution, not the screen's
    // drawing blown up: its scale's labels as tall as on a printed page.
    void pdfWithoutPrintModeIsNotScaledUp()
    {
        CurveDrawing d;
        d.set = twoPoints();
        const QRect page(0, 0, 3508, 2480);
        // 12 points at 300 dpi: about 50 pixels, where 3.9 times that ran off the page.
        const double tall = d.layout(page, 300).labels.first().box.height();
        QVERIFY2(tall > 40 && tall < 80, qPrintable(QString::number(tall)));
        QCOMPARE(renderPdf(d, dir.filePath("screen.pdf"), false), QString());
        QVERIFY(QFile(dir.filePath("screen.pdf")).size() > 1000);
    }

    void emptyGroupDrawsOnlyTheBackground()
    {
        CurveDrawing d;
        d.background = QColor(1, 2, 3);
        const QImage image = render(d, ScreenRect.size(), false);
        QCOMPARE(count(image, QColor(1, 2, 3)), ScreenRect.width() * ScreenRect.height());
    }

    void pdfOfOnePage()
    {
        CurveDrawing d;
        d.set = twoPoints();
        const QString path = dir.filePath("chart.pdf");
        QCOMPARE(renderPdf(d, path, true), QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
        QCOMPARE(renderPng(d, dir.filePath("no/dir/chart.png"), false), QStringLiteral("保存文件失败!"));
    }

    void timeUnderThePoint()
    {
        CurveDrawing d;
        d.set = twoPoints();
        const QRect plot = CurveDrawing::plotRect(ScreenRect);
        QCOMPARE(timeText(*d.timeAt(plot.topLeft(), ScreenRect)), QStringLiteral("08:00:00"));
        QCOMPARE(timeText(*d.timeAt(plot.bottomRight(), ScreenRect)), QStringLiteral("10:00:00"));
        QCOMPARE(timeText(*d.timeAt(plot.center(), ScreenRect)), QStringLiteral("09:00:00"));
        QCOMPARE(timeText(*d.timeAt(plot.center() - QPoint(1, 0), ScreenRect)), QStringLiteral("08:59:51"));
        QVERIFY(!d.timeAt(plot.topLeft() - QPoint(1, 0), ScreenRect));
        QVERIFY(!d.timeAt(plot.bottomRight() + QPoint(0, 1), ScreenRect));
        // All points at one time: the start time, never a division by zero.
        d.set.end = d.set.start;
        QCOMPARE(timeText(*d.timeAt(plot.center(), ScreenRect)), QStringLiteral("08:00:00"));
        const QImage image = render(d, ScreenRect.size(), false);
        QVERIFY(count(image, curveColour(0)) > 0);
    }

    void hideLists()
    {
        QCOMPARE(hideList("1,3,5-7"), (QList<int>{1, 3, 5, 6, 7}));
        QVERIFY(hideList("0").isEmpty());
        QVERIFY(hideList("41").isEmpty());
        QVERIFY(hideList("7-5").isEmpty());
        QVERIFY(hideList("a").isEmpty());
    }

    void windowTreeAndPrinting()
    {
        PromptRecorder prompts;
        CCurveDlg dlg;
        dlg.setCurveSet(twoPoints());
        dlg.showFor(QStringLiteral("2026-03-14 08:00:00.bin"));
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("2026-03-14 08:00:00.bin"));
        QTreeWidget *tree = dlg.tree();
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("曲线组"));
        // The group's tick follows its batteries': all drawn at first.
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 40);
        QCOMPARE(dlg.cellItem(39)->text(0), QStringLiteral("电池40"));

        // The third cell twice: as it was; the root: nothing.
        dlg.toggleItem(dlg.cellItem(2));
        QVERIFY(!dlg.chart()->isCurveVisible(2));
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
        dlg.toggleItem(dlg.cellItem(2));
        QVERIFY(dlg.chart()->isCurveVisible(2));
        dlg.toggleItem(tree->topLevelItem(0));
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        for (int i = 0; i < Cells; ++i)
            QVERIFY(dlg.chart()->isCurveVisible(i));

        auto *all = dlg.findChild<QCheckBox *>("selectAll");
        all->click();
        for (int i = 0; i < Cells; ++i)
            QVERIFY(!dlg.chart()->isCurveVisible(i));
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
        dlg.toggleItem(dlg.cellItem(4));
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
        // Shown again: the ticks follow what is drawn.
        dlg.accept();
        dlg.showFor(QStringLiteral("x.bin"));
        QCOMPARE(dlg.cellItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(dlg.cellItem(4)->checkState(0), Qt::Checked);

        // The time under the mouse.
        auto *time = dlg.findChild<QLineEdit *>("time");
        const QPoint plotCentre = CurveDrawing::plotRect(ScreenRect).center();
        // Sent, not moved: a cursor moved by the test does not reach every window system.
        auto hover = [&](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, dlg.chart()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(dlg.chart(), &move);
        };
        hover(plotCentre);
        QTRY_COMPARE(time->text(), QStringLiteral("09:00:00"));
        hover(QPoint(5, 5));
        QTRY_COMPARE(time->text(), QString());

        // Printing: cancelled prints nothing; OK prints one page.
        auto *print = dlg.findChild<QPushButton *>("print");
        const QString pdf = dir.filePath("printed.pdf");
        prompts.onPrint = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(prompts.printDialogs, 1);
        QVERIFY(!QFile::exists(pdf));
        prompts.printAnswer = true;
        QTest::mouseClick(print, Qt::LeftButton);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    }
};

QTEST_MAIN(TestCurveChart)
#include "tst_curvechart.moc"
