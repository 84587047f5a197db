#pragma once
#include "devices/meter.h"
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// EM20 single-phase electricity meter: Modbus registers 0x00-0x0A (eleven measurements,
// function 04) and 0x16-0x24 (settings, function 03/06, calibration by function 0x41).
// Every write is acknowledged by a 7-byte frame.
namespace vlm::em20 {

enum Register : quint16 {
    Measurements = 0x0000,
    Address = 0x0016,
    Baud = 0x0018,
    CtRatio = 0x001A,
    ClearCycles = 0x001C,
    Version = 0x001E,
    ClearEnergy = 0x0020,
    Calibrate = 0x0022,
    Lock = 0x0024,
};
constexpr int CalibrateTimeoutMs = 5000;

const QList<int> &rates();  // 1200 .. 19200
// The eleven measurements in the order of the reply.
const meter::MeasureTable &measures();

QByteArray probeRequest(int address);
QByteArray readRequest(long long address);

// The operations; `address` goes out as its low byte.
bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult setCt(ComPort &port, long long address, long long ct);
OpResult clearEnergy(ComPort &port, long long address);
OpResult clearCycles(ComPort &port, long long address);
OpResult readSettings(ComPort &port, long long address);  // ct_ratio, active_cycle, reactive_cycle
OpResult readVersion(ComPort &port, long long address);   // version "Ver%d.%d"
OpResult lock(ComPort &port, long long address);
OpResult unlock(ComPort &port, long long address);
OpResult calibrate(ComPort &port, long long address);

// The command line's "em20".
const ModelEntry &model();

}  // namespace vlm::em20
