// A KX315 log of 1000 records downloaded through the panel, as a technician does it, from
// a simulated sensor in wire timing. The time it takes against the sensor's own pace (a
// second after the count, 50 ms before each record, 100 ms for averages) plus the time
// the bytes spend on the wire, and the longest stall of the window's thread meanwhile.
//   bench_kx315 [--averages] [--baud 2400|4800|9600] [--records N]

#include "link/exchange.h"
#include "panels/temperature/kx315dlg.h"
#include "sim/simbus.h"
#include "widgets/reporttable.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <cstdio>

using namespace vlm;

namespace {

int kRecords = 1000;

// One exchange on the wire: the request, the sensor's turnaround of 3.5 characters of
// silence, the reply. (The silence before a request lies within the pause before it.)
double wireMs(int requestBytes, int replyBytes, int baud)
{
    return (requestBytes + replyBytes) * 10.0 * 1000.0 / baud + silenceUs(baud) / 1000.0;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool averages = args.contains(QStringLiteral("--averages"));
    if (const int i = int(args.indexOf(QStringLiteral("--records"))); i > 0 && i + 1 < args.size())
        kRecords = std::clamp(args[i + 1].toInt(), 1, 1000);
    const int at = int(args.indexOf(QStringLiteral("--baud")));
    const int baud = at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : 9600;
    const kx315::Log log = averages ? kx315::Log::Averages : kx315::Log::Records;
    const kx315::LogLayout &layout = kx315::layout(log);

    sim::SimBus bus;
    bus.setTiming(sim::Timing::Wire);
    // When each reply left the sensor, to split each record's time between the sensor
    // (request in to reply out) and the program (reply out to the next request in).
    QList<qint64> replyMs;
    std::mutex replyMutex;
    bus.setReplyObserver([&](const sim::SentReply &r) {
        std::lock_guard lock(replyMutex);
        replyMs.append(r.msSinceStart);
    });
    auto *device = dynamic_cast<sim::Kx315Device *>(bus.addDevice(QStringLiteral("kx315"), 1, baud));
    if (!device || !bus.start()) {
        std::fprintf(stderr, "no simulated sensor at %d baud\n", baud);
        return 1;
    }
    device->fillLog(averages ? sim::Kx315Device::Log::Averages : sim::Kx315Device::Log::Records, kRecords);

    CKx315Dlg panel(nullptr);
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    panel.findChild<QComboBox *>(QStringLiteral("1407"))->setEditText(bus.portPath());
    panel.findChild<QComboBox *>(QStringLiteral("1408"))->setCurrentText(QString::number(baud));
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        panel.show();
    auto *button =
        panel.findChild<QPushButton *>(QString::number(averages ? CKx315Dlg::ReadAverages : CKx315Dlg::ReadRecords));

    // The window's thread: a 5 ms tick that notes how late it comes.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    QList<qint64> gaps;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick > 0)
            gaps.append(now - lastTick);
        lastTick = now;
    });

    qint64 firstRowNs = 0;
    QElapsedTimer run;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int rows = panel.list()->rowCount();
        if (rows > 0 && firstRowNs == 0)
            firstRowNs = run.nsecsElapsed();
        if (rows >= kRecords || run.elapsed() > 600000)
            app.quit();
    });
    // First three seconds with the panel idle, for the machine's own noise; then the download.
    QList<qint64> idleGaps;
    heartbeat.start(5);
    QTimer::singleShot(3000, [&] {
        idleGaps = gaps;
        gaps.clear();
        watch.start(20);
        run.start();
        button->click();
    });
    app.exec();
    const double tookMs = run.nsecsElapsed() / 1e6;
    const int rows = panel.list()->rowCount();

    // The sensor's pace plus the wire: the count exchange, the second after it, then for
    // each record its pause and its exchange.
    const double countMs = wireMs(8, 7, baud);
    const double perRecordMs = layout.pauseMs + wireMs(8, layout.replyLength, baud);
    const double expectedMs = countMs + kx315::kCountPauseMs + kRecords * perRecordMs;
    const double recordsMs = tookMs - firstRowNs / 1e6;
    std::printf("KX315 %s download, %d records at %d baud\n", averages ? "average" : "measurement", kRecords, baud);
    std::printf("  rows in the list:     %d\n", rows);
    std::printf("  pace + wire:          %.1f s (%.1f ms a record)\n", expectedMs / 1000, perRecordMs);
    std::printf("  took:                 %.1f s (%.1f ms a record after the first)\n", tookMs / 1000,
                recordsMs / std::max(1, rows - 1));
    std::printf("  over pace + wire:     %+.1f %% (goal: within 10 %%)\n", 100.0 * (tookMs - expectedMs) / expectedMs);
    {
        std::lock_guard lock(replyMutex);
        const QList<sim::ReceivedFrame> frames = bus.frameLog();
        double sensor = 0, program = 0;
        int n = 0;
        for (int i = 1; i + 1 < frames.size() && i < replyMs.size(); ++i, ++n) {
            sensor += replyMs[i] - frames[i].msSinceStart;
            program += frames[i + 1].msSinceStart - replyMs[i];
        }
        if (n > 0)
            std::printf("  a record: sensor %.1f ms (request in to reply out), program %.1f ms (reply to next request, "
                        "pause included)\n",
                        sensor / n, program / n);
    }
    const auto gapLine = [](const char *when, QList<qint64> g) {
        std::sort(g.begin(), g.end());
        if (!g.isEmpty())
            std::printf("  window's thread %s, 5 ms ticks: longest gap %.1f ms, 99th percentile %.1f ms, median "
                        "%.1f ms\n",
                        when, g.last() / 1e6, g[g.size() * 99 / 100] / 1e6, g[g.size() / 2] / 1e6);
    };
    gapLine("while idle", idleGaps);
    gapLine("downloading", gaps);
    std::printf("  good/failed shown:    %s/%s\n",
                qPrintable(panel.findChild<QWidget *>(QStringLiteral("1415"))->property("text").toString()),
                qPrintable(panel.findChild<QWidget *>(QStringLiteral("1416"))->property("text").toString()));
    button->click();
    return rows == kRecords ? 0 : 1;
}
