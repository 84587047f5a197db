#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// PX12 battery monitor: one unit on each battery of a string, reporting its voltage,
// temperature and remaining capacity. The short checksum frame
//   0x14 0x2F, address, command, count, data, check
// with 16-bit values high byte first; a setting is answered by one status byte, 0xFF done.
namespace vlm::px12 {

enum Command : quint8 {
    ReadBattery = 0x00,  // also the search probe
    ReadCorrection = 0x02,
    SetCorrection = 0x03,
    SetAddress = 0x04,
    SetBaud = 0x05,
    SetThresholds = 0x06,
    ReadThresholds = 0x07,
    ReadCapacity = 0x08,
};

constexpr quint8 Done = 0xFF;
constexpr int ReadWaitMs = 100;
constexpr int SetWaitMs = 300;
constexpr int MultiWaitMs = 500;  // the multi-unit pass waits longer for each reply
constexpr int MaxUnits = 100;

const QList<int> &rates();  // 9600, 19200

// A request to the address's low byte.
QByteArray request(long long address, Command command, const QByteArray &data = {});
// The whole reply's length for a command.
int replyLength(Command command);

// Voltage (mV) and temperature (sign and magnitude, 0.1 degC) of a good 0x00 reply.
struct Battery
{
    double voltage = 0;
    double temperature = 0;
};
Battery decodeBattery(const QByteArray &reply);
Values format(const Battery &b);  // voltage "%0.3f", temperature "%0.1f"

// Refusals (empty: may be sent). The settings go to a unit whose address fits a byte, and
// a value that does not fit its 16 bits is refused rather than cut to something else.
QString addressRefusal(long long address);
QString correctionRefusal(long long value);
QString thresholdsRefusal(long long full, long long stop);

bool probe(ComPort &port, int address);
OpResult readBattery(ComPort &port, long long address);  // voltage, temperature
OpResult readCorrection(ComPort &port, long long address);  // correction
OpResult readCapacity(ComPort &port, long long address);  // capacity
OpResult readThresholds(ComPort &port, long long address);  // full, stop
OpResult setCorrection(ComPort &port, long long address, long long value);
OpResult setThresholds(ComPort &port, long long address, long long full, long long stop);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);

// ---- multi-unit acquisition ----

// Unit i of a run from `start` is polled at (start + i) mod 256: the address that goes out.
int unitAddress(long long start, int index);

// One unit of a pass: voltage and temperature (0x00), then the capacity (0x08, also after a
// failed 0x00), each waiting MultiWaitMs. Ok only when both replies were good. Its values:
// voltage and temperature when the 0x00 was answered (none after a failed one), and the
// capacity when ok.
OpResult pollUnit(ComPort &port, int address);

// What the acquisition shows of a unit, kept between passes.
struct UnitTexts
{
    QString voltage = QStringLiteral("0.000");
    QString temperature = QStringLiteral("0.0");
    QString capacity = QStringLiteral("0");
};
// A unit's texts after one pollUnit result: voltage and temperature always change (to zero
// when they did not come), the capacity only when the unit answered both.
void applyUnit(UnitTexts &unit, const OpResult &result);

// `passes` passes over `count` units from `start`, each unit after `pauseMs`: for each
// unit voltage_A, temperature_A, capacity_A (A its address), and good, failed. Ok when
// every unit answered every pass; stopped through `job`, it fails with what it has.
OpResult multiPoll(ComPort &port, long long start, int count, int pauseMs, int passes, const JobControl &job = {});

// The command line's "px12".
const ModelEntry &model();

}  // namespace vlm::px12
