/*
 * Carries out the VR40N controller's operations over a serial port and builds the command line's
 * "vr40n" model from them. Reading, rate and auto-start each send one 0x3E command frame and
 * expect an 11-byte reply. Codes go out as the 7-byte two-air-conditioner frame, and state,
 * version and address come from the shared family operations. Every operation returns an OpResult
 * whose message or values the command line shows, and model() builds the verb table once and hands
 * out that entry afterwards.
 */
#include "devices/vr40n.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"

namespace vlm::vr40n {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Vr40n)
};

// Only these command numbers are sent from this file; state, version and address use the family's
// commands 0x03, 0x04 and 0x02.
enum Command : quint8 { Read = 0x00, SetBaud = 0x01, SetAutoStart = 0x05 };
constexpr int BaudWaitMs = 1000;
constexpr int AutoStartWaitMs = 1000;
}  // namespace

bool probe(ComPort &port, int address)
{
    // A controller counts as found when command 0x00 brings 11 bytes with a good check within
    // WaitMs (500 ms); searchVerb uses this as its test.
    return vr40family::send(port, address, Read, {}, vr40family::ShortReply, WaitMs).good();
}

OpResult read(ComPort &port, long long address)
{
    const Reply r = vr40family::send(port, address, Read, {}, vr40family::ShortReply, WaitMs);
    if (!r.good())
        return OpResult::failed(vr40family::failureText(r));
    // The temperature is the word at reply byte 7: sign in bit 15, sixteenths below it, so a word
    // of 0x0190 (400) reads as 400 / 16 = "25.00".
    return OpResult::good({}, {{QStringLiteral("temperature"), vr40family::temperatureText(wordAt(r.bytes, 7))}});
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return vr40family::setAddress(port, address, newAddress, WaitMs);
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    // With no rate chosen the controller would be told rate 0 and fall silent.
    if (const QString why = vr40family::baudRefusal(baud); !why.isEmpty())
        return OpResult::refused(why);
    // The rate goes high byte first: 9600 = 0x2580 is sent as 25 80.
    QByteArray data;
    data.append(char(baud >> 8));
    data.append(char(baud & 0xFF));
    // BaudWaitMs is 1000 ms, longer than the 500 ms of the other commands, and any failure gives
    // the one fixed text instead of the family's check or read text.
    const Reply r = vr40family::send(port, address, SetBaud, data, vr40family::ShortReply, BaudWaitMs);
    return r.good() ? OpResult::good(Tr::tr("设置操作成功!")) : OpResult::failed(Tr::tr("设置操作失败!"));
}

OpResult readState(ComPort &port, long long address, int ac) { return vr40family::readState(port, address, ac, WaitMs); }

OpResult readVersion(ComPort &port, long long address) { return vr40family::readVersion(port, address, WaitMs); }

OpResult sendCode(ComPort &port, long long address, bool learn, int ac, quint8 code)
{
    // Frame byte 3 is 1 to learn and 0 to send, byte 4 the air conditioner (0 or 1), byte 5 the
    // code number.
    return vr40family::sendAcFrame(port, address, vr40family::acFrame(address, learn ? 1 : 0, quint8(ac), code),
                                   learn ? Tr::tr("开始学习!!!") : Tr::tr("发码成功!!!"));
}

OpResult setAutoStart(ComPort &port, long long address, bool ac1, bool ac2)
{
    QByteArray data;
    data.append(char(ac1 ? 1 : 0));
    data.append(char(ac2 ? 1 : 0));
    // Check::None leaves the reply's check unverified, so any 11 bytes within AutoStartWaitMs
    // count as success.
    const Reply r = exchange(port, {vr40family::request(address, SetAutoStart, data), vr40family::ShortReply,
                                    AutoStartWaitMs, Check::None, {}});
    return r.good() ? OpResult::good(Tr::tr("操作成功!")) : OpResult::failed(Tr::tr("操作失败!"));
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("vr40n"), QStringLiteral("VR40N"), vr40family::rates(), 9600, 1, 200);
    VerbSpec readVerb = makeVerb(QStringLiteral("read"), QStringLiteral("Reads the room temperature."),
                                 [](ComPort &p, const VerbCall &c) { return read(p, c.address); }, {"temperature"});
    readVerb.watch = true;
    VerbSpec autostart = makeVerb(
        QStringLiteral("autostart"),
        QStringLiteral("Sets which air conditioners start again after a power failure (T1, T2: 0|1)."),
        [](ComPort &p, const VerbCall &c) {
            // The argument specs limit T1 and T2 to 0..1; any nonzero value restarts that air
            // conditioner.
            return setAutoStart(p, c.address, c.integer(QStringLiteral("T1")) != 0, c.integer(QStringLiteral("T2")) != 0);
        });
    autostart.args = {integerArg(QStringLiteral("T1"), 0, 1), integerArg(QStringLiteral("T2"), 0, 1)};
    m.verbs = {readVerb,
               vr40family::versionVerb(WaitMs),
               vr40family::stateVerb(WaitMs),
               vr40family::acCodeVerb(sendCode),
               autostart,
               setAddressVerb(setAddress, vr40family::newAddressRefusal),
               setBaudVerb(setBaud),
               searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Sum3E)};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on the first call only; every later call returns the same entry.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::vr40n
