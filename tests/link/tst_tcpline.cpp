// Lines behind a serial device server (tcp://HOST:PORT): panels, the address search and
// vlmctl through a TCP bridge in front of the simulator, and a dropped connection that
// recovers like an unplugged adapter.
#include "link/comport.h"
#include "panels/devicepanel.h"
#include "panels/switch/switchpanel.h"
#include "panels/temperature/kx310dlg.h"
#include "devices/kx310.h"
#include "sim/tcpbridge.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include "link/checks.h"

#include <QElapsedTimer>
#include <QComboBox>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vlm;

namespace {
// Widget ids the tests pass to PanelDriver; FirstRate is the first of eight consecutive rate check
// boxes, since the loop in searchOverAddressesOnly reads ids FirstRate to FirstRate + 7.
constexpr int Address = 1003, Period = 1006, Search = 1004, Good = 1007, Failed = 1008;
constexpr int FirstRate = 1102;

// Reads a counter label as a number; text that is not an integer reads as 0, so a waitFor on it
// simply keeps waiting.
int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }

// A non-empty environment variable wins; otherwise the program is looked for one directory above
// the test binary, e.g. VLMCTL unset gives the application directory plus "/../vlmctl".
QString program(const char *env, const char *name)
{
    const QByteArray v = qgetenv(env);
    return v.isEmpty() ? QCoreApplication::applicationDirPath() + "/../" + name : QString::fromLocal8Bit(v);
}

// The simulator with a device server in front of it.
struct TcpFixture
{
    explicit TcpFixture(std::initializer_list<SimFixture::Dev> devices, int serverBaud) : sim(devices)
    {
        // The bridge is started only when the simulator came up, so ok is false on either failure
        // and every test checks it before opening a panel.
        ok = sim.ok() && bridge.start(sim.bus.slavePath(), serverBaud);
    }
    QString port() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(bridge.port()); }
    SimFixture sim;
    sim::TcpBridge bridge;
    bool ok = false;
};
// A device server on a jittery link: each KX310 read (01 04 00 00 00 02 CRC) is answered
// 01 04 04 00 FA 02 58 CRC (25.0 ℃, 60.0 %RH), in three pieces `pauseMs` apart.
class JitteryServer
{
public:
    // Binds to loopback port 0 so the system picks a free port, then reads it back with
    // getsockname; on any failure it returns before the thread starts and m_port stays 0.
    explicit JitteryServer(int pauseMs) : m_pauseMs(pauseMs)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Setting m_stop ends serve within one 20 ms poll, or after the pieces of a reply already
    // being written, since the write loop checks m_stop between pieces.
    ~JitteryServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    QString port() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }

private:
    // Serves one client at a time: polls for a connection, reads until the client closes, and
    // answers every 8 received bytes (the length of the read request) with the reply cut into
    // 3-byte pieces.
    void serve()
    {
        QByteArray reply = QByteArray::fromHex("01040400FA0258");
        // With the CRC the reply is 9 bytes, so it goes out as 3 + 3 + 3 with two pauses: for 150
        // ms the last byte leaves about 300 ms after the first.
        appendCrc16(reply);
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short poll timeout lets the loop notice m_stop instead of blocking in accept.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(m_listen, nullptr, nullptr);
            QByteArray rx;
            while (!m_stop && c >= 0) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0)
                    continue;
                char buf[64];
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                rx.append(buf, int(n));
                // Request contents are never checked; bytes short of a whole 8 stay in rx until
                // the rest arrives.
                while (rx.size() >= 8) {
                    rx.remove(0, 8);
                    for (int at = 0; at < reply.size() && !m_stop; at += 3) {
                        if (at > 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
                        [[maybe_unused]] const ssize_t w = ::write(c, reply.constData() + at, 3);
                    }
                }
            }
            if (c >= 0)
                ::close(c);
        }
    }
    int m_pauseMs;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
}  // namespace

class TestTcpLine : public QObject
{
    Q_OBJECT
    PromptRecorder prompts;

private slots:
    void init() { prompts.messages.clear(); }

    void portNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("address and port") << "tcp://192.168.1.20:4001" << true << "192.168.1.20" << 4001;
        QTest::newRow("host name, upper case scheme") << " TCP://gateway.local:502 " << true << "gateway.local" << 502;
        QTest::newRow("no port") << "tcp://gateway" << true << "" << 0;
        QTest::newRow("port 0") << "tcp://gateway:0" << true << "" << 0;
        QTest::newRow("port too large") << "tcp://gateway:70000" << true << "" << 0;
        QTest::newRow("a path after it") << "tcp://gateway:4001/x" << true << "" << 0;
        QTest::newRow("serial device") << "/dev/ttyUSB0" << false << "" << 0;
        QTest::newRow("Windows port") << "COM3" << false << "" << 0;
    }
    void portNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, tcp);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString gotHost = QStringLiteral("unset");
        // Non-default starting values, so the comparisons show the function wrote host and port
        // instead of leaving them untouched.
        quint16 gotPort = 1;
        QCOMPARE(isTcpPortName(name, &gotHost, &gotPort), tcp);
        if (!tcp)
            return;
        QCOMPARE(gotHost, host);
        QCOMPARE(int(gotPort), port);
    }

    // Nobody listening, or a name that is not one: the port cannot be opened, at once.
    void unreachableServerIsAPortError()
    {
        QElapsedTimer t;
        t.start();
        // Nothing listens on loopback port 1 here, and the second name has no port; the 2.5 s
        // bound checks both failures return without a long connect wait.
        QVERIFY(!openPort(QStringLiteral("tcp://127.0.0.1:1"), 9600));
        QVERIFY(!openPort(QStringLiteral("tcp://127.0.0.1"), 9600));
        QVERIFY(t.elapsed() < 2500);
    }

    // Polling through the server, the connection dropped (server restart, cable), and
    // readings resuming by themselves on a new connection.
    void pollingSurvivesADroppedConnection()
    {
        TcpFixture f({{"kx310", 1, 9600}}, 9600);
        QVERIFY(f.ok);
        auto p = openPanel<CKx310Dlg>(f.port());
        PanelDriver d(p.get());
        d.type(Address, "1");
        d.type(Period, "50");
        // Starts polling at address 1 every 50 ms; three good readings show the path through the
        // bridge works before the drop.
        d.click(CKx310Dlg::PlainButtonId);
        QVERIFY(waitFor([&] { return count(d, Good) >= 3; }, 5000));
        // The first frame the simulator heard must be the read request, byte for byte.
        QCOMPARE(f.sim.framesHex().first(), QString("01040000000271cb"));
        QVERIFY(!d.text(CKx310Dlg::TemperatureId).isEmpty());
        QCOMPARE(count(d, Failed), 0);

        auto *state = p->findChild<QLabel *>(QStringLiteral("lineState"));
        QVERIFY(state);
        // Closing the bridge's client side must bring up the panel's lineState label with the
        // port-gone text, and it must hide again once readings resume without any click.
        f.bridge.dropClient();
        QVERIFY(waitFor([&] { return !state->isHidden(); }, 3000));
        QCOMPARE(state->text(), portGoneMessage());
        const int good = count(d, Good);
        QVERIFY(waitFor([&] { return count(d, Good) >= good + 3; }, 6000));
        QVERIFY(state->isHidden());
        // Two connections: the first one and the one the panel opened to recover.
        QCOMPARE(f.bridge.connections(), 2);
        // A second click stops polling; no message may have been raised during the drop or the
        // recovery.
        d.click(CKx310Dlg::PlainButtonId);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The rate is the server's business: a search over addresses at one rate works, a
    // search over several rates is refused before anything is sent.
    void searchOverAddressesOnly()
    {
        TcpFixture f({{"mz44", 5, 9600}}, 9600);
        QVERIFY(f.ok);
        auto p = openPanel<CMz44Dlg>(f.port());
        PanelDriver d(p.get());
        // The first click is refused with a message, nothing reaches the simulator within 200 ms,
        // and the Search button keeps its idle text.
        QCOMPARE(prompts.clickForMessage(d, Search), QString("网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址"));
        QCOMPARE(f.sim.bus.waitForFrames(1, 200), 0);
        QCOMPARE(d.text(Search), QString("搜索参数"));

        // Leaves only the box labelled 9600 ticked among the eight rate boxes, so the search runs
        // over addresses at one rate.
        for (int i = 0; i < 8; ++i)
            d.tick(FirstRate + i, d.find<QCheckBox>(FirstRate + i)->text() == "9600");
        // At one rate the search finds the device at address 5 and copies that address into the
        // Address field.
        QCOMPARE(prompts.clickForMessage(d, Search), QString("产品参数为：波特率9600地址5"));
        QCOMPARE(d.text(Address), QString("5"));
    }

    // vlmctl reads through vlmsim --tcp, and refuses a search over rates there.
    // A reply in pieces 150 ms apart is whole on a tcp:// line (300 ms allowed by default),
    // broken off where the line's gap is set below the pause; vlmctl --gap sets it too.
    void replyInPiecesOverTheNetwork_data()
    {
        QTest::addColumn<int>("gapMs");  // 0: the default
        QTest::addColumn<bool>("whole");
        QTest::newRow("default") << 0 << true;
        QTest::newRow("gap 100") << 100 << false;
        QTest::newRow("gap 1000") << 1000 << true;
    }
    void replyInPiecesOverTheNetwork()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, whole);
        // Pieces 150 ms apart: a 100 ms gap cuts the reply after its first piece, while the
        // default or 1000 ms waits long enough for all three.
        JitteryServer server(150);
        // The gap is kept per line name and 0 means the default, so it is set before the port
        // opens and reset to 0 afterwards, leaving vlmctl to rely on its own --gap.
        setLineGapMs(server.port(), gapMs);
        {
            auto port = openPort(server.port(), 9600);
            QVERIFY(port);
            QCOMPARE(port->replyGapMs(), gapMs > 0 ? gapMs : ComPort::TcpGapMs);
            const OpResult r = kx310::read(*port, kx310::Variant::Plain, 1);
            QCOMPARE(r.ok(), whole);
            if (whole)
                QCOMPARE(r.value("temperature"), QString("25.0"));
        }
        setLineGapMs(server.port(), 0);
        QProcess p;
        QStringList args{"--port", server.port(), "--addr", "1", "kx310", "read"};
        if (gapMs > 0)
            args << "--gap" << QString::number(gapMs);
        p.start(program("VLMCTL", "vlmctl"), args);
        QVERIFY(p.waitForFinished(10000));
        // vlmctl exits 0 on a whole reply and 1 when the read fails.
        QCOMPARE(p.exitCode(), whole ? 0 : 1);
    }

    // The gap field shows for a tcp:// line only, and sets that line's gap.
    void panelSetsTheLinesGap()
    {
        CKx310Dlg dlg(nullptr);
        dlg.show();
        auto *gap = dlg.findChild<QSpinBox *>("replyGap");
        QVERIFY(gap);
        auto *port = dlg.findChild<QComboBox *>("1000");
        port->setEditText(QStringLiteral("/dev/ttyS9"));
        QVERIFY(!gap->isVisible());
        const QString line = QStringLiteral("tcp://127.0.0.1:4001");
        port->setEditText(line);
        QVERIFY(gap->isVisible());
        QCOMPARE(gap->value(), ComPort::TcpGapMs);
        gap->setValue(800);
        // Changing the spin box stores the line's gap at once; resetting it keeps later tests on
        // the default.
        QCOMPARE(lineGapMs(line), 800);
        setLineGapMs(line, 0);
    }

    void vlmctlThroughVlmsim()
    {
        QProcess sim;
        sim.start(program("VLMSIM", "vlmsim"), {"kx310:1:9600", "mz44:3:9600", "--tcp", "0"});
        QVERIFY(sim.waitForStarted());
        QString port;
        QVERIFY(waitFor([&] {
            while (sim.canReadLine()) {
                const QString l = QString::fromUtf8(sim.readLine()).trimmed();
                if (l.startsWith("TCP "))
                    port = l.mid(4);
            }
            return !port.isEmpty();
        }, 5000));
        QVERIFY2(port.startsWith("tcp://127.0.0.1:"), qPrintable(port));

        // Runs vlmctl on that line and returns stdout followed by stderr, handing the exit code
        // back through code.
        auto ctl = [&](const QStringList &args, int *code) {
            QProcess p;
            p.start(program("VLMCTL", "vlmctl"), QStringList{"--port", port} + args);
            p.waitForFinished(20000);
            *code = p.exitCode();
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        };
        int code = -1;
        QString out = ctl({"--addr", "1", "kx310", "read"}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(out.startsWith("temperature="), qPrintable(out));
        out = ctl({"mz44", "search", "--rates", "9600"}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("baud=9600 address=3"), qPrintable(out));
        out = ctl({"mz44", "search", "--rates", "4800,9600"}, &code);
        QCOMPARE(code, 2);
        QVERIFY2(out.contains("tcp:// 线路的波特率在串口服务器上设置"), qPrintable(out));
        // vlmsim must end on terminate with exit code 0.
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
    }
};

QTEST_MAIN(TestTcpLine)
#include "tst_tcpline.moc"
