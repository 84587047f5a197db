/*
 * Simulates KX310 sensors that answer Modbus function 04 reads of their input registers.
 * Kx310Device builds its register words in registersLocked, either from raw values fixed by
 * setFixed or from slow sine waves driven by secondsAlive. answer checks each read against the
 * register count and the minimum read before it frames the words. Kx310V63Device overrides
 * registersLocked to append a third word, the dew point, which it derives from the first two words
 * unless that word is fixed. The setters and answer take m_mutex, and the Locked methods expect it
 * to be held already.
 */
#include "sim/kx310sim.h"

#include "link/checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vlm::sim {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;

// Bit 15 is the sign and bits 0..14 the magnitude: 0x8064 with unit 0.1 gives -10.0, and 0x0064
// gives 10.0.
double fromSignMagnitude(quint16 raw, double unit)
{
    const double magnitude = (raw & 0x7FFF) * unit;
    return (raw & 0x8000) ? -magnitude : magnitude;
}
}  // namespace

Kx310Device::Kx310Device(int address, int baud) : Kx310Device(QStringLiteral("kx310"), address, baud, 2) {}

Kx310Device::Kx310Device(const QString &model, int address, int baud, int registerCount)
    : ModbusSimDevice(model, address, baud), m_registerCount(registerCount),
      m_phase(7.3 * (address & 0xFF))  // two sensors on one bus do not read alike
{}

void Kx310Device::setFixed(quint16 tempRaw, quint16 humRaw)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_tempRaw = tempRaw;
    m_humRaw = humRaw;
    // The two-value form clears the dew flag, so a V63.1 then derives its dew point from these
    // fixed values.
    m_dewFixed = false;
}

void Kx310Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
    m_dewFixed = false;
}

void Kx310Device::setReplyAddress(int address) { setGuarded(m_replyAddress, address); }

QList<quint16> Kx310Device::registers() const
{
    std::lock_guard lock(m_mutex);
    return registersLocked();
}

void Kx310Device::movingValues(double *temperature, double *humidity) const
{
    // A minute-long swing from -5 to +30 degC, so readings cross zero now and then,
    // with a little ripple on top; humidity wanders between 30 and 90 %RH.
    const double t = secondsAlive() + m_phase;
    const double temp = 12.5 + 17.0 * std::sin(kTwoPi * t / 60.0) + 0.4 * std::sin(kTwoPi * t / 9.7);
    const double hum = 60.0 + 27.0 * std::sin(kTwoPi * t / 97.0 + 1.3) + 1.5 * std::sin(kTwoPi * t / 13.0);
    *temperature = std::round(temp * 10) / 10;
    *humidity = std::round(hum * 10) / 10;
}

QList<quint16> Kx310Device::registersLocked() const
{
    if (m_fixed)
        return {m_tempRaw, m_humRaw};
    double temp = 0;
    double hum = 0;
    movingValues(&temp, &hum);
    // Moving temperature goes out as sign-magnitude tenths and humidity as unsigned tenths, so
    // 55.3 %RH becomes 553.
    return {proto::signMagnitude(temp, 0.1), quint16(std::lround(hum * 10))};
}

void Kx310Device::setMinimumRead(int registers)
{
    std::lock_guard lock(m_mutex);
    m_minimumRead = std::max(1, registers);
}

std::optional<SimReply> Kx310Device::answer(const QByteArray &frame, int lineBaud)
{
    Q_UNUSED(lineBaud);
    // Only an 8-byte function 04 request is taken; anything else gets silence, not an exception
    // frame.
    if (frame.size() != 8 || frame.at(1) != 0x04)
        return std::nullopt;
    // Start and count are big-endian 16-bit fields built from bytes, so neither is ever negative,
    // and the test start + count > m_registerCount alone keeps the loop inside regs.
    const int start = uchar(frame.at(2)) << 8 | uchar(frame.at(3));
    const int count = uchar(frame.at(4)) << 8 | uchar(frame.at(5));
    std::lock_guard lock(m_mutex);
    // Reads beyond the register map go unanswered.
    if (count < m_minimumRead || start + count > m_registerCount)
        return std::nullopt;
    const QList<quint16> regs = registersLocked();
    QByteArray reply;
    // By default the address byte echoes the request's; setReplyAddress replaces only this byte.
    reply.append(char(m_replyAddress >= 0 ? m_replyAddress : uchar(frame.at(0))));
    reply.append(char(0x04));
    // The byte count is two per register, so a 3-register read on a V63.1 gives 6.
    reply.append(char(2 * count));
    for (int i = start; i < start + count; ++i) {
        reply.append(char(regs.value(i) >> 8));
        reply.append(char(regs.value(i) & 0xFF));
    }
    vlm::appendCrc16(reply);
    return SimReply{reply, {}};
}

Kx310V63Device::Kx310V63Device(int address, int baud) : Kx310Device(QStringLiteral("kx310v63"), address, baud, 3) {}

void Kx310V63Device::setFixed(quint16 tempRaw, quint16 humRaw, quint16 dewRaw)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_tempRaw = tempRaw;
    m_humRaw = humRaw;
    m_dewFixed = true;
    m_dewRaw = dewRaw;
}

double Kx310V63Device::dewPoint(double temperature, double humidity)
{
    // These are the Magnus constants. Worked example: 20 degC at 50 %RH gives gamma = ln 0.5 +
    // 17.62*20/263.12 ≈ 0.646, and a dew point of about 9.3 degC.
    constexpr double a = 17.62;
    constexpr double b = 243.12;
    // Clamping keeps log() away from zero and from negative humidity.
    const double rh = std::clamp(humidity, 0.1, 100.0);
    const double gamma = std::log(rh / 100.0) + a * temperature / (b + temperature);
    return b * gamma / (a - gamma);
}

QList<quint16> Kx310V63Device::registersLocked() const
{
    QList<quint16> regs = Kx310Device::registersLocked();
    if (m_fixed && m_dewFixed) {
        regs.append(m_dewRaw);
        return regs;
    }
    // The dew point is derived from the register words rather than from the moving doubles, so it
    // matches what the first two registers say, whether they are fixed or moving.
    const double temp = fromSignMagnitude(regs.at(0), 0.1);
    const double hum = regs.at(1) * 0.1;
    regs.append(proto::signMagnitude(dewPoint(temp, hum), 0.01));
    return regs;
}

}  // namespace vlm::sim
