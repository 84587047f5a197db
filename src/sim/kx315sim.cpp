/*
 * Simulates a KX315 sensor that answers Modbus RTU requests: function 04 reads of three live
 * values; 06 writes of address, rate and log clears; 03 reads of log counts, clock and log
 * entries; and a 16-byte 0x10 clock write. Live values come from valuesLocked, either fixed by
 * setValues or following sine waves. The logs are lists of Record filled by setLog or fillLog. The
 * clock is kept as an offset in seconds from the host's current time, so it runs on between reads.
 * answer works under m_mutex and hands address and rate changes to the reply as follow-up actions.
 */
#include "sim/kx315sim.h"

#include "link/checks.h"
#include "sim/kx310sim.h"

#include <cmath>
#include <numbers>

namespace vlm::sim {

namespace {
constexpr int kRates[] = {2400, 4800, 9600};

// Packs the last two decimal digits into one byte: 37 gives 0x37, and 137 also gives 0x37.
quint8 bcd(int v) { return quint8((v / 10 % 10) << 4 | v % 10); }
int unbcd(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }
// True when both nibbles are 0..9; 0x3A fails.
bool isBcd(quint8 b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }

// Rounds to a count of units and keeps its 16-bit two's complement pattern: -2.5 at unit 0.1 gives
// -25, which is sent as 0xFFE7.
quint16 twos(double value, double unit) { return quint16(qint16(std::lround(value / unit))); }

QByteArray exception(int address, int function, int code)
{
    // The reply carries the function code with its top bit set, followed by the exception code.
    return proto::modbusFrame({address, function | 0x80, code});
}
}  // namespace

Kx315Device::Kx315Device(int address, int baud)
    : ModbusSimDevice(QStringLiteral("kx315"), address, baud), m_phase(5.1 * (address & 0xFF))
{}

void Kx315Device::setValues(quint16 temperature, quint16 humidity, quint16 dewPoint)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_fixedValues = {temperature, humidity, dewPoint};
}

void Kx315Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

QList<quint16> Kx315Device::values() const
{
    std::lock_guard lock(m_mutex);
    return valuesLocked();
}

QList<quint16> Kx315Device::valuesLocked() const
{
    if (m_fixed)
        return m_fixedValues;
    // A minute-long swing from -6 to +10 degC: readings cross zero.
    const double t = secondsAlive() + m_phase;
    const double temp = std::round((2.0 + 8.0 * std::sin(2 * std::numbers::pi * t / 60.0)) * 10) / 10;
    const double hum = std::round((60.0 + 20.0 * std::sin(2 * std::numbers::pi * t / 90.0 + 0.7)) * 10) / 10;
    // The dew point is taken from the already-rounded temperature and humidity, and goes out as
    // two's complement hundredths.
    return {twos(temp, 0.1), quint16(std::lround(hum * 10)), twos(Kx310V63Device::dewPoint(temp, hum), 0.01)};
}

void Kx315Device::setLog(Log log, const QList<Record> &records)
{
    std::lock_guard lock(m_mutex);
    logLocked(log) = records;
}

void Kx315Device::fillLog(Log log, int count)
{
    QList<Record> out;
    const QDateTime start(QDate(2024, 1, 15), QTime(6, 0, 0));
    for (int i = 0; i < count; ++i) {
        Record r;
        // Records are a minute apart with i % 7 seconds added, so the seconds field varies: entry
        // 8 sits 481 s after the start. Averages fall on the hour.
        r.time = log == Log::Records ? start.addSecs(60LL * i + i % 7) : start.addSecs(3600LL * i);
        r.temperature = twos(std::round((1.5 + 4.0 * std::sin(2 * std::numbers::pi * i / 97.0)) * 10) / 10, 0.1);
        r.humidity = quint16(std::lround((60.0 + 15.0 * std::cos(2 * std::numbers::pi * i / 61.0)) * 10));
        out.append(r);
    }
    setLog(log, out);
}

QList<Kx315Device::Record> Kx315Device::log(Log log) const
{
    std::lock_guard lock(m_mutex);
    return log == Log::Records ? m_records : m_averages;
}

void Kx315Device::setReportedCount(Log log, int count)
{
    std::lock_guard lock(m_mutex);
    // Index 0 is the records log and 1 the averages log; -1 reports the list's real size.
    m_reported[log == Log::Records ? 0 : 1] = count;
}

void Kx315Device::setSilentRecord(int index) { setGuarded(m_silentRecord, index); }

void Kx315Device::setLocked(bool locked) { setGuarded(m_locked, locked); }

QDateTime Kx315Device::clock() const
{
    std::lock_guard lock(m_mutex);
    // The device clock is host time plus the stored offset, so it keeps running.
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
}

void Kx315Device::setClock(const QDateTime &time)
{
    std::lock_guard lock(m_mutex);
    // Only the difference is kept: a time 90 s ahead of now stores 90.
    m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(time);
}

int Kx315Device::frameLength(const uchar *data, int size) const
{
    if (size < 2)
        return 0;
    // Function 0x10 frames are 16 bytes and every other request is 8; with fewer than two bytes
    // the function is not yet known, so 0 is returned.
    return proto::modbusFrameLength(data, size, data[1] == 0x10 ? 16 : 8);
}

std::optional<SimReply> Kx315Device::answer(const QByteArray &frame, int lineBaud)
{
    Q_UNUSED(lineBaud);
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0];
    const int fn = f[1];
    const int reg = f[2] << 8 | f[3];
    const int value = f[4] << 8 | f[5];
    std::lock_guard lock(m_mutex);

    if (fn == 0x10) {
        // This is the clock write: register 0x9000 and four registers, then byte 6 must be 0x20,
        // and bytes 7..12 carry the two-digit year (2000 is added), month, day, hour, minute and
        // second in BCD.
        if (frame.size() != 16 || reg != 0x9000 || value != 4 || f[6] != 0x20)
            return std::nullopt;
        bool valid = true;
        for (int i = 7; i <= 12; ++i)
            valid = valid && isBcd(f[i]);
        const QDateTime t(QDate(2000 + unbcd(f[7]), unbcd(f[8]), unbcd(f[9])),
                          QTime(unbcd(f[10]), unbcd(f[11]), unbcd(f[12])));
        // A locked device, a non-BCD byte or an impossible date such as month 13 each leave the
        // clock as it was and answer with result 1.
        valid = valid && t.isValid() && !m_locked;
        if (valid)
            m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(t);
        // Bytes 3 and 4 are the result: zero when the clock took the time.
        return SimReply{proto::modbusFrame({addr, 0x10, 0x90, 0x00, valid ? 0x00 : 0x01}), {}};
    }
    if (frame.size() != 8)
        return std::nullopt;
    if (fn == 0x04) {
        // A read must stay within registers 0..2: start 1 with count 2 passes, while start 2 with
        // count 2 gives exception 02.
        if (reg + value > 3 || value < 1)
            return SimReply{exception(addr, fn, 0x02), {}};
        const QList<quint16> v = valuesLocked();
        QByteArray reply;
        reply.append(char(addr)).append(char(0x04)).append(char(2 * value));
        for (int i = reg; i < reg + value; ++i)
            reply.append(char(v[i] >> 8)).append(char(v[i] & 0xFF));
        vlm::appendCrc16(reply);
        return SimReply{reply, {}};
    }
    // The lock is tested before the register, so every function 06 write gets exception 04 while
    // locked.
    if (fn == 0x06 && m_locked)
        return SimReply{exception(addr, fn, 0x04), {}};
    if (fn == 0x06) {
        const auto echo = [&frame](std::function<void()> after = {}) { return SimReply{frame, std::move(after)}; };
        switch (reg) {
        case 0x8000:
            if (value > 255)
                return SimReply{exception(addr, fn, 0x03), {}};
            // The address change runs as the reply's follow-up action, not here under the lock.
            return echo([this, value] { setAddress(value); });
        case 0x8001:
            // The value is an index into kRates: 0 for 2400, 1 for 4800, 2 for 9600; 3 or more
            // gives exception 03.
            if (value >= int(std::size(kRates)))
                return SimReply{exception(addr, fn, 0x03), {}};
            return echo([this, value] { setBaud(kRates[value]); });
        case 0x8006:
        case 0x8007:
            if (value != 0)
                return SimReply{exception(addr, fn, 0x03), {}};
            logLocked(reg == 0x8006 ? Log::Records : Log::Averages).clear();
            // After a clear, the reported count goes back to the true size, which is now 0.
            m_reported[reg == 0x8006 ? 0 : 1] = -1;
            return echo();
        }
        return SimReply{exception(addr, fn, 0x02), {}};
    }
    if (fn != 0x03)
        return std::nullopt;
    if ((reg == 0x8006 || reg == 0x8007) && value == 1) {
        const int i = reg == 0x8006 ? 0 : 1;
        // The count reply is a single big-endian word; an override from setReportedCount takes
        // precedence over the list size.
        const int count = m_reported[i] >= 0 ? m_reported[i] : int((i == 0 ? m_records : m_averages).size());
        return SimReply{proto::modbusFrame({addr, 0x03, 0x02, count >> 8, count}), {}};
    }
    if (reg == 0x9000 && value == 4) {
        const QDateTime t = QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
        // The reply has eight data bytes: 0x20, then the two-digit year, month, day, hour, minute
        // and second in BCD, and a closing 0x00.
        return SimReply{proto::modbusFrame({addr, 0x03, 0x08, 0x20, bcd(t.date().year() % 100), bcd(t.date().month()),
                                            bcd(t.date().day()), bcd(t.time().hour()), bcd(t.time().minute()),
                                            bcd(t.time().second()), 0x00}),
                        {}};
    }
    // A log entry: five registers from 0x2000 or four from 0x5000 for each.
    const bool records = reg >= 0x2000 && reg < 0x5000 && value == 5 && (reg - 0x2000) % 5 == 0;
    const bool averages = reg >= 0x5000 && reg < 0x8000 && value == 4 && (reg - 0x5000) % 4 == 0;
    if (!records && !averages)
        return SimReply{exception(addr, fn, 0x02), {}};
    // For example, 0x200A with count 5 is record 2, and 0x5008 with count 4 is average 2.
    const int index = records ? (reg - 0x2000) / 5 : (reg - 0x5000) / 4;
    const QList<Record> &log = records ? m_records : m_averages;
    // This is tested before the range check, so a silent index past the end of a log also goes
    // unanswered.
    if (index == m_silentRecord)
        return std::nullopt;
    if (index >= log.size())
        return SimReply{exception(addr, fn, 0x02), {}};
    const Record &r = log[index];
    const QDate d = r.time.date();
    const QTime t = r.time.time();
    QByteArray reply;
    reply.append(char(addr)).append(char(0x03)).append(char(2 * value));
    for (int b : {bcd(d.year() % 100), bcd(d.month()), bcd(d.day()), bcd(t.hour())})
        reply.append(char(b));
    // Averages carry no minutes or seconds, which is why their entries are one register shorter.
    if (records)
        reply.append(char(bcd(t.minute()))).append(char(bcd(t.second())));
    for (quint16 w : {r.temperature, r.humidity})
        reply.append(char(w >> 8)).append(char(w & 0xFF));
    vlm::appendCrc16(reply);
    return SimReply{reply, {}};
}

bool Kx315Device::applyOption(const QString &word, QString *error)
{
    const bool records = word.startsWith(QLatin1String("records="));
    if (!records && !word.startsWith(QLatin1String("averages=")))
        return refuseOption(word, error);
    bool ok = false;
    const int n = word.mid(word.indexOf('=') + 1).toInt(&ok);
    // An N that is not a number or lies outside 0..2000 is refused with a message; a valid N
    // replaces the log with N made-up entries.
    if (!ok || n < 0 || n > 2000) {
        if (error)
            *error = QStringLiteral("a log holds 0 to 2000 entries");
        return false;
    }
    fillLog(records ? Log::Records : Log::Averages, n);
    return true;
}

QStringList Kx315Device::optionWords() const { return {QStringLiteral("records=N"), QStringLiteral("averages=N")}; }

}  // namespace vlm::sim
