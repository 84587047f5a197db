// The window program. `--demo` starts it on an embedded simulated bus with one device of
// each model that has a panel, offered first in every port list.
#include "app/testapp.h"
#include "link/line.h"
#include "link/portlist.h"
#include "sim/demobus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication a(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VLM test utility"));
    parser.addHelpOption();
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run on an embedded simulated bus."));
    parser.addOption(demo);
    parser.process(a);

    std::unique_ptr<vlm::sim::SimBus> bus;
    if (parser.isSet(demo)) {
        bus = vlm::sim::startDemoBus();
        if (!bus) {
            std::fprintf(stderr, "vlmtool: the simulated bus could not be started\n");
            return 1;
        }
        vlm::setSimulatedBusPath(bus->portPath());
        std::fprintf(stderr, "vlmtool: demo mode, simulated bus on %s\n", qPrintable(bus->portPath()));
    }
    int rc;
    {
        CTestApp app;
        rc = app.run();
    }
    vlm::Line::shutDownAll(4000);
    return rc;
}
