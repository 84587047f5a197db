/*
 * Simulates a two-line leak monitor over Modbus. answer() handles each framed request under
 * m_mutex: advanceLocked first logs the scripted episodes that began since the previous request,
 * then the request is dispatched to read, readInput, writeWord or writeClock by function code and
 * frame length. Line states come from fixed values set by setStates or from the episode script,
 * taken at the time modulo the cycle. The device clock is the host clock plus m_clockOffsetMs, so
 * setting it stores only that offset. A new baud rate waits in m_pendingBaud until powerCycle.
 */
#include "sim/fd300sim.h"

#include "link/checks.h"

#include <algorithm>
#include <cmath>

namespace vlm::sim {

namespace {
constexpr int kRates[] = {2400, 4800, 9600, 19200, 38400};
constexpr int kLogBase = 0x5000;  // addressed by byte: entry i starts 10 * i bytes in
constexpr int kEntryBytes = 10;
// 125 words make 250 bytes, which is 25 whole entries.
constexpr int kMaxBlockWords = 125;

// Packs the last two decimal digits, tens in the high nibble: 37 and 137 both become 0x37.
quint8 bcd(int v) { return quint8((v / 10 % 10) << 4 | v % 10); }
int unbcd(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }
// True when both nibbles are decimal digits, so 0x59 passes and 0x5A does not.
bool isBcd(quint8 b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }

// A Modbus exception reply, with the function's top bit set; below, code 1 is used for an unknown
// function, 2 for a bad register or range and 3 for a bad value or count.
QByteArray exception(int address, int function, int code)
{
    return proto::modbusFrame({address, function | 0x80, code});
}

// The 7-byte answer to a write: bytes 3 and 4 are 0 when the device took it.
SimReply ack(int address, int function, bool taken, std::function<void()> after = {})
{
    return SimReply{proto::modbusFrame({address, function, 0x02, 0x00, taken ? 0x00 : 0x01}), std::move(after)};
}

// Address, function, the data's byte count, the data, then the CRC; workMs goes into the SimReply
// for a reply that takes time, as zero calibration does.
SimReply words(int address, int function, const QByteArray &data, int workMs = 0)
{
    QByteArray reply;
    reply.append(char(address)).append(char(function)).append(char(data.size())).append(data);
    vlm::appendCrc16(reply);
    return SimReply{reply, {}, workMs};
}

// Big-endian; any bits above 16 are dropped.
QByteArray word(int v) { return QByteArray().append(char(v >> 8 & 0xFF)).append(char(v & 0xFF)); }
}  // namespace

Fd300Device::Fd300Device(int address, int baud) : ModbusSimDevice(QStringLiteral("fd300"), address, baud)
{
    m_script = defaultScript();
}

QList<Fd300Device::Episode> Fd300Device::defaultScript()
{
    // A leak on A, a break on B, then a leak on B while A leaks again further along.
    return {{15, 20, 0, 1, 1234}, {45, 15, 1, 2, 0}, {65, 15, 1, 1, 356}, {68, 10, 0, 1, 2705}};
}

void Fd300Device::setStates(int stateA, int stateB, quint16 positionA, quint16 positionB)
{
    std::lock_guard lock(m_mutex);
    // Fixed states take over in statesLocked, positionLocked and advanceLocked until setScript
    // clears this flag.
    m_fixed = true;
    m_fixedStates[0] = stateA;
    m_fixedStates[1] = stateB;
    m_fixedPositions[0] = positionA;
    m_fixedPositions[1] = positionB;
}

void Fd300Device::setScript(const QList<Episode> &episodes, double cycleS)
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
    m_script = episodes;
    // The cycle is kept at one second or more, so the fmod in statesLocked never runs with a zero
    // cycle.
    m_cycleS = std::max(1.0, cycleS);
    // Resetting the look time as well means advanceLocked logs nothing from before the new script.
    m_scriptStart = m_lookedAt = secondsAlive();
}

QPair<int, int> Fd300Device::states() const
{
    std::lock_guard lock(m_mutex);
    return statesLocked(secondsAlive());
}

QPair<int, int> Fd300Device::statesLocked(double at) const
{
    if (m_fixed)
        return {m_fixedStates[0], m_fixedStates[1]};
    int s[2] = {0, 0};
    // Time within the cycle: with a 90 s cycle, 200 s after the start is 20 s in. A later episode
    // on the same channel overwrites an earlier one, so list order decides overlaps.
    const double t = std::fmod(std::max(0.0, at - m_scriptStart), m_cycleS);
    for (const Episode &e : m_script)
        if (t >= e.startS && t < e.startS + e.lengthS)
            s[e.channel & 1] = e.state;
    return {s[0], s[1]};
}

quint16 Fd300Device::positionLocked(int channel, double at) const
{
    if (m_fixed)
        return m_fixedPositions[channel & 1];
    const double t = std::fmod(std::max(0.0, at - m_scriptStart), m_cycleS);
    // Only a leaking episode has a position, and here the first match wins, not the last as in
    // statesLocked.
    for (const Episode &e : m_script)
        if ((e.channel & 1) == channel && e.state == 1 && t >= e.startS && t < e.startS + e.lengthS)
            return e.position;
    return 0;
}

void Fd300Device::advanceLocked()
{
    const double now = secondsAlive();
    const double from = m_lookedAt;
    // The look time moves even when nothing is logged, so fixed states or a full log leave no
    // backlog to be logged later.
    m_lookedAt = now;
    if (m_fixed || m_script.isEmpty() || m_log.size() >= kLogCapacity)
        return;
    // Every episode start in (from, now], oldest first; a device left alone for hours
    // has filled its log long before now.
    const qint64 firstCycle =
        std::max(qint64(std::floor((from - m_scriptStart) / m_cycleS)),
                 qint64(std::floor((now - m_scriptStart) / m_cycleS)) - kLogCapacity);
    const QDateTime clockNow = clockLocked();
    // Cycles before the script's start are skipped by starting at 0.
    for (qint64 k = std::max<qint64>(0, firstCycle); m_log.size() < kLogCapacity; ++k) {
        const double cycleStart = m_scriptStart + double(k) * m_cycleS;
        if (cycleStart > now)
            break;
        QList<std::pair<double, const Episode *>> starts;
        for (const Episode &e : m_script)
            starts.append({cycleStart + e.startS, &e});
        // Within a cycle, entries go in order of start time, whatever order the script lists them
        // in.
        std::sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[at, e] : starts) {
            if (at <= from || at > now || m_log.size() >= kLogCapacity)
                continue;
            // The states are taken just after the start, so the entry shows the new episode
            // together with the other line's state.
            const QPair<int, int> s = statesLocked(at + 1e-6);
            Entry entry;
            // Back-dated from the device clock by how long ago the start was.
            entry.time = clockNow.addMSecs(qint64((at - now) * 1000));
            entry.stateA = s.first;
            entry.stateB = s.second;
            // A line break logs position 0.
            entry.position = e->state == 1 ? e->position : 0;
            m_log.append(entry);
        }
    }
}

// A longer list is cut to the 40-entry capacity.
void Fd300Device::setLog(const QList<Entry> &entries) { setGuarded(m_log, entries.mid(0, kLogCapacity)); }

void Fd300Device::fillLog(int count)
{
    QList<Entry> out;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 5));
    for (int i = 0; i < std::min(count, kLogCapacity); ++i) {
        Entry e;
        // 37 minutes apart. The pattern repeats every five entries: A leaks, B breaks, B leaks, A
        // breaks, both leak. A leak entry gets position 150 + 211 * i, so entry 2 gets 572.
        e.time = start.addSecs(37LL * 60 * i);
        switch (i % 5) {
        case 0: e.stateA = 1; break;
        case 1: e.stateB = 2; break;
        case 2: e.stateB = 1; break;
        case 3: e.stateA = 2; break;
        default: e.stateA = e.stateB = 1; break;
        }
        e.position = (e.stateA == 1 || e.stateB == 1) ? quint16(150 + 211 * i) : 0;
        out.append(e);
    }
    setLog(out);
}

QList<Fd300Device::Entry> Fd300Device::log() const { return guarded(m_log); }

void Fd300Device::setReportedCount(int count) { setGuarded(m_reported, count); }

void Fd300Device::setSilentLogFrom(int index) { setGuarded(m_silentLogFrom, index); }

void Fd300Device::setSilentRegister(int reg) { setGuarded(m_silentRegister, reg); }

void Fd300Device::setRefuseWrites(bool refuse) { setGuarded(m_refuseWrites, refuse); }

QDateTime Fd300Device::clock() const
{
    std::lock_guard lock(m_mutex);
    return clockLocked();
}

QDateTime Fd300Device::clockLocked() const { return QDateTime::currentDateTime().addMSecs(m_clockOffsetMs); }

void Fd300Device::setClock(const QDateTime &time)
{
    std::lock_guard lock(m_mutex);
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(time);
}

int Fd300Device::resistivity(int channel) const { return guarded(m_resistivity[channel & 1]); }

void Fd300Device::setResistivity(int channel, int value) { setGuarded(m_resistivity[channel & 1], value); }

int Fd300Device::zeroCalibrations(int channel) const { return guarded(m_zeroCals[channel & 1]); }

int Fd300Device::pendingBaud() const { return guarded(m_pendingBaud); }

// The pending rate is taken and cleared under the lock; setBaud is called after the lock is
// released.
void Fd300Device::powerCycle()
{
    int baud = 0;
    {
        std::lock_guard lock(m_mutex);
        baud = m_pendingBaud;
        m_pendingBaud = 0;
    }
    if (baud > 0)
        setBaud(baud);
}

// With fewer than two bytes the function is not yet known, so the length is 0.
int Fd300Device::frameLength(const uchar *data, int size) const
{
    if (size < 2)
        return 0;
    if (data[1] == 0x10)
        return proto::modbusFrameLength(data, size, 16);
    if (data[1] != 0x06)
        return proto::modbusFrameLength(data, size, 8);
    // The clear-log write is 8 bytes, a one-word write 10.
    const int eight = proto::modbusFrameLength(data, size, 8);
    if (eight != -1)
        return eight;
    return proto::modbusFrameLength(data, size, 10);
}

std::optional<SimReply> Fd300Device::answer(const QByteArray &frame, int lineBaud)
{
    Q_UNUSED(lineBaud);
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0];
    const int fn = f[1];
    const int reg = f[2] << 8 | f[3];
    const int value = f[4] << 8 | f[5];
    std::lock_guard lock(m_mutex);
    // The log catches up with the script before any request is handled, so a log read sees every
    // episode begun so far.
    advanceLocked();
    // Refusal is checked before anything else is parsed, so a refused write changes nothing, even
    // a malformed clock write.
    if (fn == 0x10 && frame.size() == 16 && m_refuseWrites)
        return ack(addr, fn, false);
    if (fn == 0x10)
        return frame.size() == 16 ? writeClock(addr, frame) : std::nullopt;
    if (fn == 0x06 && m_refuseWrites)
        return ack(addr, fn, false);
    // A 10-byte write carries the register in bytes 2-3, a count that must be 1 in bytes 4-5 and
    // the word in bytes 6-7.
    if (fn == 0x06 && frame.size() == 10) {
        if (value != 1)
            return SimReply{exception(addr, fn, 0x03), {}};
        return writeWord(addr, reg, f[6] << 8 | f[7]);
    }
    if (frame.size() != 8)
        return std::nullopt;
    // The only 8-byte 06 is a write of 1 to 0x4010: it clears the log and goes back to reporting
    // its true size.
    if (fn == 0x06) {
        if (reg != 0x4010 || value != 1)
            return SimReply{exception(addr, fn, 0x02), {}};
        m_log.clear();
        m_reported = -1;
        return ack(addr, fn, true);
    }
    // A silenced register goes unanswered for both read functions.
    if ((fn == 0x03 || fn == 0x04) && reg == m_silentRegister)
        return std::nullopt;
    if (fn == 0x03)
        return read(addr, reg, value);
    if (fn == 0x04)
        return readInput(addr, reg, value);
    return SimReply{exception(addr, fn, 0x01), {}};
}

std::optional<SimReply> Fd300Device::read(int addr, int reg, int count)
{
    const auto one = [&](int v) -> std::optional<SimReply> {
        // Single-word registers answer only a one-word read.
        if (count != 1)
            return SimReply{exception(addr, 0x03, 0x03), {}};
        return words(addr, 0x03, word(v));
    };
    switch (reg) {
    // Reads back the address the request was sent to.
    case 0x8001: return one(addr);
    case 0x6004: return one(m_resistivity[0]);
    case 0x6006: return one(m_resistivity[1]);
    // A reported count of 0 or more overrides the log's real size.
    case 0x4010: return one(m_reported >= 0 ? m_reported : int(m_log.size()));
    case 0x6010: {
        if (count != 4)
            return SimReply{exception(addr, 0x03, 0x03), {}};
        const QDateTime t = clockLocked();
        const QDate d = t.date();
        QByteArray data;
        // Century, year, month, day, hour and minute, a zero byte, then second, each in BCD.
        for (int b : std::initializer_list<int>{bcd(d.year() / 100), bcd(d.year() % 100), bcd(d.month()), bcd(d.day()), bcd(t.time().hour()),
                      bcd(t.time().minute()), 0, bcd(t.time().second())})
            data.append(char(b));
        return words(addr, 0x03, data);
    }
    }
    // The log: whole entries from an entry's first byte, never beyond the memory.
    const int offset = reg - kLogBase;
    const int bytes = 2 * count;
    // With reg 0x5014 and count 10, the offset is 20 (entry 2) and the length 20 bytes, ending at
    // 40 of 400, so entries 2 and 3 are sent. A read off an entry boundary, of a partial entry,
    // over 125 words or past 40 entries gets an address exception; a count of 0 passes with empty
    // data.
    if (offset < 0 || offset % kEntryBytes != 0 || bytes % kEntryBytes != 0 || count > kMaxBlockWords
        || offset + bytes > kLogCapacity * kEntryBytes)
        return SimReply{exception(addr, 0x03, 0x02), {}};
    // Silence applies when the read starts at or past the given entry, not when it only reaches
    // it.
    if (m_silentLogFrom >= 0 && offset / kEntryBytes >= m_silentLogFrom)
        return std::nullopt;
    QByteArray data;
    for (int i = offset / kEntryBytes; i < (offset + bytes) / kEntryBytes; ++i) {
        if (i >= m_log.size()) {
            data.append(QByteArray(kEntryBytes, char(0xFF)));  // erased memory
            continue;
        }
        const Entry &e = m_log[i];
        const QDate d = e.time.date();
        const QTime t = e.time.time();
        // Date and minute in BCD, then the raw states (B before A) and the position, high byte
        // first.
        for (int b : std::initializer_list<int>{bcd(d.year() / 100), bcd(d.year() % 100), bcd(d.month()), bcd(d.day()), bcd(t.hour()),
                      bcd(t.minute()), e.stateB, e.stateA, e.position >> 8, e.position & 0xFF})
            data.append(char(b));
    }
    return words(addr, 0x03, data);
}

std::optional<SimReply> Fd300Device::readInput(int addr, int reg, int count)
{
    // Every input register is a single word.
    if (count != 1)
        return SimReply{exception(addr, 0x04, 0x03), {}};
    const double now = secondsAlive();
    const QPair<int, int> s = statesLocked(now);
    switch (reg) {
    // State B goes in the high byte and A in the low byte.
    case 0x4002: return words(addr, 0x04, QByteArray().append(char(s.second)).append(char(s.first)));
    // The position is shown only while that line leaks.
    case 0x4003: return words(addr, 0x04, word(s.first == 1 ? positionLocked(0, now) : 0));
    case 0x4004: return words(addr, 0x04, word(s.second == 1 ? positionLocked(1, now) : 0));
    case 0x4008:
    case 0x4009: {
        // A line can be zeroed only while nothing is wrong with it.
        const int ch = reg - 0x4008;
        // Counted on every request, whether or not the line could be zeroed; the answer is 1 when
        // it was zeroed and 0 when refused, after kZeroCalWorkMs.
        ++m_zeroCals[ch];
        const bool normal = (ch == 0 ? s.first : s.second) == 0;
        return words(addr, 0x04, word(normal ? 1 : 0), kZeroCalWorkMs);
    }
    }
    return SimReply{exception(addr, 0x04, 0x02), {}};
}

std::optional<SimReply> Fd300Device::writeWord(int addr, int reg, int value)
{
    switch (reg) {
    case 0x8001:
        if (value > 255)
            return ack(addr, 0x06, false);
        // setAddress is handed to the reply as its after action instead of being called here.
        return ack(addr, 0x06, true, [this, value] { setAddress(value); });
    case 0x8000: {
        // Only the five listed rates are taken; an unknown rate is refused and leaves any pending
        // rate as it was.
        const bool known = std::find(std::begin(kRates), std::end(kRates), value) != std::end(kRates);
        // Taken now, used from the next power-up.
        if (known)
            m_pendingBaud = value;
        return ack(addr, 0x06, known);
    }
    case 0x6004:
    case 0x6006:
        if (value > 255)
            return ack(addr, 0x06, false);
        // 0x6004 is line A and 0x6006 line B.
        m_resistivity[reg == 0x6004 ? 0 : 1] = value;
        return ack(addr, 0x06, true);
    }
    return SimReply{exception(addr, 0x06, 0x02), {}};
}

std::optional<SimReply> Fd300Device::writeClock(int addr, const QByteArray &frame)
{
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    // Must name 0x6010 and four words; bytes 6 to 13 carry the time in the read's layout, with
    // byte 12 required to be zero.
    if ((f[2] << 8 | f[3]) != 0x6010 || (f[4] << 8 | f[5]) != 4)
        return SimReply{exception(addr, 0x10, 0x02), {}};
    bool valid = f[12] == 0;
    for (int i = 6; i <= 13; ++i)
        valid = valid && isBcd(f[i]);
    const QDateTime t(QDate(unbcd(f[6]) * 100 + unbcd(f[7]), unbcd(f[8]), unbcd(f[9])),
                      QTime(unbcd(f[10]), unbcd(f[11]), unbcd(f[13])));
    // A month or day of 0 is no date: the clock keeps its time.
    valid = valid && t.isValid();
    if (valid)
        m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(t);
    return ack(addr, 0x10, valid);
}

bool Fd300Device::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("quiet")) {
        // An empty script with the default cycle keeps both lines normal.
        setScript({}, kDefaultCycleS);
        return true;
    }
    if (word == QLatin1String("refuse")) {
        setRefuseWrites(true);
        return true;
    }
    const bool log = word.startsWith(QLatin1String("log="));
    if (!log && !word.startsWith(QLatin1String("report=")))
        return refuseOption(word, error);
    bool ok = false;
    // The number after the first '='; "log=" with nothing after it fails the conversion and is
    // refused.
    const int n = word.mid(word.indexOf('=') + 1).toInt(&ok);
    // log= is bounded by the log's capacity, report= by one 16-bit word.
    if (!ok || n < 0 || n > (log ? kLogCapacity : 65535)) {
        if (error)
            *error = log ? QStringLiteral("log holds 0 to 40 entries") : QStringLiteral("report must be 0 to 65535");
        return false;
    }
    if (log)
        fillLog(n);
    else
        setReportedCount(n);
    return true;
}

QStringList Fd300Device::optionWords() const
{
    return {QStringLiteral("log=N"), QStringLiteral("report=N"), QStringLiteral("quiet"), QStringLiteral("refuse")};
}

}  // namespace vlm::sim
