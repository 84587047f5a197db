/*
 * Carries out the VR40NX controller's operations and builds the command line's "vr40nx" model from
 * them. Temperature, currents, rate and relays use 0x3E command frames through vr40family::send,
 * waiting WaitMs (3000 ms). Codes, pulse and level outputs go out as 7-byte two-air-conditioner
 * frames through sendAcFrame, where byte 4 picks the function and the air conditioner. Each
 * operation turns its reply into an OpResult with named values, and model() builds the verb list
 * once and keeps it.
 */
#include "devices/vr40nx.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"

namespace vlm::vr40nx {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Vr40nx)
};

// Command numbers sent from this file; probe sends 0x03, the state command, with two zero data
// bytes.
enum Command : quint8 { Read = 0x00, SetBaud = 0x01, ReadRelays = 0x05 };
// Added to the 0-based air conditioner to form frame byte 4: a pulse for air conditioner 2 (ac 1)
// puts 0x21 there, a level 0x11, while a code frame puts just the ac.
constexpr quint8 PulseBase = 0x20, LevelBase = 0x10;

QString relayText(int number, int state)
{
    // Any nonzero state byte reads as closed: relayText(1, 0) gives "1断开" and relayText(2, 5)
    // gives "2闭合".
    return QString::number(number) + (state ? Tr::tr("闭合") : Tr::tr("断开"));
}
}  // namespace

bool probe(ComPort &port, int address)
{
    // Probes with command 0x03 and two zero data bytes, answered in 11 bytes; ProbeWaitMs (500 ms)
    // keeps each search attempt well under the 3000 ms the operations wait.
    return vr40family::send(port, address, 0x03, QByteArray(2, '\0'), vr40family::ShortReply, ProbeWaitMs).good();
}

OpResult read(ComPort &port, long long address)
{
    // The 15-byte reply holds the temperature word at byte 7 and the two current words at bytes 9
    // and 11, in thousandths: a word of 1250 shows as "1.250".
    const Reply r = vr40family::send(port, address, Read, {}, 15, WaitMs);
    if (!r.good())
        return OpResult::failed(vr40family::failureText(r));
    return OpResult::good({}, {{QStringLiteral("temperature"), vr40family::temperatureText(wordAt(r.bytes, 7))},
                               {QStringLiteral("current1"), QString::asprintf("%0.3f", wordAt(r.bytes, 9) * 0.001)},
                               {QStringLiteral("current2"), QString::asprintf("%0.3f", wordAt(r.bytes, 11) * 0.001)}});
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    OpResult r = vr40family::setAddress(port, address, newAddress, WaitMs);
    if (r.ok())
        r.values.append({QStringLiteral("next_address"), QString::asprintf("%lld", newAddress + 1)});
    return r;
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    if (const QString why = vr40family::baudRefusal(baud); !why.isEmpty())
        return OpResult::refused(why);
    QByteArray data;
    // High byte first, as in vr40n: 9600 goes out as 25 80. This model waits WaitMs and reports
    // the family's failure text, telling a wrong check apart from no reply.
    data.append(char(baud >> 8));
    data.append(char(baud & 0xFF));
    const Reply r = vr40family::send(port, address, SetBaud, data, vr40family::ShortReply, WaitMs);
    if (!r.good())
        return OpResult::failed(vr40family::failureText(r));
    return OpResult::good(Tr::tr("波特率设置成功!!!"));
}

OpResult readState(ComPort &port, long long address, int ac) { return vr40family::readState(port, address, ac, WaitMs); }

OpResult readVersion(ComPort &port, long long address) { return vr40family::readVersion(port, address, WaitMs); }

OpResult readRelays(ComPort &port, long long address)
{
    const Reply r = vr40family::send(port, address, ReadRelays, {}, vr40family::ShortReply, WaitMs);
    if (!r.good())
        return OpResult::failed(vr40family::failureText(r));
    // Bytes 7 and 8 of the 11-byte reply hold relay 1 and relay 2.
    const QString text = relayText(1, quint8(r.bytes[7])) + QLatin1Char(' ') + relayText(2, quint8(r.bytes[8]));
    return OpResult::good({}, {{QStringLiteral("relays"), text}});
}

OpResult sendCode(ComPort &port, long long address, bool learn, int ac, quint8 code)
{
    return vr40family::sendAcFrame(port, address, vr40family::acFrame(address, learn ? 1 : 0, quint8(ac), code),
                                   learn ? Tr::tr("开始学习!!!") : Tr::tr("发码成功!!!"));
}

QString pulseRefusal(long long value)
{
    // The pulse value fills one frame byte, so a direct call with 256 or more is refused here
    // instead of going out as its low byte.
    return value < 0 || value > 255 ? Tr::tr("请写入0-255之间的整数!!!") : QString();
}

OpResult pulse(ComPort &port, long long address, int ac, long long value)
{
    if (const QString why = pulseRefusal(value); !why.isEmpty())
        return OpResult::refused(why);
    // Byte 3 stays 0 (no learning) and byte 5 carries the pulse value.
    return vr40family::sendAcFrame(port, address, vr40family::acFrame(address, 0, quint8(PulseBase + ac), quint8(value)),
                                   Tr::tr("脉冲控制成功!!!"));
}

OpResult level(ComPort &port, long long address, int ac, bool on)
{
    // Byte 5 is 1 for on and 0 for off.
    return vr40family::sendAcFrame(port, address, vr40family::acFrame(address, 0, quint8(LevelBase + ac), on ? 1 : 0),
                                   Tr::tr("电平控制成功!!!"));
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("vr40nx"), QStringLiteral("VR40NX"), vr40family::rates(), 1200, 1, 500);
    VerbSpec readVerb = makeVerb(QStringLiteral("read"), QStringLiteral("Reads the temperature and both currents."),
                                 [](ComPort &p, const VerbCall &c) { return read(p, c.address); },
                                 {"temperature", "current1", "current2"});
    readVerb.watch = true;
    VerbSpec pulseVerb = makeVerb(QStringLiteral("pulse"),
                                  QStringLiteral("Sends pulse value V (0..255) to air conditioner AC (1|2)."),
                                  [](ComPort &p, const VerbCall &c) {
                                      // AC is typed 1..2 and made the 0-based index the frame
                                      // uses.
                                      return pulse(p, c.address, int(c.integer(QStringLiteral("AC"))) - 1,
                                                   c.integer(QStringLiteral("V")));
                                  });
    pulseVerb.args = {integerArg(QStringLiteral("AC"), 1, 2), integerArg(QStringLiteral("V"), 0, 255)};
    VerbSpec levelVerb = makeVerb(QStringLiteral("level"),
                                  QStringLiteral("Sets the level output of air conditioner AC (1|2) on or off."),
                                  [](ComPort &p, const VerbCall &c) {
                                      // The choice argument allows only "on" and "off"; only "on"
                                      // switches the output on.
                                      return level(p, c.address, int(c.integer(QStringLiteral("AC"))) - 1,
                                                   c.text(QStringLiteral("on|off")) == QLatin1String("on"));
                                  });
    levelVerb.args = {integerArg(QStringLiteral("AC"), 1, 2), choiceArg(QStringLiteral("on|off"), {"on", "off"})};
    m.verbs = {readVerb,
               vr40family::stateVerb(WaitMs),
               vr40family::acCodeVerb(sendCode),
               pulseVerb,
               levelVerb,
               vr40family::versionVerb(WaitMs),
               makeVerb(QStringLiteral("relays"), QStringLiteral("Reads the states of the two relays."),
                        [](ComPort &p, const VerbCall &c) { return readRelays(p, c.address); }, {"relays"}),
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

}  // namespace vlm::vr40nx
