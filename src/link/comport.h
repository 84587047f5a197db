#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;
class QSerialPort;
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
    void keepSilence(int us);
    // Bytes that arrive within `us` microseconds of the last one after a reply was read
    // (they make the reply too long); the line's quiet time starts after them.
    int trailingBytes(int us);
    // Reads up to `count` bytes, waiting for late bytes with the port's read time-outs
    // (ByteGapMs between bytes, 5 ms per byte + 5 ms in all).
    QByteArray read(int count);
    static constexpr int ByteGapMs = 100;

    // After an exchange gave up waiting, its reply may still come, and it would pass every
    // check of the same request sent again. Until `ms` from now a repeat of `frame` first
    // lets that reply come and go (settle).
    void expectLate(const QByteArray &frame, int ms);
    // Before `frame` goes out: when it repeats a request whose reply is still owed, drops
    // what arrives until the owed time is over.
    void settle(const QByteArray &frame);

    // Qt's buffer of received bytes never holds more than this (a peer that never stops
    // talking to a port kept open between jobs); far more than any reply.
    static constexpr int ReadBufferBytes = 16 * 1024;

private:
    friend std::unique_ptr<ComPort> openPort(const QString &, int);
    ComPort(std::unique_ptr<QIODevice> port, QString name, QString displayName, int baud);
    bool checkError();
    void touch();
    std::unique_ptr<QIODevice> m_port;
    QSerialPort *m_serial = nullptr;  // m_port as a serial port, or
    QTcpSocket *m_socket = nullptr;   // m_port as a socket
    QString m_name;
    QString m_displayName;
    int m_baud = 0;
    qint64 m_lastActivityNs = 0;  // steady clock
    QByteArray m_owedFrame;       // expectLate
    qint64 m_owedUntilNs = 0;
    bool m_lost = false;
};

std::unique_ptr<ComPort> openPort(const QString &name, int baud);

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
