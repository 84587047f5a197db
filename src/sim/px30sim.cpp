/*
 * Simulates a PX30 battery test unit on checksum frames of type 0x2E. respond(), under m_mutex,
 * serves live cell values, 50 AD coefficients, a clock kept as an offset from the host's time, and
 * recorded groups. makeGroup() lays out each group as a point count, a BCD date and 85-byte
 * points. Group reads go through a cursor that hands one group out in kChunk pieces and resets
 * after a short piece. answer() wraps the base framing and, for frames whose byte 4 is 0x00, trims
 * or pads the reply to m_liveLength bytes.
 */
#include "sim/px30sim.h"

#include <algorithm>
#include <cmath>

namespace vlm::sim {

namespace {
constexpr quint8 kType = 0x2E;
// Each point is 3 BCD time bytes, 40 cell words and one total word: 3 + 80 + 2 = 85 bytes.
constexpr int kPointSize = 85;

// For example, 26 becomes 0x26, and fromBcd(0x26) gives back 26. Only 0..99 fit in one byte.
int toBcd(int v) { return (v / 10) << 4 | (v % 10); }
int fromBcd(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }

void appendWord(QByteArray &b, double value)
{
    // Values below 0 send 0, and values above 65535 send 0xFFFF.
    const int w = std::clamp(int(std::lround(value)), 0, 0xFFFF);
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

QByteArray done() { return QByteArray(1, char(0xFF)); }

QByteArray twoBytes(int high, int low)
{
    QByteArray b;
    b.append(char(high));
    b.append(char(low));
    return b;
}
}  // namespace

Px30Device::Px30Device(int address, int baud) : SumFrameSimDevice(QStringLiteral("px30"), address, baud, kType)
{
    // 1000 stands for a factor of 1.0, since liveData() divides by 1000.
    m_coefficients.fill(1000);
    const QDate day(2026, 3, 14);
    // 127 points make 5 + 85*127 = 10800 bytes. 255 points make 21680 bytes: 24 full chunks and
    // one of 80.
    m_groups = {makeGroup(QDateTime(day, QTime(8, 0, 0)), 60, 30),
                makeGroup(QDateTime(day, QTime(23, 59, 30)), 5, 15, 13.1),
                makeGroup(QDateTime(day.addDays(1), QTime(9, 0, 0)), 127, 60, 12.2),
                makeGroup(QDateTime(day.addDays(2), QTime(7, 30, 0)), 255, 30, 12.9),
                makeGroup(QDateTime(day.addDays(3), QTime(10, 0, 0)), 3, 60)};
    m_recording = 1;
}

QByteArray Px30Device::makeGroup(const QDateTime &first, int points, int stepSeconds, double volts)
{
    QByteArray g;
    const QDate d = first.date();
    g.append(char(points));
    g.append(char(toBcd(d.year() / 100)));
    g.append(char(toBcd(d.year() % 100)));
    g.append(char(toBcd(d.month())));
    g.append(char(toBcd(d.day())));
    for (int k = 0; k < points; ++k) {
        // The time wraps past midnight while the date stays that of the first point: 23:59:30 plus
        // 3*15 s gives 00:00:15.
        const QTime t = first.time().addSecs(qint64(k) * stepSeconds);
        g.append(char(toBcd(t.hour())));
        g.append(char(toBcd(t.minute())));
        g.append(char(toBcd(t.second())));
        double total = 0;
        for (int c = 0; c < 40; ++c) {
            // A discharge: each cell a little apart, falling along the group.
            const double v = volts - 0.015 * c - 1.2 * k / std::max(1, points) + 0.05 * std::sin(0.3 * k + c);
            total += v;
            // Cells use a 17 V full scale mapped to 32768, so 12.6 V gives the word 24287.
            appendWord(g, v * 32768.0 / 17.0);
        }
        // The total uses a 600 V full scale.
        appendWord(g, total * 32768.0 / 600.0);
    }
    Q_ASSERT(g.size() == 5 + kPointSize * points);
    return g;
}

void Px30Device::setGroups(const QList<QByteArray> &groups, int recording)
{
    std::lock_guard lock(m_mutex);
    m_groups = groups;
    m_recording = recording;
    // Resetting the cursor makes the first 0x08 after this start at byte 0 of its group.
    m_cursorGroup = -1;
    m_cursor = 0;
}

int Px30Device::groupCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_groups.size());
}

int Px30Device::coefficient(int channel) const
{
    std::lock_guard lock(m_mutex);
    // Out-of-range channels read the nearest end, 0 or 49.
    return m_coefficients.at(std::clamp(channel, 0, 49));
}

QDateTime Px30Device::clock() const
{
    std::lock_guard lock(m_mutex);
    // The stored offset lets the set clock keep running with the host's time.
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
}

void Px30Device::setEndless(bool endless) { setGuarded(m_endless, endless); }

void Px30Device::setLiveLength(int bytes)
{
    std::lock_guard lock(m_mutex);
    m_liveLength = std::clamp(bytes, 0, 512);
}

std::optional<SimReply> Px30Device::answer(const QByteArray &frame, int lineBaud)
{
    std::optional<SimReply> r = SumFrameSimDevice::answer(frame, lineBaud);
    if (!r || frame.size() < 5 || frame.at(4) != 0x00)
        return r;
    std::lock_guard lock(m_mutex);
    // left() cuts a longer reply. The append pads a shorter one with 0x5A bytes up to the length,
    // e.g. a 50 cuts it to 50 bytes.
    r->bytes = r->bytes.left(m_liveLength);
    r->bytes.append(QByteArray(m_liveLength - r->bytes.size(), char(0x5A)));
    return r;
}

int Px30Device::chunkRequests() const { return guarded(m_chunkRequests); }

QStringList Px30Device::optionWords() const { return {QStringLiteral("endless"), QStringLiteral("empty")}; }

bool Px30Device::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("endless")) {
        setEndless(true);
        return true;
    }
    if (word == QLatin1String("empty")) {
        setGroups({}, 0);
        return true;
    }
    return refuseOption(word, error);
}

QByteArray Px30Device::liveData() const
{
    // Called with m_mutex held.
    const double s = secondsAlive();
    QByteArray d;
    double total = 0;
    for (int c = 0; c < 40; ++c) {
        const double v = 12.8 - 0.01 * c + 0.08 * std::sin(s / 5.0 + c);
        total += v;
        // A coefficient of 1100 raises the cell's word by 10 %.
        appendWord(d, v * 32768.0 / 17.0 * m_coefficients[c] / 1000.0);
    }
    appendWord(d, total * 32768.0 / 600.0);
    // Before the swing, the word is (12.5/200 + 0.5) * 32768 = 18432.
    appendWord(d, (12.5 / 200.0 + 0.5) * 32768.0 + 300.0 * std::sin(s / 7.0));  // about 12.5 A
    for (int i = 0; i < 3; ++i)
        appendWord(d, (25.0 + 3.0 * i + std::sin(s / 11.0) + 25.0) * 32768.0 / 125.0);
    // Reference levels on a 5 V scale: 2.5 V gives 16384 and 1.25 V gives 8192.
    appendWord(d, 2.5 * 32768.0 / 5.0);
    appendWord(d, 1.25 * 32768.0 / 5.0);
    d.append(QByteArray(6, '\0'));
    return d;
}

std::optional<SumFrameSimDevice::Answer> Px30Device::respond(quint8 command, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    const auto at = [&data](int i) { return quint8(data.at(i)); };
    switch (command) {
    case 0x00:
        return data.isEmpty() ? std::optional<Answer>(Answer{liveData()}) : std::nullopt;
    case 0x02:
        // A channel above 49 gets no answer, and nothing is stored.
        if (data.size() != 3 || at(0) > 49)
            return std::nullopt;
        m_coefficients[at(0)] = at(1) << 8 | at(2);
        return Answer{done()};
    case 0x03: {
        if (data.size() != 1 || at(0) > 49)
            return std::nullopt;
        const int c = m_coefficients[at(0)];
        return Answer{twoBytes(c >> 8, c & 0xFF)};
    }
    case 0x04: {
        if (data.size() != 7)
            return std::nullopt;
        // Two BCD bytes make the year, e.g. 0x20 0x26 gives 2026.
        const QDateTime set(QDate(fromBcd(at(0)) * 100 + fromBcd(at(1)), fromBcd(at(2)), fromBcd(at(3))),
                            QTime(fromBcd(at(4)), fromBcd(at(5)), fromBcd(at(6))));
        if (!set.isValid())
            return Answer{QByteArray(1, '\0')};
        m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(set);
        return Answer{done()};
    }
    case 0x07:
        if (!data.isEmpty())
            return std::nullopt;
        // The second byte never exceeds the group count.
        return Answer{twoBytes(int(m_groups.size()), int(std::min<qsizetype>(m_recording, m_groups.size())))};
    case 0x08: {
        if (data.size() != 2)
            return std::nullopt;
        // Counted before any check, so endless and unknown-group requests count too.
        ++m_chunkRequests;
        if (m_endless)
            return Answer{QByteArray(kChunk, char(0x01))};
        const int g = at(0) - 1;
        // Group numbers start at 1; an unknown one gets an empty chunk.
        if (g < 0 || g >= m_groups.size())
            return Answer{QByteArray()};
        // A request for another group restarts from that group's first byte.
        if (g != m_cursorGroup) {
            m_cursorGroup = g;
            m_cursor = 0;
        }
        const QByteArray chunk = m_groups[g].mid(m_cursor, kChunk);
        m_cursor += int(chunk.size());
        if (chunk.size() < kChunk) {
            // The group has gone out whole: the next request starts it again.
            m_cursorGroup = -1;
            m_cursor = 0;
        }
        return Answer{chunk};
    }
    case 0x09: {
        if (data.size() != 1)
            return std::nullopt;
        const int g = at(0) - 1;
        QByteArray d(7, '\0');
        // The reply is the 4 BCD date bytes, then the first point's time. An unknown group or one
        // without a point gives seven zero bytes.
        if (g >= 0 && g < m_groups.size() && m_groups[g].size() >= 8) {
            const QByteArray &b = m_groups[g];
            d = b.mid(1, 4) + b.mid(5, 3);
        }
        return Answer{d};
    }
    case 0x0B:
        if (!data.isEmpty())
            return std::nullopt;
        // m_cursor is left as it is; with m_cursorGroup at -1, the next 0x08 resets it anyway.
        m_groups.clear();
        m_recording = 0;
        m_cursorGroup = -1;
        return Answer{done()};
    default:
        return std::nullopt;
    }
}

}  // namespace vlm::sim
