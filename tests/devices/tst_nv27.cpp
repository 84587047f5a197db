// The NV27 collector's frames and decoders byte for byte, and its operations against the
// simulator on a real pseudo-terminal: replies sized from a count read before, failures.
#include "devices/nv27.h"
#include "link/comport.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Nv27Device;

// The encoder tests use plain values. Each operation test starts a SimFixture, sets the device up
// through Nv27Device before the port opens, then checks the values, the refusal texts and the
// frames the simulator saw.
class TestNv27 : public QObject
{
    Q_OBJECT

    // Raw words in the panel's order: PT100 1..4, then probes.
    static QList<quint16> probeWords(int n)
    {
        // Word k-1 is probe k. Its size is k tenths and even probes also get the sign bit, so
        // probe1 reads 0.1 and probe2 reads -0.2.
        QList<quint16> w;
        for (int k = 1; k <= n; ++k)
            w << quint16(k % 2 ? k : 0x8000 | k);  // odd probes above zero, even below
        return w;
    }

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("frame");
        // The address defaults to 0 and the data to none, so most rows name only the command.
        const auto r = [](int command, const char *data = "", long long address = 0) {
            return nv27::request(address, quint8(command), QByteArray::fromHex(data));
        };
        QTest::newRow("probe count") << r(0x0C) << QByteArray::fromHex("143f00000c0000ffb4");
        // 300 is sent as its low byte, 0x2C, as with the other devices' addresses.
        QTest::newRow("temperatures") << r(0x0B, "", 300) << QByteArray::fromHex("143f002c0b0000ff89");
        QTest::newRow("64 channels") << r(0x01, "40") << QByteArray::fromHex("143f000001000140ff7e");
        QTest::newRow("register channel 64") << r(0x02, "40") << QByteArray::fromHex("143f000002000140ff7d");
        QTest::newRow("SN of channel 1") << r(0x03, "01") << QByteArray::fromHex("143f000003000101ffbb");
        QTest::newRow("register all") << r(0x05) << QByteArray::fromHex("143f0000050000ffbb");
        QTest::newRow("switches") << r(0x06) << QByteArray::fromHex("143f0000060000ffba");
        QTest::newRow("PT100 temperatures") << r(0x07) << QByteArray::fromHex("143f0000070000ffb9");
        // Input "3" goes out as its index.
        QTest::newRow("PT100 input 3") << r(0x08, "02") << QByteArray::fromHex("143f000008000102ffb5");
        QTest::newRow("calibrate zero, input 1") << r(0x09, "0100") << QByteArray::fromHex("143f00000900020100ffb4");
        QTest::newRow("calibrate r2, input 4") << r(0x09, "0303") << QByteArray::fromHex("143f00000900020303ffaf");
        // 0xB2 is what offsetByte makes of "-5.0"; the data byte before it is the input index.
        QTest::newRow("offset -5.0") << r(0x0A, "00b2") << QByteArray::fromHex("143f00000a000200b2ff02");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, frame);
        QCOMPARE(request, frame);
    }

    void temperatureText_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        // Sign and magnitude in tenths: 0x80FA is the sign over 250, -25.0; 0x8000 shows 0.0 with
        // no minus; 0xFFFF is -3276.7.
        QTest::newRow("-25.0") << 0x80FA << "-25.0";
        QTest::newRow("25.0") << 0x00FA << "25.0";
        QTest::newRow("minus zero reads 0.0") << 0x8000 << "0.0";
        QTest::newRow("-0.1") << 0x8001 << "-0.1";
        QTest::newRow("largest") << 0x7FFF << "3276.7";
        QTest::newRow("most negative") << 0xFFFF << "-3276.7";
    }
    void temperatureText()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(nv27::temperatureText(quint16(raw)), text);
    }

    void offsetByte_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("byte");  // -1: refused
        // The byte is the size in tenths with 0x80 for a minus: 5.0 gives 0x32 (50), -5.0 gives
        // 0xB2, and 1.5 gives 0x0F.
        QTest::newRow("-5.0") << "-5.0" << 0xB2;
        QTest::newRow("+5.0") << "+5.0" << 0x32;
        QTest::newRow("5") << "5" << 0x32;
        // The ±5.0 check is made on the number as typed, before it is cut to tenths, so 5.01 is
        // refused though it would cut to 5.0.
        QTest::newRow("5.1 refused") << "5.1" << -1;
        QTest::newRow("5.01 refused") << "5.01" << -1;
        QTest::newRow("-5.001 refused") << "-5.001" << -1;
        QTest::newRow("5.00 taken") << "5.00" << 0x32;
        // Tenths are cut, not rounded, so 0.75 gives 7.
        QTest::newRow("0.75 cut to 0.7") << "0.75" << 0x07;
        QTest::newRow("0.7 exactly") << "0.7" << 0x07;
        QTest::newRow("-0.7") << "-0.7" << 0x87;
        QTest::newRow("1.5") << "1.5" << 0x0F;
        QTest::newRow("-1.5") << "-1.5" << 0x8F;
        // -0.05 cuts to a size of 0 and loses its sign, giving 0x00 rather than 0x80.
        QTest::newRow("-0.05 is plus zero") << "-0.05" << 0x00;
        QTest::newRow("not a number reads 0") << "abc" << 0x00;
        QTest::newRow("empty reads 0") << "" << 0x00;
        // Leading spaces and trailing text are passed over, so " 2.3x" reads as 2.3, which is 23
        // or 0x17; text with no number reads as 0.
        QTest::newRow("trailing text ignored") << " 2.3x" << 0x17;
    }
    void offsetByte()
    {
        QFETCH(QString, typed);
        QFETCH(int, byte);
        const std::optional<quint8> b = nv27::offsetByte(typed);
        // An empty optional means refused, which the table marks as -1.
        QCOMPARE(b ? int(*b) : -1, byte);
    }

    void offsetText_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        // 0x80, the sign over zero, shows 0.0. 0xFF is the sign over 127, which is -12.7; this
        // lies outside the ±5.0 that can be written but is still shown.
        QTest::newRow("0x80 is 0.0") << 0x80 << "0.0";
        QTest::newRow("0x8F") << 0x8F << "-1.5";
        QTest::newRow("0x0F") << 0x0F << "1.5";
        QTest::newRow("0xB2") << 0xB2 << "-5.0";
        QTest::newRow("0xFF") << 0xFF << "-12.7";
    }
    void offsetText()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(nv27::offsetText(quint8(byte)), text);
    }

    void snFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QByteArray>("sn");
        // The first field must be 28 and is checked before the rest. Each other field must be
        // empty or exactly two upper-case hex digits, and an empty field goes out as FF.
        QTest::newRow("full") << QStringList{"28", "FF", "00", "A1", "B2", "C3", "D4", "E5"} << ""
                              << QByteArray::fromHex("28ff00a1b2c3d4e5");
        QTest::newRow("empty fields go out as FF") << QStringList{"28", "12", "", "", "", "", "", ""} << ""
                                                   << QByteArray::fromHex("2812ffffffffffff");
        QTest::newRow("first 29") << QStringList{"29", "", "", "", "", "", "", ""} << "第一个SN号必须输入28!!!"
                                  << QByteArray();
        QTest::newRow("first empty") << QStringList{"", "", "", "", "", "", "", ""} << "第一个SN号必须输入28!!!"
                                     << QByteArray();
        QTest::newRow("second G1") << QStringList{"28", "G1", "", "", "", "", "", ""}
                                   << "输入是00~FF之间的数，请重新输入!!!" << QByteArray();
        QTest::newRow("one digit is not FF") << QStringList{"28", "00", "7", "", "", "", "", ""}
                                             << "输入是00~FF之间的数，请重新输入!!!" << QByteArray();
        QTest::newRow("three digits") << QStringList{"28", "0A0", "", "", "", "", "", ""}
                                      << "输入是00~FF之间的数，请重新输入!!!" << QByteArray();
        QTest::newRow("lower case") << QStringList{"28", "a1", "", "", "", "", "", ""}
                                    << "输入是00~FF之间的数，请重新输入!!!" << QByteArray();
        // The first field is checked before the others.
        QTest::newRow("both wrong") << QStringList{"27", "G1", "", "", "", "", "", ""} << "第一个SN号必须输入28!!!"
                                    << QByteArray();
    }
    void snFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, sn);
        // got is filled only when the fields pass; on a refusal it stays empty, as the rows
        // expect.
        QByteArray got;
        QCOMPARE(nv27::snRefusal(fields, &got), refusal);
        QCOMPARE(got, sn);
    }

    // Each byte is shown as two upper-case hex digits, joined by dashes.
    void snText() { QCOMPARE(nv27::snText(QByteArray::fromHex("28ff00a1b2c3d4e5")), QString("28-FF-00-A1-B2-C3-D4-E5")); }

    // The temperatures reply is sized from the count the device reported: taken whole, up to
    // 527 bytes, with probes 1..64 shown and the rest left out.
    void readSizedFromTheCount_data()
    {
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("shown");
        // The reply is 17 bytes plus two per reported probe: a count of 0 gives 17, and 255 gives
        // 17 + 2 × 255 = 527.
        QTest::newRow("none: 17 bytes") << 0 << 0;
        QTest::newRow("20") << 20 << 20;
        QTest::newRow("64") << 64 << 64;
        QTest::newRow("70") << 70 << 64;
        QTest::newRow("255: 527 bytes") << 255 << 64;
    }
    void readSizedFromTheCount()
    {
        QFETCH(int, reported);
        QFETCH(int, shown);
        SimFixture sim({{"nv27", 3, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Nv27Device>("nv27", 3);
        // The reported count and the probe words are set together, so the reply is exactly as long
        // as the count implies.
        dev->setReportedProbes(reported);
        // The four PT100 words come first: the sign over 250, plain 250, the signed zero and the
        // sign over 1. They are read back below as -25.0, 25.0, 0.0 and -0.1.
        dev->setFixedTemperatures({0x80FA, 0x00FA, 0x8000, 0x8001}, probeWords(reported));
        QList<int> replyLengths;
        // The observer records the length of every reply the simulator sends, so the test can
        // check that each reply was taken whole.
        sim.bus.setReplyObserver([&](const sim::SentReply &r) { replyLengths << int(r.bytes.size()); });
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const OpResult r = nv27::read(*port, 3);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.value("count"), QString::number(reported));
        QCOMPARE(r.value("pt100_1"), QString("-25.0"));
        QCOMPARE(r.value("pt100_2"), QString("25.0"));
        QCOMPARE(r.value("pt100_3"), QString("0.0"));
        QCOMPARE(r.value("pt100_4"), QString("-0.1"));
        // Five fixed values, the count and the four PT100 readings, come before the probes.
        QCOMPARE(r.values.size(), 5 + shown);
        if (shown > 0) {
            // The last pair names probe64 when more were reported, which shows that the probes
            // past 64 are left out.
            QCOMPARE(r.values.last().first, QStringLiteral("probe%1").arg(shown));
            QCOMPARE(r.value("probe1"), QString("0.1"));
            QCOMPARE(r.value("probe2"), QString("-0.2"));
        }
        // Only two requests go out: the count read, then the temperatures read.
        QCOMPARE(sim.framesHex(), (QStringList{"143f00030c0000ffb1", "143f00030b0000ffb2"}));
        // QTRY_COMPARE polls, since the observer may fire after read returns. The count reply is
        // 10 bytes and the temperatures reply is 17 + 2 × reported.
        QTRY_COMPARE(replyLengths, (QList<int>{10, 17 + 2 * reported}));
    }

    // A count that does not fit the device: a longer reply than expected is refused whole,
    // a shorter one is waited for and not taken.
    void countThatDoesNotFit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("device has more") << 5 << "读数据失败！";
        QTest::newRow("device has fewer") << 10 << "读数据失败！";
    }
    void countThatDoesNotFit()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        // The fixture is set with channels=8; a count of 5 is below that and 10 is above it,
        // matching the row names.
        SimFixture sim({{"nv27", 0, 9600, "channels=8"}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const OpResult r = nv27::readTemperatures(*port, 0, count);
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
        // A failed read leaves no values at all rather than a partial list.
        QVERIFY(r.values.isEmpty());
    }

    // Every way a reply can fail, on the read: the count fails, so nothing more is sent.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("silence") << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("short") << int(FaultKind::ShortReply) << "读数据失败！";
        // Only a bad check has its own text; every other fault reads as a failed read.
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << "检验错!";
        // Its check was not wrong: it is no answer, but no bad check either. (Another address,
        // command or length word under a good check is taken: tst_replyheaders.)
        QTest::newRow("surplus bytes") << int(FaultKind::ExtraBytes) << "读数据失败！";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        SimFixture sim({{"nv27", 0, 9600}});
        QVERIFY(sim.ok());
        // Here the fault is added through the bus, by device name and address.
        sim.bus.addFault("nv27", 0, {FaultKind(fault)});
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const OpResult r = nv27::read(*port, 0);
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
        // Only the count request was sent, so a failed count stops read before the temperatures
        // request.
        QCOMPARE(sim.framesHex(), QStringList{"143f00000c0000ffb4"});
    }

    // The calibration's two reply lengths, and an offset that comes back as it was set.
    void pt100RoundTrip()
    {
        SimFixture sim({{"nv27", 9, 4800, "work=0"}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Nv27Device>("nv27", 9);
        // The calibration fields run zero, offset byte, r1 and r2, as the first read shows; an
        // offset byte of 0x00 reads as 0.0.
        dev->setCalibration(2, {17, 0x00, 21034, 40999});
        auto port = OpenComPort(sim.port(), 4800);
        QVERIFY(port);
        OpResult r = nv27::pt100Read(*port, 9, 2);
        QVERIFY(r.ok());
        QCOMPARE(r.values, (Values{{"zero", "17"}, {"offset", "0.0"}, {"r1", "21034"}, {"r2", "40999"}}));
        // "-1.57" is cut to 15 tenths with the sign bit, giving 0x8F, which the device stores and
        // a new read shows as -1.5.
        r = nv27::pt100SetOffset(*port, 9, 2, "-1.57");
        QCOMPARE(r.message, QString("设置成功!!!"));
        QCOMPARE(int(dev->calibration(2).offset), 0x8F);
        QCOMPARE(nv27::pt100Read(*port, 9, 2).value("offset"), QString("-1.5"));
        QCOMPARE(nv27::pt100Calibrate(*port, 9, 1, 2).message, QString("校机成功!!!"));
        QCOMPARE(nv27::pt100Calibrate(*port, 9, 3, 2).message, QString("校机成功!!!"));
        // 5.1 is past ±5.0, so it gets the range text.
        QCOMPARE(nv27::pt100SetOffset(*port, 9, 2, "5.1").message,
                 QString("温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!"));
        // New fixed temperatures with no probe words feed pt100Temperatures, whose four values are
        // named t1 to t4.
        dev->setFixedTemperatures({0x8000, 0x8001, 0x00FA, 0x80FA}, {});
        QCOMPARE(nv27::pt100Temperatures(*port, 9).values,
                 (Values{{"t1", "0.0"}, {"t2", "-0.1"}, {"t3", "25.0"}, {"t4", "-25.0"}}));
        const QStringList frames = sim.framesHex();
        // The six frames are read, set offset, read, two calibrations and the temperatures, so
        // index 3 is the first calibration.
        QCOMPARE(frames.size(), 6);  // the refused offset never went out
        // Its data starts with 01, the index of input 2, since input n goes out as n-1.
        QCOMPARE(frames.value(3), QString("143f00090900020102ffa9"));
    }
};

// QTEST_GUILESS_MAIN runs every private slot under a QCoreApplication.
QTEST_GUILESS_MAIN(TestNv27)
#include "tst_nv27.moc"
