// The simulated bus served on a loopback TCP port (how it runs where there are no
// pseudo-terminals): the program's tcp:// line reads its devices, with the line's rate
// fixed or none, one client at a time, and a stop with a client still connected.
#include "devices/kx310.h"
#include "devices/mz44.h"
#include "link/comport.h"
#include "sim/demobus.h"
#include "sim/simbus.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using namespace vlm;
using namespace vlm::sim;

namespace {
// A KX310 read of address 1 (function 04, two registers) as the panel sends it.
const QByteArray kRead1 = QByteArray::fromHex("01040000000271cb");

// A client as a program opens the line: connected, its bytes out at once.
std::unique_ptr<QTcpSocket> connectTo(const SimBus &bus)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QStringLiteral("127.0.0.1"), bus.tcpPort());
    if (!s->waitForConnected(3000))
        return nullptr;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return s;
}

void send(QTcpSocket &s, const QByteArray &bytes)
{
    s.write(bytes);
    s.flush();
}

// What comes back until `count` bytes are in or `ms` pass.
QByteArray receive(QTcpSocket &s, int count, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (out.size() < count && t.elapsed() < ms) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
            break;
        out += s.readAll();
    }
    return out;
}
}  // namespace

class TestSimTcp : public QObject
{
    Q_OBJECT
private slots:
    // A line without a rate reaches each device at its own, and the log carries that
    // rate; a line set to one rate reaches only the devices at it.
    void devicesAtTheirRates_data()
    {
        QTest::addColumn<int>("lineBaud");
        QTest::addColumn<bool>("answers19200");
        QTest::newRow("no rate") << 0 << true;
        QTest::newRow("9600") << 9600 << false;
    }
    void devicesAtTheirRates()
    {
        QFETCH(int, lineBaud);
        QFETCH(bool, answers19200);
        SimBus bus;
        QVERIFY(bus.addDevice("kx310", 1, 9600));
        QVERIFY(bus.addDevice("kx310", 2, 19200));
        QVERIFY(bus.startTcp(0, lineBaud));
        QVERIFY(bus.tcpPort() > 0);
        QCOMPARE(bus.portPath(), QString("tcp://127.0.0.1:%1").arg(bus.tcpPort()));
        QVERIFY(bus.slavePath().isEmpty());
        QList<int> replyBauds;
        bus.setReplyObserver([&](const SentReply &r) { replyBauds.append(r.baud); });

        auto port = openPort(bus.portPath(), 9600);
        QVERIFY(port);
        const OpResult at9600 = kx310::read(*port, kx310::Variant::Plain, 1);
        QVERIFY2(at9600.ok(), qPrintable(at9600.message));
        QVERIFY(!at9600.value("temperature").isEmpty());
        QCOMPARE(kx310::read(*port, kx310::Variant::Plain, 2).ok(), answers19200);

        const QList<ReceivedFrame> log = bus.frameLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).bytes, kRead1);
        QCOMPARE(log.at(0).baud, 9600);
        // Heard by nobody on a line at 9600: logged at the line's rate.
        QCOMPARE(log.at(1).baud, answers19200 ? 19200 : 9600);
        port.reset();
        bus.stop();
        const QList<int> expected = answers19200 ? QList<int>{9600, 19200} : QList<int>{9600};
        QCOMPARE(replyBauds, expected);
    }

    // One client at a time: a newer connection takes the line and the older one is closed.
    void newerClientReplacesTheOlder()
    {
        SimBus bus;
        QVERIFY(bus.addDevice("kx310", 1, 9600));
        QVERIFY(bus.startTcp());
        auto first = connectTo(bus);
        QVERIFY(first);
        send(*first, kRead1);
        QCOMPARE(receive(*first, 9, 2000).size(), 9);

        auto second = connectTo(bus);
        QVERIFY(second);
        send(*second, kRead1);
        const QByteArray reply = receive(*second, 9, 2000);
        QCOMPARE(reply.size(), 9);
        QCOMPARE(reply.left(3), QByteArray::fromHex("010404"));
        QVERIFY(first->state() == QAbstractSocket::UnconnectedState || first->waitForDisconnected(2000));
        // Counted once the reply is out: a moment after its bytes may have arrived.
        QTRY_COMPARE(bus.counts().repliesSent, 2);
    }

    // Unplugged with a client connected and a reply still owed: stop() returns at once,
    // the client is closed, and the bus serves the same port again.
    void stopWithAClientConnected()
    {
        SimBus bus;
        QVERIFY(bus.addDevice("kx310", 1, 9600));
        QVERIFY(bus.addFault("kx310", 1, Fault{FaultKind::Delay, 1.0, 5000}));
        QVERIFY(bus.startTcp());
        const quint16 port = bus.tcpPort();
        auto client = connectTo(bus);
        QVERIFY(client);
        send(*client, kRead1);
        QCOMPARE(bus.waitForFrames(1, 2000), 1);

        QElapsedTimer t;
        t.start();
        bus.stop();
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!bus.isRunning());
        QVERIFY(client->state() == QAbstractSocket::UnconnectedState || client->waitForDisconnected(2000));

        bus.clearFaults();
        QVERIFY(bus.startTcp(port));
        QCOMPARE(bus.tcpPort(), port);
        auto again = connectTo(bus);
        QVERIFY(again);
        send(*again, kRead1);
        QCOMPARE(receive(*again, 9, 2000).size(), 9);
    }

    // The demo bus behind TCP, as vlmtool --demo runs where there are no pseudo-terminals:
    // the panels' devices answer whatever rate the program's port is set to, and the MZ44
    // takes its configuration commands (heard at 9600, whatever its own rate).
    void demoBusOverTcp()
    {
        std::unique_ptr<SimBus> bus = startDemoBusTcp();
        QVERIFY(bus);
        QVERIFY(bus->portPath().startsWith("tcp://127.0.0.1:"));
        {
            auto port = openPort(bus->portPath(), 9600);
            QVERIFY(port);
            QVERIFY2(kx310::read(*port, kx310::Variant::Plain, 0).ok(), "KX310 at 0, 9600");
            QVERIFY2(mz44::probe(*port, 12), "MZ44 at 12, 19200");
        }
        auto client = connectTo(*bus);
        QVERIFY(client);
        send(*client, "%000C400A00\r");
        QCOMPARE(receive(*client, 4, 2000), QByteArray("!0C\r"));
        QTRY_COMPARE(bus->findDevice("mz44", 12)->baud(), 115200);
        QCOMPARE(bus->frameLog().last().baud, 9600);
    }
};

QTEST_MAIN(TestSimTcp)
#include "tst_simtcp.moc"
