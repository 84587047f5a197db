#pragma once
#include "sim/simbus.h"

#include <memory>

namespace vlm::sim {

// The demo mode's bus: one device of each model that has a panel. The switch collectors
// sit at addresses and rates other than their panels' defaults, so they have to be found.
std::unique_ptr<SimBus> startDemoBus(const QString &linkPath = {});

}  // namespace vlm::sim
