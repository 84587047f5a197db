#include "link/exchange.h"

#include "link/checks.h"
#include "link/comport.h"

#include <QTime>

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

ReplyMatch modbusReply(int address, int function, int byteCount)
{
    return [address, function, byteCount](const QByteArray &r) {
        return r.size() >= 3 && quint8(r[0]) == (address & 0xFF) && quint8(r[1]) == function
            && (byteCount < 0 || quint8(r[2]) == byteCount);
    };
}

ReplyMatch modbusReadReply(const QByteArray &request, int registers)
{
    if (request.size() < 2)
        return [](const QByteArray &) { return false; };
    return modbusReply(quint8(request[0]), quint8(request[1]), 2 * registers);
}

int silenceUs(int baud)
{
    if (baud <= 0)
        return 0;
    return baud > 19200 ? 1750 : int((35'000'000LL + baud - 1) / baud);
}

int charGapUs(int baud)
{
    if (baud <= 0)
        return 0;
    return baud > 19200 ? 750 : int((15'000'000LL + baud - 1) / baud);
}

Reply exchange(ComPort &port, const Request &request)
{
    Reply reply;
    // Leftovers of an earlier exchange (a late reply, stray bytes) must not be read as
    // this one's reply.
    port.purge();
    port.keepSilence(silenceUs(port.baud()));
    if (!port.write(request.frame)) {
        qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "tx"
                                     << request.frame.toHex(' ') << "write failed";
        return reply;
    }
    const int queued = WaitRxBytes(port, quint16(request.replyLength), request.timeoutMs);
    // After a short wait the exchange has failed already: take what is there without
    // waiting out the read time-outs as well.
    reply.bytes = port.read(std::min(queued, request.replyLength));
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
    qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "tx"
                                 << request.frame.toHex(' ') << "rx" << reply.bytes.toHex(' ')
                                 << verdictText(reply.outcome);
    return reply;
}

}  // namespace vlm
