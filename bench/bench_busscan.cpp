// Bus scan in wire timing against the simulator, three measures:
//   bench_busscan [--margin MS]           a 10-address line with devices of four frame
//       families at four rates: the scan of those models and rates against the sum of
//       the same devices' own searches (each on a line of its own, side by side: both
//       spend their time waiting on the line). Goal: the scan at least 10x faster.
//   bench_busscan --demo [--margin MS]    the demo bus at 9600 and 19200 baud over all 256
//       addresses and every model. Goal: 90 s, every device once.
//   bench_busscan --full [--slice N] [--margin MS]   the full space: 256 addresses, every
//       rate, every model, on a silent line. With --slice N only addresses 0..N-1 are
//       scanned and the whole is extrapolated rate by rate (each rate's time / N x 256:
//       every address of a rate costs the same probes on a silent line). Goal: 600 s.

#include "devices/busscan.h"
#include "link/paramsearch.h"
#include "sim/demobus.h"
#include "sim/simbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace vlm;

namespace {

struct Device
{
    const char *model;
    int address;
    int baud;
};

// One of each family: Modbus, the ASCII collector, the 0x3E checksum frame, the short
// 0x2F checksum frame.
const Device kLine[] = {{"em45b", 3, 2400}, {"mz44", 5, 4800}, {"vr40", 7, 9600}, {"px12", 9, 19200}};
const QList<int> kLineRates{2400, 4800, 9600, 19200};

QString rowsText(const QList<busscan::Hit> &hits)
{
    QStringList out;
    for (const busscan::Hit &h : hits)
        out << QStringLiteral("%1 %2 %3").arg(h.word()).arg(h.address).arg(h.baud);
    return out.join(QStringLiteral(", "));
}

struct ScanRun
{
    double ms = 0;
    QList<busscan::Hit> hits;
    QMap<int, double> msByRate;  // wall time spent at each rate
    busscan::Step last;
};

ScanRun scan(const QString &port, const busscan::Plan &plan, bool progress)
{
    ScanRun r;
    SearchFlag flag;
    QElapsedTimer t;
    t.start();
    double before = 0;
    int lastPrinted = -1;
    busscan::run(port, plan, flag, [&](const busscan::Step &s) {
        const double now = double(t.nsecsElapsed()) / 1e6;
        if (s.kind == busscan::Step::Progress) {
            r.msByRate[s.baud] += now - before;
            before = now;
            if (progress && int(now / 10000) != lastPrinted) {
                lastPrinted = int(now / 10000);
                std::fprintf(stderr, "  %.0f s: %d baud, address %d\n", now / 1000, s.baud, s.address);
            }
        }
        r.hits += s.hits;
        r.last = s;
    });
    r.ms = double(t.nsecsElapsed()) / 1e6;
    return r;
}

int lineBench(int margin)
{
    busscan::Plan plan;
    plan.from = 0;
    plan.to = 9;
    plan.rates = kLineRates;
    plan.marginMs = margin;
    sim::SimBus scanBus;
    scanBus.setTiming(sim::Timing::Wire);
    std::vector<std::unique_ptr<sim::SimBus>> searchBuses;
    for (const Device &d : kLine) {
        plan.models << findModel(QLatin1String(d.model));
        scanBus.addDevice(QLatin1String(d.model), d.address, d.baud);
        auto bus = std::make_unique<sim::SimBus>();
        bus->setTiming(sim::Timing::Wire);
        bus->addDevice(QLatin1String(d.model), d.address, d.baud);
        if (!bus->start())
            return 1;
        searchBuses.push_back(std::move(bus));
    }
    if (!scanBus.start())
        return 1;

    // Each device's own search over the ticked rates it offers, side by side.
    QList<double> searchMs(int(std::size(kLine)), 0);
    QList<SearchStep> searchHit(int(std::size(kLine)));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < int(std::size(kLine)); ++i) {
        threads.emplace_back(QThread::create([&, i] {
            const ModelEntry *m = plan.models[i];
            QList<int> rates;
            for (int r : busscan::searchRates(*m))
                if (kLineRates.contains(r))
                    rates << r;
            QElapsedTimer t;
            t.start();
            SearchFlag flag;
            runParamSearch(searchBuses[i]->portPath(), rates, m->verb(QStringLiteral("search"))->search.probe, flag,
                           [&](const SearchStep &s) {
                               if (s.kind == SearchStep::Found)
                                   searchHit[i] = s;
                           });
            searchMs[i] = double(t.nsecsElapsed()) / 1e6;
        }));
        threads.back()->start();
    }
    const ScanRun s = scan(scanBus.portPath(), plan, false);
    for (auto &t : threads)
        t->wait();

    std::printf("10-address line, wire timing, margin %d ms, rates 2400 4800 9600 19200\n", margin);
    double sum = 0;
    bool same = s.hits.size() == int(std::size(kLine));
    for (int i = 0; i < int(std::size(kLine)); ++i) {
        const Device &d = kLine[i];
        sum += searchMs[i];
        const bool found = searchHit[i].kind == SearchStep::Found && searchHit[i].address == d.address
                           && searchHit[i].baud == d.baud;
        std::printf("  own search %-6s (address %d at %d): %5.1f s, %s\n", d.model, d.address, d.baud,
                    searchMs[i] / 1000, found ? "found" : "NOT FOUND");
        same = same && found
               && std::any_of(s.hits.cbegin(), s.hits.cend(), [&](const busscan::Hit &h) {
                      return h.word() == QLatin1String(d.model) && h.address == d.address && h.baud == d.baud;
                  });
    }
    std::printf("sum of the own searches: %.1f s\n", sum / 1000);
    std::printf("bus scan of the same models and rates, addresses 0..9: %.1f s, found %s\n", s.ms / 1000,
                qPrintable(rowsText(s.hits)));
    std::printf("speed-up: %.1fx (goal 10x); same devices: %s\n", sum / std::max(1.0, s.ms), same ? "yes" : "no");
    return same && sum >= 10 * s.ms ? 0 : 1;
}

int demoBench(int margin)
{
    auto bus = sim::startDemoBus();
    if (!bus)
        return 1;
    busscan::Plan plan;
    plan.rates = {9600, 19200};
    plan.marginMs = margin;
    const ScanRun s = scan(bus->portPath(), plan, true);
    std::printf("demo bus, 9600 and 19200 baud, addresses 0..255, every model, margin %d ms: %.1f s (goal 90 s)\n",
                margin, s.ms / 1000);
    std::printf("found %d: %s\n", int(s.hits.size()), qPrintable(rowsText(s.hits)));
    return s.ms <= 90'000 ? 0 : 1;
}

int fullBench(int margin, int slice)
{
    sim::SimBus bus;
    bus.setTiming(sim::Timing::Wire);
    if (!bus.start())
        return 1;
    busscan::Plan plan;
    for (const ModelEntry *m : busscan::scannableModels())
        for (int r : busscan::searchRates(*m))
            if (!plan.rates.contains(r))
                plan.rates << r;
    std::sort(plan.rates.begin(), plan.rates.end());
    plan.from = 0;
    plan.to = slice - 1;
    plan.marginMs = margin;
    const ScanRun s = scan(bus.portPath(), plan, true);
    std::printf("full space on a silent line, every model, margin %d ms, addresses 0..%d measured\n", margin,
                slice - 1);
    double whole = 0;
    for (auto it = s.msByRate.cbegin(); it != s.msByRate.cend(); ++it) {
        const double all = it.value() / slice * 256;
        whole += all;
        std::printf("  %6d baud: %8.1f s measured, %8.1f s for 256 addresses\n", it.key(), it.value() / 1000,
                    all / 1000);
    }
    std::printf("measured %.1f s; 256 addresses x %d rates: %.1f s%s (goal 600 s)\n", s.ms / 1000,
                int(plan.rates.size()), whole / 1000, slice < 256 ? " extrapolated" : "");
    return whole <= 600'000 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, int fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int margin = option("--margin", busscan::Plan().marginMs);
    if (args.contains(QLatin1String("--demo")))
        return demoBench(margin);
    if (args.contains(QLatin1String("--full")))
        return fullBench(margin, std::clamp(option("--slice", 256), 1, 256));
    return lineBench(margin);
}
