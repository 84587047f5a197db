// The simulated bus itself: frames are written to the slave side as literal bytes and the
// replies compared byte for byte.
#include "sim/simbus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace vlm::sim;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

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
    Line(const QString &path, int baud)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0)
            setBaud(baud);
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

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

    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }

    // Whatever arrives until `count` bytes are in or `timeoutMs` has passed.
    QByteArray receive(int count, int timeoutMs)
    {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < count) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[256];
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
        if (expectedSize == 0)
            return receive(1, 200);
        QByteArray out = receive(expectedSize, 1000);
        return out + receive(1, 30);
    }

private:
    int m_fd = -1;
};

const QByteArray kKxRequest = hex("01 04 00 00 00 02 71 CB");
const QByteArray kKxReply = hex("01 04 04 80 05 02 58 C2 DF");  // -0.5 degC, 60.0 %RH

}  // namespace

class TstSimBus : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_bus = std::make_unique<SimBus>(); }
    void cleanup() { m_bus.reset(); }

    void answersOnlyAtItsOwnBaud_data();
    void answersOnlyAtItsOwnBaud();
    void registerCounts_data();
    void registerCounts();
    void faultsChangeTheReply_data();
    void faultsChangeTheReply();
    void delayFaultHoldsTheReply();
    void wireTimingTakesTheLineTime();
    void mz21WritesNeedTheEnable();
    void mz21BaudChange();
    void mz44Commands_data();
    void mz44Commands();
    void frameLogKeepsWhatReachedTheLine();
    void restartOnTheSameLink();
    void startLeavesARealFileAlone();
    void programServesAndLogs();
    void programRejectsBadArguments_data();
    void programRejectsBadArguments();

private:
    std::unique_ptr<SimBus> m_bus;
};

void TstSimBus::answersOnlyAtItsOwnBaud_data()
{
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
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
    Line line(m_bus->portPath(), lineBaud);
    QVERIFY(line.isOpen());

    line.send(request);
    QCOMPARE(line.reply(reply.size()), reply);
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    const ReceivedFrame logged = m_bus->frameLog().at(0);
    QCOMPARE(logged.bytes, request);
    QCOMPARE(logged.baud, lineBaud);
}

void TstSimBus::registerCounts_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("replyAddress");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("kx310, two registers") << "kx310" << -1 << kKxRequest << kKxReply;
    QTest::newRow("kx310 ignores three") << "kx310" << -1 << hex("01 04 00 00 00 03 B0 0B") << QByteArray();
    QTest::newRow("kx310 from another address")
        << "kx310" << 7 << kKxRequest << hex("07 04 04 80 05 02 58 A4 DF");
    // -1.00 degC dew point
    QTest::newRow("v63, three registers")
        << "kx310v63" << -1 << hex("01 04 00 00 00 03 B0 0B") << hex("01 04 06 80 05 02 58 80 64 53 13");
    QTest::newRow("v63, two registers") << "kx310v63" << -1 << kKxRequest << kKxReply;
}

void TstSimBus::registerCounts()
{
    QFETCH(QString, model);
    QFETCH(int, replyAddress);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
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
    QTest::newRow("wrong crc") << "kx310" << wrongCheck << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58 C2 20");
    QTest::newRow("short") << "kx310" << shortReply << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58");
    QTest::newRow("extra") << "kx310" << extra << 1.0 << kKxRequest << hex("01 04 04 80 05 02 58 C2 DF AA 55 FF");
    QTest::newRow("ascii wrong end") << "mz44" << wrongCheck << 1.0 << QByteArray("$016\r") << QByteArray("!800100X");
    QTest::newRow("ascii short") << "mz44" << shortReply << 1.0 << QByteArray("$016\r") << QByteArray("!80010");
    QTest::newRow("ascii silence") << "mz44" << silence << 1.0 << QByteArray("$016\r") << QByteArray();
}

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

    m_bus->clearFaults();
    line.send(request);
    QCOMPARE(line.reply(model == "kx310" ? 9 : 8).size(), model == "kx310" ? 9 : 8);
}

void TstSimBus::delayFaultHoldsTheReply()
{
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    QVERIFY(m_bus->addFault("kx310", 1, Fault{FaultKind::Delay, 1.0, 300}));
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 150), QByteArray());
    QCOMPARE(line.receive(9, 1000), kKxReply);
    QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
}

void TstSimBus::wireTimingTakesTheLineTime()
{
    m_bus->addDevice("kx310", 1, 2400);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 2400);

    QElapsedTimer clock;
    clock.start();
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000), kKxReply);
    const qint64 fast = clock.elapsed();
    QVERIFY2(fast < 50, qPrintable(QString::number(fast)));

    // 17 bytes of 10 bits at 2400 baud and a 2 ms turnaround: 72.8 ms.
    m_bus->setTiming(Timing::Wire);
    clock.restart();
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000), kKxReply);
    const qint64 wire = clock.elapsed();
    QVERIFY2(wire >= 72, qPrintable(QString::number(wire)));
}

void TstSimBus::mz21WritesNeedTheEnable()
{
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
    QCOMPARE(line.reply(5), refused);
    QCOMPARE(dev->address(), 3);

    // Any frame between the enable and the write takes the enable away.
    line.send(enable);
    QCOMPARE(line.receive(7, 1000), enabled);
    line.send(read3);
    QCOMPARE(line.receive(7, 1000), hex("03 04 02 3F 00 D1 00"));
    line.send(writeAddress5);
    QCOMPARE(line.reply(5), refused);
    QCOMPARE(dev->address(), 3);

    // With line timing the reply takes 58 ms; the old address holds until it is out.
    m_bus->setTiming(Timing::Wire);
    line.send(enable);
    QCOMPARE(line.receive(7, 1000), enabled);
    m_bus->clearLog();
    line.send(writeAddress5);
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    QCOMPARE(dev->address(), 3);
    QCOMPARE(line.reply(6), hex("03 03 00 05 30 63"));
    QTRY_COMPARE(dev->address(), 5);

    line.send(read3);
    QCOMPARE(line.reply(0), QByteArray());
    line.send(hex("05 04 00 02 00 02 D1 8F"));
    QCOMPARE(line.receive(7, 1000), hex("05 04 02 3F 00 59 00"));
}

void TstSimBus::mz21BaudChange()
{
    auto *dev = static_cast<Mz21Device *>(m_bus->addDevice("mz21", 3, 9600));
    dev->setInputs(0x3F, 0x00);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);
    const QByteArray enable = hex("03 05 6D 2C 72 7B 75 CE");
    const QByteArray read3 = hex("03 04 00 02 00 02 D1 E9");

    line.send(enable);
    QCOMPARE(line.receive(7, 1000).size(), 7);
    line.send(hex("03 03 00 01 04 B0 16 9C"));  // 1200: not a rate of this device
    QCOMPARE(line.reply(5), hex("03 83 01 21 30"));
    QCOMPARE(dev->baud(), 9600);

    line.send(enable);
    QCOMPARE(line.receive(7, 1000).size(), 7);
    line.send(hex("03 03 00 01 4B 00 23 18"));  // 19200
    QCOMPARE(line.reply(7), hex("03 03 01 4B 00 07 74"));
    QTRY_COMPARE(dev->baud(), 19200);

    line.send(read3);
    QCOMPARE(line.reply(0), QByteArray());
    line.setBaud(19200);
    line.send(read3);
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
    QTest::newRow("lower-case address") << true << 19200 << QByteArray("$0c6\r") << QByteArray() << 12 << 19200;
    QTest::newRow("unknown command") << true << 19200 << QByteArray("$0C2\r") << QByteArray("?0C\r") << 12 << 19200;
    QTest::newRow("set address") << true << 19200 << QByteArray("%0C1A400600\r") << QByteArray("!1A\r") << 26 << 19200;
    QTest::newRow("set rate, init state") << true << 9600 << QByteArray("%000C400A00\r") << QByteArray("!0C\r") << 12 << 115200;
    QTest::newRow("set rate and address") << true << 9600 << QByteArray("%0021400500\r") << QByteArray("!21\r") << 33 << 4800;
    QTest::newRow("unknown rate code") << true << 9600 << QByteArray("%000C400B00\r") << QByteArray("?0C\r") << 12 << 19200;
    QTest::newRow("init switch off") << false << 9600 << QByteArray("%000C400A00\r") << QByteArray() << 12 << 19200;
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
    auto *dev = static_cast<Mz44Device *>(m_bus->addDevice("mz44", 12, 19200));
    QVERIFY(dev);
    dev->setInputWord(0x8001);
    dev->setInitSwitch(initSwitch);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), lineBaud);
    line.send(command);
    QCOMPARE(line.reply(reply.size()), reply);
    QTRY_COMPARE(dev->address(), addressAfter);
    QTRY_COMPARE(dev->baud(), baudAfter);
}

void TstSimBus::frameLogKeepsWhatReachedTheLine()
{
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->addDevice("mz44", 1, 9600);
    QVERIFY(m_bus->start());
    Line line(m_bus->portPath(), 9600);

    // Bytes nobody can use still show up, as one frame, once the line has gone quiet.
    line.send(hex("01 02 03"));
    QCOMPARE(m_bus->waitForFrames(1, 1000), 1);
    QCOMPARE(m_bus->frameLog().at(0).bytes, hex("01 02 03"));

    // A request that arrives in two pieces is one frame.
    line.send(hex("01 04 00 00"));
    QTest::qWait(5);
    line.send(hex("00 02 71 CB"));
    QCOMPARE(line.receive(9, 1000).size(), 9);
    QCOMPARE(m_bus->waitForFrames(2, 1000), 2);
    QCOMPARE(m_bus->frameLog().at(1).bytes, kKxRequest);

    // Noise in front of a request is split off and the request still answered.
    line.send(hex("FF FF") + QByteArray("$016\r"));
    QCOMPARE(line.receive(8, 1000).size(), 8);
    QCOMPARE(m_bus->waitForFrames(4, 1000), 4);
    QCOMPARE(m_bus->frameLog().at(2).bytes, hex("FF FF"));
    QCOMPARE(m_bus->frameLog().at(3).bytes, QByteArray("$016\r"));

    // A request for an address nobody has, at a rate nobody uses, is logged as sent.
    line.setBaud(4800);
    line.send(hex("2C 04 00 00 00 02 77 B6"));
    QCOMPARE(m_bus->waitForFrames(5, 1000), 5);
    QCOMPARE(m_bus->frameLog().at(4).bytes, hex("2C 04 00 00 00 02 77 B6"));
    QCOMPARE(m_bus->frameLog().at(4).baud, 4800);
    QCOMPARE(line.receive(1, 100), QByteArray());
    QVERIFY(m_bus->frameLog().at(4).msSinceStart >= m_bus->frameLog().at(0).msSinceStart);

    m_bus->clearLog();
    QVERIFY(m_bus->frameLog().isEmpty());
}

void TstSimBus::restartOnTheSameLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("bus");
    m_bus->addDevice("kx310", 1, 9600);
    m_bus->device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
    QVERIFY(m_bus->start(link));
    QCOMPARE(m_bus->portPath(), link);

    auto exchange = [&]() -> QByteArray {
        QSerialPort port(link);
        if (!port.open(QIODevice::ReadWrite))
            return "open failed";
        port.setBaudRate(9600);
        port.clear();
        port.write(kKxRequest);
        port.waitForBytesWritten(500);
        QByteArray got;
        while (got.size() < 9 && port.waitForReadyRead(1000))
            got += port.readAll();
        return got;
    };
    QCOMPARE(exchange(), kKxReply);
    QCOMPARE(exchange(), kKxReply);  // the port opens again after a close

    m_bus->stop();
    QVERIFY(!m_bus->isRunning());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));  // unplugged: the link dangles

    QVERIFY(m_bus->start());
    QVERIFY(QFileInfo::exists(link));
    QCOMPARE(QFileInfo(link).canonicalFilePath(), m_bus->slavePath());
    QCOMPARE(exchange(), kKxReply);

    m_bus.reset();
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
    QVERIFY(!m_bus->start(path));
    QVERIFY(!m_bus->isRunning());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TstSimBus::programServesAndLogs()
{
    const QString program = qEnvironmentVariable("VLMSIM");
    if (program.isEmpty())
        QSKIP("VLMSIM not set");
    QTemporaryDir dir;
    const QString link = dir.filePath("sim");
    const QString logPath = dir.filePath("frames.log");
    QProcess sim;
    sim.start(program, {"kx310:1:9600", "mz21:3:4800", "--link", link, "--log", logPath,
                        "--fault", "mz21:3:short:1"});
    QVERIFY(sim.waitForReadyRead(5000));
    QCOMPARE(sim.readLine(), ("PORT " + link + "\n").toUtf8());

    Line line(link, 9600);
    QVERIFY(line.isOpen());
    line.send(kKxRequest);
    QCOMPARE(line.receive(9, 1000).left(3), hex("01 04 04"));
    line.setBaud(4800);
    line.send(hex("03 04 00 02 00 02 D1 E9"));
    QCOMPARE(line.reply(5).size(), 5);

    auto logLines = [&logPath] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>();
    };
    QTRY_COMPARE(logLines().size(), 3);  // two lines and the empty rest after the last newline
    const QList<QByteArray> lines = logLines();
    QVERIFY2(QRegularExpression("^\\d+ 9600 01040000000271CB$").match(QString::fromLatin1(lines.at(0))).hasMatch(),
             lines.at(0).constData());
    QVERIFY2(QRegularExpression("^\\d+ 4800 030400020002D1E9$").match(QString::fromLatin1(lines.at(1))).hasMatch(),
             lines.at(1).constData());

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TstSimBus::programRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no device") << QStringList{"--timing", "fast"};
    QTest::newRow("unknown model") << QStringList{"kx999:1:9600"};
    QTest::newRow("address out of range") << QStringList{"kx310:256:9600"};
    QTest::newRow("odd rate") << QStringList{"kx310:1:9601"};
    QTest::newRow("rate the model lacks") << QStringList{"mz21:1:1200"};
    QTest::newRow("unknown timing") << QStringList{"kx310:1:9600", "--timing", "slow"};
    QTest::newRow("fault for nobody") << QStringList{"kx310:1:9600", "--fault", "kx310:2:silence:1"};
    QTest::newRow("unknown fault") << QStringList{"kx310:1:9600", "--fault", "kx310:1:melt:1"};
    QTest::newRow("share above 1") << QStringList{"kx310:1:9600", "--fault", "kx310:1:silence:1.5"};
    QTest::newRow("link without path") << QStringList{"kx310:1:9600", "--link"};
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
    QCOMPARE(sim.exitCode(), 2);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    QVERIFY(sim.readAllStandardError().contains("usage: vlmsim"));
}

QTEST_MAIN(TstSimBus)
#include "tst_simbus.moc"
