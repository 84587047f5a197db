/*
 * Provides the base device, the factory that builds a device from a model name, the Modbus device
 * base, and the proto helpers device classes use to size, check and encode frames. SimDevice keeps
 * address, baud and faults under its mutex, so the bus thread and other threads can read and set
 * them. The reply-fault hooks report false by default. ModbusSimDevice overrides three of them to
 * bump one byte and recompute the CRC. A Modbus device sizes every request as 8 bytes with a
 * matching CRC. It takes a request only when byte 0 is its address and the line runs at its rate.
 */
#include "sim/simdevice.h"

#include "link/checks.h"
#include "sim/metersim.h"
#include "sim/fd300sim.h"
#include "sim/kx310sim.h"
#include "sim/kx315sim.h"
#include "sim/kx360sim.h"
#include "sim/mz21sim.h"
#include "sim/mz44sim.h"
#include "sim/nv27sim.h"
#include "sim/px12sim.h"
#include "sim/vr40sim.h"
#include "sim/vr90sim.h"
#include "sim/px30sim.h"

#include <algorithm>
#include <cmath>

namespace vlm::sim {

namespace {
// The bytes before the CRC changed by `change`, and a CRC that fits them again.
bool rewriteModbus(QByteArray &reply, int minimumSize, const std::function<void(QByteArray &)> &change)
{
    // minimumSize counts the two CRC bytes. Below it the reply is left untouched and false is
    // returned.
    if (reply.size() < minimumSize)
        return false;
    // The last two bytes are dropped as the old CRC. After change edits the rest, appendCrc16 adds
    // a CRC that fits the new bytes, so only the content is wrong.
    QByteArray body = reply.left(reply.size() - 2);
    change(body);
    vlm::appendCrc16(body);
    reply = body;
    return true;
}
}  // namespace

// m_born is taken here, so secondsAlive counts from when the object was made, not from when it
// joined a bus.
SimDevice::SimDevice(QString model, int address, int baud)
    : m_model(std::move(model)), m_address(address), m_baud(baud),
      m_born(std::chrono::steady_clock::now())
{
}

SimDevice::~SimDevice() = default;

// Each accessor locks m_mutex for a single field. Reading address() and then baud() takes two
// separate locks, and a setter may run between them.
int SimDevice::address() const { return guarded(m_address); }

int SimDevice::baud() const { return guarded(m_baud); }

void SimDevice::setAddress(int address) { setGuarded(m_address, address); }

void SimDevice::setBaud(int baud) { setGuarded(m_baud, baud); }

void SimDevice::addFault(const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    // Faults accumulate: the same fault added twice is kept twice.
    m_faults.append(fault);
}

void SimDevice::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Returns a copy taken under the lock, which the caller can walk while faults are added.
QList<Fault> SimDevice::faults() const { return guarded(m_faults); }

void SimDevice::breakCheck(QByteArray &reply) const
{
    // XOR with 0xFF changes every bit of the last byte, so the check never matches (0x3C becomes
    // 0xC3). An empty reply stays empty.
    if (!reply.isEmpty())
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0xFF);
}

// The defaults leave the reply as it was and report false, for protocols without the field.
bool SimDevice::replaceAddress(QByteArray &) const { return false; }
bool SimDevice::replaceFunction(QByteArray &) const { return false; }
bool SimDevice::spoilCount(QByteArray &) const { return false; }
bool SimDevice::spoilHex(QByteArray &) const { return false; }

// The base takes no option words, so every word is refused with the list from optionWords().
bool SimDevice::applyOption(const QString &word, QString *error) { return refuseOption(word, error); }

QStringList SimDevice::optionWords() const { return {}; }

bool SimDevice::refuseOption(const QString &word, QString *error) const
{
    // The message is built only when the caller asked for one. It lists the model's words, or "no
    // options" when optionWords() is empty.
    if (error) {
        const QStringList words = optionWords();
        *error = QStringLiteral("unknown option \"%1\" (%2 takes %3)")
                     .arg(word, m_model,
                          words.isEmpty() ? QStringLiteral("no options") : words.join(QStringLiteral(", ")));
    }
    return false;
}

double SimDevice::secondsAlive() const
{
    // duration<double> gives fractional seconds from the steady clock, which does not jump with
    // wall-clock changes.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_born).count();
}

QStringList knownModels()
{
    // addDeviceSpec checks names against this list and shows it in its error.
    return {
        QStringLiteral("kx310"),
        QStringLiteral("kx310v63"),
        QStringLiteral("kx360"),
        QStringLiteral("kx315"),
        QStringLiteral("mz21"),
        QStringLiteral("mz44"),
        QStringLiteral("nv27"),
        QStringLiteral("vr90"),
        QStringLiteral("vr40"),
        QStringLiteral("vr40nx"),
        QStringLiteral("vr40n"),
        QStringLiteral("px12"),
        QStringLiteral("px30"),
        QStringLiteral("em20"),
        QStringLiteral("em45"),
        QStringLiteral("em45b"),
        QStringLiteral("em60"),
        QStringLiteral("em72"),
        QStringLiteral("fd300"),
    };
}

bool modelSupportsBaud(const QString &model, int baud)
{
    // mz21 and mz44 have their own rate rules. Every other name, even one not in knownModels(), is
    // checked against the fixed list below.
    if (model == QLatin1String("mz21"))
        return Mz21Device::isSupportedBaud(baud);
    if (model == QLatin1String("mz44"))
        return Mz44Device::isSupportedBaud(baud);
    static const int rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates);
}

std::unique_ptr<SimDevice> createDevice(const QString &model, int address, int baud)
{
    // The name is normalized here too, so callers that skip addDeviceSpec may pass " KX310".
    const QString m = model.trimmed().toLower();
    if (m == QLatin1String("kx310"))
        return std::make_unique<Kx310Device>(address, baud);
    if (m == QLatin1String("kx360"))
        return std::make_unique<Kx360Device>(address, baud);
    if (m == QLatin1String("kx315"))
        return std::make_unique<Kx315Device>(address, baud);
    if (m == QLatin1String("kx310v63"))
        return std::make_unique<Kx310V63Device>(address, baud);
    if (m == QLatin1String("mz21"))
        return std::make_unique<Mz21Device>(address, baud);
    if (m == QLatin1String("mz44"))
        return std::make_unique<Mz44Device>(address, baud);
    if (m == QLatin1String("nv27"))
        return std::make_unique<Nv27Device>(address, baud);
    if (m == QLatin1String("em20"))
        return std::make_unique<Em20Device>(address, baud);
    // em45 and em45b share one class; the flag tells it which one it is.
    if (m == QLatin1String("em45") || m == QLatin1String("em45b"))
        return std::make_unique<Em45Device>(address, baud, m == QLatin1String("em45b"));
    if (m == QLatin1String("fd300"))
        return std::make_unique<Fd300Device>(address, baud);
    if (m == QLatin1String("em60"))
        return std::make_unique<Em60Device>(address, baud);
    if (m == QLatin1String("em72"))
        return std::make_unique<Em72Device>(address, baud);
    if (m == QLatin1String("vr90"))
        return std::make_unique<Vr90Device>(address, baud);
    if (m == QLatin1String("vr40"))
        return std::make_unique<Vr40Device>(address, baud);
    if (m == QLatin1String("vr40nx"))
        return std::make_unique<Vr40nxDevice>(address, baud);
    if (m == QLatin1String("vr40n"))
        return std::make_unique<Vr40nDevice>(address, baud);
    if (m == QLatin1String("px12"))
        return std::make_unique<Px12Device>(address, baud);
    if (m == QLatin1String("px30"))
        return std::make_unique<Px30Device>(address, baud);
    return nullptr;
}

int ModbusSimDevice::frameLength(const uchar *data, int size) const
{
    // A fixed request length of 8. Fewer bytes give 0, so the bus waits; 8 bytes with a wrong CRC
    // give -1.
    return proto::modbusFrameLength(data, size, 8);
}

bool ModbusSimDevice::isAddressedTo(const QByteArray &frame, int lineBaud) const
{
    // Both the first byte and the line rate must match, so a device at another rate ignores a
    // frame carrying its address.
    return !frame.isEmpty() && uchar(frame.at(0)) == address() && lineBaud == baud();
}

// Address, function and at least one byte before the CRC.
bool ModbusSimDevice::replaceAddress(QByteArray &reply) const
{
    // Adding one to byte 0 turns 0x01 into 0x02; 0xFF wraps to 0x00 when cast back to char.
    return rewriteModbus(reply, 4, [](QByteArray &b) { b[0] = char(uchar(b.at(0)) + 1); });
}

bool ModbusSimDevice::replaceFunction(QByteArray &reply) const
{
    // A function 0x03 reply comes back as 0x04, with a CRC that checks.
    return rewriteModbus(reply, 4, [](QByteArray &b) { b[1] = char(uchar(b.at(1)) + 1); });
}

bool ModbusSimDevice::spoilCount(QByteArray &reply) const
{
    // Exceptions (function | 0x80) and writes carry no count.
    if (reply.size() < 5 || (reply.at(1) != 0x03 && reply.at(1) != 0x04))
        return false;
    // Byte 2 of a read reply is its byte count. Raising it, say from 0x04 to 0x05, makes it
    // disagree with the data actually present.
    return rewriteModbus(reply, 5, [](QByteArray &b) { b[2] = char(uchar(b.at(2)) + 1); });
}

namespace proto {

int modbusFrameLength(const uchar *data, int size, int length)
{
    if (size < length)
        return 0;
    // The CRC is read from bytes length-2 and length-1, high byte first. Bytes past length are not
    // looked at.
    const uint16_t carried = uint16_t(data[length - 2] << 8 | data[length - 1]);
    return CalcCrc16(data, length - 2) == carried ? length : -1;
}

int asciiFrameLength(const uchar *data, int size)
{
    // Long enough for any command of the family; longer text is not a command.
    constexpr int kMaxCommand = 64;
    // Nothing buffered yet: wait.
    if (size <= 0)
        return 0;
    const uchar start = data[0];
    // Any other first byte means the buffer cannot start a command.
    if (start != '$' && start != '%' && start != '#' && start != '@')
        return -1;
    const int n = std::min(size, kMaxCommand);
    // The scan ends at the first CR: '$', '0', '1', CR gives 4.
    for (int i = 1; i < n; ++i) {
        if (data[i] == 0x0D)
            return i + 1;
        // A control byte or a byte above 0x7E before the CR rejects the whole buffer.
        if (data[i] < 0x20 || data[i] > 0x7E)
            return -1;
    }
    // No CR within the first 64 bytes gives -1 once 64 or more are buffered. Shorter text gives 0,
    // to wait for more.
    return size >= kMaxCommand ? -1 : 0;
}

QByteArray modbusFrame(std::initializer_list<int> bytes)
{
    QByteArray frame;
    frame.reserve(int(bytes.size()) + 2);
    // Each value is masked to its low byte, so 0x1234 is stored as 0x34.
    for (int b : bytes)
        frame.append(char(b & 0xFF));
    vlm::appendCrc16(frame);
    return frame;
}

quint16 signMagnitude(double value, double unit)
{
    // For example, -2.5 with unit 0.1 rounds to 25 steps and returns 0x8019.
    const long long steps = std::llround(std::fabs(value) / unit);
    // Magnitudes beyond 15 bits are clamped to 0x7FFF.
    const quint16 magnitude = quint16(std::min<long long>(steps, 0x7FFF));
    // A negative value that rounds to zero steps gets no sign bit, so -0.04 with unit 0.1 gives 0,
    // not 0x8000.
    return (value < 0 && magnitude != 0) ? quint16(0x8000 | magnitude) : magnitude;
}

int hexPair(const QByteArray &text, int at)
{
    // -1 when fewer than two characters remain from `at`.
    if (at < 0 || at + 2 > text.size())
        return -1;
    return HexPairToByte(QString::fromLatin1(text.mid(at, 2)));
}

std::optional<quint16> hexWord(const QString &text)
{
    // One to four digits only, so the value always fits in 16 bits. "A5a5" gives 0xA5A5.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    quint16 value = 0;
    for (const QChar c : text) {
        // Lower-casing lets either case match. Any other character gives no value.
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return std::nullopt;
        value = quint16(value << 4 | digit);
    }
    return value;
}

}  // namespace proto

}  // namespace vlm::sim
