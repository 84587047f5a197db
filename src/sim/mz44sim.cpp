/*
 * Simulates an ASCII switch-input collector whose frames end at CR. "$AA6\r" is answered with the
 * sixteen-bit input word as four hex digits, and "%AANNTTCCFF\r" changes the address, and in the
 * configuration state the rate as well. isAddressedTo() and answer() both accept a configuration
 * command whatever the device's own address and rate, provided the init switch is on and the line
 * runs at 9600 baud. breakCheck(), replaceAddress() and spoilHex() corrupt a reply in place so
 * that a reader's error handling can be tested.
 */
#include "sim/mz44sim.h"

#include "link/checks.h"

#include <cmath>

namespace vlm::sim {

namespace {
// The rate in which the configuration state listens.
constexpr int kConfigBaud = 9600;

// Example: '!' and address 0x1F give "!1F\r".
QByteArray ascii(char lead, int address)
{
    QByteArray out(1, lead);
    out += vlm::hexByte(address);
    out += '\r';
    return out;
}

// "!AA\r" or "?AA\r": the replies that name an address.
bool isAddressReply(const QByteArray &reply)
{
    return reply.size() == 4 && (reply.at(0) == '!' || reply.at(0) == '?') && reply.at(3) == '\r'
        && proto::hexPair(reply, 1) >= 0;
}

// "!HHLL00\r"
bool isInputReply(const QByteArray &reply)
{
    return reply.size() == 8 && reply.at(0) == '!' && reply.endsWith("00\r");
}
}  // namespace

Mz44Device::Mz44Device(int address, int baud)
    : SimDevice(QStringLiteral("mz44"), address, baud), m_phase(53 * (address & 0xFF))
{
}

void Mz44Device::setInputWord(quint16 word)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_word = word;
}

void Mz44Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

quint16 Mz44Device::inputWord() const
{
    std::lock_guard lock(m_mutex);
    return inputWordLocked();
}

void Mz44Device::setInitSwitch(bool on) { setGuarded(m_init, on); }

bool Mz44Device::initSwitch() const { return guarded(m_init); }

int Mz44Device::baudForCode(int code)
{
    static const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // Codes 3..0x0A index the table from its start: code 6 gives 9600; code 2 or 0x0B gives 0.
    return (code >= 3 && code <= 0x0A) ? rates[code - 3] : 0;
}

bool Mz44Device::isSupportedBaud(int baud)
{
    // Accepts exactly the rates that some code maps to, so 300 or 14400 are refused.
    for (int code = 3; code <= 0x0A; ++code)
        if (baudForCode(code) == baud)
            return true;
    return false;
}

quint16 Mz44Device::inputWordLocked() const
{
    if (m_fixed)
        return m_word;
    // Gray-code count: one of the sixteen inputs changes every 1.5 s.
    const long long step = std::llround(std::floor(secondsAlive() / 1.5)) + m_phase;
    return quint16((step ^ (step >> 1)) & 0xFFFF);
}

int Mz44Device::frameLength(const uchar *data, int size) const
{
    return proto::asciiFrameLength(data, size);
}

bool Mz44Device::isConfigCommand(const QByteArray &frame, int lineBaud, bool initOn) const
{
    // Needs all four: the init switch, a 9600-baud line, a leading '%' and the address field 00.
    // The device's own address and rate play no part.
    return initOn && lineBaud == kConfigBaud && frame.startsWith('%') && proto::hexPair(frame, 1) == 0;
}

bool Mz44Device::isAddressedTo(const QByteArray &frame, int lineBaud) const
{
    const int aa = proto::hexPair(frame, 1);
    if (aa < 0 || frame.size() < 4)
        return false;
    if (aa == address() && lineBaud == baud())
        return true;
    return isConfigCommand(frame, lineBaud, initSwitch());
}

std::optional<SimReply> Mz44Device::answer(const QByteArray &frame, int lineBaud)
{
    const int aa = proto::hexPair(frame, 1);
    if (aa < 0)
        return std::nullopt;
    const int ownAddress = address();
    const int ownBaud = baud();
    std::lock_guard lock(m_mutex);

    // "%AANNTTCCFF\r": new address NN, type TT, rate code CC, format FF.
    const bool wellFormedConfig = frame.size() == 12 && frame.at(0) == '%'
        && proto::hexPair(frame, 3) >= 0 && proto::hexPair(frame, 5) >= 0
        && proto::hexPair(frame, 7) >= 0 && proto::hexPair(frame, 9) >= 0;
    const int nn = wellFormedConfig ? proto::hexPair(frame, 3) : -1;

    if (isConfigCommand(frame, lineBaud, m_init)) {
        if (!wellFormedConfig)
            return SimReply{ascii('?', aa), {}};
        const int rate = baudForCode(proto::hexPair(frame, 7));
        // An unknown rate code is refused with the new address in the reply, not with the address
        // the frame was sent to.
        if (rate == 0)
            return SimReply{ascii('?', nn), {}};
        // The reply names the new address, and address and rate change only through the deferred
        // action. Example: "%0005000607\r" answers "!05\r", then the device moves to address 5 at
        // 9600.
        return SimReply{ascii('!', nn), [this, nn, rate] {
                            setAddress(nn);
                            setBaud(rate);
                        }};
    }
    if (aa != ownAddress || lineBaud != ownBaud)
        return std::nullopt;

    // A read frame is five bytes, "$AA6\r"; an input word of 0x12AB is answered with "!12AB00\r".
    if (frame.size() == 5 && frame.at(0) == '$' && frame.at(3) == '6') {
        const quint16 word = inputWordLocked();
        QByteArray reply("!");
        reply += vlm::hexByte(word >> 8);
        reply += vlm::hexByte(word & 0xFF);
        reply += "00\r";
        return SimReply{reply, {}};
    }
    if (wellFormedConfig) {
        // Outside the configuration state the rate code is not taken: only the address.
        return SimReply{ascii('!', nn), [this, nn] { setAddress(nn); }};
    }
    // Any other frame sent to this device gets "?AA\r", a malformed '%' command included.
    return SimReply{ascii('?', aa), {}};
}

void Mz44Device::breakCheck(QByteArray &reply) const
{
    // Example: "!05\r" becomes "!05X", so the reply no longer ends in CR.
    if (reply.endsWith('\r'))
        reply[reply.size() - 1] = 'X';
}

bool Mz44Device::replaceAddress(QByteArray &reply) const
{
    if (!isAddressReply(reply))
        return false;
    // Example: "!1F\r" becomes "!20\r"; address FF wraps to "00".
    reply.replace(1, 2, vlm::hexByte((proto::hexPair(reply, 1) + 1) & 0xFF));
    return true;
}

bool Mz44Device::spoilHex(QByteArray &reply) const
{
    // The trailing "00" of the input reply is a constant, not data.
    const int digits = isInputReply(reply) ? 4 : isAddressReply(reply) ? 2 : 0;
    if (digits == 0)
        return false;
    reply.replace(1, digits, QByteArray(digits, 'z'));
    return true;
}

bool Mz44Device::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("config")) {
        setInitSwitch(true);
        return true;
    }
    if (word.startsWith(QLatin1String("inputs="))) {
        const std::optional<quint16> w = proto::hexWord(word.mid(7));
        if (!w) {
            if (error)
                *error = QStringLiteral("inputs must be a hex word 0000 to FFFF");
            return false;
        }
        setInputWord(*w);
        return true;
    }
    return refuseOption(word, error);
}

QStringList Mz44Device::optionWords() const
{
    return {QStringLiteral("config"), QStringLiteral("inputs=HEX")};
}

}  // namespace vlm::sim
