/*
 * Simulates energy meters that answer Modbus reads and writes, with one MeterSimDevice core and
 * four device classes that differ in register map and measurements. Each MeterMap names where the
 * address, rate, CT ratio, clears, calibration, lock and password registers live. Each class
 * supplies movingLocked for the function 04 words and holdingLocked for its function 03 blocks.
 * Active and reactive energy are doubles that growLocked advances by the time since the last
 * request, counting each 16-bit wrap in a byte-wide cycle value. answer works under m_mutex and
 * grows the energies before it builds any reply.
 */
#include "sim/metersim.h"

#include "link/checks.h"

#include <cmath>
#include <numbers>

namespace vlm::sim {

MeterSimDevice::MeterSimDevice(const QString &model, int address, int baud, const MeterMap &map)
    : ModbusSimDevice(model, address, baud), m_map(map), m_phase(7.0 * (address & 0xFF))
{
    // Close below the 16-bit wrap, so that a demo soon shows a cycle value rise.
    m_active = 65500 + (address & 0xFF);
    m_reactive = 12000;
}

int MeterSimDevice::ctRatio() const { return guarded(m_ct); }

void MeterSimDevice::setCtRatio(int ct) { setGuarded(m_ct, ct); }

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
    // Restarting the growth clock here keeps the time before the call from being added to the new
    // values.
    m_grownAt = secondsAlive();
}

void MeterSimDevice::setVersion(int major, int minor)
{
    std::lock_guard lock(m_mutex);
    m_major = major;
    m_minor = minor;
}

int MeterSimDevice::password() const { return guarded(m_password); }

void MeterSimDevice::setPassword(int password) { setGuarded(m_password, password); }

bool MeterSimDevice::locked() const { return guarded(m_locked); }

void MeterSimDevice::setLocked(bool locked) { setGuarded(m_locked, locked); }

int MeterSimDevice::calibrations() const { return guarded(m_calibrations); }

void MeterSimDevice::setCalibrationDelayMs(int ms) { setGuarded(m_calibrationDelayMs, ms); }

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
    // Fixed measurements freeze the counters too.
    if (m_fixed)
        return;
    const double now = secondsAlive();
    // A busy feeder: a few kWh a second, so that the counters wrap within a demo.
    const double dt = now - m_grownAt;
    m_grownAt = now;
    // The cycle value adds the number of 65536 boundaries crossed and is kept to a byte: 65534.5
    // grown by 4.0 reaches 65538.5, so the cycle goes up by 1 and the register shows 2.
    const auto grow = [dt](double &energy, int &cycle, double rate) {
        const qint64 before = qint64(energy);
        energy += rate * dt;
        cycle = (cycle + int(qint64(energy) / 65536 - before / 65536)) & 0xFF;
    };
    grow(m_active, m_activeCycle, 4.0);
    grow(m_reactive, m_reactiveCycle, 1.0);
}

SimReply MeterSimDevice::ack(int address, int function, int value, std::function<void()> after)
{
    // The reply carries byte count 2 and the value big-endian, the same shape as a one-register
    // read.
    return SimReply{proto::modbusFrame({address, function, 0x02, value >> 8, value & 0xFF}), std::move(after)};
}

QList<quint16> MeterSimDevice::measurementsLocked(const std::function<QList<quint16>()> &moving) const
{
    // The moving callback runs only when nothing is fixed.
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
        const int ms = word.mid(9).toInt(&ok);
        if (!ok || ms < 0 || ms > 60000) {
            if (error)
                *error = QStringLiteral("caldelay must be 0 to 60000 ms");
            return false;
        }
        setCalibrationDelayMs(ms);
        return true;
    }
    return refuseOption(word, error);
}

QStringList MeterSimDevice::optionWords() const { return {QStringLiteral("locked"), QStringLiteral("caldelay=MS")}; }

void MeterSimDevice::clearEnergyLocked() { m_active = m_reactive = 0; }

void MeterSimDevice::clearCyclesLocked() { m_activeCycle = m_reactiveCycle = 0; }

// The value is rounded and clamped to the register range: -3.2 reads 0, and 70000 reads 65535.
quint16 MeterSimDevice::reg16(double v) { return quint16(std::clamp<long>(std::lround(v), 0, 65535)); }

double MeterSimDevice::wave(double periodS) const
{
    // Every wave shares the address-based phase, so meters at different addresses read
    // differently.
    return std::sin(2 * std::numbers::pi * (secondsAlive() + m_phase) / periodS);
}

QList<quint16> MeterSimDevice::threePhaseLocked(quint16 cSpare) const
{
    // A busy feeder: some 30 kW a phase, so that the totals pass 65535.
    QList<quint16> out;
    const double hz = 500 + wave(90);
    // Each phase gives six words: volts in tenths, amps in hundredths, a third word, power factor
    // in thousandths, then active and reactive power. The third word is the frequency word on the
    // first two phases and cSpare on the third. The two energy counters follow, making 20 words in
    // all.
    for (int p = 0; p < 3; ++p) {
        const double swing = wave(90 + 17 * p);
        const double volts = 228.0 + 4.0 * swing;
        const double amps = 140.0 + 12.0 * wave(40 + 11 * p);
        const double pf = 0.95 + 0.04 * swing;
        out += {reg16(volts * 10), reg16(amps * 100)};
        if (p == 0)
            out.append(reg16(hz));
        else
            out.append(p == 1 ? reg16(hz) : cSpare);
        // At 228 V, 140 A and pf 0.95, the active word is about 30324 and the reactive word about
        // 9966.
        out += {reg16(pf * 1000), reg16(volts * amps * pf), reg16(volts * amps * std::sqrt(1 - pf * pf))};
    }
    out += {quint16(qint64(m_active) & 0xFFFF), quint16(qint64(m_reactive) & 0xFFFF)};
    return out;
}

QList<quint16> MeterSimDevice::measurements() const
{
    std::lock_guard lock(m_mutex);
    QList<quint16> regs = measurementsLocked([this] { return movingLocked(); });
    regs.resize(m_map.measureCount);  // fixed words given short: the rest read 0
    return regs;
}

std::optional<SimReply> MeterSimDevice::answer(const QByteArray &frame, int /*lineBaud*/)
{
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0], function = f[1], reg = f[2] << 8 | f[3], value = f[4] << 8 | f[5];
    std::lock_guard lock(m_mutex);
    // Growing first means every request, answered or not, brings the counters up to the current
    // time.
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
        // Any run of the measurement words from the first, as a Modbus device reads them.
        if (reg != 0x0000 || value < 1 || value > m_map.measureCount)
            return std::nullopt;
    {
        // The list is cut to the count asked for, so a read of 3 gets the first three words of the
        // map.
        QList<quint16> regs = measurementsLocked([this] { return movingLocked(); });
        regs.resize(value);
        return words(regs);
    }
    case 0x03: {
        if (reg == m_map.addressReg && value == 1)
            return words({quint16(addr)});  // under the lock: not address()
        const std::optional<QList<quint16>> regs = holdingLocked(addr, reg, value);
        if (!regs)
            return std::nullopt;
        return words(*regs);
    }
    case 0x41:
        // Calibration needs this register and the exact value 0xAA55. Each accepted request is
        // counted, and the reply carries m_calibrationDelayMs as its third member.
        if (reg != m_map.calibrateReg || value != 0xAA55)
            return std::nullopt;
        ++m_calibrations;
        return SimReply{ack(addr, function, value).bytes, {}, m_calibrationDelayMs};
    case 0x06: break;
    default: return std::nullopt;
    }
    // The lock register is handled before the lock test, so a locked meter can still be unlocked:
    // 0 locks, 1 unlocks, and anything higher gets no reply.
    if (reg == m_map.lockReg) {
        if (value > 1)
            return std::nullopt;
        m_locked = value == 0;
        return ack(addr, function, value);
    }
    // A locked meter keeps its settings and does not answer their writes.
    if (m_locked || reg < 0)
        return std::nullopt;
    if (reg == m_map.addressReg) {
        if (value > 255)
            return std::nullopt;
        return ack(addr, function, value, [this, value] { setAddress(value); });
    }
    if (reg == m_map.baudReg) {
        // The rate is written as the rate itself, not as an index: 9600 is accepted and 3 is not.
        if (value != 1200 && value != 2400 && value != 4800 && value != 9600 && value != 19200)
            return std::nullopt;
        return ack(addr, function, value, [this, value] { setBaud(value); });
    }
    if (reg == m_map.ctReg) {
        // The CT ratio must be 5..300 in steps of 5: 150 passes and 152 gets no reply.
        if (value < 5 || value > 300 || value % 5)
            return std::nullopt;
        m_ct = value;
        return ack(addr, function, value);
    }
    if (reg == m_map.clearCyclesReg && value == 0) {
        clearCyclesLocked();
        return ack(addr, function, value);
    }
    if (reg == m_map.clearEnergyReg && value == 0) {
        clearEnergyLocked();
        return ack(addr, function, value);
    }
    if (reg == m_map.passwordReg) {
        // Any 16-bit value is taken as the password.
        m_password = value;
        return ack(addr, function, value);
    }
    return std::nullopt;
}

// ---- EM20 ----

namespace {
MeterMap em20Map()
{
    MeterMap m;
    m.measureCount = 11;
    m.addressReg = 0x0016;
    m.baudReg = 0x0018;
    m.ctReg = 0x001A;
    m.clearCyclesReg = 0x001C;
    m.clearEnergyReg = 0x0020;
    m.calibrateReg = 0x0022;
    m.lockReg = 0x0024;
    return m;
}

MeterMap em45Map(bool b)
{
    MeterMap m;
    m.measureCount = 20;
    m.addressReg = 0x0028;
    m.baudReg = 0x002A;
    m.ctReg = 0x002C;
    m.clearCyclesReg = 0x002E;
    m.clearEnergyReg = b ? 0x0032 : 0x0030;
    // When b is set, the password register is -1, which a register built from two bytes never
    // equals, so password writes go unanswered; 0x0030 then serves the version read in Em45Device.
    m.passwordReg = b ? -1 : 0x0032;
    m.calibrateReg = 0x0034;
    m.lockReg = 0x0036;
    return m;
}
MeterMap em72Map()
{
    MeterMap m;
    m.measureCount = 21;
    m.addressReg = 0x002A;
    m.baudReg = 0x002C;
    m.ctReg = 0x002E;
    m.clearCyclesReg = 0x0030;
    m.clearEnergyReg = 0x0034;
    m.calibrateReg = 0x0036;
    m.lockReg = 0x0038;
    return m;
}

MeterMap em60Map()
{
    MeterMap m;
    m.measureCount = 17;
    m.addressReg = 0x0022;
    m.baudReg = 0x0024;
    m.clearCyclesReg = 0x0026;
    m.clearEnergyReg = 0x002E;
    m.passwordReg = 0x0030;
    return m;
}
}  // namespace

Em20Device::Em20Device(int address, int baud) : MeterSimDevice(QStringLiteral("em20"), address, baud, em20Map()) {}

QList<quint16> Em20Device::movingLocked() const
{
    const double swing = wave(90.0);
    const double volts = 220.0 + 3.0 * swing;
    const double amps = 8.0 + 2.0 * wave(40.0);
    const double pf = 0.95 + 0.04 * swing;
    const double p = volts * amps * pf;
    const double q = volts * amps * std::sqrt(1 - pf * pf);
    // Eleven words, matching em20Map's measureCount: volts, amps, a swing word, power factor, P,
    // Q, their 0.97 shares, P's 0.03 share, then both energy counters.
    const auto w = reg16;
    return {w(volts * 10), w(amps * 100),   w(500 + swing),          w(pf * 1000),
            w(p),          w(q),            w(p * 0.97),             w(q * 0.97),
            w(p * 0.03),   quint16(qint64(m_active) & 0xFFFF), quint16(qint64(m_reactive) & 0xFFFF)};
}

std::optional<QList<quint16>> Em20Device::holdingLocked(int /*address*/, int reg, int count) const
{
    if (reg == 0x001A && count == 2)
        return QList<quint16>{quint16(m_ct), quint16(m_activeCycle << 8 | m_reactiveCycle)};
    if (reg == 0x001E && count == 1)
        return QList<quint16>{quint16(m_major << 8 | m_minor)};
    return std::nullopt;
}

// ---- EM45, EM45B ----

Em45Device::Em45Device(int address, int baud, bool b)
    : MeterSimDevice(b ? QStringLiteral("em45b") : QStringLiteral("em45"), address, baud, em45Map(b)), m_b(b)
{
}

QList<quint16> Em45Device::movingLocked() const
{
    // The harmonic power sits in phase C's spare word.
    return threePhaseLocked(reg16(300 + 40 * wave(30)));
}

std::optional<QList<quint16>> Em45Device::holdingLocked(int address, int reg, int count) const
{
    // The settings block as the meter reads it out: address, a reserved word, CT ratio,
    // the two cycle values.
    if (reg == 0x0028 && count == 4)
        return QList<quint16>{quint16(address), 0, quint16(m_ct),
                              quint16(m_activeCycle << 8 | m_reactiveCycle)};
    // Only the b variant answers the one-word version read at 0x0030.
    if (m_b && reg == 0x0030 && count == 1)
        return QList<quint16>{quint16(m_major << 8 | m_minor)};
    return std::nullopt;
}

// ---- EM72 ----

Em72Device::Em72Device(int address, int baud) : MeterSimDevice(QStringLiteral("em72"), address, baud, em72Map()) {}

// Returns the 20 three-phase words plus one temperature word in sign-magnitude hundredths, 21 in
// all, as em72Map expects.
QList<quint16> Em72Device::movingLocked() const
{
    // An outdoor cabinet: the temperature swings about freezing.
    return threePhaseLocked(0) << proto::signMagnitude(1.5 + 4.0 * wave(60), 0.01);
}

std::optional<QList<quint16>> Em72Device::holdingLocked(int /*address*/, int reg, int count) const
{
    if (reg != 0x002E || count != 3)
        return std::nullopt;
    // This is the only holding block: the CT ratio, the packed cycle values, and the version with
    // major in the high byte.
    return QList<quint16>{quint16(m_ct), quint16(m_activeCycle << 8 | m_reactiveCycle), quint16(m_major << 8 | m_minor)};
}

// ---- EM60 ----

Em60Device::Em60Device(int address, int baud) : MeterSimDevice(QStringLiteral("em60"), address, baud, em60Map())
{
    // Close below the wrap on the first channels, so that a demo soon shows a cycle rise.
    for (int i = 0; i < 8; ++i)
        m_channels[i] = 65000 + 100 * i - 900 * (i % 3);
}

QList<int> Em60Device::channelCycles() const
{
    std::lock_guard lock(m_mutex);
    return QList<int>(std::begin(m_channelCycles), std::end(m_channelCycles));
}

void Em60Device::setChannelCycles(const QList<int> &cycles)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < 8; ++i)
        m_channelCycles[i] = cycles.value(i) & 0xFF;
}

QList<qint64> Em60Device::channelEnergies() const
{
    std::lock_guard lock(m_mutex);
    QList<qint64> out;
    for (double e : m_channels)
        out.append(qint64(e));
    return out;
}

void Em60Device::growLocked()
{
    if (m_fixed)
        return;
    const double now = secondsAlive();
    const double dt = now - m_grownAt;
    m_grownAt = now;
    for (int i = 0; i < 8; ++i) {
        const qint64 before = qint64(m_channels[i]);
        m_channels[i] += (2.0 + i) * dt;  // tenths of a kWh a second
        // Channel i grows at 2 + i a second, each with its own byte-wide wrap count; channel 7
        // gains 9 a second.
        m_channelCycles[i] = (m_channelCycles[i] + int(qint64(m_channels[i]) / 65536 - before / 65536)) & 0xFF;
    }
}

void Em60Device::clearEnergyLocked()
{
    for (double &e : m_channels)
        e = 0;
}

void Em60Device::clearCyclesLocked()
{
    for (int &c : m_channelCycles)
        c = 0;
}

QList<quint16> Em60Device::movingLocked() const
{
    QList<quint16> out;
    for (int i = 0; i < 8; ++i)
        out.append(reg16((10.0 + 3 * i + 2.0 * wave(30 + 7 * i)) * 100));
    out.append(reg16((220.0 + 2.0 * wave(90)) * 100));
    for (double e : m_channels)
        out.append(quint16(qint64(e) & 0xFFFF));
    return out;
}

std::optional<QList<quint16>> Em60Device::holdingLocked(int /*address*/, int reg, int count) const
{
    if (reg != 0x0026 || count != 4)
        return std::nullopt;
    QList<quint16> out;
    // The eight cycle bytes are packed in pairs: channel 0 high and channel 1 low in the first
    // word, up to channels 6 and 7 in the fourth.
    for (int i = 0; i < 8; i += 2)
        out.append(quint16(m_channelCycles[i] << 8 | m_channelCycles[i + 1]));
    return out;
}

}  // namespace vlm::sim
