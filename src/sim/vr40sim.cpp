/*
 * Simulates the VR40 family on top of the checksum-frame device: frames starting with 0x7E are
 * measured, addressed, answered and spoiled here, and all other frames go to SumFrameSimDevice.
 * Checksum commands reach each model's respond(), which first tries respondCommon() for rate,
 * address and version; 0x7E frames reach respondCode(). Each model's state sits behind m_mutex;
 * respond() and respondCode() take it themselves, so the helpers they call expect it held. Rate
 * and address changes wait in afterSent, so the reply still goes out under the old settings.
 */
#include "sim/vr40sim.h"

#include <cmath>

namespace vlm::sim {

namespace {
constexpr quint8 kType = 0x3E;
constexpr uchar kCode = 0x7E;
constexpr uchar kEscape = 0x7D;
constexpr int kCodeLength = 7;

const QList<int> &familyRates()
{
    static const QList<int> r{1200, 2400, 4800, 9600, 19200, 38400};
    return r;
}

QByteArray pair(int a, int b)
{
    QByteArray d;
    d.append(char(a & 0xFF));
    d.append(char(b & 0xFF));
    return d;
}

// The address check of 0x7E replies: the address minus 100, low byte; e.g. address 5 gives 0xA1.
quint8 check(int x) { return quint8((x - 100) & 0xFF); }

// After the start byte, 0x7E and 0x7D go out as 0x7D and the byte with bit 0x20 inverted.
QByteArray stuffed(const QByteArray &frame)
{
    // The start byte stays bare; e.g. 0x7E inside the frame goes out as 7D 5E, and 0x7D as 7D 5D.
    QByteArray out = frame.left(1);
    for (int i = 1; i < frame.size(); ++i) {
        const uchar b = uchar(frame[i]);
        if (b == kCode || b == kEscape) {
            out.append(char(kEscape));
            out.append(char(b ^ 0x20));
        } else {
            out.append(char(b));
        }
    }
    return out;
}

// Each 0x7D dropped and the byte after it restored.
QByteArray unstuffed(const QByteArray &bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        // Index 0 is the start byte and is never read as an escape; a 0x7D that ends the input is
        // kept as it is.
        if (i > 0 && uchar(bytes[i]) == kEscape && i + 1 < bytes.size())
            out.append(char(uchar(bytes[++i]) ^ 0x20));
        else
            out.append(bytes[i]);
    }
    return out;
}

// The nine-byte answer of the two-air-conditioner members: the frame's bytes 0..5, two
// zero bytes and the address check.
QByteArray acReply(const QByteArray &frame)
{
    // Echoes the request's first six bytes; the check covers only the address in byte 2.
    QByteArray r = frame.left(6);
    r.append(2, '\0');
    r.append(char(check(uchar(frame[2]))));
    return r;
}
}  // namespace

// ---- the family ----

int Vr40FamilyDevice::frameLength(const uchar *data, int size) const
{
    if (size < 1 || data[0] != kCode)
        return SumFrameSimDevice::frameLength(data, size);
    // Returns 0 while fewer than seven bytes have arrived. With seven, the low byte of the sum of
    // bytes 1..5 must equal byte 6; e.g. 01 05 00 03 10 sums to 0x19.
    if (size < kCodeLength)
        return 0;
    int sum = 0;
    for (int i = 1; i <= 5; ++i)
        sum += data[i];
    return (sum & 0xFF) == data[6] ? kCodeLength : -1;
}

bool Vr40FamilyDevice::isAddressedTo(const QByteArray &frame, int lineBaud) const
{
    // Code frames are addressed by byte 2 and are taken only at this device's own rate.
    if (!frame.isEmpty() && uchar(frame[0]) == kCode)
        return frame.size() == kCodeLength && uchar(frame[2]) == address() && lineBaud == baud();
    return SumFrameSimDevice::isAddressedTo(frame, lineBaud);
}

std::optional<SimReply> Vr40FamilyDevice::answer(const QByteArray &frame, int lineBaud)
{
    if (frame.isEmpty() || uchar(frame[0]) != kCode)
        return SumFrameSimDevice::answer(frame, lineBaud);
    std::optional<QByteArray> r = respondCode(frame);
    if (!r)
        return std::nullopt;
    return SimReply{*r, {}};
}

bool Vr40FamilyDevice::rewriteCode(QByteArray &reply, int minimumSize, const std::function<void(QByteArray &)> &change) const
{
    // Unstuffing first keeps the byte offsets fixed, and stuffing again escapes a changed byte
    // that now equals 0x7E or 0x7D.
    QByteArray r = stuffsCodeReplies() ? unstuffed(reply) : reply;
    if (r.size() < minimumSize)
        return false;
    change(r);
    reply = stuffsCodeReplies() ? stuffed(r) : r;
    return true;
}

bool Vr40FamilyDevice::replaceAddress(QByteArray &reply) const
{
    if (reply.isEmpty() || uchar(reply[0]) != kCode)
        return SumFrameSimDevice::replaceAddress(reply);
    return rewriteCode(reply, 4, [](QByteArray &r) {
        // E.g. address 5 becomes 6 and the last byte becomes 6 - 100 = 0xA2, so the check stays
        // good for the wrong address.
        r[2] = char(uchar(r[2]) + 1);
        r[r.size() - 1] = char(check(uchar(r[2])));
    });
}

bool Vr40FamilyDevice::replaceFunction(QByteArray &reply) const
{
    if (reply.isEmpty() || uchar(reply[0]) != kCode)
        return SumFrameSimDevice::replaceFunction(reply);
    // Byte 4 lies outside the check, so nothing else needs restoring; four-byte replies have no
    // byte 4 and are refused.
    return rewriteCode(reply, 6, [](QByteArray &r) { r[4] = char(uchar(r[4]) + 1); });
}

bool Vr40FamilyDevice::spoilCount(QByteArray &reply) const
{
    // Code replies carry no length, so there is nothing to spoil.
    if (!reply.isEmpty() && uchar(reply[0]) == kCode)
        return false;
    return SumFrameSimDevice::spoilCount(reply);
}

double Vr40FamilyDevice::temperature() const
{
    std::lock_guard lock(m_mutex);
    if (m_heldTemperature)
        return *m_heldTemperature;
    // The period is sixty seconds: at 15 s it reads +2.0, at 45 s -2.0.
    return 2.0 * std::sin(secondsAlive() * 2 * M_PI / 60.0);
}

void Vr40FamilyDevice::holdTemperature(double celsius) { setGuarded(m_heldTemperature, celsius); }

QByteArray Vr40FamilyDevice::temperatureWord() const
{
    // Repeats temperature()'s formula because temperature() takes m_mutex, which respond() already
    // holds.
    const double t = m_heldTemperature ? *m_heldTemperature : 2.0 * std::sin(secondsAlive() * 2 * M_PI / 60.0);
    const quint16 w = proto::signMagnitude(t, 0.0625);
    return pair(w >> 8, w);
}

std::optional<SumFrameSimDevice::Answer> Vr40FamilyDevice::respondCommon(quint8 command, const QByteArray &data)
{
    switch (command) {
    case 0x01: {
        if (data.size() != 2)
            return std::nullopt;
        // The rate is big-endian; e.g. 25 80 is 9600.
        const int rate = uchar(data[0]) << 8 | uchar(data[1]);
        Answer a{pair(0, 0)};
        // Every request gets 00 00, but only rates in the family list take effect, and only after
        // the reply has been sent at the old rate.
        if (familyRates().contains(rate))
            a.afterSent = [this, rate] { setBaud(rate); };
        return a;
    }
    case 0x02: {
        if (data.size() != 2)
            return std::nullopt;
        // The first data byte is not used; the new address takes hold only after the reply is
        // sent.
        const int to = uchar(data[1]);
        Answer a{pair(0, 0)};
        a.afterSent = [this, to] { setAddress(to); };
        return a;
    }
    // The version is padded with zero bytes or cut to exactly four.
    case 0x04: return Answer{m_version.leftJustified(4, '\0', true)};
    }
    return std::nullopt;
}

// ---- VR40 ----

Vr40Device::Vr40Device(int address, int baud) : Vr40FamilyDevice(QStringLiteral("vr40"), address, baud, kType)
{
    // E = 100 with blocks of 128 gives four blocks, 512 bytes, in every group.
    fillMemory(100);
}

void Vr40Device::setVersion(const QByteArray &version)
{
    // E is read before the version changes, so the memory is refilled for the same E under the new
    // block size: E = 100 goes from four blocks of 128 to two of 256.
    const int e = [this] {
        std::lock_guard lock(m_mutex);
        const QByteArray &g0 = m_groups[0];
        return g0.size() < 2 ? 0 : uchar(g0[0]) | uchar(g0[1]) << 8;
    }();
    {
        std::lock_guard lock(m_mutex);
        m_version = version.left(4);
    }
    fillMemory(e);
}

void Vr40Device::setModelText(const QByteArray &model)
{
    std::lock_guard lock(m_mutex);
    m_model = model.left(9).leftJustified(9, '\0');
}

int Vr40Device::blockSize() const
{
    std::lock_guard lock(m_mutex);
    return m_version == "V2.1" ? 256 : 128;
}

void Vr40Device::fillMemory(int e)
{
    // blockSize() takes m_mutex itself, so it is read before the lock below.
    const int b = blockSize();
    // Ceiling of E * 4 / B; e.g. E = 300 and B = 128 give (1200 + 127) / 128 = 10 blocks.
    const int k = e <= 0 ? 0 : (e * 4 + b - 1) / b;
    std::lock_guard lock(m_mutex);
    for (int g = 0; g < kGroups; ++g) {
        QByteArray bytes(k * b, '\0');
        // Learnt codes: a pattern that differs by group and place.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((g * 37 + i * 11 + (i >> 8)) & 0xFF);
        m_groups[g] = bytes;
    }
    // E lives in the first two bytes of group 0, low byte first; with E = 0 there are no blocks
    // and group 0 stays empty.
    if (m_groups[0].size() >= 2) {
        m_groups[0][0] = char(e & 0xFF);
        m_groups[0][1] = char(e >> 8);
    } else {
        m_groups[0] = pair(e, e >> 8).left(0);
    }
}

QByteArray Vr40Device::memory() const
{
    std::lock_guard lock(m_mutex);
    QByteArray all;
    for (const QByteArray &g : m_groups)
        all += g;
    return all;
}

bool Vr40Device::autoStart() const { return guarded(m_autoStart); }

int Vr40Device::lastCode() const { return guarded(m_lastCode); }

bool Vr40Device::lastLearn() const { return guarded(m_lastLearn); }

void Vr40Device::setCodeLayout(int bytes)
{
    std::lock_guard lock(m_mutex);
    // Any other count means 0, the rotation through all three layouts.
    m_codeLayout = bytes == 4 || bytes == 6 || bytes == 9 ? bytes : 0;
}

void Vr40Device::setBlockMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_blockMs = std::max(0, ms);
}

QStringList Vr40Device::optionWords() const
{
    return {QStringLiteral("version=V2.2|V2.1"), QStringLiteral("model=TEXT"), QStringLiteral("e=N"),
            QStringLiteral("blockms=N"), QStringLiteral("codereply=4|6|9")};
}

bool Vr40Device::applyOption(const QString &word, QString *error)
{
    // The key is everything before the first '=' and the value everything after it; e.g. "e=300"
    // gives key e and value 300.
    const QString key = word.section(QLatin1Char('='), 0, 0);
    const QString value = word.section(QLatin1Char('='), 1);
    const auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    bool ok = false;
    if (key == QLatin1String("version")) {
        if (value != QLatin1String("V2.2") && value != QLatin1String("V2.1"))
            return fail("version needs V2.2 or V2.1");
        // Refills the memory for the current E under the new block size.
        setVersion(value.toLatin1());
        return true;
    }
    if (key == QLatin1String("model")) {
        if (value.isEmpty() || value.size() > 9)
            return fail("model needs 1..9 characters");
        setModelText(value.toLatin1());
        return true;
    }
    if (key == QLatin1String("e")) {
        const int e = value.toInt(&ok);
        if (!ok || e < 0 || e > 65535)
            return fail("e needs 0..65535");
        fillMemory(e);
        return true;
    }
    if (key == QLatin1String("codereply")) {
        const int n = value.toInt(&ok);
        if (!ok || (n != 4 && n != 6 && n != 9))
            return fail("codereply needs 4, 6 or 9");
        setCodeLayout(n);
        return true;
    }
    if (key == QLatin1String("blockms")) {
        const int ms = value.toInt(&ok);
        if (!ok || ms < 0 || ms > 10000)
            return fail("blockms needs 0..10000");
        setBlockMs(ms);
        return true;
    }
    return refuseOption(word, error);
}

std::optional<SumFrameSimDevice::Answer> Vr40Device::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    if (auto a = respondCommon(command, data))
        return a;
    // Computed inline because blockSize() would take m_mutex again.
    const int b = m_version == "V2.1" ? 256 : 128;
    switch (command) {
    case 0x00: return data.isEmpty() ? std::optional<Answer>(Answer{temperatureWord()}) : std::nullopt;
    case 0x05:
        if (data.size() != 2)
            return std::nullopt;
        // Only the second data byte counts; the first is ignored.
        m_autoStart = data[1] != 0;
        return Answer{pair(0, 0)};
    case 0x06: return Answer{m_model};
    case 0x07: {
        if (data.size() != 2 || uchar(data[0]) >= kGroups)
            return std::nullopt;
        const QByteArray &g = m_groups[uchar(data[0])];
        // Block N of the group is the B bytes from N*B on, zero-padded beyond the stored end; e.g.
        // block 2 with B = 128 is bytes 256..383. The reply waits m_blockMs.
        return Answer{g.mid(qsizetype(uchar(data[1])) * b, b).leftJustified(b, '\0'), m_blockMs};
    }
    case 0x08: {
        // The block size comes from the data length (128 or 256), not from the version.
        const int n = int(data.size()) - 2;
        if ((n != 128 && n != 256) || uchar(data[0]) >= kGroups)
            return std::nullopt;
        QByteArray &g = m_groups[uchar(data[0])];
        const qsizetype at = qsizetype(uchar(data[1])) * n;
        // Writing past the end first grows the group with zeros; e.g. block 5 of 128 needs 768
        // bytes.
        if (g.size() < at + n)
            g.append(QByteArray(at + n - g.size(), '\0'));
        g.replace(at, n, data.mid(2));
        return Answer{pair(0, 0), m_blockMs};
    }
    }
    return std::nullopt;
}

std::optional<QByteArray> Vr40Device::respondCode(const QByteArray &frame)
{
    std::lock_guard lock(m_mutex);
    // Byte 3 is the learn flag and byte 4 the code number.
    m_lastLearn = frame[3] != 0;
    m_lastCode = uchar(frame[4]);
    // A reply is judged by its check alone: answer in each layout in turn (or the one chosen).
    static constexpr int kLayouts[] = {6, 4, 9};
    // The turn counter advances only while no layout is chosen, giving 6, 4, 9, 6 and so on.
    const int layout = m_codeLayout ? m_codeLayout : kLayouts[m_codeTurn++ % 3];
    const int a = uchar(frame[2]);
    QByteArray r;
    r.append(char(kCode));
    r.append('\0');
    r.append(char(a));
    if (layout >= 6) {
        r.append(frame[3]);
        r.append(frame[4]);
    }
    if (layout == 9)
        r.append(3, '\0');
    // The check covers the address alone, whatever the layout.
    r.append(char(check(a)));
    return stuffed(r);
}

// ---- VR40NX ----

Vr40nxDevice::Vr40nxDevice(int address, int baud) : Vr40FamilyDevice(QStringLiteral("vr40nx"), address, baud, kType)
{
    // This version string is what command 0x04 answers.
    m_version = "V3.0";
}

int Vr40nxDevice::state(int ac) const
{
    std::lock_guard lock(m_mutex);
    // Any unit number is clamped onto 0 or 1.
    return m_state.at(std::clamp(ac, 0, 1));
}

void Vr40nxDevice::setState(int ac, int state)
{
    std::lock_guard lock(m_mutex);
    // The state is kept to eight bits: 0x158 stores 0x58.
    m_state.at(std::clamp(ac, 0, 1)) = state & 0xFF;
}

int Vr40nxDevice::lastPulse(int ac) const
{
    std::lock_guard lock(m_mutex);
    return m_pulse.at(std::clamp(ac, 0, 1));
}

int Vr40nxDevice::level(int ac) const
{
    std::lock_guard lock(m_mutex);
    return m_level.at(std::clamp(ac, 0, 1));
}

void Vr40nxDevice::setRelays(int relay1, int relay2)
{
    std::lock_guard lock(m_mutex);
    m_relays = {relay1, relay2};
}

std::optional<SumFrameSimDevice::Answer> Vr40nxDevice::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    if (auto a = respondCommon(command, data))
        return a;
    switch (command) {
    case 0x00: {
        // An air conditioner that runs draws current; one that is off draws none.
        const double seconds = secondsAlive();
        const auto current = [&](int ac) {
            // About 5000, plus or minus 300, with each unit offset in phase by one radian.
            return m_state[ac] == 0 ? 0 : int(5000 + 300 * std::sin(seconds / 7.0 + ac));
        };
        // The temperature word, then each unit's current as a 16-bit word, high byte first: six
        // bytes in all.
        return Answer{temperatureWord() + pair(current(0) >> 8, current(0)) + pair(current(1) >> 8, current(1))};
    }
    case 0x03:
        if (data.size() != 2 || uchar(data[0]) > 1)
            return std::nullopt;
        // Only units 0 and 1 are answered; the reply echoes the unit and its state byte.
        return Answer{pair(uchar(data[0]), m_state[uchar(data[0])])};
    case 0x05: return Answer{pair(m_relays[0], m_relays[1])};
    }
    return std::nullopt;
}

std::optional<QByteArray> Vr40nxDevice::respondCode(const QByteArray &frame)
{
    std::lock_guard lock(m_mutex);
    const int kind = uchar(frame[4]);
    // The low bit of the kind selects the unit; e.g. 0x21 is a pulse for unit 1.
    const int ac = kind & 0x01;
    if (kind == 0x00 || kind == 0x01) {
        if (frame[3] == 0)  // a code sent sets the state it stands for
            m_state[ac] = uchar(frame[5]);
    } else if (kind == 0x20 || kind == 0x21) {
        m_pulse[ac] = uchar(frame[5]);
    } else if (kind == 0x10 || kind == 0x11) {
        m_level[ac] = uchar(frame[5]) ? 1 : 0;
    } else {
        return std::nullopt;
    }
    // The nine-byte reply goes out as built, without byte-stuffing.
    return acReply(frame);
}

// ---- VR40N ----

Vr40nDevice::Vr40nDevice(int address, int baud) : Vr40FamilyDevice(QStringLiteral("vr40n"), address, baud, kType)
{
    m_version = "V1.6";
}

int Vr40nDevice::state(int ac) const
{
    std::lock_guard lock(m_mutex);
    return m_state.at(std::clamp(ac, 0, 1));
}

void Vr40nDevice::setState(int ac, int state)
{
    std::lock_guard lock(m_mutex);
    m_state.at(std::clamp(ac, 0, 1)) = state & 0xFF;
}

std::array<int, 2> Vr40nDevice::autoStart() const
{
    std::lock_guard lock(m_mutex);
    return m_autoStart;
}

std::optional<SumFrameSimDevice::Answer> Vr40nDevice::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    if (auto a = respondCommon(command, data))
        return a;
    switch (command) {
    case 0x00: return data.isEmpty() ? std::optional<Answer>(Answer{temperatureWord()}) : std::nullopt;
    case 0x03:
        if (data.size() != 2 || uchar(data[0]) > 1)
            return std::nullopt;
        return Answer{pair(uchar(data[0]), m_state[uchar(data[0])])};
    case 0x05:
        if (data.size() != 2)
            return std::nullopt;
        // One flag per unit, taken from the two data bytes in order.
        m_autoStart = {data[0] != 0, data[1] != 0};
        return Answer{pair(0, 0)};
    }
    return std::nullopt;
}

std::optional<QByteArray> Vr40nDevice::respondCode(const QByteArray &frame)
{
    std::lock_guard lock(m_mutex);
    // Here byte 4 is the unit number itself, not a kind.
    const int ac = uchar(frame[4]);
    if (ac > 1)
        return std::nullopt;
    // Byte 5 becomes the unit's state only when byte 3 is zero.
    if (frame[3] == 0)
        m_state[ac] = uchar(frame[5]);
    return acReply(frame);
}

}  // namespace vlm::sim
