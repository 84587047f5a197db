#pragma once
#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <functional>

namespace vlm {

class ComPort;

Q_DECLARE_LOGGING_CATEGORY(lcTraffic)

enum class Check { Crc16, SumCheck, None };

enum class Outcome {
    Good,        // full length, check matches, the reply fits its request
    ShortWait,   // fewer bytes than expected arrived in time (also: port lost)
    ShortRead,   // the wait saw them, the read delivered fewer
    WrongCheck,  // full length, check does not match
    WrongReply,  // good check, but not the answer to this request (address, function, count)
    Surplus,     // more bytes than the reply holds
};

struct Reply
{
    Outcome outcome = Outcome::ShortWait;
    QByteArray bytes;  // what was read, whatever the outcome
    bool good() const { return outcome == Outcome::Good; }
    bool shortReply() const { return outcome == Outcome::ShortWait || outcome == Outcome::ShortRead; }
};

// Tells whether a reply of the right length and check answers the request.
using ReplyMatch = std::function<bool(const QByteArray &reply)>;

struct Request
{
    QByteArray frame;   // complete, check appended
    int replyLength = 0;
    int timeoutMs = 500;
    Check check = Check::Crc16;
    ReplyMatch matches;  // empty: length and check decide alone
    // What is unusual in a reply taken as good (a header byte other than the usual one),
    // said in the traffic monitor only; empty text: nothing. May be empty.
    std::function<QString(const QByteArray &reply)> remark = {};
};

// A Modbus reply from `address` with `function`; with byteCount >= 0 also byte 2 must hold it.
ReplyMatch modbusReply(int address, int function, int byteCount = -1);
// The Modbus reply to a read of `registers` words (function 03 or 04 and its byte count).
ReplyMatch modbusReadReply(const QByteArray &request, int registers);

// The 3.5-character silence that separates frames on the line (10 bits a character),
// fixed at 1750 us above 19200 baud.
int silenceUs(int baud);
// The longest gap allowed between two characters of one frame (1.5 characters, fixed at
// 750 us above 19200 baud): a byte later than that belongs to no reply of ours.
int charGapUs(int baud);

// Puts a request on the line whose reply the caller reads: lets a reply still owed to the
// same request come and go (ComPort::settle), clears the line, keeps the silence, drops what
// came meanwhile, writes. False when the frame could not be written.
bool sendRequest(ComPort &port, const QByteArray &frame);
// After a request's reply did not come within `waitMs` (for code that reads replies itself;
// exchange() says it by itself): it may still come, and must not pass for the answer to a
// later request once the line knows its device answers late (see ComPort::settle).
void expectLateReply(ComPort &port, const QByteArray &frame, int waitMs, int replyBytes = 0);

// One request/response exchange on an open port: purge, keep the silence, write, wait,
// read exactly the reply length, make sure nothing follows, check, match. Never retries,
// never resynchronises.
Reply exchange(ComPort &port, const Request &request);

const char *verdictText(Outcome o);

// The exchanges of this process by how they ended, counted by exchange() on every line
// and thread: what a soak compares with the faults a simulator fired.
struct ExchangeCounts
{
    qint64 good = 0;
    qint64 timeout = 0;     // not one byte in time (a failed write and a lost port too)
    qint64 shortReply = 0;  // some bytes, fewer than the reply holds
    qint64 wrongCheck = 0;
    qint64 wrongReply = 0;  // good check, not the answer to the request
    qint64 surplus = 0;     // more bytes than the reply holds
    // Not an exchange's end: bytes that came after their exchange had given up (or with no
    // request waiting), seen before the next request went out.
    qint64 late = 0;
    qint64 failed() const { return timeout + shortReply + wrongCheck + wrongReply + surplus; }
    qint64 total() const { return good + failed(); }
    // Each kind of failure by its word ("timeout", "short", "wrong check", "wrong reply",
    // "surplus") with its count, in that order.
    QList<QPair<QString, qint64>> failures() const;
};
ExchangeCounts exchangeCounts();
void resetExchangeCounts();

// While one lives, exchanges on this thread wait no longer for a reply than its line time
// plus `marginMs` (see lineWaitMs), however long their request allows: a bus scan must not
// spend a model's generous wait on every silent address.
class ReplyWaitFromLine
{
public:
    explicit ReplyWaitFromLine(int marginMs);
    ~ReplyWaitFromLine();
    ReplyWaitFromLine(const ReplyWaitFromLine &) = delete;
    ReplyWaitFromLine &operator=(const ReplyWaitFromLine &) = delete;

private:
    int m_saved;
};

// The room a reply that set out just as the wait ended needs to arrive whole: its line time
// and silence, and an adapter's delay.
int lateReplyQuietMs(int baud, int replyBytes);

// The wait for a reply: the request's and the reply's line time at 10 bits a character,
// the silence before the reply, and the device's turnaround margin.
int lineWaitMs(int baud, int requestBytes, int replyBytes, int marginMs);

}  // namespace vlm
