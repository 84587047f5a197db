#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace vlm {
class ComPort;
}

// MZ21 switch-input collector: 14 inputs, Modbus-framed 8-byte requests with CRC-16.
// Address and baud writes must follow the write-enable frame.
namespace vlm::mz21 {

const QList<int> &rates();           // 2400 .. 19200
const QStringList &lampLabels();     // "B1".."B6", "L0".."L7"

QByteArray readRequest(long long address);
QByteArray writeEnableRequest(long long address);
QByteArray writeAddressRequest(long long address, int newAddress);
QByteArray writeBaudRequest(long long address, int baud);

// Lamp states from a good 7-byte read reply, in label order.
QList<bool> decodeInputs(const QByteArray &reply);

// Read once or one tick of continuous reading. Values are keyed by the lamp labels,
// "1" lit, "0" unlit.
OpResult readInputs(ComPort &port, long long address);
// The search probe.
bool probe(ComPort &port, int address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
// The panel's refusal of a new address, empty when it may be set.
QString newAddressRefusal(long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);

}  // namespace vlm::mz21

namespace vlm {
struct ModelEntry;
}

namespace vlm::mz21 {

// The command line's "mz21".
const ModelEntry &model();

}  // namespace vlm::mz21
