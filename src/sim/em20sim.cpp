/*
 * Simulates the EM-series meters answering Modbus-style frames. MeterSimDevice keeps the state the
 * meters share (energies and their wrap counters, CT ratio, version, password, lock and
 * calibration count) behind m_mutex: each public accessor takes the lock, while methods ending in
 * Locked expect the caller to hold it. Energies grow with the time since they last grew, unless
 * fixed measurements are set, and every answer grows them first. Em20Device turns a request frame,
 * under the lock, into a reply, a delayed reply or none, and leaves address and rate changes to a
 * callback carried by the reply.
 */
#include "sim/em20sim.h"

#include "link/checks.h"

#include <cmath>
#include <numbers>

namespace vlm::sim {

MeterSimDevice::MeterSimDevice(const QString &model, int address, int baud) : ModbusSimDevice(model, address, baud)
{
    // Close below the 16-bit wrap, so that a demo soon shows a cycle value rise.
    m_active = 65500 + (address & 0xFF);
    m_reactive = 12000;
}

int MeterSimDevice::ctRatio() const
{
    std::lock_guard lock(m_mutex);
    return m_ct;
}

void MeterSimDevice::setCtRatio(int ct)
{
    std::lock_guard lock(m_mutex);
    m_ct = ct;
}

QPair<int, int> MeterSimDevice::cycles() const
{
    std::lock_guard lock(m_mutex);
    return {m_activeCycle, m_reactiveCycle};
}

void MeterSimDevice::setCycles(int active, int reactive)
{
    std::lock_guard lock(m_mutex);
    m_activeCycle = active;
    m_reactiveCycle = reactive;
}

QPair<qint64, qint64> MeterSimDevice::energies() const
{
    std::lock_guard lock(m_mutex);
    return {qint64(m_active), qint64(m_reactive)};
}

void MeterSimDevice::setEnergies(qint64 active, qint64 reactive)
{
    std::lock_guard lock(m_mutex);
    m_active = double(active);
    m_reactive = double(reactive);
    // Growth restarts from now, so the values just set are not raised by the time that passed
    // before.
    m_grownAt = secondsAlive();
}

void MeterSimDevice::setVersion(int major, int minor)
{
    std::lock_guard lock(m_mutex);
    m_major = major;
    m_minor = minor;
}

int MeterSimDevice::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

void MeterSimDevice::setPassword(int password)
{
    std::lock_guard lock(m_mutex);
    m_password = password;
}

bool MeterSimDevice::locked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

void MeterSimDevice::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

int MeterSimDevice::calibrations() const
{
    std::lock_guard lock(m_mutex);
    return m_calibrations;
}

void MeterSimDevice::setCalibrationDelayMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_calibrationDelayMs = ms;
}

void MeterSimDevice::setMeasurements(const QList<quint16> &words)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_fixedWords = words;
}

void MeterSimDevice::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

void MeterSimDevice::growLocked()
{
    // Fixed measurements freeze the energies as well.
    if (m_fixed)
        return;
    const double now = secondsAlive();
    // A busy feeder: a few kWh a second, so that the counters wrap within a demo.
    const double dt = now - m_grownAt;
    m_grownAt = now;
    const auto grow = [dt](double &energy, int &cycle, double rate) {
        const qint64 before = qint64(energy);
        energy += rate * dt;
        // The cycle counts 16-bit wraps modulo 256: energy going from 65530 to 65538 crosses one
        // multiple of 65536, so the cycle goes up by one, and 255 goes on to 0.
        cycle = (cycle + int(qint64(energy) / 65536 - before / 65536)) & 0xFF;
    };
    grow(m_active, m_activeCycle, 4.0);
    grow(m_reactive, m_reactiveCycle, 1.0);
}

SimReply MeterSimDevice::ack(int address, int function, int value, std::function<void()> after)
{
    // The reply is the address, the function, a 0x02 byte and the value's two bytes, framed by
    // proto::modbusFrame.
    return SimReply{proto::modbusFrame({address, function, 0x02, value >> 8, value & 0xFF}), std::move(after)};
}

QList<quint16> MeterSimDevice::measurementsLocked(const std::function<QList<quint16>()> &moving) const
{
    // The caller must hold m_mutex; moving is called only when fixed measurements are off.
    return m_fixed ? m_fixedWords : moving();
}

bool MeterSimDevice::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("locked")) {
        setLocked(true);
        return true;
    }
    if (word.startsWith(QLatin1String("caldelay="))) {
        bool ok = false;
        // mid(9) skips the nine characters of "caldelay=", so "caldelay=1500" gives 1500.
        const int ms = word.mid(9).toInt(&ok);
        if (!ok || ms < 0 || ms > 60000) {
            if (error)
                *error = QStringLiteral("caldelay must be 0 to 60000 ms");
            return false;
        }
        setCalibrationDelayMs(ms);
        return true;
    }
    // Any other word is passed to refuseOption.
    return refuseOption(word, error);
}

QStringList MeterSimDevice::optionWords() const { return {QStringLiteral("locked"), QStringLiteral("caldelay=MS")}; }

// ---- EM20 ----

Em20Device::Em20Device(int address, int baud)
    : MeterSimDevice(QStringLiteral("em20"), address, baud), m_phase(7.0 * (address & 0xFF))
{
}

QList<quint16> Em20Device::measurements() const
{
    std::lock_guard lock(m_mutex);
    QList<quint16> regs = measurementsLocked([this] { return movingLocked(); });
    // Fixed words are cut or padded with zeros to fill the eleven registers.
    regs.resize(11);
    return regs;
}

QList<quint16> Em20Device::movingLocked() const
{
    const double t = secondsAlive() + m_phase;
    // One 90-second swing moves voltage and power factor together, while current follows its own
    // 40-second wave.
    const double swing = std::sin(2 * std::numbers::pi * t / 90.0);
    const double volts = 220.0 + 3.0 * swing;
    const double amps = 8.0 + 2.0 * std::sin(2 * std::numbers::pi * t / 40.0);
    const double pf = 0.95 + 0.04 * swing;
    const double p = volts * amps * pf;
    const double q = volts * amps * std::sqrt(1 - pf * pf);
    // Scaled values are rounded and clamped to a register: at swing 1, 223 V reads 2230 and a
    // power factor of 0.99 reads 990.
    const auto w = [](double v) { return quint16(std::clamp<long>(std::lround(v), 0, 65535)); };
    return {w(volts * 10), w(amps * 100),   w(500 + swing),          w(pf * 1000),
            w(p),          w(q),            w(p * 0.97),             w(q * 0.97),
            w(p * 0.03),   quint16(qint64(m_active) & 0xFFFF), quint16(qint64(m_reactive) & 0xFFFF)};
}

std::optional<SimReply> Em20Device::answer(const QByteArray &frame, int /*lineBaud*/)
{
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0], function = f[1], reg = f[2] << 8 | f[3], value = f[4] << 8 | f[5];
    std::lock_guard lock(m_mutex);
    // Energies are brought up to date before any read or write of them.
    growLocked();
    const auto words = [addr, function](const QList<quint16> &regs) {
        QByteArray reply;
        reply.append(char(addr)).append(char(function)).append(char(regs.size() * 2));
        for (quint16 r : regs)
            reply.append(char(r >> 8)).append(char(r & 0xFF));
        appendCrc16(reply);
        return SimReply{reply, {}};
    };
    switch (function) {
    case 0x04:
        // Only the full block of eleven registers from 0 is answered; nullopt means the meter
        // stays silent.
        if (reg != 0x0000 || value != 11)
            return std::nullopt;
    {
        QList<quint16> regs = measurementsLocked([this] { return movingLocked(); });
        regs.resize(11);  // fixed words given short: the rest read 0
        return words(regs);
    }
    case 0x03:
        if (reg == 0x0016 && value == 1)
            return words({quint16(addr)});  // under the lock: not address()
        if (reg == 0x001A && value == 2)
            return words({quint16(m_ct), quint16(m_activeCycle << 8 | m_reactiveCycle)});
        if (reg == 0x001E && value == 1)
            return words({quint16(m_major << 8 | m_minor)});
        return std::nullopt;
    case 0x41:
        if (reg != 0x0022 || value != 0xAA55)
            return std::nullopt;
        ++m_calibrations;
        // The calibration count rises at once, and the reply carries m_calibrationDelayMs as its
        // delay.
        return SimReply{ack(addr, function, value).bytes, {}, m_calibrationDelayMs};
    case 0x06: break;
    default: return std::nullopt;
    }
    // The lock register can be written even while locked: 0 locks, 1 unlocks, and any higher value
    // gets no answer.
    if (reg == 0x0024) {
        if (value > 1)
            return std::nullopt;
        m_locked = value == 0;
        return ack(addr, function, value);
    }
    // A locked meter keeps its settings and does not answer their writes.
    if (m_locked)
        return std::nullopt;
    switch (reg) {
    case 0x0016:
        if (value > 255)
            return std::nullopt;
        // The new address is applied by the reply's callback, not here; the reply itself already
        // carries the address that was asked.
        return ack(addr, function, value, [this, value] { setAddress(value); });
    case 0x0018:
        if (value != 1200 && value != 2400 && value != 4800 && value != 9600 && value != 19200)
            return std::nullopt;
        // Only the five listed rates are accepted, and as with the address the change is left to
        // the callback.
        return ack(addr, function, value, [this, value] { setBaud(value); });
    case 0x001A:
        // The CT ratio must be a multiple of 5 from 5 to 300.
        if (value < 5 || value > 300 || value % 5)
            return std::nullopt;
        m_ct = value;
        return ack(addr, function, value);
    case 0x001C:
        // Any value written here clears both cycle counters, just as register 0x0020 clears the
        // energies.
        m_activeCycle = m_reactiveCycle = 0;
        return ack(addr, function, value);
    case 0x0020:
        m_active = m_reactive = 0;
        return ack(addr, function, value);
    }
    return std::nullopt;
}

}  // namespace vlm::sim
