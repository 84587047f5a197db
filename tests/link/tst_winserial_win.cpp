// The Windows serial port under Wine: a COM port mapped to a pseudo-terminal whose other end
// is a TCP connection of this test (socat between them), so the test is the device and
// times what reaches it. scripts/win/wine-tests.sh sets it up:
//   VLM_TEST_COM   the COM port (COM5)
//   VLM_TEST_PEER  the TCP port socat takes connections on, a new pseudo-terminal behind
//                  COM5 for each; closing the connection hangs the line up (a pulled adapter).
#include "link/checks.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "link/portlist.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace vlm;

namespace {
using Clock = std::chrono::steady_clock;

QByteArray crc(QByteArray f)
{
    appendCrc16(f);
    return f;
}
const QByteArray kRead = crc(QByteArray::fromHex("010300000001"));
const QByteArray kReplyA = crc(QByteArray::fromHex("0103020102"));
const QByteArray kReplyB = crc(QByteArray::fromHex("0103020304"));

Request readRequest(int timeoutMs)
{
    Request r;
    r.frame = kRead;
    r.replyLength = 7;
    r.timeoutMs = timeoutMs;
    r.matches = modbusReply(1, 3, 2);
    return r;
}

// The device end: a connection of its own, driven by a script on a thread of its own.
class Peer
{
public:
    // Connects (socat then makes a new pseudo-terminal behind the COM port) and starts the
    // script; false when nobody takes the connection.
    bool start(std::function<void(Peer &)> script)
    {
        m_thread = std::thread([this, script = std::move(script)] {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue("VLM_TEST_PEER")));
            m_connected = m_socket->waitForConnected(3000);
            m_started = true;
            if (m_connected)
                script(*this);
            m_socket.reset();
        });
        while (!m_started.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // socat opens the terminal and moves the link once it has the connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return m_connected.load();
    }
    ~Peer() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // For the script: waits for `n` bytes; the time the last one came is kept.
    QByteArray receive(int n, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < n && t.elapsed() < timeoutMs) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(timeoutMs - t.elapsed())))
                continue;
            got += m_socket->read(n - got.size());
            received = Clock::now();
        }
        return got;
    }
    void send(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_socket->waitForBytesWritten(1000);
        sent = Clock::now();
    }
    static void sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void hangUp() { m_socket->abort(); }

    Clock::time_point received{};
    Clock::time_point sent{};

private:
    std::thread m_thread;
    std::unique_ptr<QTcpSocket> m_socket;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_connected{false};
};

qint64 msSince(QElapsedTimer &t) { return t.elapsed(); }

// The port behind a peer that has just connected: socat makes its terminal a moment later,
// as a plugged-in adapter appears a moment after it is plugged in.
std::unique_ptr<ComPort> openCom(const QString &com, int baud)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (auto port = openPort(com, baud))
            return port;
        if (t.elapsed() > 3000)
            return nullptr;
        QThread::msleep(50);
    }
}
}  // namespace

class TestWinSerial : public QObject
{
    Q_OBJECT
    QString com;

private slots:
    void initTestCase()
    {
        com = qEnvironmentVariable("VLM_TEST_COM");
        if (com.isEmpty() || qEnvironmentVariableIntValue("VLM_TEST_PEER") == 0)
            QSKIP("needs a COM port behind socat: scripts/win/wine-tests.sh");
    }

    // A reply is taken as it comes, not at the end of the wait; a silent device costs the wait.
    void replyWaits()
    {
        Peer peer;
        QVERIFY(peer.start([](Peer &p) {
            if (p.receive(kRead.size()) != kRead)
                return;
            p.sleep(150);
            p.send(kReplyA);
            p.receive(kRead.size());  // the second request: no answer
            p.sleep(1000);
        }));
        auto port = openCom(com, 9600);
        QVERIFY(port);
        QElapsedTimer t;
        t.start();
        const Reply a = exchange(*port, readRequest(1500));
        QCOMPARE(int(a.outcome), int(Outcome::Good));
        QCOMPARE(a.bytes, kReplyA);
        QVERIFY2(msSince(t) >= 140 && msSince(t) < 700, qPrintable(QString::number(msSince(t))));
        t.restart();
        const Reply b = exchange(*port, readRequest(500));
        QCOMPARE(int(b.outcome), int(Outcome::ShortWait));
        QVERIFY2(msSince(t) >= 480 && msSince(t) < 1200, qPrintable(QString::number(msSince(t))));
    }

    // A reply broken off longer than the character gap is not finished later.
    void characterGap()
    {
        Peer peer;
        QVERIFY(peer.start([](Peer &p) {
            p.receive(kRead.size());
            p.sleep(20);
            p.send(kReplyA.left(3));
            p.sleep(400);
            p.send(kReplyA.mid(3));
        }));
        auto port = openCom(com, 9600);
        QVERIFY(port);
        QElapsedTimer t;
        t.start();
        const Reply r = exchange(*port, readRequest(3000));
        QVERIFY(r.shortReply());
        QCOMPARE(r.bytes, kReplyA.left(3));
        QVERIFY2(msSince(t) < 1000, qPrintable(QString::number(msSince(t))));
    }

    // Bytes on the line just before a request: the request waits for the line's silence,
    // timed at the device (3.5 characters at 1200 baud: 29 ms).
    void silenceBeforeFrame()
    {
        qint64 gapMs = -1;
        std::atomic<bool> strayed{false};
        Peer peer;
        QVERIFY(peer.start([&gapMs, &strayed](Peer &p) {
            p.receive(kRead.size());
            p.send(kReplyA);
            p.sleep(100);
            p.send(QByteArray(1, '\x55'));  // noise on the line just before the next request
            strayed = true;
            if (p.receive(kRead.size()) == kRead)
                gapMs = std::chrono::duration_cast<std::chrono::milliseconds>(p.received - p.sent).count();
            p.send(kReplyB);
        }));
        auto port = openCom(com, 1200);
        QVERIFY(port);
        QCOMPARE(int(exchange(*port, readRequest(1500)).outcome), int(Outcome::Good));
        while (!strayed.load())
            Peer::sleep(1);
        Peer::sleep(10);  // through socat into the terminal
        const Reply b = exchange(*port, readRequest(1500));
        peer.join();
        QCOMPARE(b.bytes, kReplyB);
        QVERIFY2(gapMs >= silenceUs(1200) / 1000, qPrintable(QString::number(gapMs)));
    }

    // A reply that comes after its wait is dropped before the next request, never taken as
    // the answer to it.
    void lateReplyPurged()
    {
        Peer peer;
        QVERIFY(peer.start([](Peer &p) {
            p.receive(kRead.size());
            p.sleep(600);
            p.send(kReplyA);  // 300 ms too late
            p.receive(kRead.size());
            p.send(kReplyB);
        }));
        auto port = openCom(com, 9600);
        QVERIFY(port);
        resetExchangeCounts();
        QCOMPARE(int(exchange(*port, readRequest(300)).outcome), int(Outcome::ShortWait));
        port->idle(600);
        const Reply b = exchange(*port, readRequest(1000));
        QCOMPARE(int(b.outcome), int(Outcome::Good));
        QCOMPARE(b.bytes, kReplyB);
        QCOMPARE(exchangeCounts().late, qint64(1));
    }

    // The adapter pulled: the port says so at once (no hang), and opens again once it is back.
    void lostPortAndBack()
    {
        {
            Peer peer;
            QVERIFY(peer.start([](Peer &p) {
                p.receive(kRead.size());
                p.send(kReplyA);
                p.receive(kRead.size());
                p.hangUp();
            }));
            auto port = openCom(com, 9600);
            QVERIFY(port);
            QCOMPARE(int(exchange(*port, readRequest(1000)).outcome), int(Outcome::Good));
            QElapsedTimer t;
            t.start();
            exchange(*port, readRequest(500));
            peer.join();
            Peer::sleep(300);
            const Reply r = exchange(*port, readRequest(500));
            QCOMPARE(int(r.outcome), int(Outcome::ShortWait));
            QVERIFY(!port->isUsable());
            QVERIFY2(msSince(t) < 3000, qPrintable(QString::number(msSince(t))));
        }
        Peer back;
        QVERIFY(back.start([](Peer &p) {
            p.receive(kRead.size());
            p.send(kReplyB);
        }));
        auto port = openCom(com, 9600);
        QVERIFY(port);
        QCOMPARE(exchange(*port, readRequest(1000)).bytes, kReplyB);
    }

    // One open per port, whatever the spelling; the list has COM1..COM20.
    void namesAndList()
    {
        QCOMPARE(canonicalPortName(QStringLiteral("com5")), QStringLiteral("COM5"));
        QCOMPARE(canonicalPortName(QStringLiteral("\\\\.\\COM12")), QStringLiteral("COM12"));
        QCOMPARE(canonicalPortName(QStringLiteral(" COM007 ")), QStringLiteral("COM7"));
        QCOMPARE(canonicalPortName(QStringLiteral("tcp://127.0.0.1:9")), QStringLiteral("tcp://127.0.0.1:9"));
        Peer peer;
        QVERIFY(peer.start([](Peer &p) { p.receive(1, 1500); }));
        auto port = openCom(com, 9600);
        QVERIFY(port);
        QVERIFY(portHeldHere(com.toLower()));
        QVERIFY(!openPort(com.toLower(), 9600));
        QVERIFY(!openPort(QStringLiteral("COM19"), 9600));  // nothing there
        const QList<PortChoice> list = portChoices();
        QVERIFY(list.size() >= 20);
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(list.at(i - 1).path, QStringLiteral("COM%1").arg(i));
    }
};

QTEST_GUILESS_MAIN(TestWinSerial)
#include "tst_winserial_win.moc"
