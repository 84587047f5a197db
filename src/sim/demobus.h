#pragma once
#include "sim/simbus.h"

#include <memory>

namespace vlm::sim {

// The demo mode's bus: one device of each model that has a panel. The switch collectors
// sit at addresses and rates other than their panels' defaults, so they have to be found.
// On a pseudo-terminal (SimBus::start), nullptr when it cannot be opened.
std::unique_ptr<SimBus> startDemoBus(const QString &linkPath = {});
// The same devices behind a loopback TCP port that carries no rate (where there are no
// pseudo-terminals): each device hears every frame at its own rate.
std::unique_ptr<SimBus> startDemoBusTcp();

}  // namespace vlm::sim
