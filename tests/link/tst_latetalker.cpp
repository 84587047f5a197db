// A device that answers every request after its reader has given up: its late replies must
// never be shown as the readings of later requests. The peer here is scripted on its own
// pseudo-terminal from the KX310's read rule (request 01 04 00 00 00 02 CRC; reply 01 04
// 04 T T H H CRC), not our simulator: each reply carries the number of the request it
// answers as its temperature, so a late value shown as a reading is seen for what it is.
#include "devices/kx310.h"
#include "link/checks.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "link/trafficlog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace vlm;

namespace {

using Clock = std::chrono::steady_clock;

// The pseudo-terminal's master side: reads KX310 read requests, answers each one
// `replyAfterMs` after it came, whatever it hears meanwhile.
class LateTalker
{
public:
    explicit LateTalker(int replyAfterMs) : m_replyAfterMs(replyAfterMs)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[256] = {};
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
            || ::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_slavePath = QString::fromLatin1(name);
        // Kept open so that the master never reads EIO between the reader's opens.
        m_keep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        ::tcgetattr(m_keep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_keep, TCSANOW, &tio);
        m_thread = std::thread([this] { run(); });
    }
    ~LateTalker()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_master, m_keep})
            if (fd >= 0)
                ::close(fd);
    }
    QString port() const { return m_slavePath; }
    int requests() const { return m_requests.load(); }

    // The reply to request number `n` (from 1): its temperature register holds n.
    static QByteArray reply(int n)
    {
        QByteArray r = QByteArray::fromHex("010404");
        r.append(char((n >> 8) & 0x7F)).append(char(n & 0xFF)).append(char(0x02)).append(char(0x58));
        appendCrc16(r);
        return r;
    }

private:
    void run()
    {
        QByteArray rx;
        struct Due
        {
            Clock::time_point at;
            QByteArray bytes;
        };
        std::vector<Due> due;
        while (!m_stop) {
            const auto now = Clock::now();
            for (auto it = due.begin(); it != due.end();) {
                if (it->at <= now) {
                    [[maybe_unused]] const ssize_t n = ::write(m_master, it->bytes.constData(), size_t(it->bytes.size()));
                    it = due.erase(it);
                } else {
                    ++it;
                }
            }
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n > 0)
                    rx.append(buf, int(n));
            }
            while (rx.size() >= 8) {
                const QByteArray frame = rx.left(8);
                if (!crc16Matches(frame) || quint8(frame[1]) != 0x04) {
                    rx.remove(0, 1);
                    continue;
                }
                rx.remove(0, 8);
                due.push_back({Clock::now() + std::chrono::milliseconds(m_replyAfterMs), reply(++m_requests)});
            }
        }
    }

    int m_replyAfterMs;
    int m_master = -1;
    int m_keep = -1;
    QString m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};

constexpr int kWaitMs = 500;  // the KX310 read's wait

QString ctlPath()
{
    const QString p = qEnvironmentVariable("VLMCTL");
    return p.isEmpty() ? QStringLiteral("vlmctl") : p;
}

}  // namespace

class TstLateTalker : public QObject
{
    Q_OBJECT

private slots:
    void watchShowsNoLateValue_data();
    void watchShowsNoLateValue();
    void monitorShowsTheLateness();
    void silentTickCostsItsWait();
};

void TstLateTalker::watchShowsNoLateValue_data()
{
    QTest::addColumn<int>("afterTimeoutMs");
    QTest::addColumn<int>("periodMs");
    for (int late : {150, 300, 450, 800})
        for (int period : {0, 500})
            QTest::addRow("%d ms late, period %d", late, period) << late << period;
}

// Every reply comes after its read gave up, so a tick shown good shows a late value: at
// most the first may, before the line knows the device is slow.
void TstLateTalker::watchShowsNoLateValue()
{
    QFETCH(int, afterTimeoutMs);
    QFETCH(int, periodMs);
    LateTalker peer(kWaitMs + afterTimeoutMs);
    QVERIFY(!peer.port().isEmpty());
    QProcess ctl;
    ctl.start(ctlPath(), {"--json", "--lang", "zh", "--port", peer.port(), "--addr", "1", "kx310", "read", "--watch",
                          "--period", QString::number(periodMs)});
    QVERIFY(ctl.waitForStarted());
    // Long enough for the first late reply and five requests after it.
    QTRY_VERIFY_WITH_TIMEOUT(peer.requests() >= 7, 20000);
    ::kill(pid_t(ctl.processId()), SIGINT);
    QVERIFY(ctl.waitForFinished(5000));
    int good = 0;
    int ticks = 0;
    QStringList shown;
    for (const QByteArray &line : ctl.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ++ticks;
        if (o.value("status").toString() == "ok") {
            ++good;
            shown << o.value("values").toObject().value("temperature").toString();
        }
    }
    QVERIFY2(ticks >= 6, qPrintable(QString::number(ticks)));
    QVERIFY2(good <= 1, qPrintable(shown.join(", ")));
}

// The traffic monitor's entries say how late the device answers.
void TstLateTalker::monitorShowsTheLateness()
{
    const int lateMs = kWaitMs + 300;
    LateTalker peer(lateMs);
    auto port = OpenComPort(peer.port(), 9600);
    QVERIFY(port);
    trafficlog::listen();
    const qint64 from = trafficlog::lastSerial();
    resetExchangeCounts();
    for (int i = 0; i < 4; ++i)
        kx310::read(*port, kx310::Variant::Plain, 1);
    // The late bytes of the last read are seen before the next request.
    sendRequest(*port, kx310::readRequest(kx310::Variant::Plain, 1));
    const QList<TrafficEntry> entries = trafficlog::since(from, 100);
    trafficlog::unlisten();
    QList<int> lateness;
    static const QRegularExpression ms(QStringLiteral("迟到：请求后 (\\d+) ms"));
    for (const TrafficEntry &e : entries) {
        if (e.verdict != Verdict::Late)
            continue;
        const auto m = ms.match(e.note);
        QVERIFY2(m.hasMatch(), qPrintable(e.note));
        lateness << m.captured(1).toInt();
    }
    QVERIFY2(lateness.size() >= 2, qPrintable(QString::number(lateness.size())));
    for (int l : lateness)
        QVERIFY2(l >= lateMs && l <= lateMs + 100, qPrintable(QString::number(l)));
    QVERIFY(exchangeCounts().late >= 2);
}

// A device that never answers costs each read its wait and hardly more: nothing is owed
// on a line that has never seen a late byte.
void TstLateTalker::silentTickCostsItsWait()
{
    LateTalker peer(60000);  // never within the test
    auto port = OpenComPort(peer.port(), 9600);
    QVERIFY(port);
    for (int baud : {9600, 4800, 9600, 2400}) {
        QVERIFY(port->setBaud(baud));
        QElapsedTimer t;
        t.start();
        QVERIFY(!kx310::read(*port, kx310::Variant::Plain, 1).ok());
        QVERIFY2(t.elapsed() <= kWaitMs + 15, qPrintable(QString::number(t.elapsed())));
    }
}

QTEST_GUILESS_MAIN(TstLateTalker)
#include "tst_latetalker.moc"
