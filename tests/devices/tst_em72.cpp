// EM72 frames byte for byte, its table at the edges (sign-magnitude temperature, totals
// past 16 bits, unsigned words), and the operations against the simulated meter.
#include "devices/em72.h"
#include "devices/modeltable.h"
#include "link/checks.h"
#include "link/comport.h"
#include "support/meterreply.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using vlm::sim::Em72Device;
using vlm::sim::FaultKind;

namespace {
// Builds a reply from the given register words with wordsReply(1, 21, …), the address every test
// here uses and the 21 words the table decodes; callers always pass exactly 21 words.
QByteArray measurementReply(const QList<quint16> &words) { return wordsReply(1, 21, words); }
OpResult decode(const QList<quint16> &words)
{
    // Wraps the table decoder's output in a good result with an empty message, so value() and
    // values show exactly what decodeMeasures produced, with no port or simulated meter involved.
    return OpResult::good({}, meter::decodeMeasures(em72::measures(), measurementReply(words)));
}
}  // namespace

class TestEm72 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Looks up the simulated meter at address 1 on the fixture's bus; valid only between init and
    // cleanup, since the fixture is rebuilt for every test function.
    Em72Device *device() { return sim->bus.device<Em72Device>("em72", 1); }

private slots:
    void requests()
    {
        QCOMPARE(em72::probeRequest(1).toHex(), QByteArray("0103002a0001a5c2"));
        QCOMPARE(em72::readRequest(1).toHex(), QByteArray("01040000001531c5"));
    }

    void temperature_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("shown");
        // Top bit is the sign and the low 15 bits the magnitude in hundredths: 0x8064 has the sign
        // set and 0x64 = 100, giving -1.00.
        QTest::newRow("0x8064") << 0x8064 << "-1.00";
        QTest::newRow("0x0064") << 0x0064 << "1.00";
        QTest::newRow("0x8000: no minus zero") << 0x8000 << "0.00";
        // 0xFFFF is the sign plus 0x7FFF = 32767, giving -327.67 rather than the -0.01 a
        // two's-complement reading would give.
        QTest::newRow("0xFFFF") << 0xFFFF << "-327.67";
        QTest::newRow("0x7FFF") << 0x7FFF << "327.67";
        QTest::newRow("0x8001") << 0x8001 << "-0.01";
    }
    void temperature()
    {
        QFETCH(int, raw);
        QFETCH(QString, shown);
        QList<quint16> words(21, 0);
        // The temperature is the last of the 21 words, and all the others stay zero.
        words[20] = quint16(raw);
        QCOMPARE(decode(words).value("temperature"), shown);
    }

    void measures()
    {
        QList<quint16> words(21, 0);
        // Voltage is in tenths (2305 gives 230.5) and current in unsigned hundredths (0xFFFF gives
        // 655.35, not a negative value); 499 gives 49.9 and 998 gives 0.998.
        words[0] = 2305, words[1] = 0xFFFF, words[2] = 499, words[3] = 998;
        words[4] = 100, words[10] = 200, words[16] = 300;
        // The totals are sums of three words each: 100+200+300 gives 600, and 40000+30000+20000
        // gives 90000, which needs more than 16 bits.
        words[5] = 40000, words[11] = 30000, words[17] = 20000;
        words[8] = 1234, words[14] = 4321;  // not shown
        // The two energy words are read apart as unsigned values (65535 and 7), not joined into
        // one 32-bit number.
        words[18] = 0xFFFF, words[19] = 7;
        const OpResult r = decode(words);
        QCOMPARE(r.values.size(), 21);
        QCOMPARE(r.value("a_voltage"), QString("230.5"));
        QCOMPARE(r.value("a_current"), QString("655.35"));
        QCOMPARE(r.value("frequency"), QString("49.9"));
        QCOMPARE(r.value("a_power_factor"), QString("0.998"));
        QCOMPARE(r.value("total_active_power"), QString("600"));
        QCOMPARE(r.value("total_reactive_power"), QString("90000"));
        QCOMPARE(r.value("active_energy"), QString("65535"));
        QCOMPARE(r.value("reactive_energy"), QString("7"));
        // No decoded text may equal the values planted in words 8 and 14.
        for (const auto &[key, value] : r.values)
            QVERIFY2(value != "1234" && value != "4321", qPrintable(key));
    }

    void init()
    {
        // One EM72 at address 1 and 9600 baud; init runs before every test function, the
        // table-only ones included.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em72", 1, 9600}});
        QVERIFY(sim->ok());
    }
    void cleanup() { sim.reset(); }

    void writes_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<long long>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // Shared message for the refused ct rows; those rows expect an empty frame.
        const QString ct = "输入数据的范围是5~300之间的5的整数倍";
        QTest::newRow("address 255") << "address" << 255LL << "设置地址成功！" << "0106002a00ffe842";
        QTest::newRow("baud 9600") << "baud" << 9600LL << "设置波特率成功!!!" << "0106002c25805333";
        QTest::newRow("ct 300") << "ct" << 300LL << "设置一次电流比成功!!!" << "0106002e012ce98e";
        // 302, 4 and 305 are all refused with the same message and send nothing, while 300 goes
        // out.
        for (long long v : {302LL, 4LL, 305LL})
            QTest::addRow("ct %lld", v) << "ct" << v << ct << "";
        QTest::newRow("clear cycles") << "cycles" << 0LL << "清零电度循环值成功!!!" << "01060030000089c5";
        QTest::newRow("clear energy") << "energy" << 0LL << "清零电度成功!!!" << "010600340000c804";
        QTest::newRow("lock") << "lock" << 0LL << "上锁成功!" << "0106003800000807";
        QTest::newRow("unlock") << "unlock" << 0LL << "解锁成功!" << "010600380001c9c7";
        QTest::newRow("calibrate") << "calibrate" << 0LL << "校准成功!" << "01410036aa556354";
    }
    void writes()
    {
        QFETCH(QString, op);
        QFETCH(long long, value);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        // Seeds non-zero cycles and energies (70000 is past 16 bits) so the clear operations have
        // something to clear.
        device()->setCycles(3, 4);
        device()->setEnergies(70000, 9);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        // Dispatch by op name; any name not listed falls through to calibrate.
        const OpResult r = op == "address"  ? em72::setAddress(*port, 1, value)
                         : op == "baud"     ? em72::setBaud(*port, 1, int(value))
                         : op == "ct"       ? em72::setCt(*port, 1, value)
                         : op == "cycles"   ? em72::clearCycles(*port, 1)
                         : op == "energy"   ? em72::clearEnergy(*port, 1)
                         : op == "lock"     ? em72::lock(*port, 1)
                         : op == "unlock"   ? em72::unlock(*port, 1)
                                            : em72::calibrate(*port, 1);
        QCOMPARE(r.message, message);
        // A row succeeds exactly when it expects a frame, so each refused row must also report
        // failure.
        QCOMPARE(r.ok(), !frame.isEmpty());
        // framesHex lists every frame the simulated meter received; a refused row must leave it
        // empty.
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
        if (op == "cycles")
            QCOMPARE(device()->cycles(), (QPair<int, int>{0, 0}));
        if (op == "energy")
            QVERIFY(device()->energies().first < 1000);
        if (op == "lock" || op == "unlock")
            QCOMPARE(device()->locked(), op == "lock");
    }

    void readSettings()
    {
        device()->setCtRatio(150);
        device()->setCycles(1, 255);
        device()->setVersion(2, 15);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = em72::readSettings(*port, 1);
        QCOMPARE(r.value("ct_ratio"), QString("150"));
        QCOMPARE(r.value("active_cycle"), QString("1"));
        QCOMPARE(r.value("reactive_cycle"), QString("255"));
        QCOMPARE(r.value("version"), QString("Ver2.15"));
        // The settings come back from one request; the frame list is checked before read() adds
        // its own frame.
        QCOMPARE(sim->framesHex(), QStringList{"0103002e000365c2"});
        // A busy feeder: the totals pass 16 bits.
        QVERIFY(em72::read(*port, 1).value("total_active_power").toInt() > 65535);
    }

    void failures_data()
    {
        // The fault kind travels as an int and is turned back into FaultKind when the fault is
        // added.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        QTest::newRow("read short") << int(FaultKind::ShortReply) << "read" << "读数据失败！";
        QTest::newRow("settings wrong check") << int(FaultKind::WrongCheck) << "settings" << "检验错!";
        QTest::newRow("settings other address") << int(FaultKind::OtherAddress) << "settings" << "读数据失败！";
        QTest::newRow("lock short") << int(FaultKind::ShortReply) << "lock" << "上锁失败!";
        QTest::newRow("unlock wrong check") << int(FaultKind::WrongCheck) << "unlock" << "解锁失败!";
        QTest::newRow("calibrate wrong check") << int(FaultKind::WrongCheck) << "calibrate" << "校准失败!";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, op);
        QFETCH(QString, message);
        // Adds one fault of the row's kind to the simulated meter before the operation runs.
        device()->addFault({FaultKind(fault)});
        auto port = OpenComPort(sim->port(), 9600);
        const OpResult r = op == "read"     ? em72::read(*port, 1)
                         : op == "settings" ? em72::readSettings(*port, 1)
                         : op == "lock"     ? em72::lock(*port, 1)
                         : op == "unlock"   ? em72::unlock(*port, 1)
                                            : em72::calibrate(*port, 1);
        // Each fault must end as Failed with the operation's own failure message; the wrong-check
        // and other-address rows for settings give different messages.
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
    }

    // Calibration is given fifteen seconds; a meter that takes two is waited for.
    void calibrationWaits()
    {
        // The meter delays its calibration reply by 2000 ms; calibrate must still wait for it and
        // report success.
        device()->setCalibrationDelayMs(2000);
        auto port = OpenComPort(sim->port(), 9600);
        QCOMPARE(em72::calibrate(*port, 1).message, QString("校准成功!"));
    }
};

QTEST_MAIN(TestEm72)
#include "tst_em72.moc"
