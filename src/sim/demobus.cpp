#include "sim/demobus.h"

namespace vlm::sim {

std::unique_ptr<SimBus> startDemoBus(const QString &linkPath)
{
    auto bus = std::make_unique<SimBus>();
    bus->setTiming(Timing::Wire);
    bus->addDevice(QStringLiteral("kx310"), 0, 9600);
    bus->addDevice(QStringLiteral("kx310v63"), 1, 9600);
    bus->addDevice(QStringLiteral("mz21"), 7, 4800);
    bus->addDevice(QStringLiteral("mz44"), 12, 19200);
    if (!bus->start(linkPath))
        return nullptr;
    return bus;
}

}  // namespace vlm::sim
