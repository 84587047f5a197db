#pragma once
#include "devices/meter.h"
#include "devices/opresult.h"

#include <QByteArray>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// EM72 three-phase meter: twenty-one measurement registers from 0x00 (function 04, the
// last one the temperature in sign and magnitude), settings from 0x2A; one read of 0x2E
// carries the CT ratio, the cycle values and the version.
namespace vlm::em72 {

enum Register : quint16 {
    Measurements = 0x0000,
    Address = 0x002A,
    Baud = 0x002C,
    CtRatio = 0x002E,  // also the first of the three settings words
    ClearCycles = 0x0030,
    ClearEnergy = 0x0034,
    Calibrate = 0x0036,
    Lock = 0x0038,
};
constexpr int CalibrateTimeoutMs = 15000;

const meter::MeasureTable &measures();

QByteArray probeRequest(int address);
QByteArray readRequest(long long address);

bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult setCt(ComPort &port, long long address, long long ct);
OpResult readSettings(ComPort &port, long long address);  // ct_ratio, active_cycle, reactive_cycle, version
OpResult clearCycles(ComPort &port, long long address);
OpResult clearEnergy(ComPort &port, long long address);
OpResult lock(ComPort &port, long long address);
OpResult unlock(ComPort &port, long long address);
OpResult calibrate(ComPort &port, long long address);

// The command line's "em72".
const ModelEntry &model();

}  // namespace vlm::em72
