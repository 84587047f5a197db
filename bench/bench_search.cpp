// Parameter search over silent addresses and several rates: what each probe costs beyond
// the model's own reply wait (changing the rate, writing the frame, waking up). A probe
// that moves to another rate at the same address must not wait for a reply the last one
// never got.

#include "devices/fd300.h"
#include "devices/kx360.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "link/comport.h"
#include "link/paramsearch.h"
#include "sim/simbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace vlm;

namespace {

constexpr int kProbes = 25;  // five addresses at each of five rates
constexpr int kBusAddress = 200;  // far from the probed 0..4: nobody answers them

struct Model
{
    const char *name;
    int waitMs;
    QList<int> rates;
    SearchProbe probe;
};

struct Result
{
    SearchEnd end = SearchEnd::NotFound;
    int probes = 0;
    double totalMs = 0;
    double inProbeMs = 0;  // time spent inside the probe (write + wait + read)
    double worstProbeMs = 0;
};

Result search(const QString &path, const Model &m)
{
    Result r;
    SearchFlag flag;
    QElapsedTimer inside;
    const SearchProbe timed = [&](ComPort &port, int address) {
        inside.start();
        const bool answered = m.probe(port, address);
        const double ms = double(inside.nsecsElapsed()) / 1e6;
        r.inProbeMs += ms;
        r.worstProbeMs = std::max(r.worstProbeMs, ms);
        return answered;
    };
    QElapsedTimer clock;
    clock.start();
    r.end = runParamSearch(path, m.rates, timed, flag, [&](const SearchStep &step) {
        if (step.kind == SearchStep::Progress && ++r.probes >= kProbes)
            flag.running = false;
    });
    r.totalMs = double(clock.nsecsElapsed()) / 1e6;
    return r;
}

const char *endName(SearchEnd e)
{
    switch (e) {
    case SearchEnd::Found: return "found";
    case SearchEnd::NotFound: return "not found";
    case SearchEnd::PortError: return "port error";
    case SearchEnd::Stopped: return "stopped";
    }
    return "?";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    sim::SimBus bus;
    bus.setTiming(sim::Timing::Fast);
    if (!bus.addDevice(QStringLiteral("mz21"), kBusAddress, 9600) || !bus.start()) {
        std::printf("could not start the simulator\n");
        return 1;
    }
    const QString path = bus.portPath();

    const QList<int> five{1200, 2400, 4800, 9600, 19200};
    // Each probe as the model's search sends it, confirmation included when it answers.
    const Model models[] = {
        {"KX360", 500, five, [](ComPort &p, int a) { return kx360::probe(p, a); }},
        {"MZ21", 300, {1200, 2400, 4800, 9600, 19200}, [](ComPort &p, int a) { return mz21::probe(p, a); }},
        {"MZ44", 200, five, [](ComPort &p, int a) { return mz44::probe(p, a); }},
        {"FD300", 400, five, [](ComPort &p, int a) { return fd300::probe(p, a); }},
    };

    std::printf("Search over %d silent probes (five addresses at five rates), simulator in Fast timing\n", kProbes);
    std::printf("%6s %6s %7s %10s %10s %12s %12s %13s %12s\n", "model", "wait", "probes", "end",
                "total ms", "floor ms", "ms/probe", "overhead/pr", "outside pr");
    bool allMet = true;
    for (const Model &m : models) {
        const Result r = search(path, m);
        if (r.probes == 0) {
            std::printf("%6s  no probe went out (%s)\n", m.name, endName(r.end));
            return 1;
        }
        const double floorMs = double(r.probes) * m.waitMs;
        const double perProbe = r.totalMs / r.probes;
        const double overhead = (r.totalMs - floorMs) / r.probes;
        const double outside = (r.totalMs - r.inProbeMs) / r.probes;
        allMet = allMet && overhead <= 5.0;
        std::printf("%6s %6d %7d %10s %10.1f %12.1f %12.2f %13.2f %12.2f\n", m.name, m.waitMs, r.probes,
                    endName(r.end), r.totalMs, floorMs, perProbe, overhead, outside);
        std::printf("%6s longest single probe %.2f ms (wait %d ms)\n", "", r.worstProbeMs, m.waitMs);
    }
    std::printf("goal: overhead at most 5 ms per probe: %s\n", allMet ? "ok" : "MISSED");
    return 0;
}
