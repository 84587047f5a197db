#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace vlm {
class ComPort;
}

// MZ44 switch-input collector: 16 inputs, plain ASCII commands ended by CR, addresses
// as two upper-case hex digits, no checksum.
namespace vlm::mz44 {

const QList<int> &rates();        // 1200 .. 115200
const QStringList &lampLabels();  // "DI0".."DI15"
constexpr int ConfigBaud = 9600;  // the rate the baud-rate command always goes out at

QByteArray readRequest(long long address);
QByteArray setAddressRequest(long long address, long long newAddress);
// Empty when `baud` is not one of the eight rates.
QByteArray setBaudRequest(long long address, int baud);

// True when the 8 bytes carry "!", four hex digits (either case), "00", CR.
bool readReplyValid(const QByteArray &reply);
quint16 inputWord(const QByteArray &reply);

OpResult readInputs(ComPort &port, long long address);
bool probe(ComPort &port, int address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
// The panel's refusal of a new address, empty when it may be set.
QString newAddressRefusal(long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);

// The range check of read once and continuous reading; empty when fine.
QString addressRefusal(long long address);

}  // namespace vlm::mz44

namespace vlm {
struct ModelEntry;
}

namespace vlm::mz44 {

// The command line's "mz44".
const ModelEntry &model();

}  // namespace vlm::mz44
