#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <optional>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// KX315 temperature, humidity and dew-point sensor: Modbus RTU with a real-time clock and
// two logs, one of measurement records (to the second) and one of hourly averages.
namespace vlm::kx315 {

const QList<int> &rates();  // 2400, 4800, 9600; a rate's index is its code

enum class Log {
    Records,
    Averages
};

constexpr int kMaxRecords = 1000;    // a download takes at most this many
constexpr int kCountPauseMs = 1000;  // after the count, before the first record

struct LogLayout
{
    int countRegister;  // read for the count, written 0 to clear
    int base;           // register of record 0
    int registers;      // per record
    int replyLength;
    int pauseMs;  // before each record's request
};
const LogLayout &layout(Log log);

// Requests, each a Modbus frame for the address's low byte.
QByteArray readRequest(long long address);
QByteArray setAddressRequest(long long address, int newAddress);
QByteArray setBaudRequest(long long address, int rateIndex);
QByteArray countRequest(long long address, Log log);
QByteArray clearRequest(long long address, Log log);
QByteArray clockRequest(long long address);
// 16 bytes: function 0x10 to the clock registers, without a byte-count byte.
QByteArray syncRequest(long long address, const QDateTime &local);
QByteArray recordRequest(long long address, Log log, int index);

// Two's complement 16-bit value in `unit`s: 0x8000 and above are negative.
double signedValue(quint16 raw, double unit);
// temperature, humidity, dewpoint ("%0.1f") from a good 11-byte read reply.
Values decodeValues(const QByteArray &reply);
// "YYYY-MM-DD HH:MM:SS" from six BCD bytes at `at` (year within the century first).
QString bcdTime(const QByteArray &bytes, int at, int fields);
// One row of a log: index, time, temperature, humidity, from a good record reply.
Values decodeRecord(Log log, int index, const QByteArray &reply);

// "地址范围请输入0-255" for an address a byte cannot carry; empty when fine.
QString addressRefusal(long long address);

// The one-shot operations; each refuses an address outside 0..255 before sending.
OpResult read(ComPort &port, long long address, int timeoutMs = 500);
constexpr int kPollTimeoutMs = 300;  // a tick of continuous reading waits this long
OpResult setAddress(ComPort &port, long long address, long long newAddress);
// The panel's refusal of a new address, empty when it may be set.
QString newAddressRefusal(long long newAddress);
OpResult setBaud(ComPort &port, long long address, int rateIndex);
OpResult readClock(ComPort &port, long long address);  // value "time"
OpResult syncTime(ComPort &port, long long address, const QDateTime &local);
OpResult clearLog(ComPort &port, long long address, Log log);

// The steps of a download: the count (values "reported", and "count" limited to
// kMaxRecords), then each record (one row).
OpResult readLogCount(ComPort &port, long long address, Log log);
OpResult readLogRecord(ComPort &port, long long address, Log log, int index);
// A whole download with the device's pauses, for the command line: the rows (each also
// handed to `job` as it comes), and the values count, reported, good and failed; ok only
// when every record came. Stopped through `job`, it fails with the rows so far.
OpResult downloadLog(ComPort &port, long long address, Log log, const JobControl &job = {});
// Values count, reported, good, failed as a download ends.
Values downloadSummary(int count, int reported, int good, int failed);

// The command line's "kx315".
const ModelEntry &model();

}  // namespace vlm::kx315
