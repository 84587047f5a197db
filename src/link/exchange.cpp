#include "link/exchange.h"

#include "link/checks.h"
#include "link/comport.h"

#include <QTime>

namespace vlm {

Q_LOGGING_CATEGORY(lcTraffic, "vlm.traffic", QtWarningMsg)

static const char *verdict(Outcome o)
{
    switch (o) {
    case Outcome::Good: return "good";
    case Outcome::ShortWait: return "short wait";
    case Outcome::ShortRead: return "short read";
    case Outcome::WrongCheck: return "wrong check";
    }
    return "?";
}

static QString stamp() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

Reply exchange(ComPort &port, const Request &request)
{
    Reply reply;
    if (request.purge)
        port.purge();
    if (!port.write(request.frame)) {
        qCDebug(lcTraffic).noquote() << stamp() << port.name() << "tx" << request.frame.toHex(' ') << "write failed";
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
    else if (request.check == Check::Crc16 && !crc16Matches(reply.bytes))
        reply.outcome = Outcome::WrongCheck;
    else if (request.check == Check::SumCheck && !sumCheckMatches(reply.bytes))
        reply.outcome = Outcome::WrongCheck;
    else
        reply.outcome = Outcome::Good;
    qCDebug(lcTraffic).noquote() << stamp() << port.name() << "tx" << request.frame.toHex(' ') << "rx"
                                 << reply.bytes.toHex(' ') << verdict(reply.outcome);
    return reply;
}

}  // namespace vlm
