// The simulated bus itself: frames are written to the slave side as literal bytes and the
// replies compared byte for byte.
#include "sim/demobus.h"
#include "sim/simbus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

using namespace vlm::sim;

namespace {

// Qt's fromHex skips characters that are not hex digits, so the spaced strings used below, such as
// "01 04 00", become one byte per digit pair.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Turns a numeric rate into the termios speed constant; any rate not listed gives B0. Every rate
// the tests open a Line at (2400, 4800, 9600, 19200) is in the list.
speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    }
    return B0;
}

// The program's end of the line, with nothing but POSIX calls.
class Line
{
public:
    // Opens non-blocking, so reads never hang and waiting is done with poll in receive; O_NOCTTY
    // keeps the port from becoming the process's controlling terminal. If open fails, m_fd stays
    // -1, isOpen() reports false and no rate is set.
    Line(const QString &path, int baud)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0)
            setBaud(baud);
    }
    // Closes only a descriptor that was actually opened.
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    // Raw mode turns off the line discipline's echo and character translation, so bytes such as
    // the carriage return that ends the ASCII commands pass through unchanged. Both directions get
    // the same speed, the change applies at once, and the final flush drops anything queued at the
    // old rate so it cannot show up in the next receive. Return values are not checked.
    void setBaud(int baud)
    {
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, speedOf(baud));
        ::cfsetospeed(&tio, speedOf(baud));
        ::tcsetattr(m_fd, TCSANOW, &tio);
        ::tcflush(m_fd, TCIOFLUSH);
    }

    // One write call must take the whole frame; a short or failed write makes the comparison fail.
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }

    // Whatever arrives until `count` bytes are in or `timeoutMs` has passed.
    QByteArray receive(int count, int timeoutMs)
    {
        // Returns at most `count` bytes and fewer if time runs out; an empty result means nothing
        // arrived.
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < count) {
            // The time left is recomputed on each pass, so repeated short polls cannot stretch the
            // total wait beyond `timeoutMs`.
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the time check ends the
            // loop once the budget is used up.
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[256];
            // Reads no more than is still missing, so bytes after the first `count` stay queued
            // for the next call. For example, with count 9 and 4 bytes already in, at most 5 are
            // read.
            const ssize_t n = ::read(m_fd, buf, size_t(std::min<qsizetype>(sizeof buf, count - out.size())));
            if (n > 0)
                out.append(buf, int(n));
        }
        return out;
    }

    // A reply of the expected size and whatever trails it closely; with nothing expected,
    // whatever comes within 200 ms.
    QByteArray reply(int expectedSize)
    {
        // For an expected silence, one 200 ms window for even a single byte; any stray byte makes
        // the result non-empty and the comparison fail.
        if (expectedSize == 0)
            return receive(1, 200);
        // After the expected bytes, a 30 ms look for one more byte catches a reply that is longer
        // than expected. Only one surplus byte is taken, which is enough to make the comparison
        // fail.
        QByteArray out = receive(expectedSize, 1000);
        return out + receive(1, 30);
    }

private:
    // -1 while no descriptor is open.
    int m_fd = -1;
};

// The read request sent to the kx310 at address 1 in most tests below.
const QByteArray kKxRequest = hex("01 04 00 00 00 02 71 CB");
// The reply a kx310 at address 1 gives after setFixed(0x8005, 0x0258).
const QByteArray kKxReply = hex("01 04 04 80 05 02 58 C2 DF");  // -0.5 degC, 60.0 %RH

// The replies the bus reports, as the bus thread reports them.
class ReplyRecorder
{
public:
    // The observer is called on the bus thread, so the list is guarded by the mutex. The lambda
    // holds `this`, which is why the destructor has to unhook it.
    explicit ReplyRecorder(SimBus &bus) : m_bus(bus)
    {
        bus.setReplyObserver([this](const SentReply &r) {
            std::lock_guard lock(m_mutex);
            m_replies.append(r);
        });
    }
    // Clears the observer before the recorder goes away, so the bus thread cannot call into a dead
    // object. Recorders are locals, so they are destroyed before cleanup() resets the bus.
    ~ReplyRecorder() { m_bus.setReplyObserver({}); }
    // Returns a copy taken under the lock. Callers poll it with QTRY_COMPARE because replies are
    // reported on another thread, after the bytes have gone out.
    QList<SentReply> replies() const
    {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }

private:
    // Held by reference; the bus must outlive the recorder.
    SimBus &m_bus;
    // Mutable so that the const replies() can lock it.
    mutable std::mutex m_mutex;
    // Replies in the order the bus reported them.
    QList<SentReply> m_replies;
};

}  // namespace

// Each test function, and each data row of it, gets a new SimBus from init(); cleanup() destroys
// it, which stops it and closes its port. Tests that start the bus talk to it through a Line
// opened at portPath().
class TstSimBus : public QObject
{
    Q_OBJECT

    // A KX310 at address 1 reading -0.5 degC and 60.0 %RH, with `fault`, on the started bus.
    bool startKxWith(const Fault &fault)
    {
        // Same kx310 setup as the other tests, so kKxRequest gets kKxReply.
        m_bus->addDevice("kx310", 1, 9600);
        m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
        // The fault is added before the bus starts. Because of the &&, start() is not called if
        // addFault refuses the fault.
        return m_bus->addFault("kx310", 1, fault) && m_bus->start();
    }

private slots:
    // A fresh bus per row keeps devices, faults, counts and logs from leaking between rows.
    void init() { m_bus = std::make_unique<SimBus>(); }
    void cleanup() { m_bus.reset(); }

    void answersOnlyAtItsOwnBaud_data();
    void answersOnlyAtItsOwnBaud();
    void registerCounts_data();
    void registerCounts();
    void faultsChangeTheReply_data();
    void faultsChangeTheReply();
    void replyFaultTransforms_data();
    void replyFaultTransforms();
    void delayFaultHoldsTheReply();
    void lateFaultHoldsTheReply();
    void splitReplyComesByteByByte();
    void trickledReplyIsWhole();
    void endlessTalkerRepeatsUntilCleared();
    void countsTheFaultsItFired_data();
    void countsTheFaultsItFired();
    void oneFaultAFrame();
    void silenceBetweenFrames_data();
    void silenceBetweenFrames();
    void wireTimingTakesTheLineTime_data();
    void wireTimingTakesTheLineTime();
    void collide_data();
    void collide();
    void devicesAtOneAddressCollide_data();
    void devicesAtOneAddressCollide();
    void mz21WritesNeedTheEnable();
    void mz21BaudChange();
    void mz44Commands_data();
    void mz44Commands();
    void deviceOptions_data();
    void deviceOptions();
    void demoBusMz44TakesConfiguration();
    void frameLogKeepsWhatReachedTheLine();
    void frameLogKeepsTheLatest();
    void restartOnTheSameLink();
    void startLeavesARealFileAlone();
    void programServesAndLogs();
    void programSummarisesOnInterrupt();
    void programRejectsBadArguments_data();
    void programRejectsBadArguments();

private:
    // Owned by the fixture and replaced for every row.
    std::unique_ptr<SimBus> m_bus;
};

// The device always runs at 9600. The line runs at the row's rate, and the last row keeps the rate
// but asks for another address.
void TstSimBus::answersOnlyAtItsOwnBaud_data()
{
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // Only a request at the device's own rate and address gets an answer.
    QTest::newRow("own rate") << 9600 << kKxRequest << kKxReply;
    QTest::newRow("faster line") << 19200 << kKxRequest << QByteArray();
    QTest::newRow("slower line") << 2400 << kKxRequest << QByteArray();
    QTest::newRow("other address") << 9600 << hex("02 04 00 00 00 02 71 F8") << QByteArray();
}

void TstSimBus::answersOnlyAtItsOwnBaud()
{
    QFETCH(int, lineBaud);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    QVERIFY(m_bus->start());
    // The line runs at the row's rate, which may differ from the device's.
    Line line(m_bus->portPath(), lineBaud);
    QVERIFY(line.isOpen());

    line.send(request);
    // For the rows that expect silence, reply(0) waits 200 ms for any byte.
    QCOMPARE(line.reply(reply.size()), reply);
    // The frame is logged even when no device answers it.
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    const ReceivedFrame logged = m_bus->frameLog().at(0);
    QCOMPARE(logged.bytes, request);
    // The log records the rate the line ran at, not the device's rate.
    QCOMPARE(logged.baud, lineBaud);
}

// replyAddress -1 rows expect the reply to come from the requested address 1; the row with 7
// expects a reply that starts with 07 to the same address-1 request.
void TstSimBus::registerCounts_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("replyAddress");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // The kx310 answers only the two-register read; a request for three gets no reply.
    QTest::newRow("kx310, two registers") << "kx310" << -1 << kKxRequest << kKxReply;
    QTest::newRow("kx310 ignores three") << "kx310" << -1 << hex("01 04 00 00 00 03 B0 0B") << QByteArray();
    QTest::newRow("kx310 from another address")
        << "kx310" << 7 << kKxRequest << hex("07 04 04 80 05 02 58 A4 DF");
    // -1.00 degC dew point
    QTest::newRow("v63, three registers")
        << "kx310v63" << -1 << hex("01 04 00 00 00 03 B0 0B") << hex("01 04 06 80 05 02 58 80 64 53 13");
    // Two-register reads give the v63 the same reply as a plain kx310.
    QTest::newRow("v63, two registers") << "kx310v63" << -1 << kKxRequest << kKxReply;
}

void TstSimBus::registerCounts()
{
    QFETCH(QString, model);
    QFETCH(int, replyAddress);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    // addDevice returns the device it made, or null; QVERIFY stops the row if that happens.
    SimDevice *dev = m_bus->addDevice(model, 1, 9600);
    QVERIFY(dev);
    if (auto *v63 = dynamic_cast<Kx310V63Device *>(dev))
        v63->setFixed(0x8005, 0x0258, 0x8064);
    else
        static_cast<Kx310Device *>(dev)->setFixed(0x8005, 0x0258);
    static_cast<Kx310Device *>(dev)->setReplyAddress(replyAddress);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    line.send(request);
    QCOMPARE(line.reply(reply.size()), reply);
}

// Fault kinds travel as int and are cast back to FaultKind in the test. A share of 0.0 never fires
// and 1.0 fires on every reply.
void TstSimBus::faultsChangeTheReply_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("share");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    const int silence = int(FaultKind::Silence);
    const int wrongCheck = int(FaultKind::WrongCheck);
    const int shortReply = int(FaultKind::ShortReply);
    const int extra = int(FaultKind::ExtraBytes);
    QTest::newRow("share 0 never hits") << "kx310" << silence << 0.0 << kKxRequest << kKxReply;
    QTest::newRow("silence") << "kx310" << silence << 1.0 << kKxRequest << QByteArray();
    // The Modbus wrong-check row keeps the reply but changes its final byte, from DF to 20.
    QTest::newRow("wrong crc") << "kx310" << wrongCheck << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58 C2 20");
    QTest::newRow("short") << "kx310" << shortReply << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58");
    QTest::newRow("extra") << "kx310" << extra << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58 C2 DF AA 55 FF");
    // On the ASCII mz44, the checked end is the trailing carriage return, which the fault replaces
    // with X.
    QTest::newRow("ascii wrong end") << "mz44" << wrongCheck << 1.0 << QByteArray("$016\r") << QByteArray("!800100X");
    QTest::newRow("ascii short") << "mz44" << shortReply << 1.0 << QByteArray("$016\r") << QByteArray("!80010");
    QTest::newRow("ascii silence") << "mz44" << silence << 1.0 << QByteArray("$016\r") << QByteArray();
    QTest::newRow("other address") << "kx310" << int(FaultKind::OtherAddress) << 1.0 << kKxRequest
                                   << hex("02 04 04 80 05 02 58 F1 DF");
    QTest::newRow("ascii non-hex") << "mz44" << int(FaultKind::NonHex) << 1.0 << QByteArray("$016\r")
                                   << QByteArray("!zzzz00\r");
}

// Unlike startKxWith, the fault here is added to a bus that is already running.
void TstSimBus::faultsChangeTheReply()
{
    QFETCH(QString, model);
    QFETCH(int, kind);
    QFETCH(double, share);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimDevice *dev = m_bus->addDevice(model, 1, 9600);
    QVERIFY(dev);
    if (auto *kx = dynamic_cast<Kx310Device *>(dev))
        kx->setFixed(0x8005, 0x0258);
    if (auto *mz = dynamic_cast<Mz44Device *>(dev))
        mz->setInputWord(0x8001);
    QVERIFY(m_bus->start());
    QVERIFY(m_bus->addFault(model, 1, Fault{FaultKind(kind), share}));
    Line line(m_bus->portPath(), 9600);
    line.send(request);
    QCOMPARE(line.reply(reply.size()), reply);

    // After clearFaults, the same request gets a full reply again: 9 bytes from the kx310, 8
    // ("!800100\r") from the mz44. Only the length is compared.
    m_bus->clearFaults();
    line.send(request);
    QCOMPARE(line.reply(model == "kx310" ? 9 : 8).size(), model == "kx310" ? 9 : 8);
}

// Calls applyReplyFault directly on reply bytes, with no bus or line involved. An empty `changed`
// means the function must report no change and leave the bytes as they were. Kinds are given by
// name and parsed with faultKindFromName.
void TstSimBus::replyFaultTransforms_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("changed");  // empty: left alone
    const QByteArray none;
    // Modbus: the field changes and the CRC is made good again.
    QTest::newRow("modbus other address") << "kx310" << "otheraddress" << kKxReply << hex("02 04 04 80 05 02 58 F1 DF");
    // The address is raised by one and wraps from FF to 00; the two CRC bytes are recomputed.
    QTest::newRow("modbus address FF wraps")
        << "kx310" << "otheraddress" << hex("FF 04 04 80 05 02 58 DD 10") << hex("00 04 04 80 05 02 58 D2 1F");
    QTest::newRow("modbus other function") << "kx310" << "otherfunction" << kKxReply << hex("01 05 04 80 05 02 58 C3 0E");
    QTest::newRow("modbus bad count, 04") << "kx310" << "badcount" << kKxReply << hex("01 04 05 80 05 02 58 FF 1F");
    QTest::newRow("modbus bad count, mz21 read")
        << "mz21" << "badcount" << hex("03 04 02 3F 00 D1 00") << hex("03 04 03 3F 00 80 C0");
    QTest::newRow("modbus exception, other address")
        << "mz21" << "otheraddress" << hex("03 83 01 21 30") << hex("04 83 01 90 F1");
    QTest::newRow("modbus exception, other function")
        << "mz21" << "otherfunction" << hex("03 83 01 21 30") << hex("03 84 01 23 00");
    // Exception replies and function 05 replies carry no count byte, so badcount has nothing to
    // change.
    QTest::newRow("modbus exception has no count") << "mz21" << "badcount" << hex("03 83 01 21 30") << none;
    QTest::newRow("modbus 05 has no count") << "mz21" << "badcount" << hex("03 05 02 00 01 00 CC") << none;
    QTest::newRow("modbus has no hex text") << "kx310" << "nonhex" << kKxReply << none;
    QTest::newRow("modbus wrong check") << "kx310" << "wrongcheck" << kKxReply << hex("01 04 04 80 05 02 58 C2 20");
    QTest::newRow("modbus short") << "kx310" << "short" << kKxReply << hex("01 04 04 80 05 02 58");
    QTest::newRow("modbus extra") << "mz21" << "extra" << hex("03 83 01 21 30") << hex("03 83 01 21 30 AA 55 FF");
    QTest::newRow("delay changes no byte") << "kx310" << "delay" << kKxReply << none;
    // ASCII
    QTest::newRow("ascii other address") << "mz44" << "otheraddress" << QByteArray("!1A\r") << QByteArray("!1B\r");
    // On ASCII the refusal's address field goes from FF to 00 in the same way as a Modbus address.
    QTest::newRow("ascii refusal, address FF") << "mz44" << "otheraddress" << QByteArray("?FF\r") << QByteArray("?00\r");
    // The input reply carries no address field, so otheraddress leaves it alone.
    QTest::newRow("ascii inputs name no address") << "mz44" << "otheraddress" << QByteArray("!800100\r") << none;
    QTest::newRow("ascii has no function") << "mz44" << "otherfunction" << QByteArray("!1A\r") << none;
    QTest::newRow("ascii has no count") << "mz44" << "badcount" << QByteArray("!800100\r") << none;
    QTest::newRow("ascii non-hex inputs") << "mz44" << "nonhex" << QByteArray("!A5A500\r") << QByteArray("!zzzz00\r");
    QTest::newRow("ascii non-hex address") << "mz44" << "nonhex" << QByteArray("!1A\r") << QByteArray("!zz\r");
    QTest::newRow("ascii wrong end") << "mz44" << "wrongcheck" << QByteArray("!1A\r") << QByteArray("!1AX");
    // 0x7E replies: the address check follows the address, the command needs none.
    QTest::newRow("0x7E other address") << "vr40" << "otheraddress" << hex("7E 00 01 00 58 9D") << hex("7E 00 02 00 58 9E");
    // An address that changes from 7D 5D to 7D 5E shows that the fault works on the unstuffed
    // value and stuffs it again.
    QTest::newRow("0x7E other address, stuffed")
        << "vr40" << "otheraddress" << hex("7E 00 7D 5D 00 58 19") << hex("7E 00 7D 5E 00 58 1A");
    QTest::newRow("0x7E other code") << "vr40" << "otherfunction" << hex("7E 00 01 00 58 9D") << hex("7E 00 01 00 59 9D");
    QTest::newRow("0x7E has no length") << "vr40" << "badcount" << hex("7E 00 01 00 58 9D") << none;
    QTest::newRow("0x7E two-unit other address")
        << "vr40nx" << "otheraddress" << hex("7E 00 01 00 00 58 00 00 9D") << hex("7E 00 02 00 00 58 00 00 9E");
    QTest::newRow("0x7E two-unit other command")
        << "vr40nx" << "otherfunction" << hex("7E 00 01 00 00 58 00 00 9D") << hex("7E 00 01 00 01 58 00 00 9D");
    QTest::newRow("checksum frame of the family, other command")
        << "vr40" << "otherfunction" << hex("14 3E 00 01 00 00 02 01 23 FF 9A") << hex("14 3E 00 01 01 00 02 01 23 FF 99");
    // Timing-only faults act when the bytes are sent, so applyReplyFault leaves the bytes
    // untouched for each of them.
    for (const char *kind : {"late", "split", "trickle", "endless"})
        QTest::newRow(qPrintable(QStringLiteral("%1 changes no byte").arg(kind))) << "kx310" << kind << kKxReply << none;
}

// The device comes from createDevice and is never added to a bus; only its model matters to
// applyReplyFault.
void TstSimBus::replyFaultTransforms()
{
    QFETCH(QString, model);
    QFETCH(QString, kind);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, changed);
    const std::unique_ptr<SimDevice> dev = createDevice(model, 1, 9600);
    const std::optional<FaultKind> k = faultKindFromName(kind);
    QVERIFY(dev && k);
    QByteArray bytes = reply;
    // The return value must be true exactly when the row expects a change.
    QCOMPARE(applyReplyFault(*dev, *k, bytes), !changed.isEmpty());
    // Comparing hex text gives a readable difference when the test fails.
    QCOMPARE(bytes.toHex(' '), (changed.isEmpty() ? reply : changed).toHex(' '));
}

void TstSimBus::delayFaultHoldsTheReply()
{
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    // Third field: the delay in milliseconds.
    QVERIFY(m_bus->addFault("kx310", 1, Fault{FaultKind::Delay, 1.0, 300}));
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    // Nothing may arrive within the first 150 ms of the 300 ms hold.
    QCOMPARE(line.receive(9, 150), QByteArray());
    QCOMPARE(line.receive(9, 1000), kKxReply);
    // 10 ms of slack below the 300 ms delay allows for timer granularity.
    QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
}

void TstSimBus::lateFaultHoldsTheReply()
{
    // A 200 ms late fault on a running kx310.
    QVERIFY(startKxWith(Fault{FaultKind::Late, 1.0, 200}));
    ReplyRecorder recorder(*m_bus);
    Line line(m_bus->portPath(), 9600);
    line.send(kKxRequest);
    // 120 ms is well inside the 200 ms hold, so the line must still be quiet.
    QCOMPARE(line.receive(9, 120), QByteArray());
    QCOMPARE(line.receive(9, 1000), kKxReply);
    // The recorder learns of the reply on the bus thread, so the count is polled.
    QTRY_COMPARE(recorder.replies().size(), 1);  // announced just after the bytes went out
    QCOMPARE(recorder.replies().at(0).faults, QStringList{"late"});
}

void TstSimBus::splitReplyComesByteByByte()
{
    QVERIFY(startKxWith(Fault{FaultKind::Split}));
    ReplyRecorder recorder(*m_bus);
    Line line(m_bus->portPath(), 9600);
    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    // With the split fault, only the first byte arrives before the gap.
    QCOMPARE(line.receive(9, 100), kKxReply.left(1));
    // The second byte follows after the gap.
    QCOMPARE(line.receive(1, 1000), kKxReply.mid(1, 1));
    // At least one split gap must have passed, with 10 ms of slack.
    QVERIFY2(clock.elapsed() >= kSplitGapMs - 10, qPrintable(QString::number(clock.elapsed())));
    // A device that hears a new request drops the rest of its reply; the broken-off reply
    // is logged with what went out, and its fault counted.
    m_bus->clearFaults();
    // A new request arrives in the middle of the split reply.
    line.send(kKxRequest);
    QCOMPARE(line.reply(9), kKxReply);
    // Waiting longer than one gap shows that no leftover bytes of the abandoned reply follow.
    QCOMPARE(line.receive(1, kSplitGapMs + 50), QByteArray());
    QTRY_COMPARE(recorder.replies().size(), 2);
    QCOMPARE(recorder.replies().at(0).faults, QStringList{"split"});
    // The broken-off reply is logged with the two bytes that actually went out.
    QCOMPARE(recorder.replies().at(0).bytes, kKxReply.left(2));
    QCOMPARE(recorder.replies().at(1).faults, QStringList());
    // countsSummary gives the frame line first and the fault line second.
    QCOMPARE(countsSummary(m_bus->counts()).value(1), QString("faults fired: split 1"));
}

void TstSimBus::trickledReplyIsWhole()
{
    QVERIFY(startKxWith(Fault{FaultKind::Trickle}));
    ReplyRecorder recorder(*m_bus);
    Line line(m_bus->portPath(), 9600);
    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    // All 9 bytes must arrive, however they are spread out.
    QCOMPARE(line.receive(9, 1000), kKxReply);
    // Eight gaps at the least, however the bytes were read.
    QVERIFY2(clock.elapsed() >= 8 * kTrickleGapUs / 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(recorder.replies().size(), 1);
    QCOMPARE(recorder.replies().at(0).faults, QStringList{"trickle"});
    QCOMPARE(recorder.replies().at(0).bytes, kKxReply);
}

void TstSimBus::endlessTalkerRepeatsUntilCleared()
{
    QVERIFY(startKxWith(Fault{FaultKind::Endless}));
    Line line(m_bus->portPath(), 9600);
    line.send(kKxRequest);
    // Reads 4000 bytes, allowing up to 2 s.
    const QByteArray got = line.receive(4000, 2000);
    QCOMPARE(got.size(), 4000);
    // 4000 is not a multiple of the 9-byte reply, so the expectation is 500 copies (4500 bytes)
    // cut to 4000; this also checks that no bytes are lost or reordered between copies.
    QCOMPARE(got, kKxReply.repeated(500).left(4000));
    m_bus->clearFaults();
    // What was on its way still comes; then the line goes quiet.
    while (!line.receive(4096, 30).isEmpty()) {
    }
    // Once cleared, 100 ms of quiet shows the repeats have stopped.
    QCOMPARE(line.receive(1, 100), QByteArray());
}

// Each row runs three identical exchanges, and `fired` is the expected fault part of the summary.
void TstSimBus::countsTheFaultsItFired_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("fault");  // MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]], or none
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("replyBytes");  // of each of the three replies; 0: none sent
    QTest::addColumn<QString>("fired");
    const QByteArray ascii("$016\r");
    // A row with no fault sends no spec; "none" is what the summary shows when nothing fired.
    QTest::newRow("no fault") << "kx310" << "" << kKxRequest << 9 << "none";
    QTest::newRow("silence withholds") << "kx310" << "kx310:1:silence" << kKxRequest << 0 << "silence 3";
    QTest::newRow("wrong check") << "kx310" << "kx310:1:wrongcheck" << kKxRequest << 9 << "wrongcheck 3";
    // Share 1 and a 20 ms delay.
    QTest::newRow("delay holds back") << "kx310" << "kx310:1:delay:1:20" << kKxRequest << 9 << "delay 3";
    // Drawn, but they changed nothing: not fired.
    QTest::newRow("delay of 0 ms") << "kx310" << "kx310:1:delay:1:0" << kKxRequest << 9 << "none";
    QTest::newRow("non-hex on modbus") << "kx310" << "kx310:1:nonhex" << kKxRequest << 9 << "none";
    QTest::newRow("count on an ascii reply") << "mz44" << "mz44:1:badcount" << ascii << 8 << "none";
    QTest::newRow("ascii non-hex") << "mz44" << "mz44:1:nonhex" << ascii << 8 << "nonhex 3";
}

void TstSimBus::countsTheFaultsItFired()
{
    QFETCH(QString, model);
    QFETCH(QString, fault);
    QFETCH(QByteArray, request);
    QFETCH(int, replyBytes);
    QFETCH(QString, fired);
    QVERIFY(m_bus->addDevice(model, 1, 9600));
    // A fault spec is added before start; nullptr means no error text is collected.
    if (!fault.isEmpty())
        QVERIFY(addFaultSpec(*m_bus, fault, nullptr));
    ReplyRecorder recorder(*m_bus);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    // Three exchanges. For the silence row, reply(0) spends 200 ms per exchange making sure
    // nothing comes.
    for (int i = 0; i < 3; ++i) {
        line.send(request);
        line.reply(replyBytes);
    }
    QTRY_COMPARE(recorder.replies().size(), 3);
    const SimCounts counts = m_bus->counts();
    // Replies sent counts only replies that carried bytes: 3 when the row expects bytes, 0 for the
    // silence row.
    QCOMPARE(countsSummary(counts), (QStringList{QString("frames received 3, replies sent %1").arg(replyBytes ? 3 : 0),
                                                 "faults fired: " + fired}));
    // The log names each fault the counts hold, once.
    qint64 named = 0;
    for (const SentReply &r : recorder.replies())
        named += r.faults.size();
    // Each fault that fired appears in exactly one reported reply, so the names across all replies
    // add up to the fired count.
    QCOMPARE(named, counts.faultsFired());
    // Every fault row here fires on all three replies, so either every reply is clean or none is.
    QCOMPARE(counts.cleanReplies, counts.faultsFired() == 0 ? counts.repliesSent : 0);

    // resetCounts zeroes both the frame and reply totals and the fault tallies.
    m_bus->resetCounts();
    QCOMPARE(countsSummary(m_bus->counts()), (QStringList{"frames received 0, replies sent 0", "faults fired: none"}));
}

// Shares side by side: every frame takes exactly one of two faults of a half each.
void TstSimBus::oneFaultAFrame()
{
    QVERIFY(m_bus->addDevice("kx310", 1, 9600));
    // Two faults of share 0.5 each on the same device.
    QVERIFY(m_bus->addFault("kx310", 1, Fault{FaultKind::WrongCheck, 0.5}));
    QVERIFY(m_bus->addFault("kx310", 1, Fault{FaultKind::ExtraBytes, 0.5}));
    // With this set, each frame takes exactly one of the faults instead of drawing each fault on
    // its own.
    m_bus->setOneFaultAFrame(true);
    ReplyRecorder recorder(*m_bus);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        line.send(kKxRequest);
        line.reply(9);
    }
    // All 40 replies must be reported before they are checked.
    QTRY_COMPARE(recorder.replies().size(), kFrames);
    for (const SentReply &r : recorder.replies())
        QCOMPARE(r.faults.size(), 1);
    const SimCounts counts = m_bus->counts();
    // One fault per frame gives 40 in all.
    QCOMPARE(counts.faultsFired(), kFrames);
    // Both faults must have been chosen at least once, so the selection is not stuck on one of
    // them.
    QVERIFY(counts.faults.value("wrongcheck") > 0 && counts.faults.value("extra") > 0);
}

// Up to 19200 baud, the silence is 3.5 characters of 10 bits: 35 bits / 1200 = 29166.667 us, and
// 35 / 9600 = 3645.833 us. Above that it stays at 1750 us; rate 0 gives 0.
void TstSimBus::silenceBetweenFrames_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("us");
    QTest::newRow("1200") << 1200 << 29166.667;
    QTest::newRow("9600") << 9600 << 3645.833;
    QTest::newRow("19200, the last counted in characters") << 19200 << 1822.917;
    QTest::newRow("38400, fixed from here") << 38400 << 1750.0;
    QTest::newRow("115200") << 115200 << 1750.0;
    QTest::newRow("no rate") << 0 << 0.0;
}

void TstSimBus::silenceBetweenFrames()
{
    QFETCH(int, baud);
    QFETCH(double, us);
    // The tolerance of 0.001 us matches the three decimals in the table; on failure the message
    // shows the computed value.
    QVERIFY2(std::abs(silenceUs(baud) - us) < 0.001, qPrintable(QString::number(silenceUs(baud), 'f', 3)));
}

// The 17 bytes are the 8-byte request plus the 9-byte reply.
void TstSimBus::wireTimingTakesTheLineTime_data()
{
    QTest::addColumn<int>("turnaroundMs");
    QTest::addColumn<double>("wireMs");
    // 17 bytes of 10 bits at 2400 baud (70.8 ms) and 3.5 characters of silence (14.6 ms).
    QTest::newRow("silence only") << 0 << 85.4;
    QTest::newRow("extra turnaround on top") << 40 << 125.4;
}

void TstSimBus::wireTimingTakesTheLineTime()
{
    QFETCH(int, turnaroundMs);
    QFETCH(double, wireMs);
    // The device runs at 2400 so that line time is large enough to measure.
    m_bus->addDevice("kx310", 1, 2400);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    m_bus->setTurnaroundMs(turnaroundMs);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 2400);

    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000), kKxReply);
    const qint64 fast = clock.elapsed();
    // With the default timing there is no line-time wait, so the exchange finishes in under 50 ms.
    QVERIFY2(fast < 50, qPrintable(QString::number(fast)));

    // Switches timing on the running bus; the next exchange must take at least the line time.
    m_bus->setTiming(Timing::Wire);
    clock.restart();
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000), kKxReply);
    // nsecsElapsed keeps the fraction of a millisecond that the expected value needs.
    const double wire = double(clock.nsecsElapsed()) / 1e6;
    // Only a lower bound is checked, since scheduling can only add time.
    QVERIFY2(wire >= wireMs, qPrintable(QString::number(wire)));
}

// `offset` is where the second transmission starts relative to the first. In every row, each
// expected byte is the OR of the bytes that overlap there, such as 80 and 05 giving 85. Where
// neither transmission covers a position, the line holds 00, as in the last row.
void TstSimBus::collide_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("same length") << hex("01 04 80") << hex("01 04 05") << 0 << hex("01 04 85");
    QTest::newRow("second longer") << hex("01 04") << hex("10 20 30") << 0 << hex("11 24 30");
    QTest::newRow("first longer") << hex("01 02 03") << hex("F0") << 0 << hex("F1 02 03");
    QTest::newRow("second starts later") << hex("01 02") << hex("F0 F0") << 1 << hex("01 F2 F0");
    QTest::newRow("after a gap") << hex("01") << hex("02") << 2 << hex("01 00 02");
}

void TstSimBus::collide()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, offset);
    QFETCH(QByteArray, line);
    QCOMPARE(vlm::sim::collide(first, second, offset).toHex(' '), line.toHex(' '));
}

void TstSimBus::devicesAtOneAddressCollide_data()
{
    QTest::addColumn<bool>("wire");
    // A fault of 100 ms (delay) or silence on the v63 only.
    QTest::addColumn<int>("v63Fault");  // -1: none
    QTest::addColumn<QByteArray>("line");
    // Each entry is the reply's hex, or "-" for no bytes, followed by its fault words.
    QTest::addColumn<QStringList>("reported");  // per transmission: hex and fault words
    const QByteArray v63Reply = hex("01 04 04 01 23 03 00 0B 42");
    // The two replies from address 1 laid over each other.
    const QByteArray both = hex("01 04 04 81 27 03 58 CB DF");
    QTest::newRow("fast") << false << -1 << both << QStringList{"01040481270358CBDF collision"};
    QTest::newRow("wire") << true << -1 << both << QStringList{"01040481270358CBDF collision"};
    QTest::newRow("one of them silent") << false << int(FaultKind::Silence) << kKxReply
                                        << QStringList{"- silence", "01040480050258C2DF"};
    // A 100 ms delay moves the v63's reply after the kx310's, so both arrive whole, one after the
    // other.
    QTest::newRow("one of them later")
        << false << int(FaultKind::Delay) << kKxReply + v63Reply
        << QStringList{"01040480050258C2DF", "010404012303000B42 delay"};
}

void TstSimBus::devicesAtOneAddressCollide()
{
    QFETCH(bool, wire);
    QFETCH(int, v63Fault);
    QFETCH(QByteArray, line);
    QFETCH(QStringList, reported);
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    // Two devices of different models both at address 1, so both answer kKxRequest.
    m_bus->addDevice("kx310v63", 1, 9600);
    m_bus->device<Kx310V63Device>("kx310v63", 1)->setFixed(0x0123, 0x0300, 0x0010);
    if (v63Fault >= 0)
        m_bus->addFault("kx310v63", 1, Fault{FaultKind(v63Fault), 1.0, 100});
    m_bus->setTiming(wire ? Timing::Wire : Timing::Fast);
    ReplyRecorder recorder(*m_bus);
    QVERIFY(m_bus->start());
    Line port(m_bus->portPath(), 9600);
    port.send(kKxRequest);
    // Reads exactly as many bytes as the row expects.
    QCOMPARE(port.receive(int(line.size()), 1000).toHex(' '), line.toHex(' '));
    // And nothing else within 150 ms afterwards.
    QCOMPARE(port.receive(1, 150), QByteArray());  // nothing after it

    QStringList got;
    for (const SentReply &r : recorder.replies())
        got << (QString::fromLatin1(r.bytes.isEmpty() ? QByteArray("-") : hexBytes(r.bytes)) + ' ' + r.faults.join(' ')).trimmed();
    QCOMPARE(got, reported);
}

void TstSimBus::mz21WritesNeedTheEnable()
{
    // The mz21 at address 3, 2400 baud.
    auto *dev = static_cast<Mz21Device *>(m_bus->addDevice("mz21", 3, 2400));
    QVERIFY(dev);
    dev->setInputs(0x3F, 0x00);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 2400);
    const QByteArray enable = hex("03 05 6D 2C 72 7B 75 CE");
    const QByteArray enabled = hex("03 05 02 00 01 00 CC");
    const QByteArray read3 = hex("03 04 00 02 00 02 D1 E9");
    const QByteArray writeAddress5 = hex("03 03 00 00 00 05 84 2B");
    const QByteArray refused = hex("03 83 01 21 30");

    line.send(writeAddress5);
    // A write without the enable is refused, and the address stays 3.
    QCOMPARE(line.reply(5), refused);
    QCOMPARE(dev->address(), 3);

    // Any frame between the enable and the write takes the enable away.
    line.send(enable);
    // Here the enable alone is accepted.
    QCOMPARE(line.receive(7, 1000), enabled);
    line.send(read3);
    // The read in between is answered normally, but it uses up the enable.
    QCOMPARE(line.receive(7, 1000), hex("03 04 02 3F 00 D1 00"));
    line.send(writeAddress5);
    QCOMPARE(line.reply(5), refused);
    QCOMPARE(dev->address(), 3);

    // With line timing the reply takes 58 ms; the old address holds until it is out.
    m_bus->setTiming(Timing::Wire);
    line.send(enable);
    QCOMPARE(line.receive(7, 1000), enabled);
    // Clears the log so that waitForFrames(1) counts only the write that follows.
    m_bus->clearLog();
    line.send(writeAddress5);
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    // The write has been received, but the device still has address 3 while its reply is on the
    // line.
    QCOMPARE(dev->address(), 3);
    // The confirmation still comes from address 3.
    QCOMPARE(line.reply(6), hex("03 03 00 05 30 63"));
    // Once the reply is out, the address becomes 5; this is polled because it happens on the bus
    // thread.
    QTRY_COMPARE(dev->address(), 5);

    line.send(read3);
    // The old address no longer answers.
    QCOMPARE(line.reply(0), QByteArray());
    // The same read sent to address 5 gets the answer.
    line.send(hex("05 04 00 02 00 02 D1 8F"));
    QCOMPARE(line.receive(7, 1000), hex("05 04 02 3F 00 59 00"));
}

void TstSimBus::mz21BaudChange()
{
    // The same mz21 at address 3, this time at 9600.
    auto *dev = static_cast<Mz21Device *>(m_bus->addDevice("mz21", 3, 9600));
    dev->setInputs(0x3F, 0x00);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    const QByteArray enable = hex("03 05 6D 2C 72 7B 75 CE");
    const QByteArray read3 = hex("03 04 00 02 00 02 D1 E9");

    line.send(enable);
    // Only the size of the enable's reply is checked.
    QCOMPARE(line.receive(7, 1000).size(), 7);
    line.send(hex("03 03 00 01 04 B0 16 9C"));  // 1200: not a rate of this device
    // The rate is refused, and 9600 stays.
    QCOMPARE(line.reply(5), hex("03 83 01 21 30"));
    QCOMPARE(dev->baud(), 9600);

    line.send(enable);
    QCOMPARE(line.receive(7, 1000).size(), 7);
    line.send(hex("03 03 00 01 4B 00 23 18"));  // 19200
    // The new rate is confirmed at the old rate, and takes effect afterwards.
    QCOMPARE(line.reply(7), hex("03 03 01 4B 00 07 74"));
    // Polled, because the switch happens on the bus thread once the reply has gone out.
    QTRY_COMPARE(dev->baud(), 19200);

    line.send(read3);
    // The line is still at 9600, so the device, now at 19200, does not hear the read.
    QCOMPARE(line.reply(0), QByteArray());
    line.setBaud(19200);
    line.send(read3);
    // At the new rate the read is answered as before.
    QCOMPARE(line.receive(7, 1000), hex("03 04 02 3F 00 D1 00"));
}

void TstSimBus::mz44Commands_data()
{
    QTest::addColumn<bool>("initSwitch");
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("addressAfter");
    QTest::addColumn<int>("baudAfter");
    // The device sits at address 12 (0C) and 19200 baud.
    QTest::newRow("read inputs") << true << 19200 << QByteArray("$0C6\r") << QByteArray("!800100\r") << 12 << 19200;
    QTest::newRow("read at another rate") << true << 9600 << QByteArray("$0C6\r") << QByteArray() << 12 << 19200;
    QTest::newRow("another address") << true << 19200 << QByteArray("$0D6\r") << QByteArray() << 12 << 19200;
    // Address digits must be upper-case; a lower-case address gets no answer.
    QTest::newRow("lower-case address") << true << 19200 << QByteArray("$0c6\r") << QByteArray() << 12 << 19200;
    QTest::newRow("unknown command") << true << 19200 << QByteArray("$0C2\r") << QByteArray("?0C\r") << 12 << 19200;
    QTest::newRow("set address") << true << 19200 << QByteArray("%0C1A400600\r") << QByteArray("!1A\r") << 26 << 19200;
    // With the init switch on, these commands are answered on a 9600 line even though the device
    // runs at 19200; the new rate applies after the reply.
    QTest::newRow("set rate, init state") << true << 9600 << QByteArray("%000C400A00\r") << QByteArray("!0C\r") << 12 << 115200;
    QTest::newRow("set rate and address") << true << 9600 << QByteArray("%0021400500\r") << QByteArray("!21\r") << 33 << 4800;
    // An unknown rate code is refused, and both address and rate stay as they were.
    QTest::newRow("unknown rate code") << true << 9600 << QByteArray("%000C400B00\r") << QByteArray("?0C\r") << 12 << 19200;
    // Without the init switch, the same command gets no answer.
    QTest::newRow("init switch off") << false << 9600 << QByteArray("%000C400A00\r") << QByteArray() << 12 << 19200;
    // The same command on the device's own 19200 line also gets no answer.
    QTest::newRow("init command at 19200") << true << 19200 << QByteArray("%000C400A00\r") << QByteArray() << 12 << 19200;
}

void TstSimBus::mz44Commands()
{
    QFETCH(bool, initSwitch);
    QFETCH(int, lineBaud);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, addressAfter);
    QFETCH(int, baudAfter);
    // The mz44 at address 12, 19200 baud.
    auto *dev = static_cast<Mz44Device *>(m_bus->addDevice("mz44", 12, 19200));
    QVERIFY(dev);
    dev->setInputWord(0x8001);
    dev->setInitSwitch(initSwitch);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), lineBaud);
    line.send(command);
    QCOMPARE(line.reply(reply.size()), reply);
    // Changes land on the bus thread after the reply, so both values are polled.
    QTRY_COMPARE(dev->address(), addressAfter);
    QTRY_COMPARE(dev->baud(), baudAfter);
}

// A device spec is MODEL:ADDRESS:BAUD followed by options separated by colons. An empty `error`
// means the spec is accepted; the error rows never start the bus, so their line rate of 0 is not
// used.
void TstSimBus::deviceOptions_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");  // empty: taken
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray setRate = "%000C400A00\r";
    const QByteArray mz21Read = hex("07 04 00 02 00 02 D0 6D");
    QTest::newRow("mz44 init switch off by default") << "mz44:12:19200" << "" << 9600 << setRate << QByteArray();
    // `config` turns the init switch on, so the rate command is answered on a 9600 line.
    QTest::newRow("mz44 config") << "mz44:12:19200:config" << "" << 9600 << setRate << QByteArray("!0C\r");
    QTest::newRow("mz44 inputs") << "mz44:12:19200:inputs=A5A5" << "" << 19200 << QByteArray("$0C6\r")
                                 << QByteArray("!A5A500\r");
    // Options can be combined, and hex digits may be lower-case; "0c1" gives the word 00C1.
    QTest::newRow("mz44 both, lower-case hex") << "mz44:12:19200:inputs=0c1:config" << "" << 19200
                                               << QByteArray("$0C6\r") << QByteArray("!00C100\r");
    QTest::newRow("mz21 inputs, B1..B6") << "mz21:7:4800:inputs=3F00" << "" << 4800 << mz21Read
                                         << hex("07 04 02 3F 00 20 C0");
    QTest::newRow("mz21 inputs, byte 3 bits 6 and 7") << "mz21:7:4800:inputs=C0FF" << "" << 4800 << mz21Read
                                                      << hex("07 04 02 C0 FF 21 70");
    QTest::newRow("kx310 takes none") << "kx310:1:9600:config" << "unknown option \"config\" (kx310 takes no options)"
                                      << 0 << QByteArray() << QByteArray();
    QTest::newRow("mz21 has no config") << "mz21:7:4800:config" << "unknown option \"config\" (mz21 takes inputs=HEX)"
                                        << 0 << QByteArray() << QByteArray();
    // A trailing colon counts as one empty option and is rejected.
    QTest::newRow("empty option") << "mz44:12:19200:" << "unknown option \"\" (mz44 takes config, inputs=HEX)"
                                  << 0 << QByteArray() << QByteArray();
    QTest::newRow("five digits") << "mz44:12:19200:inputs=12345" << "inputs must be a hex word 0000 to FFFF"
                                 << 0 << QByteArray() << QByteArray();
    QTest::newRow("not hex") << "mz21:7:4800:inputs=0x3F" << "inputs must be a hex word 0000 to FFFF"
                             << 0 << QByteArray() << QByteArray();
    QTest::newRow("no value") << "mz21:7:4800:inputs=" << "inputs must be a hex word 0000 to FFFF"
                              << 0 << QByteArray() << QByteArray();
}

void TstSimBus::deviceOptions()
{
    QFETCH(QString, device);
    QFETCH(QString, error);
    QFETCH(int, lineBaud);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QString why;
    // addDeviceSpec reports success as a bool and puts any message into `why`.
    QCOMPARE(addDeviceSpec(*m_bus, device, &why), error.isEmpty());
    if (!error.isEmpty()) {
        // The message starts with the spec in quotes, followed by the reason.
        QCOMPARE(why, QString("device \"%1\": %2").arg(device, error));
        // A rejected spec leaves no device behind on the bus.
        QVERIFY(m_bus->devices().isEmpty());  // nothing half-made stays behind
        return;
    }
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), lineBaud);
    line.send(request);
    QCOMPARE(line.reply(reply.size()), reply);
}

void TstSimBus::demoBusMz44TakesConfiguration()
{
    // The panel's rate setting has to work in demo mode.
    std::unique_ptr<SimBus> demo = startDemoBus();
    // startDemoBus returns an already running bus, or null on failure.
    QVERIFY(demo);
    Line line(demo->portPath(), 9600);
    line.send("%000C400A00\r");
    QCOMPARE(line.reply(4), QByteArray("!0C\r"));
    // The demo's mz44 at address 12 must have taken the new rate.
    QTRY_COMPARE(demo->findDevice("mz44", 12)->baud(), 115200);
}

void TstSimBus::frameLogKeepsWhatReachedTheLine()
{
    m_bus->addDevice("kx310", 1, 9600);
    // A Modbus device and an ASCII device share address 1, so both kinds of request get an answer.
    m_bus->addDevice("mz44", 1, 9600);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);

    // Bytes nobody can use still show up, as one frame, once the line has gone quiet.
    line.send(hex("01 02 03"));
    // waitForFrames returns how many frames have been logged once it has seen the count or run out
    // of time.
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    QCOMPARE(m_bus->frameLog().at(0).bytes, hex("01 02 03"));

    // A request that arrives in two pieces is one frame.
    line.send(hex("01 04 00 00"));
    // The two halves are sent 5 ms apart and must still be logged as one frame.
    QTest::qWait(5);
    line.send(hex("00 02 71 CB"));
    // The whole request is answered with the 9-byte reply.
    QCOMPARE(line.receive(9, 1000).size(), 9);
    QCOMPARE(m_bus->waitForFrames(2, 1000), 2);
    QCOMPARE(m_bus->frameLog().at(1).bytes, kKxRequest);

    // Noise in front of a request is split off and the request still answered.
    line.send(hex("FF FF") + QByteArray("$016\r"));
    // The mz44 answers the ASCII request even with the noise in front of it.
    QCOMPARE(line.receive(8, 1000).size(), 8);
    QCOMPARE(m_bus->waitForFrames(4, 1000), 4);
    // The noise and the request are logged as separate frames.
    QCOMPARE(m_bus->frameLog().at(2).bytes, hex("FF FF"));
    QCOMPARE(m_bus->frameLog().at(3).bytes, QByteArray("$016\r"));

    // A request for an address nobody has, at a rate nobody uses, is logged as sent.
    line.setBaud(4800);
    line.send(hex("2C 04 00 00 00 02 77 B6"));
    QCOMPARE(m_bus->waitForFrames(5, 1000), 5);
    QCOMPARE(m_bus->frameLog().at(4).bytes, hex("2C 04 00 00 00 02 77 B6"));
    // The log records the line's rate of 4800, which no device here uses.
    QCOMPARE(m_bus->frameLog().at(4).baud, 4800);
    QCOMPARE(line.receive(1, 100), QByteArray());
    // msSinceStart never goes backwards along the log.
    QVERIFY(m_bus->frameLog().at(4).msSinceStart >= m_bus->frameLog().at(0).msSinceStart);

    m_bus->clearLog();
    // clearLog empties the log.
    QVERIFY(m_bus->frameLog().isEmpty());
}

void TstSimBus::frameLogKeepsTheLatest()
{
    m_bus->addDevice("kx310", 1, 9600);
    // The log keeps at most 5 frames.
    m_bus->setFrameLogLimit(5);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    // Reads for addresses nobody has: twelve frames, no replies.
    QList<QByteArray> sent;
    for (int a = 10; a < 22; ++a)
        sent << proto::modbusFrame({a, 0x04, 0x00, 0x00, 0x00, 0x02});
    // Twelve frames in two writes of six each, with no pause inside a write.
    line.send(sent.mid(0, 6).join());
    line.send(sent.mid(6).join());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_bus->waitForFrames(12, 5000), 12);
    // The wait must return once 12 frames are seen, even though only 5 of them are still in the
    // log.
    QVERIFY2(clock.elapsed() < 4000, "the wait did not see the count pass the limit");
    // framesLogged counts every frame, including those the limit has dropped.
    QCOMPARE(m_bus->framesLogged(), 12);
    QList<QByteArray> kept;
    for (const ReceivedFrame &f : m_bus->frameLog())
        kept << f.bytes;
    // The log keeps the newest five, frames 7 to 11.
    QCOMPARE(kept, sent.mid(7));

    // Counting goes on past the limit and starts again with the log.
    line.send(sent.at(0));
    QCOMPARE(m_bus->waitForFrames(13, 1000), 13);
    QCOMPARE(m_bus->frameLog().last().bytes, sent.at(0));
    m_bus->clearLog();
    // After clearLog the count starts again from zero; with nothing sent, 50 ms pass and 0 is
    // returned.
    QCOMPARE(m_bus->waitForFrames(1, 50), 0);
    line.send(sent.at(1));
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    // The new frame is the only entry in the log.
    QCOMPARE(m_bus->frameLog().size(), 1);
}

void TstSimBus::restartOnTheSameLink()
{
    QTemporaryDir dir;
    // A path inside a temporary directory that start() turns into a link to the port.
    const QString link = dir.filePath("bus");
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    // portPath() reports the link, not the device behind it.
    QVERIFY(m_bus->start(link));
    QCOMPARE(m_bus->portPath(), link);

    // Each call opens the port through the link, makes one exchange and closes it when `port` goes
    // out of scope.
    auto exchange = [&]() -> QByteArray {
        QSerialPort port(link);
        if (!port.open(QIODevice::ReadWrite))
            return "open failed";
        port.setBaudRate(9600);
        port.clear();
        port.write(kKxRequest);
        port.waitForBytesWritten(500);
        QByteArray got;
        // Stops after 9 bytes or after a second with nothing more.
        while (got.size() < 9 && port.waitForReadyRead(1000))
            got += port.readAll();
        return got;
    };
    QCOMPARE(exchange(), kKxReply);
    QCOMPARE(exchange(), kKxReply);  // the port opens again after a close

    m_bus->stop();
    QVERIFY(!m_bus->isRunning());
    // stop() removes the link as well.
    QVERIFY(!QFileInfo(link).isSymLink());  // unplugged: its name is gone too

    // A start without a path brings back the same link.
    QVERIFY(m_bus->start());
    QVERIFY(QFileInfo::exists(link));
    // The link points to the bus's slave device.
    QCOMPARE(QFileInfo(link).canonicalFilePath(), m_bus->slavePath());
    QCOMPARE(exchange(), kKxReply);

    m_bus.reset();
    // Destroying a running bus also removes its link.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TstSimBus::startLeavesARealFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notalink");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    m_bus->addDevice("kx310", 1, 9600);
    // start() refuses a path that is an existing regular file.
    QVERIFY(!m_bus->start(path));
    QVERIFY(!m_bus->isRunning());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's contents are left as they were.
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TstSimBus::programServesAndLogs()
{
    // VLMSIM names the program to run; these tests are skipped when it is unset.
    const QString program = qEnvironmentVariable("VLMSIM");
    if (program.isEmpty())
        QSKIP("VLMSIM not set");
    QTemporaryDir dir;
    const QString link = dir.filePath("sim");
    const QString logPath = dir.filePath("frames.log");
    QProcess sim;
    // One device per protocol, each with a fault of its own, and a log file. The `short` fault
    // gives a share of 1; the other two specs give none.
    sim.start(program, {"kx310:1:9600", "mz21:3:4800:inputs=3F00", "mz44:5:9600", "--link", link, "--log", logPath,
                        "--fault", "mz21:3:short:1", "--fault", "kx310:1:badcount", "--fault", "mz44:5:silence"});
    QVERIFY(sim.waitForReadyRead(5000));
    // The first line on standard output is "PORT " followed by the path.
    QCOMPARE(sim.readLine(), ("PORT " + link + "\n").toUtf8());

    Line line(link, 9600);
    QVERIFY(line.isOpen());
    line.send(kKxRequest);
    // badcount changes the count byte to 05, so only the first three bytes are checked.
    QCOMPARE(line.receive(9, 1000).left(3), hex("01 04 05"));
    line.setBaud(4800);
    line.send(hex("03 04 00 02 00 02 D1 E9"));
    // The short fault leaves 5 bytes of the mz21's reply.
    QCOMPARE(line.reply(5), hex("03 04 02 3F 00"));
    line.setBaud(9600);
    line.send("$056\r");
    // The mz44's silence fault means no reply at all.
    QCOMPARE(line.reply(0), QByteArray());

    auto logLines = [&logPath] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>();
    };
    // Each received frame is logged as milliseconds, rate and hex. It is followed by a line with
    // ">", the reply bytes (or "-" when nothing was sent) and the names of the faults that fired.
    const QStringList expected{
        "^\\d+ 9600 01040000000271CB$",
        "^\\d+ 9600 > 010405[0-9A-F]{12} badcount$",
        "^\\d+ 4800 030400020002D1E9$",
        "^\\d+ 4800 > 0304023F00 short$",
        "^\\d+ 9600 243035360D$",
        "^\\d+ 9600 > - silence$",
    };
    // The log ends with a newline, so split gives one extra empty element.
    QTRY_COMPARE(logLines().size(), expected.size() + 1);  // and the empty rest after the last newline
    const QList<QByteArray> lines = logLines();
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(QRegularExpression(expected.at(i)).match(QString::fromLatin1(lines.at(i))).hasMatch(),
                 lines.at(i).constData());

    // terminate() sends SIGTERM; the program must still exit normally with code 0 and remove its
    // link.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    // On its way out it sums up what the log shows.
    const QList<QByteArray> err = sim.readAllStandardError().split('\n');
    // Three frames came in, but the silenced one sent no reply, so 2 replies were sent.
    QVERIFY(err.contains("vlmsim: frames received 3, replies sent 2"));
    QVERIFY(err.contains("vlmsim: faults fired: silence 1, short 1, badcount 1"));
}

void TstSimBus::programSummarisesOnInterrupt()
{
    const QString program = qEnvironmentVariable("VLMSIM");
    if (program.isEmpty())
        QSKIP("VLMSIM not set");
    QProcess sim;
    sim.start(program, {"kx310:1:9600"});
    QVERIFY(sim.waitForReadyRead(5000));
    // Strips the five characters of "PORT " and keeps the path.
    const QString port = QString::fromUtf8(sim.readLine()).trimmed().mid(5);
    Line line(port, 9600);
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000).size(), 9);
    ::kill(pid_t(sim.processId()), SIGINT);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray err = sim.readAllStandardError();
    // The summary must be the last thing written to standard error.
    QVERIFY2(err.endsWith("vlmsim: frames received 1, replies sent 1\nvlmsim: faults fired: none\n"), err.constData());
}

void TstSimBus::programRejectsBadArguments_data()
{
    // Each row is a bad argument list that the program must reject.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no device") << QStringList{"--timing", "fast"};
    QTest::newRow("unknown model") << QStringList{"kx999:1:9600"};
    QTest::newRow("address out of range") << QStringList{"kx310:256:9600"};
    QTest::newRow("odd rate") << QStringList{"kx310:1:9601"};
    QTest::newRow("rate the model lacks") << QStringList{"mz21:1:1200"};
    QTest::newRow("unknown timing") << QStringList{"kx310:1:9600", "--timing", "slow"};
    QTest::newRow("fault for nobody") << QStringList{"kx310:1:9600", "--fault", "kx310:2:silence:1"};
    QTest::newRow("unknown fault") << QStringList{"kx310:1:9600", "--fault", "kx310:1:melt:1"};
    // The share must lie between 0 and 1; NaN and infinity are rejected too.
    QTest::newRow("share above 1") << QStringList{"kx310:1:9600", "--fault", "kx310:1:silence:1.5"};
    QTest::newRow("share not a number") << QStringList{"kx310:1:9600", "--fault", "kx310:1:silence:nan"};
    QTest::newRow("share infinite") << QStringList{"kx310:1:9600", "--fault", "kx310:1:silence:inf"};
    QTest::newRow("link without path") << QStringList{"kx310:1:9600", "--link"};
    QTest::newRow("option the model lacks") << QStringList{"kx310:1:9600:config"};
    QTest::newRow("bad inputs word") << QStringList{"mz21:7:4800:inputs=xyz"};
}

void TstSimBus::programRejectsBadArguments()
{
    QFETCH(QStringList, args);
    const QString program = qEnvironmentVariable("VLMSIM");
    if (program.isEmpty())
        QSKIP("VLMSIM not set");
    QProcess sim;
    sim.start(program, args);
    QVERIFY(sim.waitForFinished(5000));
    // A rejection exits with code 2, writes nothing to standard output and prints the usage on
    // standard error.
    QCOMPARE(sim.exitCode(), 2);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    QVERIFY(sim.readAllStandardError().contains("usage: vlmsim"));
}

QTEST_MAIN(TstSimBus)
#include "tst_simbus.moc"
