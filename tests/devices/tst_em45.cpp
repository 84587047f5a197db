// EM45 and EM45B frames byte for byte, the three-phase table at its edges (totals past
// 16 bits), the model's own registers, and the operations against the simulated meters.
#include "devices/em45.h"
#include "devices/modeltable.h"
#include "link/checks.h"
#include "link/comport.h"
#include "support/meterreply.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using vlm::sim::Em45Device;
using vlm::sim::FaultKind;
using em45::Model;

namespace {
// A twenty-word measurement reply at address 1, matching the count in readRequest(1).
QByteArray measurementReply(const QList<quint16> &words) { return wordsReply(1, 20, words); }
}  // namespace

class TestEm45 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Both meters are at address 1 on one port, the EM45B at 9600 and the EM45 at 2400; the model
    // name picks the simulated device, and tests open the port at the baud of the meter they
    // address.
    Em45Device *device(const char *model) { return sim->bus.device<Em45Device>(model, 1); }

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("probe") << em45::probeRequest(1) << QByteArray::fromHex("0103002800010402");
        QTest::newRow("read") << em45::readRequest(1) << QByteArray::fromHex("010400000014f005");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    // Word index in the reply, raw word, key, text.
    void measures_data()
    {
        // 21 values come from a 20-word reply because the table also holds the two derived totals.
        // The harmonic sits at word 14, between C current and C power factor, not at the end.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("A voltage") << 0 << 2305 << "a_voltage" << "230.5";
        QTest::newRow("A current") << 1 << 1234 << "a_current" << "12.34";
        QTest::newRow("frequency") << 2 << 501 << "frequency" << "50.1";
        QTest::newRow("A power factor") << 3 << 998 << "a_power_factor" << "0.998";
        QTest::newRow("A active 65535 unsigned") << 4 << 0xFFFF << "a_active_power" << "65535";
        QTest::newRow("A reactive") << 5 << 150 << "a_reactive_power" << "150";
        QTest::newRow("B voltage") << 6 << 2299 << "b_voltage" << "229.9";
        QTest::newRow("B current") << 7 << 5 << "b_current" << "0.05";
        QTest::newRow("B power factor") << 9 << 1000 << "b_power_factor" << "1.000";
        QTest::newRow("B active") << 10 << 32768 << "b_active_power" << "32768";
        QTest::newRow("B reactive") << 11 << 7 << "b_reactive_power" << "7";
        QTest::newRow("C voltage") << 12 << 0 << "c_voltage" << "0.0";
        QTest::newRow("C current") << 13 << 65535 << "c_current" << "655.35";
        QTest::newRow("harmonic") << 14 << 321 << "harmonic_power" << "321";
        QTest::newRow("C power factor") << 15 << 1 << "c_power_factor" << "0.001";
        QTest::newRow("C active") << 16 << 9 << "c_active_power" << "9";
        QTest::newRow("C reactive") << 17 << 8 << "c_reactive_power" << "8";
        QTest::newRow("active energy") << 18 << 65535 << "active_energy" << "65535";
        QTest::newRow("reactive energy") << 19 << 12 << "reactive_energy" << "12";
    }
    void measures()
    {
        QFETCH(int, index);
        QFETCH(int, word);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        // All words start as 3 so that a decoder reading the wrong index shows 3, not the row's
        // value.
        QList<quint16> words(20, 3);
        words[index] = quint16(word);
        OpResult r = OpResult::good({}, meter::decodeMeasures(em45::measures(), measurementReply(words)));
        QCOMPARE(r.values.size(), 21);
        QCOMPARE(r.value(key), shown);
    }

    // The totals add the three phases past 16 bits.
    void totals_data()
    {
        QTest::addColumn<QList<quint16>>("active");
        QTest::addColumn<QString>("total");
        QTest::newRow("90000") << QList<quint16>{40000, 30000, 20000} << "90000";
        QTest::newRow("three 0xFFFF") << QList<quint16>{0xFFFF, 0xFFFF, 0xFFFF} << "196605";
        QTest::newRow("zero") << QList<quint16>{0, 0, 0} << "0";
    }
    void totals()
    {
        QFETCH(QList<quint16>, active);
        QFETCH(QString, total);
        QList<quint16> words(20, 0);
        // The active phase words 4, 10 and 16 get the values in order, and the reactive words 5,
        // 11 and 17 get them reversed. Both totals must then equal the same sum: three 0xFFFF give
        // 196605, past 16 bits.
        words[4] = active[0], words[10] = active[1], words[16] = active[2];
        words[5] = active[2], words[11] = active[1], words[17] = active[0];
        const OpResult r = OpResult::good({}, meter::decodeMeasures(em45::measures(), measurementReply(words)));
        QCOMPARE(r.value("total_active_power"), total);
        QCOMPARE(r.value("total_reactive_power"), total);
    }

    // Two meters share one bus at address 1 and differ by baud, and they are rebuilt for every
    // test function and row.
    void init()
    {
        sim = std::make_unique<SimFixture>(
            std::initializer_list<SimFixture::Dev>{{"em45b", 1, 9600}, {"em45", 1, 2400}});
        QVERIFY(sim->ok());
    }
    void cleanup() { sim.reset(); }

    // Each write, byte for byte, against the model it belongs to.
    void writes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("op");
        QTest::addColumn<long long>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");  // empty: nothing sent
        const QString ct = "输入数据的范围是5~300之间的5的整数倍", addr = "地址范围是0~255,请重新输入!!!";
        // The EM45 registers differ from the EM20's: the address is at 0x28, not 0x16. The EM45
        // password-0 frame is byte for byte the EM45B clear-energy frame, so the model passed to
        // clearEnergy decides what register 0x32 means.
        QTest::newRow("address 255") << "em45b" << "address" << 255LL << "设置地址成功！" << "0106002800ff4982";
        QTest::newRow("address 256") << "em45b" << "address" << 256LL << addr << "";
        QTest::newRow("baud 19200") << "em45b" << "baud" << 19200LL << "设置波特率成功!!!" << "0106002a4b009ef2";
        QTest::newRow("ct 300") << "em45b" << "ct" << 300LL << "设置一次电流比成功!!!" << "0106002c012c484e";
        QTest::newRow("ct 305") << "em45b" << "ct" << 305LL << ct << "";
        QTest::newRow("clear cycles") << "em45b" << "cycles" << 0LL << "清零成功!!!" << "0106002e0000e9c3";
        QTest::newRow("EM45B clears at 0x32") << "em45b" << "energy" << 0LL << "清零成功!!!" << "0106003200002805";
        QTest::newRow("EM45 clears at 0x30") << "em45" << "energy" << 0LL << "清零成功!!!" << "01060030000089c5";
        QTest::newRow("password 65535") << "em45" << "password" << 65535LL << "设置密码成功!!!" << "012146a3bc9ad15b";
        QTest::newRow("password 0") << "em45" << "password" << 0LL << "设置密码成功!!!" << "0106003200002805";
        // The value column is long long, so 65536 and -1 reach the password check whole instead of
        // wrapping into range.
        QTest::newRow("password 65536") << "em45" << "password" << 65536LL << "密码为0~65535的整数!!!" << "";
        QTest::newRow("password -1") << "em45" << "password" << -1LL << "密码为0~65535的整数!!!" << "";
        QTest::newRow("lock") << "em45b" << "lock" << 0LL << "上锁成功!" << "01060036000069c4";
        QTest::newRow("unlock") << "em45b" << "unlock" << 0LL << "解锁成功!" << "010600360001a804";
        QTest::newRow("calibrate") << "em45b" << "calibrate" << 0LL << "校准成功!" << "01410034aa55c294";
    }
    void writes()
    {
        QFETCH(QString, model);
        QFETCH(QString, op);
        QFETCH(long long, value);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        Em45Device *dev = device(model.toLatin1());
        dev->setEnergies(70000, 500);
        dev->setCycles(3, 4);
        // The port is opened at the baud of the meter under test: 2400 for the EM45, 9600
        // otherwise.
        auto port = OpenComPort(sim->port(), model == "em45" ? 2400 : 9600);
        QVERIFY(port);
        OpResult r;
        if (op == "address")
            r = em45::setAddress(*port, 1, value);
        else if (op == "baud")
            r = em45::setBaud(*port, 1, int(value));
        else if (op == "ct")
            r = em45::setCt(*port, 1, value);
        else if (op == "cycles")
            r = em45::clearCycles(*port, 1);
        else if (op == "energy")
            r = em45::clearEnergy(*port, 1, model == "em45" ? Model::Em45 : Model::Em45B);
        else if (op == "password")
            r = em45::setPassword(*port, 1, value);
        else if (op == "lock")
            r = em45::lock(*port, 1);
        else if (op == "unlock")
            r = em45::unlock(*port, 1);
        else
            r = em45::calibrate(*port, 1);
        QCOMPARE(r.message, message);
        QCOMPARE(r.ok(), !frame.isEmpty());
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
        if (op == "energy")
            QVERIFY(dev->energies().first < 1000);
        if (op == "cycles")
            QCOMPARE(dev->cycles(), (QPair<int, int>{0, 0}));
        if (op == "password" && r.ok())
            QCOMPARE(dev->password(), int(value));
        if (op == "ct" && r.ok())
            QCOMPARE(dev->ctRatio(), int(value));
        if (op == "lock" || op == "unlock")
            QCOMPARE(dev->locked(), op == "lock");
    }

    // Reads against the meters: the settings block, the EM45B's version, and measurements
    // whose totals pass 65535 as a busy feeder's do.
    void reads()
    {
        Em45Device *b = device("em45b");
        b->setCtRatio(150);
        b->setCycles(2, 255);
        b->setVersion(3, 12);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult s = em45::readSettings(*port, 1);
        QVERIFY(s.ok());
        QCOMPARE(s.value("ct_ratio"), QString("150"));
        QCOMPARE(s.value("active_cycle"), QString("2"));
        QCOMPARE(s.value("reactive_cycle"), QString("255"));
        QCOMPARE(em45::readVersion(*port, 1).value("version"), QString("Ver3.12"));
        const OpResult m = em45::read(*port, 1);
        QVERIFY(m.ok());
        QVERIFY(m.value("total_active_power").toInt() > 65535);
        // The settings read asks for four registers from 0x28, the version read for one register
        // at 0x30, and then comes the twenty-word measurement read.
        QCOMPARE(sim->framesHex(), (QStringList{"010300280004c401", "0103003000018405", "010400000014f005"}));
        // The EM45 has no version register: no answer, and the version read says "检验错!".
        port.reset();
        auto port45 = OpenComPort(sim->port(), 2400);
        QVERIFY(port45);
        // For the version read even no answer gives the check text, not the short-reply text the
        // other reads use.
        QCOMPARE(em45::readVersion(*port45, 1).message, QString("检验错!"));
    }

    // Every failure of the version read is "检验错!"; the others tell short from wrong.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        for (const char *op : {"read", "settings"}) {
            QTest::addRow("%s short", op) << int(FaultKind::ShortReply) << op << "读数据失败！";
            QTest::addRow("%s wrong check", op) << int(FaultKind::WrongCheck) << op << "检验错!";
        }
        QTest::newRow("version short") << int(FaultKind::ShortReply) << "version" << "检验错!";
        QTest::newRow("version wrong check") << int(FaultKind::WrongCheck) << "version" << "检验错!";
        QTest::newRow("lock wrong check") << int(FaultKind::WrongCheck) << "lock" << "上锁失败!";
        QTest::newRow("unlock short") << int(FaultKind::ShortReply) << "unlock" << "解锁失败!";
        QTest::newRow("calibrate wrong check") << int(FaultKind::WrongCheck) << "calibrate" << "校准失败!";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, op);
        QFETCH(QString, message);
        // Faults go only to the EM45B, which is why the port opens at 9600.
        device("em45b")->addFault({FaultKind(fault)});
        auto port = OpenComPort(sim->port(), 9600);
        OpResult r = op == "read"       ? em45::read(*port, 1)
                   : op == "settings"   ? em45::readSettings(*port, 1)
                   : op == "version"    ? em45::readVersion(*port, 1)
                   : op == "lock"       ? em45::lock(*port, 1)
                   : op == "unlock"     ? em45::unlock(*port, 1)
                                        : em45::calibrate(*port, 1);
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
    }

    // The command line's two models: the EM45B reads its version, the EM45 sets its password.
    void modelTables()
    {
        // Each model keeps its own verb: the EM45B has version and no set-password, and the EM45
        // the reverse.
        const ModelEntry &b = em45::model(Model::Em45B), &plain = em45::model(Model::Em45);
        QCOMPARE(b.word, QString("em45b"));
        QCOMPARE(plain.word, QString("em45"));
        QVERIFY(b.verb("version") && !b.verb("set-password"));
        QVERIFY(plain.verb("set-password") && !plain.verb("version"));
        for (const char *v : {"lock", "unlock", "calibrate"})
            QCOMPARE(b.verb(v)->options.value(0).name, QString("--code"));
        QVERIFY(b.verb("read")->keys.contains("total_active_power"));
    }
};

QTEST_MAIN(TestEm45)
#include "tst_em45.moc"
