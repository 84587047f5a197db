// EM20 frames byte for byte, the measurement table at its edges, and every operation
// against the simulated meter on a real pseudo-terminal with its failure texts.
#include "devices/em20.h"
#include "devices/modeltable.h"
#include "link/checks.h"
#include "link/comport.h"
#include "link/modbusframe.h"
#include "support/meterreply.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using vlm::sim::Em20Device;
using vlm::sim::FaultKind;

namespace {
// Wraps the words as a measurement reply for decodeMeasures; the 1 and the 11 match the address
// and the eleven-word count that readRequest(1) asks for.
QByteArray measurementReply(const QList<quint16> &words) { return wordsReply(1, 11, words); }
}  // namespace

class TestEm20 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // The meter is looked up again by model and address 1 on each call, so a test that changes the
    // meter's address must keep the pointer it took before the write.
    Em20Device *device() { return sim->bus.device<Em20Device>("em20", 1); }

private slots:
    // The last row shows that the address is cut to its low byte: 257 is 0x101, so its frame
    // matches the address-1 frame byte for byte.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("probe 1") << em20::probeRequest(1) << QByteArray::fromHex("01030016000165ce");
        QTest::newRow("probe 255") << em20::probeRequest(255) << QByteArray::fromHex("ff03001600017010");
        QTest::newRow("read") << em20::readRequest(1) << QByteArray::fromHex("01040000000bb1cd");
        QTest::newRow("address 257 goes out as 1") << em20::readRequest(257) << QByteArray::fromHex("01040000000bb1cd");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Comparing hex renderings makes a failing row print bytes that can be read side by side.
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    // Each measure's word, scale and format, at the documented examples and at the word's ends.
    void measures_data()
    {
        // The scale and the decimals follow from word and shown: 2205 gives 220.5, so voltage is
        // ×0.1 with one decimal; 1234 gives 12.34 (×0.01); 998 gives 0.998 (×0.001). Powers and
        // energies are shown unscaled. The rows with 65535 and 32768 pin the words as unsigned,
        // since a signed reading of 32768 would give -32768.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("voltage 2205") << 0 << 2205 << "voltage" << "220.5";
        QTest::newRow("voltage 0") << 0 << 0 << "voltage" << "0.0";
        QTest::newRow("voltage 65535") << 0 << 65535 << "voltage" << "6553.5";
        QTest::newRow("current 1234") << 1 << 1234 << "current" << "12.34";
        QTest::newRow("current 65535") << 1 << 65535 << "current" << "655.35";
        QTest::newRow("frequency 500") << 2 << 500 << "frequency" << "50.0";
        QTest::newRow("power factor 998") << 3 << 998 << "power_factor" << "0.998";
        QTest::newRow("power factor 1000") << 3 << 1000 << "power_factor" << "1.000";
        QTest::newRow("active power 65535, unsigned") << 4 << 65535 << "active_power" << "65535";
        QTest::newRow("reactive power 32768, unsigned") << 5 << 32768 << "reactive_power" << "32768";
        QTest::newRow("fundamental active") << 6 << 1500 << "fundamental_active_power" << "1500";
        QTest::newRow("fundamental reactive") << 7 << 300 << "fundamental_reactive_power" << "300";
        QTest::newRow("harmonic") << 8 << 45 << "harmonic_power" << "45";
        QTest::newRow("active energy 65535") << 9 << 65535 << "active_energy" << "65535";
        QTest::newRow("reactive energy 1") << 10 << 1 << "reactive_energy" << "1";
    }
    void measures()
    {
        QFETCH(int, index);
        QFETCH(int, word);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        // All eleven words start as 7 so that the word under test sits among non-zero neighbours;
        // a decoder that reads the wrong index shows 7 instead of the row's value.
        QList<quint16> words(11, 7);
        words[index] = quint16(word);
        const Values v = meter::decodeMeasures(em20::measures(), measurementReply(words));
        // The count stays at one value per measure whichever word the row changed.
        QCOMPARE(v.size(), 11);
        QCOMPARE(v[index].first, key);
        QCOMPARE(v[index].second, shown);
    }

    // A total is not cut to 16 bits.
    void totalsAbove65535()
    {
        // The reply puts 65535, 65535 and 2 in its first three words, and the expected 131072 is
        // their full sum: the three positions 3, 5 and 7 reach those words, and the sum is not cut
        // to 16 bits.
        const meter::Measure t = meter::total("total", "", "", {3, 5, 7});
        QCOMPARE(meter::formatMeasure(t, meter::measureValue(t, measurementReply({65535, 65535, 2}))),
                 QString("131072"));
        // With sign-magnitude, 0x8005 reads as top bit set and magnitude 5, so ×0.1 gives -0.5; a
        // two's-complement reading would instead give -3276.3.
        const meter::Measure s = meter::word("s", "", "", 3, 0.1, "%0.1f", meter::Sign::SignMagnitude);
        QCOMPARE(meter::formatMeasure(s, meter::measureValue(s, measurementReply({0x8005}))), QString("-0.5"));
    }

    void accessCode_data()
    {
        // Only the exact code is accepted: a trailing blank, a one-digit-short prefix and an extra
        // digit are all refused, so the comparison neither trims nor matches by prefix.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "407215" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing blank") << "407215 " << false;
        QTest::newRow("prefix") << "40721" << false;
        QTest::newRow("longer") << "4072150" << false;
    }
    void accessCode()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // An empty refusal text means the code was accepted; for every refused row the text itself
        // is checked as well.
        QCOMPARE(meter::accessRefusal(typed).isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(meter::accessRefusal(typed), QString("密码错误!"));
    }

    // Maps the op names used in the data tables to em20 calls. Any name not listed falls through
    // to calibrate. The value is passed only to the three setters.
    static OpResult runWrite(ComPort &port, const QString &op, long long address, int value)
    {
        if (op == "ct")
            return em20::setCt(port, address, value);
        if (op == "address")
            return em20::setAddress(port, address, value);
        if (op == "baud")
            return em20::setBaud(port, address, value);
        if (op == "energy")
            return em20::clearEnergy(port, address);
        if (op == "cycles")
            return em20::clearCycles(port, address);
        if (op == "lock")
            return em20::lock(port, address);
        if (op == "unlock")
            return em20::unlock(port, address);
        return em20::calibrate(port, address);
    }

    // Runs before every test function and every data row, so each gets a fresh bus with one EM20
    // at address 1 and 9600 baud. An address, baud, lock or fault left by one row never reaches
    // the next, and cleanup tears it down.
    void init()
    {
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em20", 1, 9600}});
        QVERIFY(sim->ok());
    }
    void cleanup() { sim.reset(); }

    // Each write: its frame, and what the meter keeps; or the refusal with nothing sent.
    void writes_data()
    {
        // CT values are accepted only as multiples of 5 from 5 to 300. 7 is not a multiple, 305
        // and 310 are too large, and 0 and -5 are too low. In the accepted frames the value is the
        // data word: 300 appears as 012c and 19200 as 4b00.
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");  // empty: nothing sent
        const QString ct = "输入数据的范围是5~300之间的5的整数倍", addr = "地址范围是0~255,请重新输入!!!";
        QTest::newRow("ct 5") << "ct" << 5 << "设置一次电流比成功!!!" << "0106001a0005680e";
        QTest::newRow("ct 300") << "ct" << 300 << "设置一次电流比成功!!!" << "0106001a012ca840";
        QTest::newRow("ct 150") << "ct" << 150 << "设置一次电流比成功!!!" << "0106001a00962863";
        for (int v : {0, 4, 7, 305, 310, -5})
            QTest::addRow("ct %d refused", v) << "ct" << v << ct << "";
        QTest::newRow("address 0") << "address" << 0 << "设置地址成功！" << "010600160000680e";
        QTest::newRow("address 255") << "address" << 255 << "设置地址成功！" << "0106001600ff284e";
        QTest::newRow("address 256 refused") << "address" << 256 << addr << "";
        QTest::newRow("address -1 refused") << "address" << -1 << addr << "";
        QTest::newRow("baud 19200") << "baud" << 19200 << "设置波特率成功!!!" << "010600184b003f3d";
        QTest::newRow("baud 9600") << "baud" << 9600 << "设置波特率成功!!!" << "01060018258012fd";
        // Adjacent string literals join into one hex string here.
        QTest::newRow("clear energy") << "energy" << 0 << "清零成功!!!" << "010600200000" "8800";
        QTest::newRow("clear cycles") << "cycles" << 0 << "清零成功!!!" << "0106001c0000480c";
        QTest::newRow("lock") << "lock" << 0 << "上锁成功!" << "010600240000c9c1";
        QTest::newRow("unlock") << "unlock" << 0 << "解锁成功!" << "0106002400010801";
        QTest::newRow("calibrate") << "calibrate" << 0 << "校准成功!" << "01410022aa552350";
    }
    void writes()
    {
        QFETCH(QString, op);
        QFETCH(int, value);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        Em20Device *dev = device();  // found by its address, which may change
        // The cycles and energies are made non-zero first so that the clears can be observed;
        // 70000 is past 16 bits. The clear is judged as energy under 1000 rather than exactly 0,
        // because the simulated meter keeps counting.
        dev->setCycles(3, 4);
        dev->setEnergies(70000, 500);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = runWrite(*port, op, 1, value);
        QCOMPARE(r.message, message);
        // A refusal sends nothing and reports Refused, which is kept apart from Failed, the status
        // of a sent exchange that went wrong.
        QCOMPARE(r.ok(), !frame.isEmpty());
        QCOMPARE(r.status, frame.isEmpty() ? Status::Refused : Status::Ok);
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
        if (op == "ct" && r.ok())
            QCOMPARE(dev->ctRatio(), value);
        // QTRY_COMPARE retries until the values match or it times out, so a new address or baud
        // that the simulated meter takes up only after answering still passes; the CT ratio is
        // compared at once.
        if (op == "address" && r.ok())
            QTRY_COMPARE(dev->address(), value);
        if (op == "baud" && r.ok())
            QTRY_COMPARE(dev->baud(), value);
        if (op == "energy")
            QVERIFY(dev->energies().first < 1000);
        if (op == "cycles")
            QCOMPARE(dev->cycles(), (QPair<int, int>{0, 0}));
        if (op == "lock" || op == "unlock")
            QCOMPARE(dev->locked(), op == "lock");
        if (op == "calibrate")
            QCOMPARE(dev->calibrations(), 1);
    }

    // A write to a meter address that does not fit a byte would reach another meter: it is
    // refused with nothing sent. A read keeps the low byte: 257 reads the meter at 1.
    void addressOutsideTheByte()
    {
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        // Every write is tried at 256, -1 and 300. baud gets a valid 9600 and the others get 5,
        // itself a valid CT, so the address is the only thing that can cause the refusal.
        for (const char *op : {"ct", "address", "baud", "energy", "cycles", "lock", "unlock", "calibrate"})
            for (long long a : {256LL, -1LL, 300LL}) {
                const OpResult r = runWrite(*port, op, a, op == QLatin1String("baud") ? 9600 : 5);
                QCOMPARE(r.status, Status::Refused);
                QCOMPARE(r.message, QString("地址范围是0~255,请重新输入!!!"));
            }
        // After all 24 refused writes the bus has seen no frame at all.
        QCOMPARE(sim->framesHex(), QStringList());
        // A read at 257 goes out as address 1, the simulated meter there answers, and the sent
        // frame is the plain address-1 read.
        QVERIFY(em20::read(*port, 257).ok());
        QCOMPARE(sim->framesHex(), QStringList{"01040000000bb1cd"});
    }

    void readsAgainstTheMeter()
    {
        // Eleven words in measurement order, with 65535 in the active-energy slot to check the top
        // of the unsigned range end to end.
        device()->setMeasurements({2205, 1234, 500, 998, 2700, 150, 2690, 140, 10, 65535, 3});
        device()->setCtRatio(150);
        device()->setCycles(2, 255);
        device()->setVersion(3, 12);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult m = em20::read(*port, 1);
        QVERIFY(m.ok());
        QCOMPARE(m.value("voltage"), QString("220.5"));
        QCOMPARE(m.value("active_energy"), QString("65535"));
        const OpResult s = em20::readSettings(*port, 1);
        // The settings read gives its three values in this fixed order; its frame asks for two
        // registers starting at 001a, the register the CT write uses.
        QCOMPARE(s.values, (Values{{"ct_ratio", "150"}, {"active_cycle", "2"}, {"reactive_cycle", "255"}}));
        // setVersion(3, 12) comes back as the text "Ver3.12".
        QCOMPARE(em20::readVersion(*port, 1).value("version"), QString("Ver3.12"));
        QVERIFY(em20::probe(*port, 1));
        // Only address 1 is on the bus, so the probe at 2 gets no answer and returns false.
        QVERIFY(!em20::probe(*port, 2));
        // Only the first three frames are compared, because the probes add further frames. In
        // order they are the measurement read, the settings read and the version read.
        QCOMPARE(sim->framesHex().mid(0, 3),
                 (QStringList{"01040000000bb1cd", "0103001a0002e5cc", "0103001e0001e40c"}));
    }

    // The energy counter wraps above 65535 and the cycle value counts the wraps.
    void energyWrapsIntoTheCycleValue()
    {
        device()->setEnergies(65534, 0);
        device()->setCycles(0, 0);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        // Starting at 65534, the simulated meter counts on; the settings are polled for up to 5 s
        // until the active cycle reads 1, which means one wrap has occurred.
        QTRY_VERIFY_WITH_TIMEOUT(em20::readSettings(*port, 1).value("active_cycle") == "1", 5000);
        // The meter's own counter holds the full value past 65535, while the reported word keeps
        // only the part after the wrap, well under 1000.
        QVERIFY(device()->energies().first > 65535);
        QVERIFY(em20::read(*port, 1).value("active_energy").toInt() < 1000);
    }

    // Every failure of a read and of a write, and the texts of the judged writes.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        // Every kind of fault on the read; the others share its exchange, so one slow and
        // one quick fault each keep the test fast.
        const auto rows = [](const char *op, const QString &shortText, const QString &badText, bool all) {
            // A short reply and a bad check get different texts. Silence and replies from another
            // address or function share the short-reply text.
            QTest::addRow("%s short", op) << int(FaultKind::ShortReply) << op << shortText;
            QTest::addRow("%s wrong check", op) << int(FaultKind::WrongCheck) << op << badText;
            if (!all)
                return;
            QTest::addRow("%s silent", op) << int(FaultKind::Silence) << op << shortText;
            // Not the answer, though its check is good: as good as no reply.
            QTest::addRow("%s other address", op) << int(FaultKind::OtherAddress) << op << shortText;
            QTest::addRow("%s other function", op) << int(FaultKind::OtherFunction) << op << shortText;
        };
        // Only the read gets all five fault kinds. The lock and unlock writes use a single text
        // for short and for wrong check alike.
        rows("read", "读数据失败！", "检验错!", true);
        rows("settings", "读数据失败！", "检验错!", false);
        rows("version", "读数据失败！", "检验错!", false);
        rows("ct", "读数据失败！", "检验错!", false);
        rows("lock", "校验错误!", "校验错误!", false);
        rows("unlock", "校验错误!", "校验错误!", false);
        // Calibration has the same combined test with a five-second wait: a wrong check
        // here, the wait in calibrationWaitsFiveSeconds (each silent row would cost 5 s).
        QTest::newRow("calibrate wrong check") << int(FaultKind::WrongCheck) << "calibrate" << "校准失败!";
        // A bad count is tried only on the two block reads, the settings and the measurements.
        QTest::newRow("settings bad count") << int(FaultKind::BadCount) << "settings" << "读数据失败！";
        QTest::newRow("read bad count") << int(FaultKind::BadCount) << "read" << "读数据失败！";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, op);
        QFETCH(QString, message);
        // The fault is queued on the simulated meter before the exchange, so the operation under
        // test meets it on its first reply.
        device()->addFault({FaultKind(fault)});
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        OpResult r;
        if (op == "read")
            r = em20::read(*port, 1);
        else if (op == "settings")
            r = em20::readSettings(*port, 1);
        else if (op == "version")
            r = em20::readVersion(*port, 1);
        else if (op == "ct")
            r = em20::setCt(*port, 1, 100);
        else if (op == "lock")
            r = em20::lock(*port, 1);
        else if (op == "unlock")
            r = em20::unlock(*port, 1);
        else
            r = em20::calibrate(*port, 1);
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
        // A failed operation carries no values, not even partial ones.
        QVERIFY(r.values.isEmpty());
    }

    // Calibration waits up to five seconds; a meter slower than that has failed.
    void calibrationWaitsFiveSeconds()
    {
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        // 1500 ms falls inside the five-second wait, while 5600 ms is past it, so the second
        // calibration fails even though the meter answers in the end.
        device()->setCalibrationDelayMs(1500);
        QCOMPARE(em20::calibrate(*port, 1).message, QString("校准成功!"));
        device()->setCalibrationDelayMs(5600);
        QCOMPARE(em20::calibrate(*port, 1).message, QString("校准失败!"));
    }

    // A locked meter does not take its settings.
    void lockedMeterKeepsItsSettings()
    {
        // While the meter is locked, the CT write fails with the read-failure text and the ratio
        // stays at 5, the simulator's starting ratio since nothing set it here. After unlock the
        // same write succeeds.
        device()->setLocked(true);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        QCOMPARE(em20::setCt(*port, 1, 100).message, QString("读数据失败！"));
        QCOMPARE(device()->ctRatio(), 5);
        QCOMPARE(em20::unlock(*port, 1).message, QString("解锁成功!"));
        QCOMPARE(em20::setCt(*port, 1, 100).message, QString("设置一次电流比成功!!!"));
    }

    // The command line's table: the contract's verbs and keys, the factory verbs behind --code.
    void modelTable()
    {
        // Verb names are compared as an ordered list, so reordering the table fails this test. The
        // read verb's keys match the measure keys used in measures_data.
        const ModelEntry &m = em20::model();
        QCOMPARE(m.word, QString("em20"));
        QStringList names;
        for (const VerbSpec &v : m.verbs)
            names.append(v.name);
        QCOMPARE(names, (QStringList{"read", "read-settings", "version", "set-address", "set-baud", "set-ct",
                                     "clear-energy", "clear-cycles", "lock", "unlock", "calibrate", "search"}));
        QCOMPARE(m.verb("read")->keys,
                 (QStringList{"voltage", "current", "frequency", "power_factor", "active_power", "reactive_power",
                              "fundamental_active_power", "fundamental_reactive_power", "harmonic_power",
                              "active_energy", "reactive_energy"}));
        // Each of the three factory verbs has exactly one option, and that option is --code,
        // marked required.
        for (const char *v : {"lock", "unlock", "calibrate"}) {
            const VerbSpec *verb = m.verb(v);
            QCOMPARE(verb->options.size(), 1);
            QCOMPARE(verb->options[0].name, QString("--code"));
            QVERIFY(verb->options[0].required);
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application object, unlike the other two files,
// which use QTEST_MAIN.
QTEST_GUILESS_MAIN(TestEm20)
#include "tst_em20.moc"
