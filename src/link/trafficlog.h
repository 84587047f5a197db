#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace vlm {

// How one exchange ended, as the traffic monitor shows it.
// Late: bytes that came after their exchange had given up, seen before the next request.
enum class Verdict { Good, WrongCheck, Short, Silent, WrongReply, Late };
const char *verdictWord(Verdict v);  // "good", "wrong check", "short", "silent", "wrong reply", "late"

struct TrafficEntry
{
    qint64 serial = 0;  // counts every entry since the program started
    qint64 msecs = 0;   // wall clock, ms since the epoch
    QString port;
    int baud = 0;
    QByteArray sent;
    QByteArray received;
    Verdict verdict = Verdict::Silent;
    QString note;  // what else the monitor should say of it (an unexpected header, lateness)
};

// The one traffic log every exchange reports to. It keeps entries only while somebody
// listens (the monitor is open), so that a closed monitor costs the lines one atomic
// load per exchange; what it keeps is bounded: the oldest go first.
namespace trafficlog {

constexpr int kCapacity = 20000;

// Nested: each listen() needs its unlisten().
void listen();
void unlisten();
bool listening();

// Called from any line's thread after an exchange; does nothing while nobody listens.
void record(const QString &port, int baud, const QByteArray &sent, const QByteArray &received, Verdict verdict,
            const QString &note = {});

// Up to `max` entries after `afterSerial`, oldest first; `missed` gets how many after it
// were dropped already (the reader was too slow or paused).
QList<TrafficEntry> since(qint64 afterSerial, int max, qint64 *missed = nullptr);
// The serial of the newest entry (0: none yet).
qint64 lastSerial();

}  // namespace trafficlog
}  // namespace vlm
