#include "sim/demobus.h"

namespace vlm::sim {

namespace {
std::unique_ptr<SimBus> demoDevices()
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
    // The KX360 has to be searched for; the KX315 panel has no search and finds its
    // sensor at the panel's defaults, with a log in each of its memories.
    bus->addDevice(QStringLiteral("kx360"), 3, 2400);
    if (auto *kx315 = dynamic_cast<Kx315Device *>(bus->addDevice(QStringLiteral("kx315"), 1, 9600))) {
        kx315->fillLog(Kx315Device::Log::Records, 120);
        kx315->fillLog(Kx315Device::Log::Averages, 48);
    }
    // The collector has no search: it answers its panel's defaults.
    bus->addDevice(QStringLiteral("nv27"), 0, 9600);
    // The VR90 panel has no search either: address 0 at 9600, with about twenty log entries.
    bus->addDevice(QStringLiteral("vr90"), 0, 9600);
    // A string of PX12 monitors for the multi-unit acquisition from 60, one place empty
    // (63) so that a pass counts a failure; the panel's search finds 60 first.
    for (int a : {60, 61, 62, 64, 65})
        bus->addDevice(QStringLiteral("px12"), a, 9600);
    // The VR40 family has to be searched for, each at an address of its own.
    bus->addDevice(QStringLiteral("vr40"), 42, 9600);
    bus->addDevice(QStringLiteral("vr40nx"), 44, 1200);
    bus->addDevice(QStringLiteral("vr40n"), 46, 9600);
    // The EM20 has to be searched for: away from its panel's address 1 at 9600.
    bus->addDevice(QStringLiteral("em20"), 9, 4800);
    // The PX30 has no search: away from its panel's address 0, with its recorded groups.
    bus->addDevice(QStringLiteral("px30"), 70, 9600);
    // The other meters too, each away from its panel's defaults.
    bus->addDevice(QStringLiteral("em45b"), 21, 2400);
    bus->addDevice(QStringLiteral("em45"), 22, 19200);
    bus->addDevice(QStringLiteral("em60"), 23, 4800);
    bus->addDevice(QStringLiteral("em72"), 24, 2400);
    // The FD300 has to be searched for; its leaks and line breaks come and go and are
    // logged as they begin, after a dozen entries from before.
    if (auto *fd300 = dynamic_cast<Fd300Device *>(bus->addDevice(QStringLiteral("fd300"), 33, 19200)))
        fd300->fillLog(12);
    return bus;
}
}  // namespace

std::unique_ptr<SimBus> startDemoBus(const QString &linkPath)
{
    std::unique_ptr<SimBus> bus = demoDevices();
    return bus->start(linkPath) ? std::move(bus) : nullptr;
}

std::unique_ptr<SimBus> startDemoBusTcp()
{
    std::unique_ptr<SimBus> bus = demoDevices();
    // No rate on the line: every device answers its panel whatever rate the panel is set to.
    return bus->startTcp(0, 0) ? std::move(bus) : nullptr;
}

}  // namespace vlm::sim
