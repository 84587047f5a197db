#pragma once
#include <QByteArray>
#include <QLoggingCategory>

namespace vlm {

class ComPort;

Q_DECLARE_LOGGING_CATEGORY(lcTraffic)

enum class Check { Crc16, SumCheck, None };

enum class Outcome {
    Good,        // full length, check matches
    ShortWait,   // fewer bytes than expected arrived in time (also: port lost)
    ShortRead,   // the wait saw them, the read delivered fewer
    WrongCheck,  // full length, check does not match
};

struct Reply
{
    Outcome outcome = Outcome::ShortWait;
    QByteArray bytes;  // what was read, whatever the outcome
    bool good() const { return outcome == Outcome::Good; }
    bool shortReply() const { return outcome == Outcome::ShortWait || outcome == Outcome::ShortRead; }
};

struct Request
{
    QByteArray frame;   // complete, check appended
    int replyLength = 0;
    int timeoutMs = 500;
    Check check = Check::Crc16;
    bool purge = false;  // the port stayed open since an earlier exchange
};

// One request/response exchange on an open port: purge (when asked), write, wait,
// read exactly the reply length, check. Never retries, never resynchronises.
Reply exchange(ComPort &port, const Request &request);

}  // namespace vlm
