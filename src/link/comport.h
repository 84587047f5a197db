#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <deque>
#include <QString>
#include <memory>

class QIODevice;
class QTcpSocket;

namespace vlm {

// One open serial port, used only on the thread that opened it (a panel's link worker
// or the command line). Configured 8N1, DTR off, purged on open. A name tcp://HOST:PORT
// is a line behind a serial device server: raw bytes over TCP, its rate set on the server.
class ComPort
{
public:
    ~ComPort();
    ComPort(const ComPort &) = delete;
    ComPort &operator=(const ComPort &) = delete;

    const QString &name() const { return m_name; }  // canonical path: one key per port
    const QString &displayName() const { return m_displayName; }  // as the user gave it
    int baud() const { return m_baud; }
    // False once the device has gone (adapter unplugged, simulator ended): the port
    // was closed on the first such error and every later call fails at once.
    bool isUsable() const;
    bool isTcp() const { return m_socket != nullptr; }

    // Changes the line speed of the open port and purges it; false when refused.
    bool setBaud(int baud);
    // Aborts and clears both directions, including what Qt has buffered already.
    void purge();
    // Writes the whole frame; false when it could not be handed to the driver.
    bool write(const QByteArray &frame);
    // Number of bytes waiting to be read.
    int queued() const;
    // Waits, without spinning, until `wanted` bytes are queued or `timeoutMs` passes;
    // returns what is queued then. With `gapMs` >= 0 the wait also ends once bytes have
    // come and then none for `gapMs`: a reply broken off that long is not finished later.
    int waitRx(int wanted, int timeoutMs, int gapMs = -1);
    // Sleeps until the line has been quiet for `us` microseconds since the last byte that
    // crossed it in either direction; bytes that arrive meanwhile are dropped and the
    // silence starts again after them (for at most 200 ms: a peer that never stops talking
    // must not hold the line).
    // Returns the bytes it dropped.
    QByteArray keepSilence(int us);
    // Bytes that arrive within `us` microseconds of the last one after a reply was read
    // (they make the reply too long); the line's quiet time starts after them.
    int trailingBytes(int us);
    // Reads up to `count` bytes, waiting for late bytes with the port's read time-outs
    // (ByteGapMs between bytes, 5 ms per byte + 5 ms in all).
    QByteArray read(int count);
    static constexpr int ByteGapMs = 100;

    // ---- replies that come after their exchange gave up --------------------------------
    // The line learns: bytes that arrive when no reply is due are a late talker's. After
    // that, a request of that device (its frame's first byte) whose reply did not come in
    // time is waited out for its learned lateness before anything else goes out, so that
    // its late reply never passes for the answer to a later request. A line where nothing
    // comes late waits for nothing.

    // A request has left; its reply is due.
    void requestSent(const QByteArray &frame);
    // How its exchange ended: a whole reply taken (good or not), or none within `waitMs`
    // (then `replyBytes` says how long the owed reply is).
    void replyEnded(bool answered, bool good, int waitMs, int replyBytes);
    // Bytes that came late, with what they were late for.
    struct LateBytes
    {
        QByteArray bytes;
        QByteArray request;  // the request they answer, as far as the line can tell
        int lateMs = 0;      // from when that request left to when they were seen
        bool earlierTaken = false;  // the reply taken before them was likely late as well
    };
    // Before the next request: waits out a reply still owed to an earlier one and takes
    // every byte that came when none was due.
    QList<LateBytes> settle();
    // Bytes a quiet wait dropped (keepSilence): late bytes as well.
    LateBytes lateNow(const QByteArray &bytes);
    // Lets `ms` pass with the line watched (a program without an event loop between its
    // requests): bytes that come meanwhile are noted as they come, and left for settle().
    void idle(int ms);
    // What the line has learned: the lateness of the device of `frame`, 0 when unknown.
    int learnedLateMs(const QByteArray &frame) const;
    // The longest a device may be learned late: beyond this, bytes are noise, not a reply.
    static constexpr int MaxLateMs = 5000;

    // The longest pause inside a reply before it counts as broken off.
    int replyGapMs() const { return m_gapMs; }
    void setReplyGapMs(int ms);
    static constexpr int TcpGapMs = 300;

    // Qt's buffer of received bytes never holds more than this (a peer that never stops
    // talking to a port kept open between jobs); far more than any reply.
    static constexpr int ReadBufferBytes = 16 * 1024;

private:
    friend std::unique_ptr<ComPort> openPort(const QString &, int);
    ComPort(std::unique_ptr<QIODevice> port, QString name, QString displayName, int baud);
    bool checkError();
    void touch();
    std::unique_ptr<QIODevice> m_port;
    QIODevice *m_serial = nullptr;    // m_port as a serial port (see serialdevice.h), or
    QTcpSocket *m_socket = nullptr;   // m_port as a socket
    QString m_name;
    QString m_displayName;
    int m_baud = 0;
    qint64 m_lastActivityNs = 0;  // steady clock
    bool m_lost = false;
    int m_gapMs = ByteGapMs;

    // The late-reply rules' memory: the last request, the requests whose replies did not
    // come in time (oldest first, while they may still come), what the line has learned.
    struct Sent
    {
        QByteArray frame;
        qint64 sentNs = 0;
        int replyBytes = 0;
        bool due = false;  // between requestSent and replyEnded
    };
    Sent m_last;
    std::deque<Sent> m_owed;
    QMap<quint8, int> m_lateMs;  // learned lateness by device key
    // A reply taken after some were missed may have been a missed one's, this late: the
    // line listens for the taker's own reply once before it believes it.
    int m_suspectMs = 0;
    quint8 m_suspectKey = 0;
    qint64 m_strayNs = 0;  // when bytes came while no reply was due; 0: none
    void learn(const QByteArray &request, int lateMs);
    LateBytes lateAt(const QByteArray &bytes, qint64 atNs);
    void dropExpired(qint64 nowNs);
    int quietAfterReplyMs(int replyBytes) const;
};

std::unique_ptr<ComPort> openPort(const QString &name, int baud);

// The longest pause inside a reply on the line of `portName`, as set for it (0: the
// default, ComPort::ByteGapMs on a serial port, ComPort::TcpGapMs on a tcp:// line): a
// device server over a cellular or radio link hands a reply on in pieces. An open port
// takes it at its next exchange on its line.
void setLineGapMs(const QString &portName, int ms);
int lineGapMs(const QString &portName);

// True for a tcp://HOST:PORT name; host and port are filled when it is well formed.
bool isTcpPortName(const QString &name, QString *host = nullptr, quint16 *port = nullptr);

// The device path a typed port name opens. A name with a '/' is a path, relative to the
// working directory unless it starts with '/'; a bare name is /dev/NAME when that exists,
// else ./NAME when that exists, else /dev/NAME (which then fails to open as missing).
// tcp:// names and, on Windows, COM names stay as they are.
QString portPath(const QString &name);

// The canonical path of a port name (a link to a pseudo-terminal and the terminal are one
// port: one key, one lock); portPath() when it does not resolve.
QString canonicalPortName(const QString &name);

// Names of the ports that this process holds open; a second open of one of them fails
// the same way as a port held by another program.
bool portHeldHere(const QString &name);

}  // namespace vlm

// The shared serial-link entry points by their usual names.
std::unique_ptr<vlm::ComPort> OpenComPort(const QString &portName, int baud);
int WaitRxBytes(vlm::ComPort &port, quint16 wanted, int timeoutMs);
