/*
 * Runs one request/reply exchange on an open ComPort and keeps process-wide tallies of how
 * exchanges ended. sendRequest first takes what the port reports as late (settle), purges, keeps
 * the inter-frame silence and only then writes. exchange then waits, reads at most the reply
 * length, grades the reply in a fixed order and tells the port how it ended, so the port can learn
 * which devices answer late. Every ending is logged to lcTraffic and the traffic log and counted
 * in g_tally, which exchangeCounts reads and resetExchangeCounts zeroes; a thread-local margin set
 * by ReplyWaitFromLine can shorten each wait to the line time.
 */
#include "link/exchange.h"

#include "link/checks.h"
#include "link/comport.h"
#include "link/trafficlog.h"

#include <QCoreApplication>
#include <QTime>
#include <algorithm>
#include <atomic>

namespace vlm {

Q_LOGGING_CATEGORY(lcTraffic, "vlm.traffic", QtWarningMsg)

const char *verdictText(Outcome o)
{
    switch (o) {
    case Outcome::Good: return "good";
    case Outcome::ShortWait: return "short wait";
    case Outcome::ShortRead: return "short read";
    case Outcome::WrongCheck: return "wrong check";
    case Outcome::WrongReply: return "wrong reply";
    case Outcome::Surplus: return "surplus bytes";
    }
    return "?";
}

static QString stamp() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

namespace {
// Per thread, so a scan on one thread never shortens waits on another; ReplyWaitFromLine saves and
// restores it, so scopes nest.
thread_local int t_replyMarginMs = -1;  // ReplyWaitFromLine; -1: the request's own wait

// TCount is the array size; TLate counts late bytes, not exchange endings, and countExchange never
// picks it.
enum Tally { TGood, TTimeout, TShort, TWrongCheck, TWrongReply, TSurplus, TLate, TCount };
std::atomic<qint64> g_tally[TCount];

// Both short outcomes split on whether any byte came: none is a timeout, which also covers a
// failed write, whose reply keeps its default ShortWait with no bytes.
void countExchange(const Reply &reply)
{
    Tally t = TWrongReply;
    switch (reply.outcome) {
    case Outcome::Good: t = TGood; break;
    case Outcome::ShortWait:
    case Outcome::ShortRead: t = reply.bytes.isEmpty() ? TTimeout : TShort; break;
    case Outcome::WrongCheck: t = TWrongCheck; break;
    case Outcome::WrongReply: t = TWrongReply; break;
    case Outcome::Surplus: t = TSurplus; break;
    }
    // Relaxed ordering: each counter is an independent total and nothing else is published through
    // it.
    g_tally[t].fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

QList<QPair<QString, qint64>> ExchangeCounts::failures() const
{
    return {{QStringLiteral("timeout"), timeout},
            {QStringLiteral("short"), shortReply},
            {QStringLiteral("wrong check"), wrongCheck},
            {QStringLiteral("wrong reply"), wrongReply},
            {QStringLiteral("surplus"), surplus}};
}

ExchangeCounts exchangeCounts()
{
    ExchangeCounts c;
    c.good = g_tally[TGood].load();
    c.timeout = g_tally[TTimeout].load();
    c.shortReply = g_tally[TShort].load();
    c.wrongCheck = g_tally[TWrongCheck].load();
    c.wrongReply = g_tally[TWrongReply].load();
    c.surplus = g_tally[TSurplus].load();
    c.late = g_tally[TLate].load();
    return c;
}

void resetExchangeCounts()
{
    for (auto &t : g_tally)
        t.store(0);
}

// A negative margin is clamped to 0, so a live scope always turns the limit on; -1 stays reserved
// for no scope.
ReplyWaitFromLine::ReplyWaitFromLine(int marginMs) : m_saved(t_replyMarginMs) { t_replyMarginMs = std::max(0, marginMs); }
ReplyWaitFromLine::~ReplyWaitFromLine() { t_replyMarginMs = m_saved; }

int lineWaitMs(int baud, int requestBytes, int replyBytes, int marginMs)
{
    // A non-positive baud gives no line time to compute, so only the margin is waited.
    if (baud <= 0)
        return marginMs;
    // The request leaves the driver's buffer at line speed, the device keeps the silence,
    // then its reply takes its own line time: 10 bits a character.
    const long long us = (requestBytes + replyBytes) * 10'000'000LL / baud + silenceUs(baud);
    // Rounds up to whole ms: at 9600 baud, 8 request and 7 reply bytes take 15625 us plus a 3646
    // us silence, 19271 us, so 20 ms plus the margin.
    return int((us + 999) / 1000) + marginMs;
}

static Verdict verdictOf(Outcome o, const QByteArray &bytes)
{
    switch (o) {
    case Outcome::Good: return Verdict::Good;
    case Outcome::WrongCheck: return Verdict::WrongCheck;
    case Outcome::ShortWait:
    case Outcome::ShortRead: return bytes.isEmpty() ? Verdict::Silent : Verdict::Short;
    case Outcome::WrongReply:
    case Outcome::Surplus: return Verdict::WrongReply;
    }
    return Verdict::WrongReply;
}

ReplyMatch modbusReply(int address, int function, int byteCount)
{
    return [address, function, byteCount](const QByteArray &r) {
        // The address is masked to a byte; function and byteCount are compared as given, so only
        // values 0 to 255 can match.
        return r.size() >= 3 && quint8(r[0]) == (address & 0xFF) && quint8(r[1]) == function
            && (byteCount < 0 || quint8(r[2]) == byteCount);
    };
}

ReplyMatch modbusReadReply(const QByteArray &request, int registers)
{
    // A frame too short to hold address and function yields a matcher that rejects everything, so
    // any full reply with a good check ends WrongReply.
    if (request.size() < 2)
        return [](const QByteArray &) { return false; };
    // Two bytes a register: a read of 10 registers expects 20 in byte 2.
    return modbusReply(quint8(request[0]), quint8(request[1]), 2 * registers);
}

int lateReplyQuietMs(int baud, int replyBytes)
{
    // A USB adapter hands received bytes on up to 16 ms after they came.
    constexpr int kAdapterLatencyMs = 20;
    // At 9600 baud a 7-byte reply gives 7291 us of line time plus 3646 us of silence, rounded to
    // 11 ms, plus the 20 ms adapter allowance: 31 ms.
    return lineWaitMs(baud, 0, replyBytes, kAdapterLatencyMs);
}

int silenceUs(int baud)
{
    if (baud <= 0)
        return 0;
    // Below 19200, 3.5 characters of 10 bits rounded up: at 9600, 35,000,000 / 9600 gives 3646 us.
    return baud > 19200 ? 1750 : int((35'000'000LL + baud - 1) / baud);
}

int charGapUs(int baud)
{
    if (baud <= 0)
        return 0;
    // At 9600, 15,000,000 / 9600 rounds up to 1563 us.
    return baud > 19200 ? 750 : int((15'000'000LL + baud - 1) / baud);
}

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Exchange)
};

// Late bytes are shown in the traffic monitor with their lateness, and counted.
void recordLate(const ComPort &port, const ComPort::LateBytes &late)
{
    // An entry without bytes has nothing to show, so it is neither counted nor logged.
    if (late.bytes.isEmpty())
        return;
    g_tally[TLate].fetch_add(1, std::memory_order_relaxed);
    QString note = late.request.isEmpty() ? Tr::tr("没有请求在等这些字节")
                                          : Tr::tr("迟到：请求后 %1 ms").arg(late.lateMs);
    if (late.earlierTaken)
        note += Tr::tr("；之前收下的应答可能也是迟到的");
    qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "late"
                                 << late.bytes.toHex(' ') << note;
    trafficlog::record(port.displayName(), port.baud(), late.request, late.bytes, Verdict::Late, note);
}
}  // namespace

bool sendRequest(ComPort &port, const QByteArray &frame)
{
    // Leftovers of an earlier exchange (a late reply, stray bytes, also what comes while the
    // line keeps its silence) must not be read as this one's reply.
    for (const ComPort::LateBytes &late : port.settle())
        recordLate(port, late);
    // Clears whatever is still buffered after settle, so the silence below is timed on an empty
    // line.
    port.purge();
    // keepSilence restarts its quiet time after each byte it drops, so the frame goes out only
    // after a full inter-frame silence.
    const QByteArray dropped = port.keepSilence(silenceUs(port.baud()));
    if (!dropped.isEmpty())
        recordLate(port, port.lateNow(dropped));
    // Purged again so that bytes arriving between the silence and the write cannot become the
    // start of this reply.
    port.purge();
    const bool written = port.write(frame);
    // Recorded even when the write failed, so the port's late-reply memory sees every request that
    // was tried.
    port.requestSent(frame);
    return written;
}

void expectLateReply(ComPort &port, const QByteArray &, int waitMs, int replyBytes)
{
    // The frame is not needed: the port holds the last request from requestSent; this only reports
    // the missed reply with its wait and length.
    port.replyEnded(false, false, waitMs, replyBytes);
}

Reply exchange(ComPort &port, const Request &request)
{
    Reply reply;
    // A failed write is logged as Silent and counted as a timeout (default ShortWait, no bytes);
    // replyEnded is not called for it.
    if (!sendRequest(port, request.frame)) {
        qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "tx"
                                     << request.frame.toHex(' ') << "write failed";
        trafficlog::record(port.displayName(), port.baud(), request.frame, {}, Verdict::Silent);
        countExchange(reply);
        return reply;
    }
    int waitMs = request.timeoutMs;
    // Inside a ReplyWaitFromLine scope the wait is the shorter of the request's own and the line
    // time plus margin.
    if (t_replyMarginMs >= 0)
        waitMs = std::min(waitMs, lineWaitMs(port.baud(), int(request.frame.size()), request.replyLength, t_replyMarginMs));
    // The gap ends the wait early once a reply stalls partway, so a broken reply does not use up
    // the whole timeout.
    const int queued = port.waitRx(request.replyLength, waitMs, port.replyGapMs());
    // After a short wait the exchange has failed already: take what is there without
    // waiting out the read time-outs as well.
    reply.bytes = port.read(std::min(queued, request.replyLength));
    // Tests run in order and the first failure wins: for 8 expected bytes, 8 read and one more
    // within charGapUs, the outcome is Surplus even when the CRC of the 8 is right.
    if (queued < request.replyLength)
        reply.outcome = Outcome::ShortWait;
    else if (reply.bytes.size() < request.replyLength)
        reply.outcome = Outcome::ShortRead;
    else if (queued > request.replyLength || port.trailingBytes(charGapUs(port.baud())) > 0)
        reply.outcome = Outcome::Surplus;
    else if (request.check == Check::Crc16 && !crc16Matches(reply.bytes))
        reply.outcome = Outcome::WrongCheck;
    else if (request.check == Check::SumCheck && !sumCheckMatches(reply.bytes))
        reply.outcome = Outcome::WrongCheck;
    else if (request.matches && !request.matches(reply.bytes))
        reply.outcome = Outcome::WrongReply;
    else
        reply.outcome = Outcome::Good;
    // answered is true for any full-length reply, good or not; a short one leaves the reply owed,
    // so the port can learn that device's lateness.
    port.replyEnded(!reply.shortReply(), reply.good(), waitMs, request.replyLength);
    qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "tx"
                                 << request.frame.toHex(' ') << "rx" << reply.bytes.toHex(' ')
                                 << verdictText(reply.outcome);
    // Only a good reply gets a remark, and only when the request supplies the hook.
    const QString note = reply.good() && request.remark ? request.remark(reply.bytes) : QString();
    trafficlog::record(port.displayName(), port.baud(), request.frame, reply.bytes, verdictOf(reply.outcome, reply.bytes),
                       note);
    countExchange(reply);
    return reply;
}

}  // namespace vlm
