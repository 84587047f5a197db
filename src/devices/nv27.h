#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace vlm {
class ComPort;
struct ModelEntry;
}

// NV27 multi-probe temperature collector: four PT100 inputs, up to 64 digital probes
// registered to channels by their 8-byte serial numbers (SN), two switch inputs. Checksum
// frames of type 0x3F; the PT100 calibration uses the same frames.
namespace vlm::nv27 {

constexpr quint8 FrameType = 0x3F;

enum Command : quint8 {
    SetChannels = 0x01,
    RegisterOne = 0x02,
    ReadSn = 0x03,
    RegisterSn = 0x04,
    RegisterAll = 0x05,
    ReadSwitches = 0x06,
    Pt100Temperatures = 0x07,
    Pt100Read = 0x08,
    Pt100Calibrate = 0x09,
    Pt100SetOffset = 0x0A,
    ReadTemperatures = 0x0B,
    ReadProbeCount = 0x0C,
};

constexpr int MaxChannels = 64;  // channels, and probe places in the panel's table
constexpr int Pt100Inputs = 4;

QByteArray request(long long address, quint8 command, const QByteArray &data = {});
// 17 + 2 x count: the four PT100 values and one per probe the device reports.
int temperaturesReplyLength(int probeCount);

// A 16-bit sign-and-magnitude value in tenths of a degree as shown: "%0.1f".
QString temperatureText(quint16 raw);
// "28-FF-..." from eight SN bytes.
QString snText(const QByteArray &sn);

// Typed SN fields (eight texts, two hex digits each) to the bytes that go out, or the
// refusal text. The first must be 28; an empty field goes out as FF.
QString snRefusal(const QStringList &fields, QByteArray *sn = nullptr);

// The offset byte for a typed offset (sign in bit 7, tenths below it), or nothing when
// it lies outside -5.0..+5.0. Further decimals are cut off, as typed, never rounded.
std::optional<quint8> offsetByte(const QString &typed);
// An offset byte as shown: "%0.1f".
QString offsetText(quint8 offset);

// Collector operations; each refuses what cannot go out before sending anything.
OpResult setChannels(ComPort &port, long long address, long long count);
OpResult registerAll(ComPort &port, long long address);
// values: sn, next (the channel after this one, 64 wraps to 1)
OpResult registerOne(ComPort &port, long long address, long long channel);
// values: sn
OpResult readSn(ComPort &port, long long address, long long channel);
OpResult registerSn(ComPort &port, long long address, long long channel, const QStringList &fields);
// values: switch1, switch2 ("1" closed, "0" open)
OpResult readSwitches(ComPort &port, long long address);
// values: count
OpResult readProbeCount(ComPort &port, long long address);
// values: count, pt100_1..pt100_4, probe1..probeN with N the count, at most 64: a reply
// sized for more probes is taken whole and the rest left out.
OpResult readTemperatures(ComPort &port, long long address, int probeCount);
// The probe count, then the temperatures; stops when the count cannot be read.
OpResult read(ComPort &port, long long address);

// PT100 calibration of input 0..3. values: zero, offset, r1, r2
OpResult pt100Read(ComPort &port, long long address, int input);
// Step 1 circuit zero, 2 reference resistor 1, 3 reference resistor 2.
OpResult pt100Calibrate(ComPort &port, long long address, int step, int input);
OpResult pt100SetOffset(ComPort &port, long long address, int input, const QString &typed);
// values: t1..t4
OpResult pt100Temperatures(ComPort &port, long long address);

// The command line's "nv27".
const ModelEntry &model();

}  // namespace vlm::nv27
