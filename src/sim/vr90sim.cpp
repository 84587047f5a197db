/*
 * Simulates a VR90 controller that answers sum-frame commands. The constructor loads factory
 * limits, counters and a generated switching log. respond() decodes each command's data bytes and
 * either changes one setting or reads one log entry, and the accessors expose the resulting state.
 * Each setting is answered with one status byte, 0 for taken and 1 for refused; data of the wrong
 * length gets no answer at all.
 */
#include "sim/vr90sim.h"

#include <algorithm>

namespace vlm::sim {

namespace {
constexpr quint8 kType = 0x2F;
constexpr int kLogData = 13;

QByteArray status(bool accepted) { return QByteArray(1, char(accepted ? 0 : 1)); }
}  // namespace

Vr90Device::Vr90Device(int address, int baud) : SumFrameSimDevice(QStringLiteral("vr90"), address, baud, kType)
{
    // Factory limits: degC, %RH, tenths of an ampere, volts.
    m_upper = {30, 28, 80, 90, 100, 58, 12, 8, 35, 5};
    m_lower = {10, 12, 20, 20, 0, 42, 5, 2, 25, 0};
    m_runtime = {1520, 1498, 3012};
    m_mode = {0, 0};
    m_temperature = {25, 25};
    fillLog(kDefaultLog);
}

int Vr90Device::upper(int channel) const
{
    std::lock_guard lock(m_mutex);
    // Out-of-range channels are clamped, so upper(12) reads channel 9 and upper(-1) reads channel
    // 0.
    return m_upper.at(std::clamp(channel, 0, 9));
}

int Vr90Device::lower(int channel) const
{
    std::lock_guard lock(m_mutex);
    return m_lower.at(std::clamp(channel, 0, 9));
}

int Vr90Device::runtimeHours(int device) const
{
    std::lock_guard lock(m_mutex);
    return m_runtime.at(std::clamp(device, 0, 2));
}

int Vr90Device::changeover() const { return guarded(m_changeover); }

int Vr90Device::mode(int ac) const
{
    std::lock_guard lock(m_mutex);
    // ac is 1-based and clamped, so mode(0) reads the first air conditioner and mode(5) the
    // second.
    return m_mode.at(std::clamp(ac, 1, 2) - 1);
}

int Vr90Device::temperature(int ac) const
{
    std::lock_guard lock(m_mutex);
    return m_temperature.at(std::clamp(ac, 1, 2) - 1);
}

Vr90Device::Control Vr90Device::control(int device) const
{
    std::lock_guard lock(m_mutex);
    return m_control.at(std::clamp(device, 0, 2));
}

int Vr90Device::location() const { return guarded(m_location); }

int Vr90Device::fanMask() const { return guarded(m_fan); }

bool Vr90Device::alarmsRaised() const { return guarded(m_alarms); }

int Vr90Device::logSize() const
{
    std::lock_guard lock(m_mutex);
    return int(m_log.size());
}

void Vr90Device::setLog(const QList<LogEntry> &entries)
{
    std::lock_guard lock(m_mutex);
    // The log is capped at 256 entries, the number a one-byte log index can address.
    m_log = entries.mid(0, 256);
}

void Vr90Device::fillLog(int count)
{
    QList<LogEntry> log;
    // Switchings a few hours apart from 2026-03-01, taking turns among the three devices.
    for (int i = 0; i < std::clamp(count, 0, 256); ++i) {
        LogEntry e;
        // Worked example for i = 2: the switch-on is minute 394, which is 06:34 on the first day
        // with seconds 14; the switch-off adds 45 + 26 minutes, giving minute 465, 07:45, with
        // seconds 22.
        const int startMin = i * 197;
        const int endMin = startMin + 45 + (i * 13) % 90;
        const auto stamp = [](int minutes, int second) {
            // Months are 28 days long here: minute 40320 is day 29, which becomes day 1 of the
            // next month byte.
            const int day = 1 + minutes / (24 * 60);
            return std::array<quint8, 6>{26,
                                          quint8(3 + (day - 1) / 28),
                                          quint8((day - 1) % 28 + 1),
                                          quint8(minutes / 60 % 24),
                                          quint8(minutes % 60),
                                          quint8(second)};
        };
        e.on = stamp(startMin, (i * 7) % 60);
        e.off = stamp(endMin, (i * 11) % 60);
        e.device = quint8(i % 3);
        log.append(e);
    }
    setLog(log);
}

void Vr90Device::setRefusing(bool refusing) { setGuarded(m_refusing, refusing); }

QStringList Vr90Device::optionWords() const { return {QStringLiteral("log=N"), QStringLiteral("refuse")}; }

bool Vr90Device::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("refuse")) {
        setRefusing(true);
        return true;
    }
    const QString key = word.section(QLatin1Char('='), 0, 0);
    if (key != QLatin1String("log"))
        return refuseOption(word, error);
    bool ok = false;
    const int n = word.section(QLatin1Char('='), 1).toInt(&ok, 10);
    if (!ok || n < 0 || n > 256) {
        if (error)
            *error = QStringLiteral("log needs 0..256");
        return false;
    }
    fillLog(n);
    return true;
}

std::optional<SumFrameSimDevice::Answer> Vr90Device::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    const auto at = [&data](int i) { return int(uchar(data.at(i))); };
    const auto sized = [&data](int n) { return data.size() == n; };
    // A refusing controller still serves log reads (0x30); any other command with data gets status
    // 1 and changes nothing, and one without data gets no answer.
    if (m_refusing && command != 0x30)
        return data.isEmpty() ? std::nullopt : std::optional<Answer>(Answer{status(false)});
    switch (command) {
    case 0x01:
    case 0x02: {
        if (!sized(2))
            return std::nullopt;
        const int channel = at(0);
        const bool upper = command == 0x01;
        // Channel 9 has an upper limit only; the value byte itself is stored as sent, any 0..255.
        if (channel > 9 || (!upper && channel == 9))
            return Answer{status(false)};
        (upper ? m_upper : m_lower)[channel] = at(1);
        return Answer{status(true)};
    }
    case 0x03:
        if (!sized(1))
            return std::nullopt;
        if (at(0) > 2)
            return Answer{status(false)};
        // This command only zeroes a counter; nothing here sets a counter to another value.
        m_runtime[at(0)] = 0;
        return Answer{status(true)};
    case 0x04:
        if (!sized(1))
            return std::nullopt;
        if (at(0) < 1 || at(0) > 99)
            return Answer{status(false)};
        m_changeover = at(0);
        return Answer{status(true)};
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08: {
        if (!sized(2))
            return std::nullopt;
        // The second byte carries the temperature offset in its high nibble and must have a zero
        // low nibble. For example, 0x50 gives t = 5 and stores 21 degC, while 0xE0 (t = 14) or
        // 0x51 is refused. The stored mode is the command's distance from 0x05, so 0x07 stores 2.
        const int ac = at(0), t = at(1) >> 4;
        if (ac < 1 || ac > 2 || (at(1) & 0x0F) != 0 || t > 13)
            return Answer{status(false)};
        m_mode[ac - 1] = command - 0x05;
        m_temperature[ac - 1] = 16 + t;
        return Answer{status(true)};
    }
    case 0x09:
        if (!sized(3))
            return std::nullopt;
        if (at(0) > 2 || at(1) > 3 || at(2) > 1)
            return Answer{status(false)};
        m_control[at(0)] = {at(1), at(2)};
        return Answer{status(true)};
    case 0x0A:
        if (!sized(1))
            return std::nullopt;
        if (at(0) > 1)
            return Answer{status(false)};
        m_location = at(0);
        return Answer{status(true)};
    case 0x0B: {
        if (!sized(1))
            return std::nullopt;
        const int mask = at(0);
        // One fan at a time, or all off.
        if (mask != 0 && (mask > 0x10 || (mask & (mask - 1)) != 0))
            return Answer{status(false)};
        m_fan = mask;
        return Answer{status(true)};
    }
    case 0x21:
        if (!sized(1))
            return std::nullopt;
        if (at(0) != 0)
            return Answer{status(false)};
        m_alarms = false;
        return Answer{status(true)};
    case 0x30: {
        if (!sized(1))
            return std::nullopt;
        // The reply is always 13 bytes: six switch-on time bytes, six switch-off time bytes, then
        // the device.
        QByteArray d(kLogData, '\0');
        const int n = at(0);
        // Index n comes from one byte, so 0..255 covers the whole 256-entry log; beyond the
        // current size the times stay zero.
        if (n < m_log.size()) {
            const LogEntry &e = m_log[n];
            for (int i = 0; i < 6; ++i) {
                d[i] = char(e.on[i]);
                d[6 + i] = char(e.off[i]);
            }
            d[12] = char(e.device);
        } else {
            d[12] = char(0xFF);  // no such entry: empty times, no device
        }
        return Answer{d};
    }
    }
    return std::nullopt;
}

}  // namespace vlm::sim
