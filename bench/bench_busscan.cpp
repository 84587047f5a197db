// Bus scan against the model's own search over the same 256 addresses x 5 rates, both in
// wire timing, each on a simulated line of its own and run side by side (both spend their
// time waiting on the line). The device sits at the last address and rate of the search's
// order, so that the search makes every probe too. Goal: the scan at least 5x faster,
// finding the same device.
//   bench_busscan [--model WORD] [--address A] [--baud B] [--margin MS]

#include "devices/busscan.h"
#include "link/paramsearch.h"
#include "sim/simbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

using namespace vlm;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, const QString &fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const ModelEntry *model = findModel(option("--model", QStringLiteral("kx360")));
    if (!model || !busscan::scannableModels().contains(model)) {
        std::fprintf(stderr, "no such model with a search\n");
        return 2;
    }
    const QList<int> rates = busscan::searchRates(*model);
    const int address = option("--address", QStringLiteral("255")).toInt();
    const int baud = option("--baud", QString::number(rates.last())).toInt();
    busscan::Plan plan;
    plan.rates = rates;
    plan.models = {model};
    plan.marginMs = option("--margin", QString::number(plan.marginMs)).toInt();

    sim::SimBus searchBus, scanBus;
    for (sim::SimBus *bus : {&searchBus, &scanBus}) {
        bus->setTiming(sim::Timing::Wire);
        if (!bus->addDevice(model->word, address, baud) || !bus->start()) {
            std::fprintf(stderr, "simulated bus did not start\n");
            return 1;
        }
    }

    double searchMs = 0, scanMs = 0;
    SearchStep searchHit;
    QList<busscan::Hit> scanHits;
    QThread *searchThread = QThread::create([&] {
        QElapsedTimer t;
        t.start();
        SearchFlag flag;
        runParamSearch(searchBus.portPath(), rates, model->verb(QStringLiteral("search"))->search.probe, flag,
                       [&](const SearchStep &s) {
                           if (s.kind == SearchStep::Found)
                               searchHit = s;
                       });
        searchMs = double(t.nsecsElapsed()) / 1e6;
    });
    QThread *scanThread = QThread::create([&] {
        QElapsedTimer t;
        t.start();
        SearchFlag flag;
        busscan::run(scanBus.portPath(), plan, flag, [&](const busscan::Step &s) { scanHits += s.hits; });
        scanMs = double(t.nsecsElapsed()) / 1e6;
    });
    searchThread->start();
    scanThread->start();
    searchThread->wait();
    scanThread->wait();
    delete searchThread;
    delete scanThread;

    std::printf("model %s, device at address %d, %d baud; %d addresses x %d rates, wire timing\n",
                qPrintable(model->word), address, baud, 256, int(rates.size()));
    std::printf("own search: %.1f s, found %s\n", searchMs / 1000,
                searchHit.kind == SearchStep::Found
                    ? qPrintable(QStringLiteral("address %1 at %2").arg(searchHit.address).arg(searchHit.baud))
                    : "nothing");
    QStringList found;
    for (const busscan::Hit &h : scanHits)
        found << QStringLiteral("address %1 at %2").arg(h.address).arg(h.baud);
    std::printf("bus scan (margin %d ms): %.1f s, found %s\n", plan.marginMs, scanMs / 1000,
                found.isEmpty() ? "nothing" : qPrintable(found.join(", ")));
    std::printf("speed-up: %.1fx\n", searchMs / std::max(1.0, scanMs));
    const bool same = scanHits.size() == 1 && searchHit.kind == SearchStep::Found
                      && scanHits[0].address == searchHit.address && scanHits[0].baud == searchHit.baud;
    std::printf("same devices: %s\n", same ? "yes" : "no");
    return same && searchMs >= 5 * scanMs ? 0 : 1;
}
