// Continuous reading on the link: KX310 reads per second against the wire limit, the CPU
// a silent device costs while we wait for it, and how long the event loop of the
// owner's thread can stall while its link worker waits.

#include "devices/kx310.h"
#include "link/comport.h"
#include "link/linkworker.h"
#include "sim/simbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace vlm;

namespace {

constexpr int kAddress = 1;        // the simulated KX310
constexpr int kSilentAddress = 2;  // nobody there
constexpr int kRunMs = 3000;
constexpr double kTurnaroundS = 0.002;  // the simulator's default in Wire timing
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 9;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::unique_ptr<sim::SimBus> startBus(int baud, sim::Timing timing)
{
    auto bus = std::make_unique<sim::SimBus>();
    bus->setTiming(timing);
    if (!bus->addDevice(QStringLiteral("kx310"), kAddress, baud) || !bus->start())
        return nullptr;
    return bus;
}

struct Throughput
{
    int baud = 0;
    int good = 0;
    int failed = 0;
    double seconds = 0;
};

bool measureThroughput(int baud, Throughput &out)
{
    auto bus = startBus(baud, sim::Timing::Wire);
    if (!bus)
        return false;
    auto port = OpenComPort(bus->portPath(), baud);
    if (!port)
        return false;
    out.baud = baud;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kRunMs) {
        if (kx310::read(*port, kx310::Variant::Plain, kAddress).ok())
            ++out.good;
        else
            ++out.failed;
    }
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    return true;
}

struct SilentCpu
{
    int reads = 0;
    double wallS = 0;
    double cpuS = 0;
};

bool measureSilentCpu(SilentCpu &out)
{
    auto bus = startBus(9600, sim::Timing::Wire);
    if (!bus)
        return false;
    auto port = OpenComPort(bus->portPath(), 9600);
    if (!port)
        return false;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = processCpuSeconds();
    while (clock.elapsed() < kRunMs) {
        kx310::read(*port, kx310::Variant::Plain, kSilentAddress);
        ++out.reads;
    }
    out.cpuS = processCpuSeconds() - cpu0;
    out.wallS = double(clock.nsecsElapsed()) / 1e9;
    return true;
}

struct LoopGap
{
    int beats = 0;
    int polls = 0;
    int over20 = 0;  // gaps longer than 20 ms
    double longestMs = 0;
};

// With `withWorker` false only the heartbeat runs: what the machine itself costs the loop.
bool measureLoopGap(bool withWorker, LoopGap &out)
{
    auto bus = startBus(9600, sim::Timing::Wire);
    if (!bus)
        return false;
    const QString path = bus->portPath();

    QObject owner;
    bool stopping = false;
    bool portFailed = false;
    {
        LinkWorker worker(&owner);
        // Each poll posts the next one when it comes back, as a polling panel with a
        // period of 0 would.
        std::function<void()> poll;
        poll = [&]() {
            worker.run<OpResult>(
                [path](LinkSession &s) {
                    if (!s.isOpen() && !s.open(path, 9600))
                        return portFailure();
                    return kx310::read(*s.port, kx310::Variant::Plain, kSilentAddress);
                },
                [&](OpResult r) {
                    ++out.polls;
                    if (r.status == Status::PortError)
                        portFailed = true;
                    if (!stopping && !portFailed)
                        poll();
                });
        };

        QElapsedTimer since;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&]() {
            if (since.isValid()) {
                const double gap = double(since.nsecsElapsed()) / 1e6;
                out.longestMs = std::max(out.longestMs, gap);
                out.over20 += gap > 20.0 ? 1 : 0;
                ++out.beats;
            }
            since.start();
        });
        heartbeat.start();
        if (withWorker)
            poll();

        QTimer::singleShot(kRunMs, [&]() {
            stopping = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        heartbeat.stop();
    }
    // The worker closes its port on its own thread; wait for it before the bus goes.
    LinkWorker::waitAll(2000);
    return !portFailed;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    std::printf("KX310 continuous reading, period 0, simulator in Wire timing (turnaround %.0f ms)\n",
                kTurnaroundS * 1000);
    std::printf("%8s %8s %6s %10s %14s %16s %8s\n", "baud", "reads", "failed", "reads/s",
                "wire limit/s", "+turnaround/s", "of limit");
    for (int baud : {9600, 115200}) {
        Throughput t;
        if (!measureThroughput(baud, t)) {
            std::printf("%8d  could not start the simulator or open its port\n", baud);
            return 1;
        }
        const double wireS = double(kRequestBytes + kReplyBytes) * 10.0 / baud;
        const double pureLimit = 1.0 / wireS;
        const double limit = 1.0 / (wireS + kTurnaroundS);
        const double rate = t.good / t.seconds;
        std::printf("%8d %8d %6d %10.1f %14.1f %16.1f %7.1f%%\n", baud, t.good, t.failed, rate,
                    pureLimit, limit, 100.0 * rate / limit);
    }

    SilentCpu s;
    if (!measureSilentCpu(s)) {
        std::printf("silent device: could not start the simulator or open its port\n");
        return 1;
    }
    std::printf("\nWaiting on a silent address (500 ms time-outs, %d reads in %.2f s)\n", s.reads, s.wallS);
    std::printf("  process CPU: %.2f ms per second (%.3f%% of one core)\n", 1000.0 * s.cpuS / s.wallS,
                100.0 * s.cpuS / s.wallS);

    std::printf("\nEvent loop with a 5 ms heartbeat, %.0f s each\n", kRunMs / 1000.0);
    std::printf("%-34s %6s %6s %8s %12s\n", "", "beats", "polls", ">20 ms", "longest ms");
    for (bool withWorker : {false, true}) {
        LoopGap g;
        if (!measureLoopGap(withWorker, g)) {
            std::printf("event loop: the link worker could not open the port\n");
            return 1;
        }
        std::printf("%-34s %6d %6d %8d %12.1f%s\n",
                    withWorker ? "worker polling the silent address" : "heartbeat alone (baseline)", g.beats,
                    g.polls, g.over20, g.longestMs,
                    withWorker ? (g.longestMs <= 50.0 ? "  goal <= 50 ms: ok" : "  goal <= 50 ms: MISSED") : "");
    }
    return 0;
}
