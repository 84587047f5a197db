#include "sim/replypacing.h"

#include "sim/simdevice.h"

#include <algorithm>
#include <cmath>

namespace vlm::sim {

namespace {
// A long reply is handed over in pieces of about this much line time in wire timing, so
// that no gap inside it is longer than a reader waits between bytes.
constexpr double kStreamPieceUs = 10000.0;
// An endless talker repeats its reply in pieces of this many bytes a millisecond, or at
// line speed, a millisecond's worth at a time, in wire timing.
constexpr int kEndlessPiece = 256;
constexpr double kEndlessPeriodUs = 1000.0;

// Bytes of `us` line time, at least one.
int bytesIn(double us, double byteUs) { return std::max(1, int(std::ceil(us / byteUs))); }

// The next `n` bytes of an endless talker's cycle; `cycle` then starts where they end.
QByteArray nextOf(QByteArray &cycle, int n)
{
    QByteArray out;
    while (out.size() < n)
        out += cycle;
    out.truncate(n);
    const qsizetype at = n % cycle.size();
    cycle = cycle.mid(at) + cycle.left(at);
    return out;
}

// An endless talker's piece: a millisecond's worth at line speed, or kEndlessPiece bytes.
int endlessPiece(double byteUs) { return byteUs > 0 ? bytesIn(kEndlessPeriodUs, byteUs) : kEndlessPiece; }

bool hasFault(const SimDevice &device, FaultKind kind)
{
    const QList<Fault> faults = device.faults();
    return std::any_of(faults.begin(), faults.end(), [kind](const Fault &f) { return f.kind == kind; });
}

}  // namespace

QByteArray collide(const QByteArray &first, const QByteArray &second, int offset)
{
    offset = std::max(0, offset);
    QByteArray out = first;
    if (out.size() < offset + second.size())
        out.append(QByteArray(offset + second.size() - out.size(), '\0'));
    for (int i = 0; i < second.size(); ++i)
        out[offset + i] = char(uchar(out.at(offset + i)) | uchar(second.at(i)));
    return out;
}

void ReplyPacer::schedule(std::vector<PacedReply> replies, Clock::time_point now)
{
    if (replies.empty())
        return;
    const double byteUs = m_line.byteUs(replies.front().baud);
    struct Answer
    {
        double startUs;
        Transmission tx;
        double gapUs = 0;  // between single bytes (split, trickle)
    };
    std::vector<Answer> answers;
    for (PacedReply &r : replies) {
        Answer a{r.startUs, Transmission{r.shape.bytes, r.baud, r.shape.faults, {}, false, {}, nullptr, 0, {}},
                 r.shape.gapUs};
        if (r.afterSent)
            a.tx.afterSent.push_back(std::move(r.afterSent));
        if (a.gapUs > 0 || r.shape.endless) {
            a.tx.talker = r.device;
            a.tx.stream = ++m_seq;
            m_streams[r.device] = m_seq;
            if (a.gapUs > 0)
                m_unfinished[m_seq] = SentReply{0, r.baud, {}, a.tx.faults};
        }
        if (r.shape.endless)
            a.tx.repeat = a.tx.bytes;
        answers.push_back(std::move(a));
    }

    // Devices that answer one frame together talk over each other: replies that overlap
    // on the line reach the master as one garbled transmission.
    std::stable_sort(answers.begin(), answers.end(),
                     [](const Answer &a, const Answer &b) { return a.startUs < b.startUs; });
    std::vector<Answer> line;
    double endUs = 0;
    for (Answer &a : answers) {
        if (!line.empty() && (a.startUs < endUs || a.startUs == line.back().startUs)) {
            Answer &g = line.back();
            const int offset = byteUs > 0 ? int(std::llround((a.startUs - g.startUs) / byteUs)) : 0;
            g.tx.bytes = collide(g.tx.bytes, a.tx.bytes, offset);
            g.tx.faults += a.tx.faults;
            g.tx.afterSent.insert(g.tx.afterSent.end(), a.tx.afterSent.begin(), a.tx.afterSent.end());
            if (!g.tx.faults.contains(QLatin1String("collision")))
                g.tx.faults.append(QStringLiteral("collision"));
        } else {
            line.push_back(std::move(a));
        }
        endUs = std::max(endUs, line.back().startUs + line.back().tx.bytes.size() * byteUs);
    }
    for (Answer &a : line) {
        double doneUs = a.startUs + a.tx.bytes.size() * byteUs;
        // A split or trickled reply goes byte by byte with a gap after each, and stops when
        // its device hears its next frame; a long reply streams at line speed, piece by
        // piece, so that its head can be read while its tail is still on the wire.
        const bool byteByByte = a.gapUs > 0;
        const int n = byteByByte ? 1 : byteUs > 0 ? bytesIn(kStreamPieceUs, byteUs) : 0;
        if (n > 0 && a.tx.bytes.size() > n) {
            const QByteArray whole = a.tx.bytes;
            for (qsizetype at = 0; at + n < whole.size(); at += n) {
                Transmission piece{whole.mid(at, n), a.tx.baud, {}, {}, true, {},
                                   byteByByte ? a.tx.talker : nullptr, byteByByte ? a.tx.stream : 0, {}};
                const double pieceUs = a.startUs + (at + n) * byteUs + (at / n) * a.gapUs;
                m_pending.push_back(
                    Pending{now + std::chrono::nanoseconds(qint64(pieceUs * 1000.0)), m_seq++, std::move(piece)});
            }
            a.tx.bytes = whole.mid((whole.size() - 1) / n * n);
            a.tx.whole = whole;
            doneUs += (whole.size() - 1) / n * a.gapUs;
        }
        // An endless talker's next bytes follow the reply's last at once.
        if (!a.tx.repeat.isEmpty()) {
            if (a.tx.whole.isEmpty())
                a.tx.whole = a.tx.bytes;
            a.tx.bytes += nextOf(a.tx.repeat, endlessPiece(byteUs));
        }
        // The whole reply (or its last piece) is handed over when its last byte would have arrived.
        const Clock::time_point due = now + std::chrono::nanoseconds(qint64(doneUs * 1000.0));
        if (due <= now)
            send(a.tx);
        else
            m_pending.push_back(Pending{due, m_seq++, std::move(a.tx)});
    }
}

bool ReplyPacer::nextDue(Clock::time_point *due) const
{
    if (m_pending.empty())
        return false;
    *due = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
               return a.due < b.due;
           })->due;
    return true;
}

void ReplyPacer::sendDue(Clock::time_point now)
{
    for (;;) {
        auto it = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (it == m_pending.end() || it->due > now)
            return;
        Pending p = std::move(*it);
        m_pending.erase(it);
        send(p.tx);
    }
}

void ReplyPacer::send(const Transmission &t)
{
    if (t.talker) {
        auto it = m_streams.find(t.talker);
        if (it == m_streams.end() || it->second != t.stream)
            return;
        const bool again = t.partial && !t.repeat.isEmpty();
        if (again && !hasFault(*t.talker, FaultKind::Endless)) {
            m_streams.erase(it);
            return;
        }
        // An endless talker goes only as fast as the line takes its bytes.
        if (again && m_line.busy()) {
            keepTalking(t);
            return;
        }
    }
    m_line.write(t.bytes);
    if (!t.repeat.isEmpty())
        keepTalking(t);
    if (t.talker) {
        const auto u = m_unfinished.find(t.stream);
        if (u != m_unfinished.end()) {
            if (t.partial)
                u->second.bytes += t.bytes;
            else
                m_unfinished.erase(u);
        }
    }
    if (t.partial)
        return;
    QStringList faults = t.faults;
    faults.removeDuplicates();
    m_line.announce(SentReply{0, t.baud, t.whole.isEmpty() ? t.bytes : t.whole, faults});
    // A device that collided does not know it: its change takes effect all the same.
    for (const auto &f : t.afterSent)
        f();
}

void ReplyPacer::breakOff(SimDevice *device)
{
    const auto it = m_streams.find(device);
    if (it == m_streams.end())
        return;
    const auto u = m_unfinished.find(it->second);
    m_streams.erase(it);
    if (u == m_unfinished.end())
        return;
    SentReply cut = std::move(u->second);
    m_unfinished.erase(u);
    m_line.announce(cut);
}

void ReplyPacer::keepTalking(const Transmission &t)
{
    const double byteUs = m_line.byteUs(t.baud);
    const int n = endlessPiece(byteUs);
    Transmission more{{}, t.baud, {}, {}, true, {}, t.talker, t.stream, t.repeat};
    more.bytes = nextOf(more.repeat, n);
    const double us = byteUs > 0 ? n * byteUs : kEndlessPeriodUs;
    m_pending.push_back(
        Pending{Clock::now() + std::chrono::nanoseconds(qint64(us * 1000.0)), m_seq++, std::move(more)});
}

void ReplyPacer::clear()
{
    m_pending.clear();
    m_streams.clear();
    m_unfinished.clear();
}

}  // namespace vlm::sim
