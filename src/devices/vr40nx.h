#pragma once
#include "devices/opresult.h"

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// VR40NX air-conditioner controller: two air conditioners with their codes, states and
// currents, a pulse and a level output each, two relays, the room temperature.
namespace vlm::vr40nx {

constexpr int WaitMs = 3000;
constexpr int ProbeWaitMs = 500;

bool probe(ComPort &port, int address);
// temperature, current1, current2 ("%0.2f", "%0.3f" A)
OpResult read(ComPort &port, long long address);
// values address and next_address (the new one + 1, offered for the next controller)
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult readState(ComPort &port, long long address, int ac);
OpResult readVersion(ComPort &port, long long address);
OpResult readRelays(ComPort &port, long long address);  // value "relays": "1闭合 2断开"
// `ac` 0 or 1.
OpResult sendCode(ComPort &port, long long address, bool learn, int ac, quint8 code);
QString pulseRefusal(long long value);
OpResult pulse(ComPort &port, long long address, int ac, long long value);
OpResult level(ComPort &port, long long address, int ac, bool on);

// The command line's "vr40nx".
const ModelEntry &model();

}  // namespace vlm::vr40nx
