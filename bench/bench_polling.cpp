// Continuous reading as a technician runs it: KX310 panels polling through their own
// buttons on a shared line. Reads per second against the wire limit, the CPU the whole
// program spends while a panel polls a silent device, how busy one line stays with two
// panels on it, and the longest stall of the window's thread with three panels polling
// a silent line.

#include "link/exchange.h"
#include "link/line.h"
#include "panels/temperature/kx310dlg.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace vlm;

namespace {

constexpr int kRunMs = 3000;
constexpr int kRounds = 3;  // the machine's scheduling varies: a median of rounds
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 9;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One KX310 read on the wire: request, reply and a 3.5-character silence before each.
double wireSecondsPerRead(int baud)
{
    return double(kRequestBytes + kReplyBytes) * 10.0 / baud + 2.0 * silenceUs(baud) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QString list(const QList<double> &v)
{
    QStringList out;
    for (double x : v)
        out << QString::number(x, 'f', 1);
    return out.join(QStringLiteral(" "));
}

// A KX310 panel set up and started the way a person does it.
struct Panel
{
    std::unique_ptr<CKx310Dlg> dlg;
    Panel(const QString &port, int baud, int address, const QString &period)
        : dlg(std::make_unique<CKx310Dlg>(nullptr, kx310::Variant::Plain))
    {
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->findChild<QComboBox *>(QStringLiteral("1000"))->setEditText(port);
        auto *rates = dlg->findChild<QComboBox *>(QStringLiteral("1001"));
        if (rates->findText(QString::number(baud)) < 0)
            rates->addItem(QString::number(baud));
        rates->setCurrentText(QString::number(baud));
        dlg->findChild<QLineEdit *>(QStringLiteral("1003"))->setText(QString::number(address));
        dlg->findChild<QLineEdit *>(QStringLiteral("1006"))->setText(period);
        if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
            dlg->show();
    }
    QPushButton *button() const { return dlg->findChild<QPushButton *>(QString::number(CKx310Dlg::PlainButtonId)); }
    void toggle() const { button()->click(); }
    int good() const { return dlg->findChild<QLabel *>(QStringLiteral("1007"))->text().toInt(); }
    int failed() const { return dlg->findChild<QLabel *>(QStringLiteral("1008"))->text().toInt(); }
};

// Turns the event loop for `ms` (not the application's quit, which closes the windows).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<sim::SimBus> startBus(int baud, const QList<int> &addresses)
{
    auto bus = std::make_unique<sim::SimBus>();
    bus->setTiming(sim::Timing::Wire);
    for (int a : addresses)
        if (!bus->addDevice(QStringLiteral("kx310"), a, baud))
            return nullptr;
    return bus->start() ? std::move(bus) : nullptr;
}

// Reads per second of `count` panels polling at period 0, each its own device, one line.
bool pollRate(int baud, int count, double &perSecond, int &failed)
{
    QList<int> addresses;
    for (int i = 1; i <= count; ++i)
        addresses.append(i);
    auto bus = startBus(baud, addresses);
    if (!bus)
        return false;
    std::vector<std::unique_ptr<Panel>> panels;
    for (int a : addresses)
        panels.push_back(std::make_unique<Panel>(bus->portPath(), baud, a, QStringLiteral("0")));
    for (auto &p : panels)
        p->toggle();
    runFor(300);  // settle: the port opens, the first reads go out
    int good0 = 0;
    for (auto &p : panels)
        good0 += p->good();
    QElapsedTimer clock;
    clock.start();
    runFor(kRunMs);
    int good = 0;
    failed = 0;
    for (auto &p : panels) {
        good += p->good();
        failed += p->failed();
    }
    perSecond = (good - good0) / (double(clock.nsecsElapsed()) / 1e9);
    for (auto &p : panels)
        p->toggle();
    panels.clear();
    Line::shutDownAll(2000);
    return true;
}

// CPU of the whole process (simulator included) while one panel polls a silent address;
// with no period, the panel stays idle (what the process costs anyway).
bool silentCpu(const QString &period, double &cpuPercent, int &failed)
{
    auto bus = startBus(9600, {1});
    if (!bus)
        return false;
    Panel panel(bus->portPath(), 9600, 2, period);
    if (!period.isNull())
        panel.toggle();
    runFor(200);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runFor(kRunMs);
    cpuPercent = 100.0 * (processCpuSeconds() - cpu0) / (double(clock.nsecsElapsed()) / 1e9);
    failed = panel.failed();
    if (!period.isNull())
        panel.toggle();
    Line::shutDownAll(2000);
    return true;
}

// The time between the time-outs a panel polling a silent address shows (watched each
// millisecond, so not while the CPU is measured).
double silentTickMs(const QString &period)
{
    auto bus = startBus(9600, {1});
    if (!bus)
        return -1;
    Panel panel(bus->portPath(), 9600, 2, period);
    panel.toggle();
    runFor(200);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> shownNs;
    int last = panel.failed();
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (const int now = panel.failed(); now != last) {
            last = now;
            shownNs.append(clock.nsecsElapsed());
        }
    });
    watch.start();
    runFor(kRunMs);
    watch.stop();
    panel.toggle();
    Line::shutDownAll(2000);
    return shownNs.size() > 1 ? double(shownNs.last() - shownNs.first()) / 1e6 / double(shownNs.size() - 1) : 0;
}

// Longest gap between beats of a 5 ms timer on the window's thread.
double longestStall(int panelsPolling)
{
    auto bus = startBus(9600, {1});
    if (!bus)
        return -1;
    std::vector<std::unique_ptr<Panel>> panels;
    for (int i = 0; i < panelsPolling; ++i)
        panels.push_back(std::make_unique<Panel>(bus->portPath(), 9600, 10 + i, QStringLiteral("0")));
    for (auto &p : panels)
        p->toggle();
    double longest = 0;
    QElapsedTimer since;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&]() {
        if (since.isValid())
            longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.start();
    });
    beat.start();
    runFor(kRunMs);
    beat.stop();
    for (auto &p : panels)
        p->toggle();
    panels.clear();
    Line::shutDownAll(2000);
    return longest;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("Platform: %s (run under xvfb-run for the figures of a real display)\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("\nKX310 panel polling at period 0, simulator in wire timing, %d rounds of %.0f s\n", kRounds,
                kRunMs / 1000.0);
    std::printf("%8s %24s %8s %14s %16s\n", "baud", "reads/s (each round)", "failed", "wire limit/s",
                "median of limit");
    for (int baud : {9600, 115200}) {
        QList<double> rates;
        int failed = 0;
        for (int i = 0; i < kRounds; ++i) {
            double rate = 0;
            int f = 0;
            if (!pollRate(baud, 1, rate, f)) {
                std::printf("could not start the simulator\n");
                return 1;
            }
            rates.append(rate);
            failed += f;
        }
        const double limit = 1.0 / wireSecondsPerRead(baud);
        std::printf("%8d %24s %8d %14.1f %15.1f%%  goal >= %d%%\n", baud, qPrintable(list(rates)), failed, limit,
                    100.0 * median(rates) / limit, baud == 9600 ? 95 : 80);
    }

    std::printf("\nTwo panels on one line at 9600 baud, period 0 each\n");
    QList<double> ones, twos;
    int failedTwo = 0;
    for (int i = 0; i < kRounds; ++i) {
        double one = 0, two = 0;
        int f1 = 0, f2 = 0;
        pollRate(9600, 1, one, f1);
        pollRate(9600, 2, two, f2);
        ones.append(one);
        twos.append(two);
        failedTwo += f2;
    }
    std::printf("  one panel %s reads/s; two panels %s reads/s together (%d failed)\n", qPrintable(list(ones)),
                qPrintable(list(twos)), failedTwo);
    std::printf("  line busy with two panels: %.1f%% (median)  goal >= 90%%\n",
                100.0 * median(twos) * wireSecondsPerRead(9600));

    std::printf("\nCPU of the whole program (simulator included) while a panel polls a silent address\n");
    {
        double cpu = 0;
        int failed = 0;
        silentCpu(QString(), cpu, failed);
        std::printf("  panel idle (baseline): %.2f%% of one core\n", cpu);
    }
    for (const char *period : {"0", "500"}) {
        double cpu = 0;
        int failed = 0;
        silentCpu(QString::fromLatin1(period), cpu, failed);
        const double tick = silentTickMs(QString::fromLatin1(period));
        // A silent read costs its 500 ms wait; the line adds at most 5 ms to it.
        std::printf("  period %-4s ms: %.2f%% of one core (%d time-outs), a tick every %.1f ms%s\n", period, cpu,
                    failed, tick, period[0] == '0' ? "  goal <= 1%, tick <= 505 ms" : "  goal: tick <= 505 ms");
    }

    std::printf("\nLongest stall of the window's thread (5 ms heartbeat, %.0f s)\n", kRunMs / 1000.0);
    std::printf("  heartbeat alone: %.1f ms\n", longestStall(0));
    std::printf("  three panels polling one silent line: %.1f ms  goal <= 50 ms\n", longestStall(3));
    return 0;
}
