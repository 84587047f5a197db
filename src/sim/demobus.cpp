#include "sim/demobus.h"

namespace vlm::sim {

std::unique_ptr<SimBus> startDemoBus(const QString &linkPath)
{
    auto bus = std::make_unique<SimBus>();
    bus->setTiming(Timing::Wire);
    // Both sensors answer their own panel's defaults (address 0, 9600): the V63.1 leaves
    // the plain two-register read to the KX310.
    bus->addDevice(QStringLiteral("kx310"), 0, 9600);
    if (auto *v63 = dynamic_cast<Kx310Device *>(bus->addDevice(QStringLiteral("kx310v63"), 0, 9600)))
        v63->setMinimumRead(3);
    bus->addDevice(QStringLiteral("mz21"), 7, 4800);
    // Its init switch on, so that the panel's rate setting works here.
    if (auto *mz44 = dynamic_cast<Mz44Device *>(bus->addDevice(QStringLiteral("mz44"), 12, 19200)))
        mz44->setInitSwitch(true);
    if (!bus->start(linkPath))
        return nullptr;
    return bus;
}

}  // namespace vlm::sim
