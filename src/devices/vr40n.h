#pragma once
#include "devices/opresult.h"

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// VR40N air-conditioner controller: codes and states of two air conditioners, the room
// temperature, and an auto-start after a power failure for each.
namespace vlm::vr40n {

constexpr int WaitMs = 500;

bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);  // temperature
OpResult setAddress(ComPort &port, long long address, long long newAddress);
// "设置操作成功!" / "设置操作失败!"; a rate of 0 (none chosen) is refused.
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult readState(ComPort &port, long long address, int ac);
OpResult readVersion(ComPort &port, long long address);
OpResult sendCode(ComPort &port, long long address, bool learn, int ac, quint8 code);
// Any 11 bytes within the wait count as done ("操作成功!").
OpResult setAutoStart(ComPort &port, long long address, bool ac1, bool ac2);

// The command line's "vr40n".
const ModelEntry &model();

}  // namespace vlm::vr40n
