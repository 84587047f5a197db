// The simulator's checksum-frame devices: how the bus cuts their frames, which frames a
// device takes, faults that keep the check good, and the NV27's own behaviour.
#include "link/checks.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vlm;
using namespace vlm::sim;

namespace {
// The short form, answering every command with its own data.
class ShortEcho : public SumFrameSimDevice
{
public:
    // Short form with type byte 0x2F at address 1 and 9600. Test shortForm relies on this:
    // requests to address 1 at 9600 are taken, while those at 19200 or to address 2 are refused.
    ShortEcho() : SumFrameSimDevice(QStringLiteral("echo"), 1, 9600, 0x2F, Form::Short) {}

protected:
    // Gives back the command's data unchanged. The reply is then the request's frame with a fresh
    // check: 142f0105024b00 comes back with its sum appended.
    std::optional<Answer> respond(quint8, const QByteArray &data) override { return Answer{data}; }
};

// Builds a frame from hex and appends its sum check, so no test frame needs its last bytes worked
// out by hand.
QByteArray withCheck(const char *hex)
{
    QByteArray f = QByteArray::fromHex(hex);
    appendSumCheck(f);
    return f;
}

// Hands the raw bytes to the device's frameLength. It returns the full frame length, 0 while more
// bytes could still make a frame, or -1 when they cannot.
int lengthOf(const SimDevice &d, const QByteArray &bytes)
{
    return d.frameLength(reinterpret_cast<const uchar *>(bytes.constData()), int(bytes.size()));
}
}  // namespace

class TestSumFrameSim : public QObject
{
    Q_OBJECT
private slots:
    void longFrameLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");  // 0: may still grow into a frame; -1: cannot
        QTest::newRow("nothing yet") << QByteArray() << 0;
        QTest::newRow("start byte") << QByteArray::fromHex("14") << 0;
        QTest::newRow("header so far") << QByteArray::fromHex("143f00000c00") << 0;
        QTest::newRow("data still coming") << QByteArray::fromHex("143f000001000140") << 0;
        // Seven header bytes with a zero length field at byte 6, then the two check bytes, give 9.
        // With one data byte, as in the row below, it is 10.
        QTest::newRow("complete") << QByteArray::fromHex("143f00000c0000ffb4") << 9;
        QTest::newRow("complete, more behind") << QByteArray::fromHex("143f00000c0000ffb4aa55") << 9;
        QTest::newRow("one data byte") << QByteArray::fromHex("143f000001000140ff7e") << 10;
        QTest::newRow("another start") << QByteArray::fromHex("15") << -1;
        QTest::newRow("another type") << QByteArray::fromHex("143e") << -1;
        QTest::newRow("byte 2 not 0") << QByteArray::fromHex("143f01") << -1;
        QTest::newRow("wrong check") << QByteArray::fromHex("143f00000c0000ffb5") << -1;
        QTest::newRow("length beyond any request") << QByteArray::fromHex("143f00000c0201") << -1;
    }
    // An NV27 at address 0 matches the 00 at byte 3 of the complete rows, so only the bytes decide
    // each row's length.
    void longFrameLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        Nv27Device dev(0, 9600);
        QCOMPARE(lengthOf(dev, bytes), length);
    }

    // A frame cut at four bytes still waits for more, and a last byte off by one can never become
    // a frame. A request is taken only at the device's own rate and address.
    void shortForm()
    {
        ShortEcho dev;
        QCOMPARE(lengthOf(dev, QByteArray::fromHex("142f0105024b00ff7d")), 9);
        QCOMPARE(lengthOf(dev, QByteArray::fromHex("142f0105")), 0);
        QCOMPARE(lengthOf(dev, QByteArray::fromHex("142f0105024b00ff7e")), -1);
        const QByteArray request = QByteArray::fromHex("142f0105024b00ff7d");
        QVERIFY(dev.isAddressedTo(request, 9600));
        QVERIFY(!dev.isAddressedTo(request, 19200));
        QVERIFY(!dev.isAddressedTo(QByteArray::fromHex("142f0205024b00ff7c"), 9600));
        const std::optional<SimReply> r = dev.answer(request, 9600);
        QVERIFY(r);
        QCOMPARE(r->bytes, withCheck("142f0105024b00"));
    }

    // A frame is taken only when the rate, the address at byte 3 and the type byte 0x3F all match.
    // A function-04 request of another framing is refused.
    void takesItsOwnFrames()
    {
        Nv27Device dev(5, 4800);
        const QByteArray toFive = withCheck("143f00050c0000");
        QVERIFY(dev.isAddressedTo(toFive, 4800));
        QVERIFY(!dev.isAddressedTo(toFive, 9600));
        QVERIFY(!dev.isAddressedTo(withCheck("143f00060c0000"), 4800));
        QVERIFY(!dev.isAddressedTo(withCheck("143e00050c0000"), 4800));
        QVERIFY(!dev.isAddressedTo(QByteArray::fromHex("0504000000027049"), 4800));
    }

    // The content faults change one field each and leave the check good.
    void contentFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        QTest::newRow("address") << int(FaultKind::OtherAddress) << 3;
        QTest::newRow("command") << int(FaultKind::OtherFunction) << 4;
        QTest::newRow("length") << int(FaultKind::BadCount) << 6;
    }
    void contentFaults()
    {
        QFETCH(int, fault);
        QFETCH(int, at);
        Nv27Device dev(5, 9600);
        const QByteArray good = withCheck("143f00050c000108");
        QByteArray spoiled = good;
        QVERIFY(applyReplyFault(dev, FaultKind(fault), spoiled));
        QVERIFY(sumCheckMatches(spoiled));
        QCOMPARE(spoiled.size(), good.size());
        // The last two bytes are the check, which the fault recomputes, so they are left out.
        // Every other byte must equal the good frame's except the one at `at`, raised by one: the
        // address fault turns byte 3 from 05 into 06.
        for (int i = 0; i < good.size() - 2; ++i)
            QCOMPARE(quint8(spoiled[i]), quint8(quint8(good[i]) + (i == at ? 1 : 0)));
    }

    void options_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all") << "nv27:1:9600:channels=12:probes=3:report=70:switches=2:work=0" << true;
        QTest::newRow("channels 65") << "nv27:1:9600:channels=65" << false;
        QTest::newRow("report 256") << "nv27:1:9600:report=256" << false;
        QTest::newRow("unknown word") << "nv27:1:9600:config" << false;
    }
    // A spec is accepted exactly when no error text is written. A channel count or report value
    // out of range fails, and so does an unknown word.
    void options()
    {
        QFETCH(QString, device);
        QFETCH(bool, ok);
        SimBus bus;
        QString error;
        QCOMPARE(addDeviceSpec(bus, device, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
    }

    // Probe SNs are valid: 0x28 first, their CRC-8 last.
    void probeSerialNumbers()
    {
        // The textbook one-wire ROM example.
        QCOMPARE(Nv27Device::crc8(QByteArray::fromHex("021cb801000000")), quint8(0xA2));
        // Each of twelve probe numbers on device 7 must give its own SN. Checking against the next
        // number also catches two neighbours that come out equal.
        for (int i = 0; i < 12; ++i) {
            const QByteArray sn = Nv27Device::probeSn(7, i);
            QCOMPARE(sn.size(), 8);
            QCOMPARE(quint8(sn[0]), quint8(0x28));
            QCOMPARE(Nv27Device::crc8(sn.left(7)), quint8(sn[7]));
            QVERIFY(sn != Nv27Device::probeSn(7, i + 1));
        }
    }

    // A registration searches the probes' bus for about two seconds before it answers.
    void registrationTakesItsTime()
    {
        // One simulated NV27 at address 0 and 9600, reached through the port a program would open.
        SimFixture sim({{"nv27", 0, 9600}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QElapsedTimer t;
        t.start();
        // The expected reply is 10 bytes, eight plus the check. The 5000 ms limit leaves room for
        // the two-second search, which the elapsed-time bounds then check.
        const Reply r = exchange(*port, {withCheck("143f0000050000"), 10, 5000, Check::SumCheck, {}});
        QVERIFY(r.good());
        QVERIFY2(t.elapsed() >= 1900 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(r.bytes, withCheck("143f000005000108"));  // 8 channels, 10 probes: 8 registered
    }
};

// The tests run under a core application, since none of them opens a widget.
QTEST_GUILESS_MAIN(TestSumFrameSim)
#include "tst_sumframesim.moc"
