#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// VR90 air-conditioner controller: two air conditioners and a fan, limits on ten measured
// channels, run-time counters and an event log. Checksum frames of type 0x2F; every
// setting is answered by one status byte (0 accepted), a log entry by 13 data bytes.
namespace vlm::vr90 {

constexpr quint8 FrameType = 0x2F;

enum Command : quint8 {
    SetUpper = 0x01,
    SetLower = 0x02,
    ClearRuntime = 0x03,
    SetChangeover = 0x04,
    SetModeCool = 0x05,  // + the mode's index: cool, heat, dry, auto
    SetControl = 0x09,
    SetLocation = 0x0A,
    SetFan = 0x0B,
    ResetAlarms = 0x21,
    ReadLog = 0x30,
};

constexpr int Channels = 10;
constexpr int CurrentChannel = 4;    // sent in tenths
constexpr int UpperOnlyChannel = 9;  // the fan-on temperature difference has no lower limit
constexpr int FanOffEntry = 5;       // "风扇关"; entries 0..4 switch fan 1..5 on
constexpr int LogNumbers = 256;      // a log number is one byte
constexpr int LogPauseMs = 1000;     // the controller's pace before each log request
constexpr int SettingReplyLength = 10;
constexpr int LogReplyLength = 22;

// The channel list, the device lists, modes and control methods as the panel offers them.
QStringList channelNames();
QStringList deviceNames();  // "空调1", "空调2", "风机"
QStringList modeNames();    // "制冷", "制热", "抽湿", "自动"
QStringList methodNames();  // "开关", "脉冲", "遥控", "串口"
QStringList fanNames();     // "风扇1开" ... "风扇5开", "风扇关"

QByteArray request(long long address, quint8 command, const QByteArray &data = {});

// The value byte for a typed limit (tenths for the current), or nothing when it does not
// fit a byte: a value cut to its low byte would be set to something else than typed.
std::optional<quint8> limitByte(int channel, long long value);
// The refusal of a limit that cannot go out; empty when it can.
QString limitRefusal(int channel, long long value, bool upper);
// The fan mask of an entry of the fan list: 1 << entry, 0 for "风扇关".
quint8 fanMask(int entry);
// The refusal of a log read from `first` for `count` entries; empty when it can go.
QString logRefusal(long long first, long long count);

// One log entry from a good 22-byte reply: number, on, device, off.
Values decodeLogEntry(int number, const QByteArray &reply);

// The settings; each refuses what cannot go out before sending anything.
OpResult setLimit(ComPort &port, long long address, bool upper, int channel, long long value);
OpResult clearRuntime(ComPort &port, long long address, int device);
OpResult setChangeover(ComPort &port, long long address, long long hours);
// `ac` 1 or 2; `mode` 0..3; `tempIndex` 0..13 (16..29 degC)
OpResult setMode(ComPort &port, long long address, int ac, int mode, int tempIndex);
OpResult setControl(ComPort &port, long long address, int device, int method, int on);
OpResult setLocation(ComPort &port, long long address, int local);
OpResult setFan(ComPort &port, long long address, int entry);
OpResult resetAlarms(ComPort &port, long long address);

// One log entry: a row (number, on, device, off); a failure keeps the number alone.
OpResult readLogEntry(ComPort &port, long long address, int number);
// Entries first .. first+count-1 at the controller's pace, for the command line: the rows
// (each also handed to `job` as it comes), and the values good and failed; ok only when
// every entry came. Stopped through `job`, it fails with the rows so far.
OpResult readLog(ComPort &port, long long address, long long first, long long count, const JobControl &job = {});

// The command line's "vr90".
const ModelEntry &model();

}  // namespace vlm::vr90
