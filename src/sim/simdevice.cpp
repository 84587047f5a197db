#include "sim/simdevice.h"

#include "link/checks.h"
#include "sim/kx310sim.h"
#include "sim/mz21sim.h"
#include "sim/mz44sim.h"

#include <algorithm>
#include <cmath>

namespace vlm::sim {

SimDevice::SimDevice(QString model, int address, int baud)
    : m_model(std::move(model)), m_address(address), m_baud(baud),
      m_born(std::chrono::steady_clock::now())
{
}

SimDevice::~SimDevice() = default;

int SimDevice::address() const
{
    std::lock_guard lock(m_mutex);
    return m_address;
}

int SimDevice::baud() const
{
    std::lock_guard lock(m_mutex);
    return m_baud;
}

void SimDevice::setAddress(int address)
{
    std::lock_guard lock(m_mutex);
    m_address = address;
}

void SimDevice::setBaud(int baud)
{
    std::lock_guard lock(m_mutex);
    m_baud = baud;
}

void SimDevice::addFault(const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.append(fault);
}

void SimDevice::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

QList<Fault> SimDevice::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void SimDevice::breakCheck(QByteArray &reply) const
{
    if (!reply.isEmpty())
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0xFF);
}

double SimDevice::secondsAlive() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_born).count();
}

QStringList knownModels()
{
    return {QStringLiteral("kx310"), QStringLiteral("kx310v63"), QStringLiteral("mz21"),
            QStringLiteral("mz44")};
}

std::unique_ptr<SimDevice> createDevice(const QString &model, int address, int baud)
{
    const QString m = model.trimmed().toLower();
    if (m == QLatin1String("kx310"))
        return std::make_unique<Kx310Device>(address, baud);
    if (m == QLatin1String("kx310v63"))
        return std::make_unique<Kx310V63Device>(address, baud);
    if (m == QLatin1String("mz21"))
        return std::make_unique<Mz21Device>(address, baud);
    if (m == QLatin1String("mz44"))
        return std::make_unique<Mz44Device>(address, baud);
    return nullptr;
}

int ModbusSimDevice::frameLength(const uchar *data, int size) const
{
    return proto::modbusFrameLength(data, size, 8);
}

bool ModbusSimDevice::isAddressedTo(const QByteArray &frame, int lineBaud) const
{
    return !frame.isEmpty() && uchar(frame.at(0)) == address() && lineBaud == baud();
}

namespace proto {

int modbusFrameLength(const uchar *data, int size, int length)
{
    if (size < length)
        return 0;
    const uint16_t carried = uint16_t(data[length - 2] << 8 | data[length - 1]);
    return CalcCrc16(data, length - 2) == carried ? length : -1;
}

int asciiFrameLength(const uchar *data, int size)
{
    // Long enough for any command of the family; longer text is not a command.
    constexpr int kMaxCommand = 64;
    if (size <= 0)
        return 0;
    const uchar start = data[0];
    if (start != '$' && start != '%' && start != '#' && start != '@')
        return -1;
    const int n = std::min(size, kMaxCommand);
    for (int i = 1; i < n; ++i) {
        if (data[i] == 0x0D)
            return i + 1;
        if (data[i] < 0x20 || data[i] > 0x7E)
            return -1;
    }
    return size >= kMaxCommand ? -1 : 0;
}

QByteArray modbusFrame(std::initializer_list<int> bytes)
{
    QByteArray frame;
    frame.reserve(int(bytes.size()) + 2);
    for (int b : bytes)
        frame.append(char(b & 0xFF));
    vlm::appendCrc16(frame);
    return frame;
}

quint16 signMagnitude(double value, double unit)
{
    const long long steps = std::llround(std::fabs(value) / unit);
    const quint16 magnitude = quint16(std::min<long long>(steps, 0x7FFF));
    return (value < 0 && magnitude != 0) ? quint16(0x8000 | magnitude) : magnitude;
}

int hexPair(const QByteArray &text, int at)
{
    if (at < 0 || at + 2 > text.size())
        return -1;
    return HexPairToByte(QString::fromLatin1(text.mid(at, 2)));
}

}  // namespace proto

}  // namespace vlm::sim
