/*
 * A process-wide log of line exchanges that keeps entries only while its listener count is above
 * zero. The entries sit in a deque inside a function-local static store, and one mutex guards
 * every read and write of it. record() stamps each entry with the next serial under that lock and
 * drops the oldest beyond kCapacity. since() lets a reader page forward from the last serial it
 * saw and learn how many entries it lost. The last unlisten() empties the deque but leaves the
 * serial counter running, so serials stay unique for the whole run.
 */
#include "link/trafficlog.h"

#include <QDateTime>
#include <QMutex>
#include <atomic>
#include <deque>

namespace vlm {

const char *verdictWord(Verdict v)
{
    switch (v) {
    case Verdict::Good: return "good";
    case Verdict::WrongCheck: return "wrong check";
    case Verdict::Short: return "short";
    case Verdict::Silent: return "silent";
    case Verdict::WrongReply: return "wrong reply";
    case Verdict::Late: return "late";
    }
    return "?";
}

namespace trafficlog {
namespace {

std::atomic<int> g_listeners{0};

struct Store
{
    QMutex mutex;
    std::deque<TrafficEntry> entries;
    qint64 serial = 0;
};

Store &store()
{
    static Store s;
    return s;
}

}  // namespace

void listen() { ++g_listeners; }

void unlisten()
{
    // Only the call that takes the count from one to zero clears the store. Nested listeners keep
    // the entries.
    if (--g_listeners == 0) {
        Store &s = store();
        QMutexLocker lock(&s.mutex);
        s.entries.clear();
    }
}

bool listening() { return g_listeners.load(std::memory_order_relaxed) > 0; }

void record(const QString &port, int baud, const QByteArray &sent, const QByteArray &received, Verdict verdict,
            const QString &note)
{
    // This cheap check runs before the lock, so an exchange with nobody listening takes no lock
    // and copies nothing.
    if (!listening())
        return;
    TrafficEntry e{0, QDateTime::currentMSecsSinceEpoch(), port, baud, sent, received, verdict, note};
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    // The serial is assigned under the same lock as the push, so deque order equals serial order
    // with no gaps. since() depends on that to find an entry by subtraction.
    e.serial = ++s.serial;
    s.entries.push_back(std::move(e));
    while (s.entries.size() > size_t(kCapacity))
        s.entries.pop_front();
}

QList<TrafficEntry> since(qint64 afterSerial, int max, qint64 *missed)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    QList<TrafficEntry> out;
    if (missed)
        *missed = 0;
    if (s.entries.empty())
        return out;
    const qint64 first = s.entries.front().serial;
    // For example, with the oldest kept serial at 105 and afterSerial 100, entries 101 to 104 were
    // popped, so missed is 4.
    if (missed && afterSerial + 1 < first)
        *missed = first - afterSerial - 1;
    // Serials run without gaps inside the store.
    size_t i = afterSerial < first ? 0 : size_t(afterSerial - first + 1);
    // With first 105 and afterSerial 110, i starts at 6, which is serial 111. An afterSerial past
    // the newest entry, or a max of zero or less, gives an empty list.
    for (; i < s.entries.size() && out.size() < max; ++i)
        out.append(s.entries[i]);
    return out;
}

qint64 lastSerial()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    return s.serial;
}

}  // namespace trafficlog
}  // namespace vlm
