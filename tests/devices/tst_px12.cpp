// The PX12 monitor's frames byte for byte, its decoders at their edges, and every
// operation against the simulator on a real pseudo-terminal: what goes out, what the unit
// keeps, each text of success, refusal and failure; one unit of a multi-unit pass; and a
// VR90 on the same line, whose frames start alike, never taken for a PX12 nor the reverse.
#include "devices/px12.h"
#include "devices/vr90.h"
#include "link/comport.h"
#include "sim/px12sim.h"
#include "support/simfixture.h"

#include <QTest>
#include <functional>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Px12Device;

namespace {
using Op = std::function<OpResult(ComPort &)>;

// The operations the tables name, each at address 1 unless they say otherwise.
Op operation(const QString &name)
{
    // Built once, on the first call. Each lambda fixes its own address and arguments, so a table
    // row names an operation by this key alone. The "from" entries put an out-of-range address on
    // a setting. The numbers 65536, -1, 70000, -5 and 256 try values past their ranges.
    static const QMap<QString, Op> ops{
        {"read battery", [](ComPort &p) { return px12::readBattery(p, 1); }},
        {"read correction", [](ComPort &p) { return px12::readCorrection(p, 1); }},
        {"read capacity", [](ComPort &p) { return px12::readCapacity(p, 1); }},
        {"read thresholds", [](ComPort &p) { return px12::readThresholds(p, 1); }},
        {"correction 1234", [](ComPort &p) { return px12::setCorrection(p, 1, 1234); }},
        {"correction 65535", [](ComPort &p) { return px12::setCorrection(p, 1, 65535); }},
        {"correction 65536", [](ComPort &p) { return px12::setCorrection(p, 1, 65536); }},
        {"correction -1", [](ComPort &p) { return px12::setCorrection(p, 1, -1); }},
        {"thresholds 14400 10800", [](ComPort &p) { return px12::setThresholds(p, 1, 14400, 10800); }},
        {"thresholds 70000 10800", [](ComPort &p) { return px12::setThresholds(p, 1, 70000, 10800); }},
        {"thresholds 14400 -5", [](ComPort &p) { return px12::setThresholds(p, 1, 14400, -5); }},
        {"address 61", [](ComPort &p) { return px12::setAddress(p, 1, 61); }},
        {"address 256", [](ComPort &p) { return px12::setAddress(p, 1, 256); }},
        {"baud 19200", [](ComPort &p) { return px12::setBaud(p, 1, 19200); }},
        {"correction from 257", [](ComPort &p) { return px12::setCorrection(p, 257, 5); }},
        {"thresholds from -1", [](ComPort &p) { return px12::setThresholds(p, -1, 1, 1); }},
        {"address from 300", [](ComPort &p) { return px12::setAddress(p, 300, 5); }},
        {"baud from 256", [](ComPort &p) { return px12::setBaud(p, 256, 9600); }},
    };
    // For an unknown key, QMap::value returns an empty std::function. Calling it throws
    // std::bad_function_call, so a misspelled name in a table throws rather than failing a
    // comparison.
    return ops.value(name);
}
}  // namespace

class TestPx12 : public QObject
{
    Q_OBJECT

private slots:
    // Every request of the unit, and the address's low byte for the reads.
    void requests_data()
    {
        // The bytes request() builds are compared whole against the expected frame. Any change to
        // the header, the payload order or the check shows here.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("frame");
        using namespace px12;
        QTest::newRow("read battery") << request(1, ReadBattery) << QByteArray::fromHex("142f010000ffcf");
        // Only the low byte of the address goes out: 300 mod 256 is 44. That shows as 0x2C in the
        // third byte, where address 1 puts 0x01.
        QTest::newRow("read battery at 300 goes to 44") << request(300, ReadBattery)
                                                        << QByteArray::fromHex("142f2c0000ffa4");
        QTest::newRow("read correction") << request(1, ReadCorrection) << QByteArray::fromHex("142f010200ffcd");
        // Payloads go high byte first: 1234 is 0x04D2, sent as 04 then D2.
        QTest::newRow("set correction 1234") << request(1, SetCorrection, QByteArray::fromHex("04d2"))
                                             << QByteArray::fromHex("142f01030204d2fef4");
        QTest::newRow("set address 61") << request(1, SetAddress, QByteArray::fromHex("3d"))
                                        << QByteArray::fromHex("142f0104013dff8d");
        // 19200 is 0x4B00 and 9600 is 0x2580. The baud rate travels as its own 16-bit value.
        QTest::newRow("baud 19200") << request(1, SetBaud, QByteArray::fromHex("4b00"))
                                    << QByteArray::fromHex("142f0105024b00ff7d");
        QTest::newRow("baud 9600") << request(1, SetBaud, QByteArray::fromHex("2580"))
                                   << QByteArray::fromHex("142f0105022580ff23");
        // Two 16-bit values go in order, FULL then STOP: 14400 is 0x3840 and 10800 is 0x2A30.
        QTest::newRow("FULL 14400 STOP 10800") << request(1, SetThresholds, QByteArray::fromHex("38402a30"))
                                               << QByteArray::fromHex("142f01060438402a30fef3");
        QTest::newRow("read thresholds") << request(1, ReadThresholds) << QByteArray::fromHex("142f010700ffc8");
        QTest::newRow("read capacity") << request(1, ReadCapacity) << QByteArray::fromHex("142f010800ffc7");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, frame);
        QCOMPARE(request, frame);
    }

    // These are the reply sizes per command. They fit five header bytes, the data and two check
    // bytes, as the battery test lays a reply out. Battery is 5+4+2 = 11, correction is 5+2+2 = 9,
    // and replies carrying one byte are 8.
    void replyLengths()
    {
        using namespace px12;
        const QList<std::pair<Command, int>> lengths{{ReadBattery, 11},   {ReadCorrection, 9}, {SetCorrection, 8},
                                                     {SetAddress, 8},     {SetBaud, 8},        {SetThresholds, 8},
                                                     {ReadThresholds, 11}, {ReadCapacity, 8}};
        for (const auto &[command, length] : lengths)
            QCOMPARE(replyLength(command), length);
    }

    void battery_data()
    {
        QTest::addColumn<quint16>("millivolts");
        QTest::addColumn<quint16>("temperature");
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<QString>("celsius");
        // Voltage is millivolts shown with three decimals, so 13100 gives 13.100. Temperature is
        // tenths of a degree: 0x00FA = 250 gives 25.0.
        QTest::newRow("13100, 0x00FA") << quint16(13100) << quint16(0x00FA) << "13.100" << "25.0";
        // The top bit of the temperature word is a sign and the low 15 bits are the size. 0x8032
        // is minus 0x32 = 50 tenths, -5.0; 0x80C8 is minus 200 tenths, -20.0.
        QTest::newRow("0x8032 is -5.0") << quint16(0) << quint16(0x8032) << "0.000" << "-5.0";
        // A negative zero, 0x8000, must print as 0.0 with no minus sign. One millivolt shows that
        // small values keep their leading zeros: 0.001.
        QTest::newRow("0x8000 is 0.0") << quint16(1) << quint16(0x8000) << "0.001" << "0.0";
        QTest::newRow("0x80C8 is -20.0") << quint16(12000) << quint16(0x80C8) << "12.000" << "-20.0";
        // These are the extremes. 0xFFFF millivolts gives 65.535, and 0x7FFF = 32767 tenths gives
        // 3276.7. 0xFFFF as a temperature is minus 0x7FFF, -3276.7.
        QTest::newRow("largest") << quint16(0xFFFF) << quint16(0x7FFF) << "65.535" << "3276.7";
        QTest::newRow("most negative") << quint16(0) << quint16(0xFFFF) << "0.000" << "-3276.7";
    }
    void battery()
    {
        QFETCH(quint16, millivolts);
        QFETCH(quint16, temperature);
        QFETCH(QString, voltage);
        QFETCH(QString, celsius);
        // A battery reply built by hand: five header bytes, then millivolts and temperature at
        // offsets 5 to 8, each high byte first. Two check bytes follow, eleven bytes in all, as
        // replyLength expects.
        QByteArray reply = QByteArray::fromHex("142f010004");
        reply.append(char(millivolts >> 8)).append(char(millivolts & 0xFF));
        reply.append(char(temperature >> 8)).append(char(temperature & 0xFF));
        reply.append("\0\0", 2);  // the check was verified by the exchange
        // decodeBattery reads the words at offsets 5-8. format turns them into ordered key/value
        // texts, voltage first and temperature second, which the value(0) and value(1) lookups
        // rely on.
        const Values v = px12::format(px12::decodeBattery(reply));
        QCOMPARE(v.value(0).second, voltage);
        QCOMPARE(v.value(1).second, celsius);
    }

    // Each operation against the unit: the frame that goes out (none when refused), the
    // status and the text.
    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("options");  // after px12:1:9600
        QTest::addColumn<QString>("frame");    // empty: nothing goes out
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("values");  // "key=value ..."
        // The status column holds ints, so the enum is cast here and compared as int below.
        const int ok = int(Status::Ok), failed = int(Status::Failed), refused = int(Status::Refused);
        // Every operation row runs against a unit fixed at 13100 mV and 0x8032, so a battery read
        // gives 13.100 and -5.0.
        QTest::newRow("read battery") << "read battery" << "" << "142f010000ffcf" << ok << ""
                                      << "voltage=13.100 temperature=-5.0";
        QTest::newRow("read correction") << "read correction" << "" << "142f010200ffcd" << ok << ""
                                         << "correction=1000";
        QTest::newRow("read capacity") << "read capacity" << "capacity=87" << "142f010800ffc7" << ok << ""
                                       << "capacity=87";
        QTest::newRow("read thresholds") << "read thresholds" << "" << "142f010700ffc8" << ok << ""
                                         << "full=14400 stop=10800";
        // A successful setting reports the unit's status byte, 255, alongside the success text.
        QTest::newRow("correction 1234") << "correction 1234" << "" << "142f01030204d2fef4" << ok << "设置校正值成功!!!"
                                         << "status=255";
        QTest::newRow("correction 65535") << "correction 65535" << "" << "142f010302fffffdcc" << ok
                                          << "设置校正值成功!!!" << "status=255";
        // With the "refuse" option the simulated unit answers with status 0. The frame still goes
        // out and a reply comes back, but the result is Failed, with the failure text.
        QTest::newRow("correction refused by the unit")
            << "correction 1234" << "refuse" << "142f01030204d2fef4" << failed << "设置校正值失败!!!" << "status=0";
        QTest::newRow("thresholds") << "thresholds 14400 10800" << "" << "142f01060438402a30fef3" << ok
                                    << "设置FULL,STOP电压成功!!!" << "";
        QTest::newRow("thresholds refused by the unit") << "thresholds 14400 10800" << "refuse"
                                                        << "142f01060438402a30fef3" << failed
                                                        << "设置FULL,STOP电压失败!!!" << "";
        QTest::newRow("address 61") << "address 61" << "" << "142f0104013dff8d" << ok << "设置地址成功!!!" << "";
        QTest::newRow("address refused by the unit")
            << "address 61" << "refuse" << "142f0104013dff8d" << failed << "设置地址失败!!!" << "status=0";
        QTest::newRow("baud 19200") << "baud 19200" << "" << "142f0105024b00ff7d" << ok << "设置波特率成功!!!" << "";
        QTest::newRow("baud refused by the unit")
            << "baud 19200" << "refuse" << "142f0105024b00ff7d" << failed << "设置波特率失败!!!" << "";
        // Values that do not fit their 16 bits, and an address past one byte: nothing sent.
        QTest::newRow("correction 65536") << "correction 65536" << "" << "" << refused
                                          << "校正值范围是0~65535,请重新输入!!!" << "";
        // The range check covers both ends. 65535 passes; 65536 and -1 both get the same range
        // text and send no frame.
        QTest::newRow("correction -1") << "correction -1" << "" << "" << refused << "校正值范围是0~65535,请重新输入!!!"
                                       << "";
        QTest::newRow("FULL 70000") << "thresholds 70000 10800" << "" << "" << refused
                                    << "FULL,STOP电压范围是0~65535,请重新输入!!!" << "";
        QTest::newRow("STOP -5") << "thresholds 14400 -5" << "" << "" << refused
                                 << "FULL,STOP电压范围是0~65535,请重新输入!!!" << "";
        QTest::newRow("new address 256") << "address 256" << "" << "" << refused << "地址范围是0~255,请重新输入!!!"
                                         << "";
        // An out-of-range unit address refuses every kind of setting with the address-range text,
        // even when the value itself would fit. Nothing is sent.
        for (const char *op : {"correction from 257", "thresholds from -1", "address from 300", "baud from 256"})
            QTest::newRow(op) << op << "" << "" << refused << "地址范围是0~255,请重新输入!!!" << "";
    }
    void operations()
    {
        QFETCH(QString, op);
        QFETCH(QString, options);
        QFETCH(QString, frame);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, values);
        // The options string configures the simulated unit. An empty string passes null instead of
        // an empty option string.
        SimFixture sim({{"px12", 1, 9600, options.isEmpty() ? nullptr : qPrintable(options)}});
        QVERIFY(sim.ok());
        // Fixed readings give the battery-read row its exact expected texts.
        sim.bus.device<Px12Device>("px12", 1)->setFixed(13100, 0x8032);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const OpResult r = operation(op)(*port);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.message, message);
        // Each "key=value" pair is split at the first '=', and OpResult::value(key) must return
        // exactly that text. Keys not listed are not checked.
        for (const QString &kv : values.split(' ', Qt::SkipEmptyParts))
            QCOMPARE(r.value(kv.section('=', 0, 0)), kv.section('=', 1));
        // Refused operations must send nothing. After a 50 ms pause, which lets any stray bytes
        // reach the simulator, its frame log must be empty.
        if (frame.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(sim.framesHex(), QStringList());
        } else {
            // waitForFrames waits up to 1000 ms for the simulator to log a frame. Only the first
            // logged frame is compared.
            QVERIFY(sim.bus.waitForFrames(1, 1000) >= 1);
            QCOMPARE(sim.framesHex().value(0), frame);
        }
    }

    // What the unit keeps after each setting.
    void settingsHold()
    {
        SimFixture sim({{"px12", 1, 9600}});
        QVERIFY(sim.ok());
        auto *unit = sim.bus.device<Px12Device>("px12", 1);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // 65535, the top of the range, must reach the unit unchanged.
        QVERIFY(px12::setCorrection(*port, 1, 65535).ok());
        QCOMPARE(unit->correction(), 65535);
        QVERIFY(px12::setThresholds(*port, 1, 14700, 10500).ok());
        QCOMPARE(unit->full(), 14700);
        QCOMPARE(unit->stop(), 10500);
        // Reading back through the protocol, not just from the simulator's state, shows that the
        // stored FULL value comes back as "14700".
        QCOMPARE(px12::readThresholds(*port, 1).value("full"), QString("14700"));
        QVERIFY(px12::setAddress(*port, 1, 61).ok());
        // The test polls until the unit shows address 61 rather than checking at once. The next
        // command is then sent to 61.
        QVERIFY(waitFor([&] { return unit->address() == 61; }, 1000));
        // This command must be addressed at 61, the address just set.
        QVERIFY(px12::setBaud(*port, 61, 19200).ok());
        QVERIFY(waitFor([&] { return unit->baud() == 19200; }, 1000));
        // Once the unit runs at 19200, a probe at the port's 9600 fails. Switching the port to
        // 19200 makes the same probe succeed, which shows the baud change took hold.
        QVERIFY(!px12::probe(*port, 61));
        port->setBaud(19200);
        QVERIFY(px12::probe(*port, 61));
    }

    // Each way a reply can fail, with its text: "检验错!" for a wrong check alone.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // Silence, a short reply and trailing bytes all give the same read-failure text. Only a
        // wrong check has a text of its own.
        QTest::newRow("silent") << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("short") << int(FaultKind::ShortReply) << "读数据失败！";
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << "检验错!";
        QTest::newRow("bytes after it") << int(FaultKind::ExtraBytes) << "读数据失败！";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        SimFixture sim({{"px12", 1, 9600}});
        QVERIFY(sim.ok());
        QVERIFY(sim.bus.addFault("px12", 1, {FaultKind(fault)}));
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // Reads and settings alike: the fault must spoil every one of the four exchanges, not only
        // the first. Each must report Failed with the row's text.
        for (const char *op : {"read battery", "read correction", "correction 1234", "address 61"}) {
            const OpResult r = operation(op)(*port);
            QCOMPARE(int(r.status), int(Status::Failed));
            QCOMPARE(r.message, message);
        }
    }

    // Bytes 0-4 of a reply are neither checked nor used: another address, command or count
    // there, under a good check, is taken.
    void otherHeadersTaken_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("another address") << int(FaultKind::OtherAddress);
        QTest::newRow("another command") << int(FaultKind::OtherFunction);
        QTest::newRow("a count that does not fit") << int(FaultKind::BadCount);
    }
    void otherHeadersTaken()
    {
        QFETCH(int, fault);
        SimFixture sim({{"px12", 1, 9600}});
        QVERIFY(sim.ok());
        // 12800 mV is fixed so that a decoded 12.800 shows the reply's data bytes were used
        // despite the altered header.
        sim.bus.device<Px12Device>("px12", 1)->setFixed(12800, 0x00FA);
        QVERIFY(sim.bus.addFault("px12", 1, {FaultKind(fault)}));
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // Header faults do not stop decoding. The voltage still comes through, and the read and
        // the setting below must still report success.
        QCOMPARE(px12::readBattery(*port, 1).value("voltage"), QString("12.800"));
        for (const char *op : {"read correction", "correction 1234"})
            QVERIFY2(operation(op)(*port).ok(), op);
    }

    // A VR90 and a PX12 at address 0 on one line: the frames begin alike (0x14 0x2F 0x00),
    // yet each device answers only its own, and neither collides with the other.
    void besideVr90()
    {
        // Both devices share address 0 on one pseudo-terminal. Every call below succeeds only if
        // each device leaves the other's frames alone.
        SimFixture sim({{"vr90", 0, 9600}, {"px12", 0, 9600}});
        QVERIFY(sim.ok());
        sim.bus.device<Px12Device>("px12", 0)->setFixed(12800, 0x00FA);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QCOMPARE(px12::readBattery(*port, 0).value("voltage"), QString("12.800"));
        QVERIFY(px12::setCorrection(*port, 0, 3).ok());  // 9 bytes, as long as a VR90 frame
        QVERIFY(px12::setThresholds(*port, 0, 0x0200, 0x0300).ok());
        QVERIFY(vr90::resetAlarms(*port, 0).ok());
        QVERIFY(vr90::clearRuntime(*port, 0, 0).ok());  // its count byte reads 3 to a PX12
        QVERIFY(vr90::setChangeover(*port, 0, 4).ok());
        // The correction is still 3 after three VR90 commands, so none of them changed the PX12's
        // setting.
        QCOMPARE(sim.bus.device<Px12Device>("px12", 0)->correction(), 3);
    }

    // One unit of a multi-unit pass: 0x00 then 0x08, also after a failed 0x00.
    void pollUnit()
    {
        // The two units have different capacities, so values taken from the wrong unit would show.
        SimFixture sim({{"px12", 60, 9600, "capacity=87"}, {"px12", 61, 9600, "capacity=55"}});
        QVERIFY(sim.ok());
        sim.bus.device<Px12Device>("px12", 60)->setFixed(13100, 0x80C8);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // pollUnit sends a battery read (0x00) and then a capacity read (0x08). The one result
        // carries voltage, temperature and capacity.
        const OpResult good = px12::pollUnit(*port, 60);
        QVERIFY(good.ok());
        QCOMPARE(good.value("voltage"), QString("13.100"));
        QCOMPARE(good.value("temperature"), QString("-20.0"));
        QCOMPARE(good.value("capacity"), QString("87"));
        // Address 60 appears as 0x3C in both frames, and the battery read goes before the capacity
        // read.
        QCOMPARE(sim.framesHex(), (QStringList{"142f3c0000ff94", "142f3c0800ff8c"}));

        // A spoiled battery reply: zero voltage and temperature; the 0x08 goes out all the same.
        sim.bus.clearLog();
        // The wrong-check fault on unit 61 spoils its battery reply. The capacity request must
        // still follow.
        QVERIFY(sim.bus.addFault("px12", 61, {FaultKind::WrongCheck, 1.0}));
        // These texts stand for values shown before this pass, so the test can see what applyUnit
        // overwrites and what it keeps.
        px12::UnitTexts unit{QStringLiteral("12.000"), QStringLiteral("20.0"), QStringLiteral("40")};
        const OpResult bad = px12::pollUnit(*port, 61);
        QVERIFY(!bad.ok());
        QVERIFY(bad.value("voltage").isEmpty());  // the unit's own reply never came
        // Both frames still go out: a failed battery read does not cut the pass short.
        QCOMPARE(sim.framesHex().size(), 2);
        // Given this failed result, applyUnit writes zero voltage and temperature in their usual
        // formats and leaves capacity alone.
        px12::applyUnit(unit, bad);
        QCOMPARE(unit.voltage, QString("0.000"));
        QCOMPARE(unit.temperature, QString("0.0"));
        QCOMPARE(unit.capacity, QString("40"));  // kept
        // A good result does replace the capacity.
        px12::applyUnit(unit, good);
        QCOMPARE(unit.capacity, QString("87"));
    }

    // The voltage good, the capacity missing: a failure that keeps the new voltage.
    void capacityMissing()
    {
        // The "nocapacity" option leaves the capacity read without a good reply, while the battery
        // read succeeds.
        SimFixture sim({{"px12", 60, 9600, "nocapacity"}});
        QVERIFY(sim.ok());
        sim.bus.device<Px12Device>("px12", 60)->setFixed(13050, 0x00FA);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        px12::UnitTexts unit;
        unit.capacity = QStringLiteral("33");
        const OpResult r = px12::pollUnit(*port, 60);
        QCOMPARE(int(r.status), int(Status::Failed));
        QCOMPARE(r.message, QString("读数据失败！"));
        // On this failed result, applyUnit still takes the new voltage and temperature: 13050
        // gives 13.050 and 0x00FA gives 25.0. Capacity stays at 33. In the spoiled-battery case
        // above, both readings went to zero instead.
        px12::applyUnit(unit, r);
        QCOMPARE(unit.voltage, QString("13.050"));
        QCOMPARE(unit.temperature, QString("25.0"));
        QCOMPARE(unit.capacity, QString("33"));
    }

    void unitAddresses()
    {
        // unitAddress(base, offset) is the sum taken mod 256. 10+45 = 55 and 250+5 = 255; 250+6 =
        // 256 wraps to 0, and 255+99 = 354 wraps to 98. A base past one byte, 300, gives 44 even
        // with offset 0.
        QCOMPARE(px12::unitAddress(10, 45), 55);
        QCOMPARE(px12::unitAddress(250, 5), 255);
        QCOMPARE(px12::unitAddress(250, 6), 0);
        QCOMPARE(px12::unitAddress(255, 99), 98);
        QCOMPARE(px12::unitAddress(300, 0), 44);
    }

    // A pass over several units, one silent: a count per unit, values by address, and the
    // addresses wrapping past 255 as they go out.
    void multiPoll()
    {
        // Four units at 254, 255, 0 and 1: the addresses a pass from 254 reaches once it wraps
        // past 255.
        SimFixture sim({{"px12", 254, 9600, "capacity=90"},
                        {"px12", 255, 9600, "capacity=91"},
                        {"px12", 0, 9600, "capacity=92"},
                        {"px12", 1, 9600, "capacity=93"}});
        QVERIFY(sim.ok());
        QVERIFY(sim.bus.addFault("px12", 0, {FaultKind::Silence}));
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // The pass starts at 254 and covers 4 units. Unit 0 stays silent, so the pass reports
        // Failed overall while counting 3 good and 1 failed.
        const OpResult r = px12::multiPoll(*port, 254, 4, 0, 1);
        QCOMPARE(int(r.status), int(Status::Failed));
        QCOMPARE(r.value("good"), QString("3"));
        QCOMPARE(r.value("failed"), QString("1"));
        // Values are keyed by the wrapped address, as in capacity_255 and capacity_1, not by
        // position in the pass.
        QCOMPARE(r.value("capacity_255"), QString("91"));
        QCOMPARE(r.value("capacity_1"), QString("93"));
        // A silent unit's entries are present as zeros in their usual formats rather than missing.
        QCOMPARE(r.value("voltage_0"), QString("0.000"));
        QCOMPARE(r.value("capacity_0"), QString("0"));
        QVERIFY(r.value("voltage_254").startsWith("13."));
        // A pass of 101 units is refused with the count-limit text, since more than 100 units are
        // not allowed.
        QCOMPARE(px12::multiPoll(*port, 0, 101, 0, 1).message, QString("模块个数不能超过100!!!"));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so qWait and other event processing run without a
// GUI.
QTEST_GUILESS_MAIN(TestPx12)
#include "tst_px12.moc"
