#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// FD300 water-leak monitor: two sensing lines, A and B, each normal, leaking (with the
// leak's distance along the line) or broken; resistivities, a BCD clock and an alarm log
// of up to 40 entries. Modbus framing with write forms of its own: a one-word write is
// 10 bytes (count 1, then the word), the clock write carries no byte count, and every
// write is answered by 7 bytes whose bytes 3 and 4 are 0 on success.
namespace vlm::fd300 {

enum Register : quint16 {
    Baud = 0x8000,
    Address = 0x8001,  // also the search probe
    ResistivityA = 0x6004,
    ResistivityB = 0x6006,
    Clock = 0x6010,
    States = 0x4002,  // byte 3 channel B, byte 4 channel A
    PositionA = 0x4003,
    PositionB = 0x4004,
    ZeroA = 0x4008,
    ZeroB = 0x4009,
    LogCount = 0x4010,
    LogFirstBlock = 0x5000,
    LogSecondBlock = 0x50FA,  // the log is addressed by byte: entry 25 starts 250 bytes in
};

enum class Channel { A, B };
enum State { Normal = 0, Leak = 1, LineBreak = 2 };

constexpr int kMaxEntries = 40;         // the most the two block reads reach
constexpr int kFirstBlockEntries = 25;  // the most one block read carries
constexpr int kEntryBytes = 10;
constexpr int kBlockPauseMs = 300;      // between the two block reads
constexpr int kProbeMs = 400;
constexpr int kReplyMs = 500;
constexpr int kZeroCalMs = 1000;

const QList<int> &rates();  // 2400, 4800, 9600, 19200, 38400

// Requests; `address` goes out as its low byte.
QByteArray probeRequest(long long address);
QByteArray setAddressRequest(long long address, int newAddress);
QByteArray setBaudRequest(long long address, int baud);
QByteArray resistivityRequest(long long address, Channel ch);
QByteArray setResistivityRequest(long long address, Channel ch, int value);
QByteArray clockRequest(long long address);
struct ClockFields
{
    long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
QByteArray setClockRequest(long long address, const ClockFields &c);
QByteArray statesRequest(long long address);
QByteArray positionRequest(long long address, Channel ch);
QByteArray zeroCalRequest(long long address, Channel ch);
QByteArray logCountRequest(long long address);
QByteArray clearLogRequest(long long address);
// A block of `entries` log entries: the first block from 0x5000, the second from 0x50FA.
QByteArray logBlockRequest(long long address, bool second, int entries);
int logBlockReplyLength(int entries);
// A block's wait: 500 ms plus the reply's own time on the line at `baud` (a full block
// takes over a second at 2400 baud).
int logBlockWaitMs(int entries, int baud);

// Input checks, each the panel's refusal text or empty.
QString addressRefusal(long long address);  // a write to an address a byte cannot carry
QString resistivityRefusal(long long value);
QString clockRefusal(const ClockFields &c);
// The typed resistivities: channel A takes the leading integer, channel B the integer
// part of a decimal number.
long long typedResistivity(Channel ch, const QString &text);

// "12.34" for 1234 hundredths of a metre.
QString positionText(quint16 centimetres);
// One alarm-log row (number, time, channel, kind, position) from the 10 bytes at `at`.
// Both channels alarming: "A/B", each one's kind in that order, and the position.
Values decodeLogEntry(int number, const QByteArray &bytes, int at);

// The operations.
bool probe(ComPort &port, int address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult readResistivity(ComPort &port, long long address, Channel ch);  // "resistivity"
OpResult setResistivity(ComPort &port, long long address, Channel ch, long long value);
OpResult readClock(ComPort &port, long long address);  // year, month, day, hour, minute, second
OpResult setClock(ComPort &port, long long address, const ClockFields &c);
// One monitoring tick: state_b and state_a as read (absent when the read failed), and for
// each channel in 0..2 its position_x: the leak position for a leak, empty otherwise,
// absent when its read failed. Failed when any exchange failed.
OpResult readStatus(ComPort &port, long long address);
OpResult zeroCalibrate(ComPort &port, long long address, Channel ch);
OpResult readLogCount(ComPort &port, long long address);  // "count"
OpResult clearLog(ComPort &port, long long address);
// One block of the log: `entries` rows numbered from `firstNumber`.
OpResult readLogBlock(ComPort &port, long long address, bool second, int entries, int firstNumber);
// The whole log with the pause between the blocks (the command line): rows and "count".
// Failed, with its rows and logBeyondReach(), when the device reports more than 40.
OpResult readLog(ComPort &port, long long address);

// The steps of a log read after the count: how many entries each block holds; for a
// count above 40, the 40 that can be read.
QList<int> logBlocks(int count);
// What a log read says of a count above 40 (the entries beyond are out of reach); empty
// for one that fits.
QString logBeyondReach(int count);

// The command line's "fd300".
const ModelEntry &model();

}  // namespace vlm::fd300
