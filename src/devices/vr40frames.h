#pragma once
#include "devices/opresult.h"
#include "link/exchange.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

namespace vlm {
class ComPort;
struct VerbSpec;
struct VerbCall;
}

// The VR40 controller family (VR40, VR40NX, VR40N): checksum frames of type 0x3E for
// commands, and 7-byte frames starting 0x7E for remote-control codes, in two layouts.
namespace vlm::vr40family {

constexpr quint8 FrameType = 0x3E;
constexpr quint8 CodeStart = 0x7E;
constexpr quint8 Escape = 0x7D;
constexpr int ShortReply = 11;  // a command answered without data of interest
constexpr int CodeFrameLength = 7;

QByteArray request(long long address, quint8 command, const QByteArray &data = {});
// One command exchange: a reply of `replyLength` bytes with a good check, whatever its
// header holds (an unusual one is noted in the traffic monitor).
Reply send(ComPort &port, long long address, quint8 command, const QByteArray &data, int replyLength, int waitMs);
// "检验错!" for a wrong check, "读数据失败！" for every other failure.
QString failureText(const Reply &r);

// Sign in bit 15, sixteenths of a degree below it; 0x8000 is 0, not -0.
double temperature(quint16 word);
QString temperatureText(quint16 word);  // "%0.2f"

QStringList modeNames();  // "制冷", "制热", "抽湿", "自动"
// 0 for the off code; otherwise the temperature's index * 16 + 8 + the mode's index.
quint8 codeNumber(bool on, int tempIndex, int mode);
// The temperature entries "16℃" ... of a model whose codes start at `first` degrees.
QStringList temperatureNames(int first, int last);

// VR40 layout: 7E 00 address op code 00 sum(1..4).
QByteArray remoteFrame(long long address, bool learn, quint8 code);
// VR40NX / VR40N layout: 7E 00 address b3 b4 b5 sum(1..5).
QByteArray acFrame(long long address, quint8 b3, quint8 b4, quint8 b5);
// The check byte of a 0x7E reply: (x - 100) mod 256, taken as its low byte.
quint8 replyCheck(int x);

// Each 0x7D is dropped and the byte after it has bit 0x20 inverted; a 0x7D that ends the
// bytes has nothing to mend and is dropped.
QByteArray unstuff(const QByteArray &bytes);

// The state text of an air conditioner: "空调%d状态：关机" for s = 0, "空调%d状态：<mode>%d℃"
// for modes 1..3, and for mode 0 when bit 3 is set; nothing otherwise (the text stays).
std::optional<QString> stateText(int number, int state);

// The rates the family offers, and their texts.
const QList<int> &rates();
QStringList rateTexts();

// "地址范围是0~255，请重新输入!!!" for an address a byte cannot carry.
QString newAddressRefusal(long long newAddress);
// A rate the controller does not know goes nowhere.
QString baudRefusal(int baud);

// ---- operations the VR40NX and VR40N share ----

// Command 0x02: values address (the new one) on success, "地址设置成功!!!".
OpResult setAddress(ComPort &port, long long address, long long newAddress, int waitMs);
// Command 0x03 for air conditioner `ac` (0, 1): value "state" when the state byte has a text.
OpResult readState(ComPort &port, long long address, int ac, int waitMs);
// Command 0x04: value "version", the four characters.
OpResult readVersion(ComPort &port, long long address, int waitMs);
// A 7-byte frame of the two-air-conditioner layout: a 9-byte reply within 3000 ms whose
// byte 8 is (address - 100) mod 256, whatever its other bytes hold; `okText` on success,
// "检验错!" for another byte 8.
OpResult sendAcFrame(ComPort &port, long long address, const QByteArray &frame, const QString &okText);
constexpr int AcReplyLength = 9;
constexpr int AcReplyWaitMs = 3000;

// The command line's verbs of the two-air-conditioner members.
using AcCodeOp = std::function<OpResult(ComPort &, long long address, bool learn, int ac, quint8 code)>;
VerbSpec acCodeVerb(AcCodeOp op);  // code send|learn AC off|MODE [TEMP 23..30]
// The code verbs' rule: the off code takes no TEMP, an on code needs one (least..most).
QString codeTemperatureRefusal(const VerbCall &c, int least, int most);
VerbSpec stateVerb(int waitMs);    // state AC
VerbSpec versionVerb(int waitMs);  // version

}  // namespace vlm::vr40family
