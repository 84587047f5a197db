// The traffic monitor open while a panel polls at period 0 against the simulated sensor
// (fast timing): the longest stall of the user-interface thread, seen by a 5 ms heartbeat,
// over 10,000 exchanges. Goal: under 50 ms. Then the memory a kept exchange costs, the
// log and the window full (20,000 KX310 reads): goal at most 500 bytes each.
//   bench_monitor [--exchanges N]

#include "panels/temperature/kx360dlg.h"
#include "panels/tools/trafficmonitor.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

using namespace vlm;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int i = args.indexOf("--exchanges");
    const int wanted = i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : 10000;

    sim::SimBus bus;
    bus.setTiming(sim::Timing::Fast);
    if (!bus.addDevice("kx360", 1, 9600) || !bus.start())
        return 1;

    CTrafficMonitorDlg monitor;
    monitor.setAttribute(Qt::WA_DeleteOnClose, false);
    monitor.show();
    // The log and the window full of reads, as a long session leaves them.
    const size_t before = mallinfo2().uordblks;
    const QByteArray request = QByteArray::fromHex("010400000002719b");
    const QByteArray reply = QByteArray::fromHex("0104040107025839a1");
    for (int n = 0; n < trafficlog::kCapacity; ++n) {
        trafficlog::record(bus.portPath(), 9600, request, reply, Verdict::Good);
        if (n % CTrafficMonitorDlg::kBatch == 0)
            monitor.takeNew();
    }
    monitor.takeNew();
    app.processEvents();
    const double perEntry = (double(mallinfo2().uordblks) - double(before)) / trafficlog::kCapacity;
    std::printf("log and window full: %d entries kept, %.0f bytes each  goal <= 500\n", monitor.entriesKept(),
                perEntry);
    monitor.findChild<QPushButton *>("clear")->click();
    CKx360Dlg panel(nullptr);
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    panel.show();
    panel.findChild<QComboBox *>("1000")->setEditText(bus.portPath());
    panel.findChild<QLineEdit *>("1003")->setText("1");
    panel.findChild<QLineEdit *>("1006")->setText("0");
    auto count = [&] {
        return panel.findChild<QLabel *>("1007")->text().toInt() + panel.findChild<QLabel *>("1008")->text().toInt();
    };

    qint64 worst = 0;
    std::vector<qint64> gaps;
    QElapsedTimer beat, clock;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 g = beat.restart();
        worst = std::max(worst, g);
        gaps.push_back(g);
    });
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (count() >= wanted) {
            panel.findChild<QPushButton *>(QString::number(CKx360Dlg::PollButton))->click();
            app.quit();
        }
    });
    QTimer::singleShot(300, [&] {
        beat.start();
        clock.start();
        heartbeat.start();
        watch.start();
        panel.findChild<QPushButton *>(QString::number(CKx360Dlg::PollButton))->click();
    });
    app.exec();
    const double secs = double(clock.elapsed()) / 1000;
    monitor.takeNew();
    std::sort(gaps.begin(), gaps.end());
    const qint64 p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf("%d exchanges at period 0 in %.1f s (%.0f a second), monitor open\n", count(), secs, count() / secs);
    std::printf("monitor kept %d lines (bound %d)\n", monitor.entriesKept(), CTrafficMonitorDlg::kKept);
    std::printf("heartbeat 5 ms: longest stall %lld ms, 99th percentile %lld ms\n", worst, p99);

    std::fflush(stdout);
    return worst < 50 && perEntry <= 500 ? 0 : 1;
}
