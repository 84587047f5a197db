/*
 * Simulates a temperature collector that speaks the sum-framed protocol under type 0x3F. It has
 * four PT100 inputs, up to 64 channel slots each holding an 8-byte probe serial, a list of
 * attached probes the slots draw from, switch inputs and a calibration record per PT100 input.
 * respond() handles a command byte and its data under m_mutex; it returns nullopt when the data
 * length or a field is wrong. The search and calibration commands also return m_workMs.
 * Temperatures come from fixed lists after setFixedTemperatures() or from sine waves over
 * secondsAlive(), encoded as sign and magnitude in 0.1 degree.
 */
#include "sim/nv27sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vlm::sim {

namespace {
constexpr quint8 kType = 0x3F;
// Eight 0xFF bytes mark an empty slot; they are also the answer when no probe is found.
const QByteArray kEmptySn(8, char(0xFF));
constexpr double kTwoPi = 2 * std::numbers::pi;

// High byte first: 0x1234 gives 0x12 0x34.
QByteArray word(quint16 w)
{
    QByteArray b;
    b.append(char(w >> 8)).append(char(w & 0xFF));
    return b;
}

// Parses a decimal value within min..max inclusive; *out is left untouched on failure.
bool intOption(const QString &value, int min, int max, int *out)
{
    bool ok = false;
    const int v = value.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}
}  // namespace

Nv27Device::Nv27Device(int address, int baud)
    : SumFrameSimDevice(QStringLiteral("nv27"), address, baud, kType)
{
    // Ten attached probes whose serials derive from the address, so devices at different addresses
    // list different probes.
    m_slots.fill(kEmptySn);
    for (int i = 0; i < 10; ++i)
        m_attached.append(probeSn(address, i));
    // Six probes registered at the factory, so that a first reading shows values.
    for (int c = 0; c < 6; ++c)
        m_slots[c] = m_attached[c];
    // Example: input 2 starts with zero 14, no offset, r1 21074 and r2 41106.
    for (int i = 0; i < 4; ++i)
        m_calibration[i] = {quint8(12 + i), 0x00, quint16(21000 + 37 * i), quint16(41000 + 53 * i)};
}

quint8 Nv27Device::crc8(const QByteArray &bytes)
{
    // A right-shifting CRC-8, starting at 0 and taken least significant bit first, with 0x8C as
    // the reflected polynomial. Command 0x04 rejects a serial whose eighth byte does not equal the
    // CRC of its first seven.
    quint8 crc = 0;
    for (char c : bytes) {
        quint8 b = quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

QByteArray Nv27Device::probeSn(int address, int index)
{
    QByteArray sn(1, char(0x28));
    // Example: address 2 and index 3 give serial 0x020003, written low byte first, so the bytes
    // are 28 A3 03 00 02 07 00 followed by their CRC.
    const quint32 serial = quint32(address & 0xFF) << 16 | quint32(index & 0xFFFF);
    sn.append(char(0xA0 | (index & 0x0F)));
    for (int shift : {0, 8, 16})
        sn.append(char(serial >> shift & 0xFF));
    sn.append(char(0x07)).append(char(0x00));
    sn.append(char(crc8(sn)));
    return sn;
}

int Nv27Device::channelCount() const { return guarded(m_channels); }

void Nv27Device::setChannelCount(int count)
{
    std::lock_guard lock(m_mutex);
    // The option path allows 1..64, while this setter also takes 0; command 0x01 clamps to
    // m_maxChannels instead.
    m_channels = std::clamp(count, 0, 64);
}

void Nv27Device::setMaxChannels(int count)
{
    std::lock_guard lock(m_mutex);
    m_maxChannels = std::clamp(count, 1, 64);
}

void Nv27Device::setAttachedProbes(int count)
{
    const int a = address();
    std::lock_guard lock(m_mutex);
    m_attached.clear();
    // Replaces the whole list, so a slot whose serial is no longer in it reads 0 until it is
    // registered again.
    for (int i = 0; i < std::clamp(count, 0, 255); ++i)
        m_attached.append(probeSn(a, i));
}

QByteArray Nv27Device::slotSn(int channel) const
{
    std::lock_guard lock(m_mutex);
    return channel >= 1 && channel <= 64 ? m_slots[channel - 1] : kEmptySn;
}

void Nv27Device::setSlotSn(int channel, const QByteArray &sn)
{
    std::lock_guard lock(m_mutex);
    if (channel >= 1 && channel <= 64 && sn.size() == 8)
        m_slots[channel - 1] = sn;
}

void Nv27Device::setReportedProbes(int count)
{
    std::lock_guard lock(m_mutex);
    // -1 makes the reported count follow m_channels (see reportedLocked()); 0..255 fixes it, even
    // above 64.
    m_reported = std::clamp(count, -1, 255);
}

void Nv27Device::setSwitches(int bits)
{
    std::lock_guard lock(m_mutex);
    // -1 lets command 0x06 derive the switch bits from the time alive.
    m_switches = std::clamp(bits, -1, 255);
}

void Nv27Device::setFixedTemperatures(const QList<quint16> &pt100, const QList<quint16> &probes)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_fixedPt100 = pt100;
    m_fixedProbes = probes;
}

void Nv27Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

Nv27Device::Pt100Calibration Nv27Device::calibration(int input) const
{
    std::lock_guard lock(m_mutex);
    return m_calibration[std::clamp(input, 0, 3)];
}

void Nv27Device::setCalibration(int input, const Pt100Calibration &c)
{
    std::lock_guard lock(m_mutex);
    if (input >= 0 && input < 4)
        m_calibration[input] = c;
}

void Nv27Device::setWorkMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_workMs = std::max(0, ms);
}

QStringList Nv27Device::optionWords() const
{
    return {QStringLiteral("channels=N"), QStringLiteral("probes=N"), QStringLiteral("report=N"),
            QStringLiteral("switches=N"), QStringLiteral("work=MS")};
}

bool Nv27Device::applyOption(const QString &word, QString *error)
{
    // Example: "work=70000" splits into key "work" and value "70000", and fails with "work needs
    // 0..60000 ms".
    const QString key = word.section(QLatin1Char('='), 0, 0);
    const QString value = word.section(QLatin1Char('='), 1);
    int v = 0;
    auto bad = [&](const QString &range) {
        if (error)
            *error = QStringLiteral("%1 needs %2").arg(key, range);
        return false;
    };
    if (key == QLatin1String("channels")) {
        if (!intOption(value, 1, 64, &v))
            return bad(QStringLiteral("1..64"));
        setChannelCount(v);
    } else if (key == QLatin1String("probes")) {
        if (!intOption(value, 0, 255, &v))
            return bad(QStringLiteral("0..255"));
        setAttachedProbes(v);
    } else if (key == QLatin1String("report")) {
        if (!intOption(value, 0, 255, &v))
            return bad(QStringLiteral("0..255"));
        setReportedProbes(v);
    } else if (key == QLatin1String("switches")) {
        if (!intOption(value, 0, 255, &v))
            return bad(QStringLiteral("0..255"));
        setSwitches(v);
    } else if (key == QLatin1String("work")) {
        if (!intOption(value, 0, 60000, &v))
            return bad(QStringLiteral("0..60000 ms"));
        setWorkMs(v);
    } else {
        return refuseOption(word, error);
    }
    return true;
}

int Nv27Device::reportedLocked() const { return m_reported >= 0 ? m_reported : m_channels; }

quint16 Nv27Device::pt100RawLocked(int input) const
{
    if (m_fixed)
        return m_fixedPt100.value(input);
    // Room temperature wandering a little, shifted by the input's offset.
    const double t = secondsAlive();
    // 21 ± 2.5 degrees over a 45 s period, each input one radian ahead of the last.
    const double base = 21.0 + 2.5 * std::sin(kTwoPi * t / 45.0 + input);
    const quint8 o = m_calibration[input].offset;
    // The offset byte is sign and magnitude in 0.1 degree: 0x85 gives -0.5, 0x05 gives +0.5.
    const double offset = ((o & 0x80) ? -1 : 1) * (o & 0x7F) * 0.1;
    return proto::signMagnitude(std::round((base + offset) * 10) / 10, 0.1);
}

int Nv27Device::attachedIndexLocked(const QByteArray &sn) const { return int(m_attached.indexOf(sn)); }

quint16 Nv27Device::channelRawLocked(int channel) const
{
    if (m_fixed)
        return m_fixedProbes.value(channel - 1);
    // A channel above 64, or one whose slot serial is not in the attached list, reads 0. Otherwise
    // the probe's index in the list sets its lag.
    const int probe = channel <= 64 ? attachedIndexLocked(m_slots[channel - 1]) : -1;
    if (probe < 0)
        return 0;
    // A minute-long swing from -10 to +20 degC, each probe a little behind the last, so
    // that the readings cross zero.
    const double t = secondsAlive();
    const double temp = 5.0 + 15.0 * std::sin(kTwoPi * t / 60.0 - 0.4 * probe);
    return proto::signMagnitude(std::round(temp * 10) / 10, 0.1);
}

std::optional<SumFrameSimDevice::Answer> Nv27Device::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    const auto one = [](int v) { return QByteArray(1, char(v)); };
    const auto byteAt = [&data](int i) { return int(uchar(data.at(i))); };
    switch (command) {
    case 0x01: {  // channel count
        if (data.size() != 1)
            return std::nullopt;
        // Example: with m_maxChannels at 8, a request for 20 sets and echoes 8; a request for 0
        // becomes 1.
        m_channels = std::clamp(byteAt(0), 1, m_maxChannels);
        return Answer{one(m_channels)};
    }
    case 0x02: {  // register the next probe found to a channel
        if (data.size() != 1)
            return std::nullopt;
        const int channel = byteAt(0);
        // A channel outside 1..m_channels answers eight zero bytes, which differ from the eight
        // 0xFF bytes meaning "none left".
        if (channel < 1 || channel > m_channels)
            return Answer{QByteArray(8, '\0'), m_workMs};
        // The first attached probe that no slot holds goes to the channel, overwriting whatever
        // that slot held.
        for (const QByteArray &sn : m_attached) {
            if (std::find(m_slots.begin(), m_slots.end(), sn) == m_slots.end()) {
                m_slots[channel - 1] = sn;
                return Answer{sn, m_workMs};
            }
        }
        return Answer{kEmptySn, m_workMs};
    }
    case 0x03: {  // SN of a channel
        if (data.size() != 1)
            return std::nullopt;
        const int channel = byteAt(0);
        // Reads any slot 1..64, whatever the current channel count.
        return Answer{channel >= 1 && channel <= 64 ? m_slots[channel - 1] : kEmptySn};
    }
    case 0x04: {  // register a typed SN
        if (data.size() != 9)
            return std::nullopt;
        const int channel = byteAt(0);
        const QByteArray sn = data.mid(1);
        // Status 1 means the channel is out of range, checked before the serial. Status 2 means a
        // first byte other than 0x28 or a CRC mismatch. Status 0 means the serial was stored.
        if (channel < 1 || channel > m_channels)
            return Answer{one(1)};
        if (uchar(sn.at(0)) != 0x28 || crc8(sn.left(7)) != uchar(sn.at(7)))
            return Answer{one(2)};
        m_slots[channel - 1] = sn;
        return Answer{one(0)};
    }
    case 0x05: {  // register every probe found
        if (!data.isEmpty())
            return std::nullopt;
        // Clears every slot first, so channels beyond the attached probes come out empty. Example:
        // 10 attached probes and 6 channels fill slots 1..6 and answer 6.
        m_slots.fill(kEmptySn);
        const int n = std::min(int(m_attached.size()), m_channels);
        for (int c = 0; c < n; ++c)
            m_slots[c] = m_attached[c];
        return Answer{one(n), m_workMs};
    }
    case 0x06: {  // switch inputs
        if (!data.isEmpty())
            return std::nullopt;
        // Switch 1 changes every 5 s, switch 2 every 10 s.
        const int bits = m_switches >= 0 ? m_switches : int(secondsAlive() / 5.0) & 3;
        return Answer{one(bits)};
    }
    case 0x07: {  // the four PT100 temperatures
        if (!data.isEmpty())
            return std::nullopt;
        QByteArray out;
        for (int i = 0; i < 4; ++i)
            out += word(pt100RawLocked(i));
        return Answer{out};
    }
    case 0x08: {  // calibration of one input
        if (data.size() != 1 || byteAt(0) > 3)
            return std::nullopt;
        const Pt100Calibration &c = m_calibration[byteAt(0)];
        // Seven bytes: zero, offset, a zero byte, then r1 and r2, each high byte first.
        return Answer{one(c.zero) + one(c.offset) + one(0) + word(c.r1) + word(c.r2)};
    }
    case 0x09: {  // calibrate: step 1 circuit zero, 2 and 3 the reference resistors
        // Data is the step 1..3, then the input 0..3. Each step stores and returns a value drawn
        // from the time alive; for example, step 1 at 123 s gives zero 10 + 3 = 13.
        if (data.size() != 2 || byteAt(0) < 1 || byteAt(0) > 3 || byteAt(1) > 3)
            return std::nullopt;
        Pt100Calibration &c = m_calibration[byteAt(1)];
        switch (byteAt(0)) {
        case 1: c.zero = quint8(10 + int(secondsAlive()) % 5); return Answer{one(c.zero), m_workMs};
        case 2: c.r1 = quint16(21000 + int(secondsAlive()) % 50); return Answer{word(c.r1), m_workMs};
        default: c.r2 = quint16(41000 + int(secondsAlive()) % 50); return Answer{word(c.r2), m_workMs};
        }
    }
    case 0x0A: {  // temperature offset of one input
        if (data.size() != 2 || byteAt(0) > 3)
            return std::nullopt;
        // The offset byte is stored as sent and shifts the next PT100 readings of that input.
        m_calibration[byteAt(0)].offset = quint8(byteAt(1));
        return Answer{one(0)};
    }
    case 0x0B: {  // all temperatures
        if (!data.isEmpty())
            return std::nullopt;
        QByteArray out;
        for (int i = 0; i < 4; ++i)
            out += word(pt100RawLocked(i));
        // Example: with 6 reported probes the answer holds 8 bytes of PT100 words plus 12 bytes of
        // channel words, 20 in all.
        for (int c = 1; c <= reportedLocked(); ++c)
            out += word(channelRawLocked(c));
        return Answer{out};
    }
    case 0x0C:  // probe count
        if (!data.isEmpty())
            return std::nullopt;
        return Answer{one(reportedLocked())};
    }
    // An unknown command gets no answer.
    return std::nullopt;
}

}  // namespace vlm::sim
