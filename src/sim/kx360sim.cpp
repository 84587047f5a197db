/*
 * Simulates a KX360 fire-alarm sensor that speaks its own command set in Modbus framing.
 * registersLocked builds five words: a state byte, then the initial, current and difference
 * temperatures and the humidity, either fixed or from sine waves with the stored offsets applied.
 * The state is either forced or derived by derivedState from the current value, the one-minute
 * rise and the alarm limits. answer validates each 8- or 10-byte command under m_mutex and answers
 * reads from the kept settings. When locked, it replies to the write commands it handles with the
 * kept values instead of applying them.
 */
#include "sim/kx360sim.h"

#include "link/checks.h"

#include <cmath>
#include <numbers>

namespace vlm::sim {

namespace {
constexpr int kRates[] = {1200, 2400, 4800, 9600, 19200};

// Bit 7 is the sign and bits 0..6 the magnitude: 0x85 at unit 0.01 gives -0.05.
double signMagnitudeByte(quint8 b, double unit) { return (b & 0x80 ? -1.0 : 1.0) * (b & 0x7F) * unit; }
}  // namespace

Kx360Device::Kx360Device(int address, int baud)
    : ModbusSimDevice(QStringLiteral("kx360"), address, baud), m_phase(11.0 * (address & 0xFF))
{
    // The initial temperature is the moving value at construction; the offset is added only when
    // the registers are built.
    m_initial = movingTemperature(0);
}

void Kx360Device::setAlarm(const Alarm &alarm)
{
    std::lock_guard lock(m_mutex);
    m_alarm = alarm;
}

Kx360Device::Alarm Kx360Device::alarm() const { return guarded(m_alarm); }

void Kx360Device::setOffsets(quint8 temperature, quint8 humidity)
{
    std::lock_guard lock(m_mutex);
    m_tempOffset = temperature;
    m_humOffset = humidity;
}

quint8 Kx360Device::tempOffset() const { return guarded(m_tempOffset); }

quint8 Kx360Device::humOffset() const { return guarded(m_humOffset); }

void Kx360Device::setMeasurements(quint16 initial, quint16 current, quint16 difference, quint16 humidity)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_fixedRegs = {initial, current, difference, humidity};
}

void Kx360Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

void Kx360Device::setSwingAt(double seconds)
{
    std::lock_guard lock(m_mutex);
    // The phase is chosen so that secondsAlive() + m_phase equals `seconds` right now: 75 puts the
    // swing at its peak, 25 + 2.5 = 27.5 degC. The humidity wave shares m_phase and shifts with
    // it.
    m_phase = seconds - secondsAlive();
}

void Kx360Device::forceState(int state) { setGuarded(m_forcedState, state); }

void Kx360Device::setLocked(bool locked) { setGuarded(m_locked, locked); }

QList<quint16> Kx360Device::registers() const
{
    std::lock_guard lock(m_mutex);
    return registersLocked();
}

int Kx360Device::derivedState(double current, double difference, const Alarm &alarm)
{
    const bool hot = current > alarm.tempUpper;
    const bool rising = difference > alarm.rate * 0.1;
    // With the default limits (60 degC, and rate 20 meaning 2.0 a minute), a current of 27.0 with
    // a rise of 2.3 gives 1, and 61.0 with a rise of 0.5 gives 2.
    return hot && rising ? 3 : hot ? 2 : rising ? 1 : 0;
}

int Kx360Device::rateIndex(int baud)
{
    for (int i = 0; i < int(std::size(kRates)); ++i)
        if (kRates[i] == baud)
            return i;
    return -1;
}

double Kx360Device::movingTemperature(double secondsAgo) const
{
    // A slow five-minute swing around 25 degC: now and then it rises faster than the
    // default rate limit of 2.0 a minute.
    const double t = secondsAlive() - secondsAgo + m_phase;
    // The largest one-minute rise of this wave is 5 * sin(pi/5), about 2.9 degC.
    return 25.0 + 2.5 * std::sin(2 * std::numbers::pi * t / 300.0);
}

QList<quint16> Kx360Device::registersLocked() const
{
    double current = 0, difference = 0;
    QList<quint16> regs;
    if (m_fixed) {
        regs = m_fixedRegs;
        // Fixed words are read back as tenths to derive the state, so m_fixedRegs is expected to
        // hold four entries.
        current = regs[1] * 0.1;
        difference = regs[2] * 0.1;
    } else {
        const double offset = signMagnitudeByte(m_tempOffset, 0.01);
        current = std::round((movingTemperature(0) + offset) * 10) / 10;
        // Initial and current both carry the temperature offset; the difference does not, because
        // the offset cancels out.
        const double initial = std::round((m_initial + offset) * 10) / 10;
        // The rise over the last minute: a falling temperature is no rise, and the register
        // carries no sign to say it.
        difference = std::max(0.0, std::round((movingTemperature(0) - movingTemperature(60)) * 10) / 10);
        const double base = 55.0 + 10.0 * std::sin(2 * std::numbers::pi * (secondsAlive() + m_phase) / 130.0);
        // Humidity swings over 45..65 %RH before its offset is applied, and is held at 0 or above
        // because the register is unsigned.
        const double humidity = std::max(0.0, std::round((base + signMagnitudeByte(m_humOffset, 0.1)) * 10) / 10);
        regs = {quint16(std::lround(initial * 10)), quint16(std::lround(current * 10)),
                quint16(std::lround(difference * 10)), quint16(std::lround(humidity * 10))};
    }
    const int state = m_forcedState >= 0 ? m_forcedState : derivedState(current, difference, m_alarm);
    // The state goes first as register 0, low byte only.
    regs.prepend(quint16(state & 0xFF));
    return regs;
}

int Kx360Device::frameLength(const uchar *data, int size) const
{
    if (size < 2)
        return 0;
    // The 0x0B alarm write is 10 bytes; everything else is 8.
    return proto::modbusFrameLength(data, size, data[1] == 0x0B ? 10 : 8);
}

std::optional<SimReply> Kx360Device::answer(const QByteArray &frame, int lineBaud)
{
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0];
    const int cmd = f[1];
    const auto echo = [&frame](std::function<void()> after = {}) { return SimReply{frame, std::move(after)}; };
    std::lock_guard lock(m_mutex);
    if (frame.size() == 10) {
        // A 10-byte frame is taken only as the alarm write with byte 2 = 0x05. Bytes 3..7 are the
        // upper and lower temperature, the upper and lower humidity, and the rate, in Alarm's
        // field order.
        if (cmd != 0x0B || f[2] != 0x05)
            return std::nullopt;
        if (m_locked)
            return SimReply{proto::modbusFrame({addr, 0x0B, 0x05, m_alarm.tempUpper, m_alarm.tempLower,
                                                m_alarm.humUpper, m_alarm.humLower, m_alarm.rate}),
                            {}};
        m_alarm = {f[3], f[4], f[5], f[6], f[7]};
        return echo();
    }
    // Every other command carries 00 00 00 in bytes 2 to 4.
    if (frame.size() != 8 || f[2] != 0 || f[3] != 0 || f[4] != 0)
        return std::nullopt;
    const int last = f[5];
    // A locked device answers a write with the value it keeps.
    const auto kept = [&](int value) { return SimReply{proto::modbusFrame({addr, cmd, 0, 0, 0, value}), {}}; };
    if (m_locked) {
        switch (cmd) {
        case 0x02: return kept(addr);
        // The kept rate is looked up from lineBaud, the rate the line actually runs at.
        case 0x05: return kept(rateIndex(lineBaud));
        case 0x07: return kept(m_tempOffset);
        case 0x09: return kept(m_humOffset);
        }
    }
    // Commands not caught above run the same way locked or not. Each read needs its fixed argument
    // byte in `last`, or it gets no reply.
    switch (cmd) {
    case 0x01:
        if (last != 1)
            return std::nullopt;
        return SimReply{proto::modbusFrame({addr, 0x01, 0x02, 0x01, 0x68}), {}};  // 360
    case 0x02: return echo([this, last] { setAddress(last); });
    case 0x04: {
        if (last != 5)
            return std::nullopt;
        QByteArray reply;
        // The byte count is 10: the five words from registersLocked, state first.
        reply.append(char(addr)).append(char(0x04)).append(char(10));
        for (quint16 r : registersLocked())
            reply.append(char(r >> 8)).append(char(r & 0xFF));
        vlm::appendCrc16(reply);
        return SimReply{reply, {}};
    }
    case 0x05:
        // The argument is an index into kRates: 3 is 9600, and 5 or more gets no reply.
        if (last >= int(std::size(kRates)))
            return std::nullopt;
        return echo([this, last] { setBaud(kRates[last]); });
    case 0x06:
    case 0x08:
        if (last != 1)
            return std::nullopt;
        // Command 0x06 reads the temperature offset byte and 0x08 the humidity one, each as a
        // two-byte value with a zero high byte.
        return SimReply{proto::modbusFrame({addr, cmd, 0x02, 0x00, cmd == 0x06 ? m_tempOffset : m_humOffset}), {}};
    case 0x07: m_tempOffset = quint8(last); return echo();
    case 0x09: m_humOffset = quint8(last); return echo();
    case 0x0A:
        if (last != 3)
            return std::nullopt;
        // Byte 7 is spare; the rate follows it.
        return SimReply{proto::modbusFrame({addr, 0x0A, 0x06, m_alarm.tempUpper, m_alarm.tempLower, m_alarm.humUpper,
                                            m_alarm.humLower, 0x00, m_alarm.rate}),
                        {}};
    }
    return std::nullopt;
}

bool Kx360Device::applyOption(const QString &word, QString *error)
{
    if (!word.startsWith(QLatin1String("state=")))
        return refuseOption(word, error);
    bool ok = false;
    const int state = word.mid(6).toInt(&ok);
    // The accepted range 0..255 is the range of the state byte.
    if (!ok || state < 0 || state > 255) {
        if (error)
            *error = QStringLiteral("state must be 0 to 255");
        return false;
    }
    forceState(state);
    return true;
}

QStringList Kx360Device::optionWords() const { return {QStringLiteral("state=N")}; }

}  // namespace vlm::sim
