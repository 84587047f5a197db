#pragma once
#include "devices/meter.h"
#include "devices/opresult.h"

#include <QByteArray>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// EM60 eight-channel meter: seventeen measurement registers from 0x00 (function 04: eight
// currents, the input voltage, eight energies), settings from 0x22, eight one-byte cycle
// values in 0x26..0x29.
namespace vlm::em60 {

enum Register : quint16 {
    Measurements = 0x0000,
    Address = 0x0022,
    Baud = 0x0024,
    Cycles = 0x0026,
    ResetEnergy = 0x002E,
    Password = 0x0030,
};

const meter::MeasureTable &measures();

QByteArray probeRequest(int address);
QByteArray readRequest(long long address);

bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult setPassword(ComPort &port, long long address, long long password);
OpResult readCycles(ComPort &port, long long address);  // cycle1..cycle8
OpResult clearCycles(ComPort &port, long long address);
OpResult resetEnergy(ComPort &port, long long address);

// The command line's "em60".
const ModelEntry &model();

}  // namespace vlm::em60
