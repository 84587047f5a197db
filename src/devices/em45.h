#pragma once
#include "devices/meter.h"
#include "devices/opresult.h"

#include <QByteArray>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// EM45 and EM45B three-phase electricity meters: twenty measurement registers from 0x00
// (function 04) and settings from 0x28. The two differ in one place that matters: the
// EM45B clears its energy at 0x32, where the EM45 keeps its password; the EM45 clears at
// 0x30, where the EM45B answers its version.
namespace vlm::em45 {

enum class Model { Em45B, Em45 };

enum Register : quint16 {
    Measurements = 0x0000,
    Address = 0x0028,  // also the first of the four settings words
    Baud = 0x002A,
    CtRatio = 0x002C,
    ClearCycles = 0x002E,
    ClearEnergyEm45 = 0x0030,
    Version = 0x0030,  // EM45B
    ClearEnergyEm45B = 0x0032,
    Password = 0x0032,  // EM45
    Calibrate = 0x0034,
    Lock = 0x0036,
};
constexpr int CalibrateTimeoutMs = 15000;

// The twenty measurements and the two totals, in the panel's order.
const meter::MeasureTable &measures();
int clearEnergyRegister(Model model);

QByteArray probeRequest(int address);
QByteArray readRequest(long long address);

bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult setCt(ComPort &port, long long address, long long ct);
OpResult setPassword(ComPort &port, long long address, long long password);  // EM45
OpResult clearEnergy(ComPort &port, long long address, Model model);
OpResult clearCycles(ComPort &port, long long address);
OpResult readSettings(ComPort &port, long long address);  // ct_ratio, active_cycle, reactive_cycle
OpResult readVersion(ComPort &port, long long address);   // EM45B: version, or "检验错!" for any failure
OpResult lock(ComPort &port, long long address);
OpResult unlock(ComPort &port, long long address);
OpResult calibrate(ComPort &port, long long address);

// The command line's "em45" and "em45b".
const ModelEntry &model(Model model);

}  // namespace vlm::em45
