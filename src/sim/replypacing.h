#pragma once
#include "sim/faults.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace vlm::sim {

class SimDevice;

// What the bus put on the line for one request: when (ms since the bus was made), at which
// line speed, the bytes (empty when a fault kept a device silent) and the names of the
// faults that shaped them ("wrongcheck", ...; "collision" when several devices answered
// at once and their replies overlapped).
struct SentReply
{
    qint64 msSinceStart = 0;
    int baud = 0;
    QByteArray bytes;
    QStringList faults;
};

// The line when two transmissions overlap: the bytes OR-ed, the second starting `offset`
// bytes after the first; where only one sends, its bytes stand.
QByteArray collide(const QByteArray &first, const QByteArray &second, int offset = 0);

// Where the pacer's bytes go: the bus's line.
class PacedLine
{
public:
    virtual ~PacedLine() = default;
    // Puts bytes on the line now.
    virtual void write(const QByteArray &bytes) = 0;
    // True while bytes written earlier are still waiting for the line.
    virtual bool busy() const = 0;
    // A reply is complete on the line (or was broken off); the time is the line's to set.
    virtual void announce(const SentReply &reply) = 0;
    // Line time of a character at `baud` in wire timing; 0 in fast timing.
    virtual double byteUs(int baud) const = 0;
};

// One device's reply to a frame, ready to go out.
struct PacedReply
{
    double startUs = 0;  // from the frame's arrival: when the reply's first byte goes out
    SimDevice *device = nullptr;
    int baud = 0;
    ReplyShape shape;
    std::function<void()> afterSent;  // the device's change that waits for its reply
};

// When replies reach the line: replies that overlap collide into one transmission; a long
// reply streams at line speed piece by piece, so that its head can be read while its tail
// is still on the wire; a split or trickled reply goes byte by byte with its gaps; an
// endless one repeats while its device keeps the fault. A device that hears a frame of
// its own (breakOff) stops what it was still sending.
class ReplyPacer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit ReplyPacer(PacedLine &line) : m_line(line) {}

    // The replies to one frame that arrived at `now`.
    void schedule(std::vector<PacedReply> replies, Clock::time_point now);
    // Hands over what has fallen due.
    void sendDue(Clock::time_point now);
    // The next time something falls due, if anything waits.
    bool nextDue(Clock::time_point *due) const;
    void breakOff(SimDevice *device);
    void clear();

private:
    // One transmission on the line: a device's reply, or the collision of several.
    struct Transmission
    {
        QByteArray bytes;
        int baud = 0;
        QStringList faults;
        std::vector<std::function<void()>> afterSent;
        bool partial = false;  // a leading piece of a long reply: on the line, not yet logged
        QByteArray whole;      // the last piece's whole reply, for the log
        // A split or endless reply: its device drops the rest once it hears a frame of its own.
        SimDevice *talker = nullptr;
        quint64 stream = 0;  // which of its talker's replies
        QByteArray repeat;   // endless: what it repeats while it keeps the fault
    };
    struct Pending
    {
        Clock::time_point due;
        quint64 seq;
        Transmission tx;
    };

    void send(const Transmission &t);
    void keepTalking(const Transmission &t);

    PacedLine &m_line;
    std::vector<Pending> m_pending;
    quint64 m_seq = 0;
    std::map<SimDevice *, quint64> m_streams;  // devices still sending a split or endless reply, and which
    // Replies sent byte by byte whose last byte has not gone out, by stream: what went out
    // so far and the faults that shaped them. One broken off is still a reply its faults
    // spoiled, and is logged and counted as such.
    std::map<quint64, SentReply> m_unfinished;
};

}  // namespace vlm::sim
