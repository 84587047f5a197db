// The tools every panel shares: the trend of its readings, CSV export of its lists and
// tables, and the fields it remembers from one run to the next.
#include "app/maindlg.h"
#include "panels/aircon/vr90dlg.h"
#include "panels/battery/multiunitdlg.h"
#include "panels/battery/px30dlg.h"
#include "panels/panelsettings.h"
#include "panels/temperature/kx310dlg.h"
#include "panels/temperature/kx315dlg.h"
#include "panels/temperature/nv27dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/csvexport.h"
#include "widgets/reporttable.h"
#include "widgets/trendplot.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

using namespace vlm;
using vlm::sim::Kx310Device;

namespace {
// Control ids that PanelDriver finds on the KX310 panel; Good is read back as a count that rises
// while polling, and Address, Period, Baud and Port are the fields the tests type into, pick from
// or read.
constexpr int Button = CKx310Dlg::PlainButtonId;
constexpr int Good = 1007, Address = 1003, Period = 1006, Baud = 1001, Port = 1000;

// A spreadsheet's reading of CSV: quoted fields with doubled quotes and line breaks inside.
QList<QStringList> parseCsv(const QString &text)
{
    // Rows end only at CRLF outside quotes, so a lone CR or LF outside quotes stays in the field.
    // Inside quotes every character, CRLF included, is kept. `any` records whether the current row
    // has begun, so a trailing CRLF adds no empty last row: "a,b\r\n" gives the single row {a, b},
    // and empty text gives no rows.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote, and i skips the second
            // one. For example, "说 ""停机""" becomes 说 "停机".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                // A closing quote only leaves quoted mode. The field runs on to the next comma or
                // CRLF, so any text after the quote is appended unquoted.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // Setting any here lets a row made only of "" count, giving one row with one empty
            // field.
            quoted = true;
            any = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
            any = true;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            any = false;
            ++i;
        } else {
            field += c;
            any = true;
        }
    }
    // The last row is appended only if it has content since the last CRLF, so "a\r\nb" gives {a}
    // and {b}.
    if (any)
        rows.append(row << field);
    return rows;
}

// A panel with a log list, as the log panels have.
class LogPanel : public DevicePanel
{
public:
    // logRoundTrip expects the file name proposed from this title to be LOG测试.csv, without the
    // bracket characters.
    LogPanel() : DevicePanel(nullptr, QStringLiteral("【LOG】测试"))
    {
        // The header texts start with a space, but logRoundTrip expects the exported header row
        // without it.
        list = new ReportTable({QStringLiteral(" 序号"), QStringLiteral(" 时间"), QStringLiteral(" 说明")}, {50, 150, 200},
                               this);
        (new QVBoxLayout(this))->addWidget(list);
    }
    ReportTable *list;
};

// Returns null when the view has no child action named exportCsv. Most tests check for that before
// triggering it.
QAction *exportAction(QAbstractItemView *view) { return view->findChild<QAction *>(QStringLiteral("exportCsv")); }

// A file that cannot be opened yields an empty array, so the comparisons that follow fail rather
// than crash.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestTrendCsv : public QObject
{
    Q_OBJECT

    PromptRecorder prompts;
    // One directory serves the whole test object. Files from earlier tests stay in it, so each
    // test sets its own file name.
    QTemporaryDir dir;

private slots:
    // Runs before each test. Removing the settings file keeps fields remembered by one test from
    // showing up in the next.
    void init()
    {
        prompts.messages.clear();
        prompts.saveAnswer.clear();
        QFile::remove(settingsFile());
    }

    // ---- trend ----

    void plotPutsPointsWhereTheValuesSay()
    {
        // An arbitrary epoch time in milliseconds; only the offsets from it matter below.
        const qint64 t0 = 1'700'000'000'000;
        TrendData data;
        // Ten seconds across, 0 to 10 up: the scale is exactly the data's.
        data.add(t0, {{"a", 0}, {"b", 10}});
        data.add(t0 + 5000, {{"a", 5}, {"b", 10}});
        data.add(t0 + 10000, {{"a", 10}, {"b", 0}});
        TrendPlot plot;
        plot.setData(&data);
        const QRect rect(0, 0, 600, 400);
        QImage image(rect.size(), QImage::Format_RGB32);
        {
            QPainter p(&image);
            plot.draw(p, rect);
        }
        // plotArea is the part of rect given to the data. The size check keeps the pixel sampling
        // below meaningful.
        const QRect area = plot.plotArea(rect);
        QVERIFY(area.width() > 300 && area.height() > 200);
        // The mapping: the corners of the area are the ends of both scales.
        QCOMPARE(plot.pointAt(rect, t0, 0), QPointF(area.left(), area.bottom()));
        QCOMPARE(plot.pointAt(rect, t0 + 10000, 10), QPointF(area.right(), area.top()));
        // Reads the drawn pixel where pointAt maps a reading; toPoint rounds to the nearest pixel.
        const auto colorAt = [&](qint64 t, double v) { return QColor(image.pixel(plot.pointAt(rect, t, v).toPoint())); };
        // Sums the three channel differences and treats anything under 60 as the same colour,
        // which tolerates antialiased edges.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
        };
        // Each reading's dot in its series' colour.
        struct Point { qint64 t; double v; int series; };
        // Besides the sample at t0+5000, the points lie on the drawn lines near their ends. Series
        // a rises from 0 to 5 over 5000 ms, so at t0+1 it is about 0.001, within a pixel of 0.05.
        // Series b falls from 10 to 0 over the second half, so at t0+9999 it is about 0.002.
        for (const Point &pt : {Point{t0 + 5000, 5, 0}, Point{t0 + 1, 0.05, 0}, Point{t0 + 9999, 9.99, 0},
                                Point{t0 + 5000, 10, 1}, Point{t0 + 9999, 0.01, 1}})
            QVERIFY2(near(colorAt(pt.t, pt.v), TrendPlot::seriesColor(pt.series)),
                     qPrintable(QString("t+%1 v=%2").arg(pt.t - t0).arg(pt.v)));
        // Where no reading is, the background.
        QCOMPARE(colorAt(t0 + 3500, 7), QColor(Qt::white));
        // Both points lie off every line. At t0+3500, a is at 3.5 and b at 10, far from 7. At
        // t0+6500, a is at 6.5 and b at 7, far from 3.
        QCOMPARE(colorAt(t0 + 6500, 3), QColor(Qt::white));
    }

    // The time scale at whole steps of the clock, at most six marks.
    void timeMarksAtEvenSteps_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QStringList>("marks");
        // The span is 20 s, with marks every 5 s on multiples of 5. The first mark is 10:00:50
        // because 10:00:45.300 is already past 45, and the end time 10:01:05 is itself marked.
        QTest::newRow("20 s") << QTime(10, 0, 45, 300) << QTime(10, 1, 5) << QStringList{"10:00:50", "10:00:55", "10:01:00", "10:01:05"};
        // A 2 s step puts marks on even seconds, so neither 45 nor 55 is marked.
        QTest::newRow("10 s") << QTime(10, 0, 45) << QTime(10, 0, 55) << QStringList{"10:00:46", "10:00:48", "10:00:50", "10:00:52", "10:00:54"};
        // A 2 s step gives exactly six marks, 46 through 56, and the end counts.
        QTest::newRow("12 s") << QTime(10, 0, 44, 1) << QTime(10, 0, 56) << QStringList{"10:00:46", "10:00:48", "10:00:50", "10:00:52", "10:00:54", "10:00:56"};
        // A 2 s step would give seven marks, 46 through 58, which is over six, so the step becomes
        // 5 s. Starting at 44.001 leaves out 44.
        QTest::newRow("14 s") << QTime(10, 0, 44, 1) << QTime(10, 0, 58) << QStringList{"10:00:45", "10:00:50", "10:00:55"};
        // A 10 min step gives six marks, from 10:10 to 11:00.
        QTest::newRow("an hour") << QTime(10, 7) << QTime(11, 7) << QStringList{"10:10:00", "10:20:00", "10:30:00", "10:40:00", "10:50:00", "11:00:00"};
        QTest::newRow("five hours") << QTime(7, 40) << QTime(12, 50) << QStringList{"08:00:00", "09:00:00", "10:00:00", "11:00:00", "12:00:00"};
    }
    void timeMarksAtEvenSteps()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(QStringList, marks);
        // Both ends are built on one day in local time and read back the same way, so the marks
        // compare as clock text.
        const QDate day(2026, 12, 13);
        QStringList got;
        for (qint64 t : TrendPlot::timeMarks(QDateTime(day, from).toMSecsSinceEpoch(), QDateTime(day, to).toMSecsSinceEpoch()))
            got << QDateTime::fromMSecsSinceEpoch(t).time().toString("HH:mm:ss");
        QCOMPARE(got, marks);
    }

    // Before the first reading (a panel of lamps has none) the time scale is empty: no
    // clock time or date from the epoch under the plot.
    void noTimeScaleWithoutReadings()
    {
        TrendData data;
        TrendPlot plot;
        plot.setData(&data);
        const QRect rect(0, 0, 600, 400);
        QImage image(rect.size(), QImage::Format_RGB32);
        // A white background means any dark pixel below the area must have been drawn text.
        image.fill(Qt::white);
        {
            QPainter p(&image);
            plot.draw(p, rect);
        }
        const QRect area = plot.plotArea(rect);
        int dark = 0;
        // (Below the value scale's lowest number, which reaches a little under the area.)
        for (int y = area.bottom() + 12; y < rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        // Counts the pixels darker than mid-grey from 12 px under the plot area down to the bottom
        // of rect.
        QCOMPARE(dark, 0);
    }

    void trendMemoryIsBounded()
    {
        TrendData data;
        // Adds 100 samples more than the limit, each value equal to its index.
        for (int i = 0; i < TrendData::MaxSamples + 100; ++i)
            data.add(i, {{"v", double(i)}});
        QCOMPARE(int(data.samples().size()), TrendData::MaxSamples);
        // The oldest samples are dropped first, so the first one kept holds 100.
        QCOMPARE(data.samples().front().values.first(), 100.0);
        QList<TrendData::Reading> many;
        for (int i = 0; i < TrendData::MaxSeries + 10; ++i)
            many.append({QString::number(i), 1.0});
        // Names past MaxSeries are not added; only the count of names is checked.
        data.add(1'000'000, many);
        QCOMPARE(data.names().size(), TrendData::MaxSeries);
    }

    // The largest trend there can be (a full table polled for an hour) still draws in a
    // fraction of a second, the window repainting a few times a second at most.
    void fullTrendDraws()
    {
        TrendData data;
        // Each sample carries MaxSeries readings one second apart, with each series' sine shifted
        // by s so the lines differ.
        for (int i = 0; i < TrendData::MaxSamples; ++i) {
            QList<TrendData::Reading> readings;
            for (int s = 0; s < TrendData::MaxSeries; ++s)
                readings.append({QString::number(s), std::sin(i / 50.0 + s)});
            data.add(qint64(i) * 1000, readings);
        }
        TrendPlot plot;
        plot.setData(&data);
        QImage image(800, 500, QImage::Format_RGB32);
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&image);
            plot.draw(p, image.rect());
        }
        qInfo("64 readings x 3600 samples drawn in %lld ms", t.elapsed());
        // The measured time is printed for reference; only the 1500 ms limit fails the test.
        QVERIFY(t.elapsed() < 1500);
    }

    // Polling the sensor: the trend button opens the plot of its two readings, which grows
    // while polling, stands still when paused, and exports what it shows.
    void trendWhilePolling()
    {
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        sim.bus.device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);  // -0.5 degC, 60.0 %RH
        auto p = openPanel<CKx310Dlg>(sim.port());
        PanelDriver d(p.get());
        d.type(Address, "1");
        d.type(Period, "20");
        // The trend window is opened before polling starts, so it fills from the first reply.
        QTest::mouseClick(p->findChild<QPushButton *>("trend"), Qt::LeftButton);
        auto *trend = p->findChild<TrendDlg *>("trendDlg");
        QVERIFY(trend && trend->isVisible());
        d.click(Button);
        // Waits for at least five good replies.
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 5; }, 5000));
        QCOMPARE(p->trend().names(), QStringList({"温度 (℃)", "湿度 (%RH)"}));
        const auto &last = p->trend().samples().back();
        // The fixed raw values come back as -0.5 and 60.0, in series order.
        QCOMPARE(last.values, QList<double>({-0.5, 60.0}));

        // Pausing freezes trend->shown(), while p->trend() keeps growing underneath; the wait
        // below needs four more samples.
        QTest::mouseClick(trend->findChild<QPushButton *>("trendPause"), Qt::LeftButton);
        QVERIFY(trend->isPaused());
        const size_t frozen = trend->shown().samples().size();
        QVERIFY(waitFor([&] { return p->trend().samples().size() > frozen + 3; }, 3000));
        QCOMPARE(trend->shown().samples().size(), frozen);

        prompts.saveAnswer = dir.filePath("trend.csv");
        QTest::mouseClick(trend->findChild<QPushButton *>("trendExport"), Qt::LeftButton);
        // Polling is stopped only after the export, so the file holds the frozen view even though
        // samples kept arriving.
        d.click(Button);
        // mid(3) skips the UTF-8 byte-order mark the export writes, as logRoundTrip checks.
        const auto rows = parseCsv(QString::fromUtf8(readAll(prompts.saveAnswer).mid(3)));
        QCOMPARE(rows.first(), QStringList({"时间", "温度 (℃)", "湿度 (%RH)"}));
        // One header row plus one row per frozen sample.
        QCOMPARE(rows.size(), qsizetype(frozen + 1));
        // 60.0 is exported as "60".
        QCOMPARE(rows.last().mid(1), QStringList({"-0.5", "60"}));
        QVERIFY(prompts.messages.isEmpty());
    }

    // ---- CSV ----

    void logRoundTrip()
    {
        LogPanel p;
        // The three rows hold a comma, embedded quotes and a CRLF inside a field, and each of
        // those needs quoting.
        p.list->addRow(QStringList{"1", "2026-12-13 06:00:00", "温度过高, 已报警"});
        p.list->addRow(QStringList{"2", "2026-12-13 06:00:01", "说 \"停机\""});
        p.list->addRow(QStringList{"3", "", "两行\r\n之二"});
        p.show();
        QAction *action = exportAction(p.list);
        QVERIFY(action);
        QCOMPARE(action->text(), QString("导出CSV"));
        QCOMPARE(p.list->contextMenuPolicy(), Qt::ActionsContextMenu);
        prompts.saveAnswer = dir.filePath("log.csv");
        action->trigger();
        QVERIFY(prompts.messages.isEmpty());
        // proposedNames records the file name that the save prompt proposed.
        QCOMPARE(prompts.proposedNames.last(), QString("LOG测试.csv"));
        const QByteArray bytes = readAll(prompts.saveAnswer);
        // The file starts with the UTF-8 byte-order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains("\"温度过高, 已报警\""));
        QVERIFY(bytes.contains("\"说 \"\"停机\"\"\""));
        const auto rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(rows, (QList<QStringList>{{"序号", "时间", "说明"},
                                           {"1", "2026-12-13 06:00:00", "温度过高, 已报警"},
                                           {"2", "2026-12-13 06:00:01", "说 \"停机\""},
                                           {"3", "", "两行\r\n之二"}}));
    }

    // What a spreadsheet reads as a number stays one; text keeps its blanks.
    void csvFields_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("field");
        // After trimming, a field that reads as a number is written trimmed. Other text keeps its
        // spaces, as a number with a unit does, and a comma forces quotes.
        QTest::newRow("padded number") << " 1.5" << "1.5";
        QTest::newRow("padded negative") << "  -12.0 " << "-12.0";
        QTest::newRow("plain number") << "25.0" << "25.0";
        QTest::newRow("padded text") << " 开" << " 开";
        QTest::newRow("number with a unit") << " 1.5 ℃" << " 1.5 ℃";
        QTest::newRow("comma") << "1,5" << "\"1,5\"";
        QTest::newRow("blank") << "  " << "  ";
    }
    void csvFields()
    {
        QFETCH(QString, shown);
        QFETCH(QString, field);
        QCOMPARE(csvField(shown), field);
    }

    void failedSaveIsReportedAndKeepsTheOldFile()
    {
        LogPanel p;
        p.list->addRow(QStringList{"1", "a", "b"});
        p.show();
        // The path lies in a directory that does not exist, so the save fails.
        prompts.saveAnswer = dir.filePath("missing/dir/log.csv");
        exportAction(p.list)->trigger();
        QCOMPARE(prompts.messages.size(), 1);
        // The message names the path, and a reason follows the full-width colon.
        QVERIFY2(prompts.messages.first().startsWith("无法保存文件 " + prompts.saveAnswer + "："),
                 qPrintable(prompts.messages.first()));
        // Cancelled: nothing written, nothing said.
        prompts.messages.clear();
        // An empty save answer stands for the user cancelling the dialog.
        prompts.saveAnswer.clear();
        exportAction(p.list)->trigger();
        QVERIFY(prompts.messages.isEmpty());
    }

    // Every list and table the panels fill can be exported, the combo boxes' lists aside.
    void everyPanelTableHasTheExport_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("KX315 log") << 0;
        QTest::newRow("NV27 table") << 1;
        QTest::newRow("PX30 lists") << 2;
        QTest::newRow("VR90 log") << 3;
        QTest::newRow("PX12 multi-unit table") << 4;
    }
    void everyPanelTableHasTheExport()
    {
        QFETCH(int, which);
        std::unique_ptr<QDialog> p;
        // The count of table and tree views in the panel's own window; PX30 has two.
        int expected = 1;
        switch (which) {
        case 0: p = std::make_unique<CKx315Dlg>(nullptr); break;
        case 1: p = std::make_unique<CNv27Dlg>(nullptr); break;
        case 2: p = std::make_unique<CPx30Dlg>(nullptr); expected = 2; break;
        case 3: p = std::make_unique<CVr90Dlg>(nullptr); break;
        default: p = std::make_unique<CMultiCollectDlg>(nullptr, QStringLiteral("/dev/null"), 9600); break;
        }
        // With delete-on-close off, only the unique_ptr deletes the panel.
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->show();
        int tables = 0;
        for (QAbstractItemView *v : p->findChildren<QAbstractItemView *>()) {
            const bool table = qobject_cast<QTableView *>(v) || qobject_cast<QTreeView *>(v);
            // Combo box popups are item views too, but they live in their own windows and are
            // skipped here.
            if (v->window() != p.get() || !table)
                continue;
            ++tables;
            QVERIFY(exportAction(v));
            // viewRows must give something even for a panel that has never polled.
            QVERIFY(!viewRows(v).isEmpty());
        }
        QCOMPARE(tables, expected);
        p->close();
    }

    // ---- remembered settings ----

    void panelRemembersItsFields()
    {
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        {
            // The fields are stored when the panel closes.
            auto p = openPanel<CKx310Dlg>(sim.port());
            PanelDriver d(p.get());
            d.pick(Baud, "4800");
            d.type(Address, "17");
            d.type(Period, "250");
            p->close();
        }
        // Reopened: shown, nothing typed.
        auto again = std::make_unique<CKx310Dlg>(nullptr);
        again->setAttribute(Qt::WA_DeleteOnClose, false);
        again->show();
        PanelDriver a(again.get());
        // The port comes back because the simulated port still exists.
        QCOMPARE(a.find<QComboBox>(Port)->currentText(), sim.port());
        QCOMPARE(again->portName(), sim.port());
        QCOMPARE(a.text(Baud), QString("4800"));
        QCOMPARE(a.text(Address), QString("17"));
        QCOMPARE(a.text(Period), QString("250"));
        // Another model keeps its own.
        CKx310V63Dlg other(nullptr);
        other.setAttribute(Qt::WA_DeleteOnClose, false);
        other.show();
        QCOMPARE(PanelDriver(&other).text(Address), QString("0"));
        QCOMPARE(PanelDriver(&other).text(Period), QString("500"));
        // Only the link and the period are kept.
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.beginGroup(again->settingsKey());
        QCOMPARE(again->settingsKey(), QString("panel.Kx310"));
        QStringList keys = s.childKeys();
        keys.sort();
        // Only these four keys are stored; the counts and readings are not.
        QCOMPARE(keys, QStringList({"address", "period", "port", "rate"}));
    }

    void aPortThatHasGoneIsNotRestored()
    {
        {
            SimFixture sim({{"kx310", 1, 9600}});
            auto p = openPanel<CKx310Dlg>(sim.port());
            p->close();
        }
        CKx310Dlg p(nullptr);
        p.setAttribute(Qt::WA_DeleteOnClose, false);
        const QString before = p.portName();
        p.show();
        // The port name stays what the panel had before show, so the vanished port was not
        // restored.
        QCOMPARE(p.portName(), before);
    }

    void mainWindowRemembersItsPosition()
    {
        {
            CMainDlg m;
            m.show();
            m.move(40, 30);
            // The window system may apply the move later, so the test waits for it.
            QVERIFY(waitFor([&] { return m.pos() == QPoint(40, 30); }, 1000));
            m.close();
        }
        CMainDlg m;
        QCOMPARE(m.pos(), QPoint(40, 30));
        QSettings s(settingsFile(), QSettings::IniFormat);
        // init removed the settings file, so the only group here is the main window's.
        QCOMPARE(s.childGroups(), QStringList({"mainWindow"}));
    }

    void testsUseATemporarySettingsFile()
    {
        // Keeps the tests from writing over a user's real settings.
        QVERIFY(settingsFile().startsWith(QDir::tempPath()));
    }
};

QTEST_MAIN(TestTrendCsv)
#include "tst_trendcsv.moc"
