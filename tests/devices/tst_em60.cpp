// EM60 frames byte for byte, its seventeen values and eight cycle bytes at their edges, and
// the operations against the simulated meter on a real pseudo-terminal.
#include "devices/em60.h"
#include "devices/modeltable.h"
#include "link/checks.h"
#include "link/comport.h"
#include "support/meterreply.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using vlm::sim::Em60Device;
using vlm::sim::FaultKind;

namespace {
// The EM60 answers at address 0 with seventeen words.
QByteArray measurementReply(const QList<quint16> &words) { return wordsReply(0, 17, words); }
}  // namespace

class TestEm60 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // This meter sits at address 0, so every call in this file passes 0.
    Em60Device *device() { return sim->bus.device<Em60Device>("em60", 0); }

private slots:
    void requests()
    {
        QCOMPARE(em60::probeRequest(0).toHex(), QByteArray("00030022000125d1"));
        QCOMPARE(em60::readRequest(0).toHex(), QByteArray("00040000001131d7"));
    }

    void measures_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        // Currents are ×0.01 (0x04D2 = 1234 gives 12.34). The voltage keeps two decimals (22050
        // gives 220.50). Energies are ×0.1 (0x3039 = 12345 gives 1234.5). 0x8000 giving 3276.8
        // shows the energy words are read unsigned.
        QTest::newRow("current 1: 0x04D2") << 0 << 0x04D2 << "current1" << "12.34";
        QTest::newRow("current 8: 0xFFFF unsigned") << 7 << 0xFFFF << "current8" << "655.35";
        QTest::newRow("voltage") << 8 << 22050 << "voltage" << "220.50";
        QTest::newRow("energy 1: 0x3039") << 9 << 0x3039 << "energy1" << "1234.5";
        QTest::newRow("energy 8: 0") << 16 << 0 << "energy8" << "0.0";
        QTest::newRow("energy 8: 0x8000 unsigned") << 16 << 0x8000 << "energy8" << "3276.8";
    }
    void measures()
    {
        QFETCH(int, index);
        QFETCH(int, word);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        // All words start as 1 so that a wrong index shows up as 1.
        QList<quint16> words(17, 1);
        words[index] = quint16(word);
        const OpResult r = OpResult::good({}, meter::decodeMeasures(em60::measures(), measurementReply(words)));
        QCOMPARE(r.values.size(), 17);
        QCOMPARE(r.value(key), shown);
    }

    void init()
    {
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em60", 0, 9600}});
        QVERIFY(sim->ok());
    }
    void cleanup() { sim.reset(); }

    void writes_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<long long>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // The EM60 password refusal has its own text, unlike the EM45's.
        const QString pw = "密码范围是0~65535,请重新输入!!!";
        QTest::newRow("address 255") << "address" << 255LL << "设置地址成功！" << "0006002200ff6851";
        QTest::newRow("address 256") << "address" << 256LL << "地址范围是0~255,请重新输入!!!" << "";
        QTest::newRow("baud 19200") << "baud" << 19200LL << "设置波特率成功!!!" << "000600244b00fee0";
        QTest::newRow("password 65535") << "password" << 65535LL << "设置密码成功!!!" << "00b05cc9f33ff8af";
        QTest::newRow("password 10000") << "password" << 10000LL << "设置密码成功!!!" << "0006003027109228";
        QTest::newRow("password 65536") << "password" << 65536LL << pw << "";
        QTest::newRow("password -1") << "password" << -1LL << pw << "";
        QTest::newRow("clear cycles") << "cycles" << 0LL << "清零八路电度循环值成功!!!" << "00060026000069d0";
        QTest::newRow("reset energy") << "energy" << 0LL << "清零电度成功!!!" << "0006002e0000e812";
    }
    void writes()
    {
        QFETCH(QString, op);
        QFETCH(long long, value);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        // Non-zero channel cycles beforehand make the clearing of the cycles observable.
        device()->setChannelCycles({1, 2, 3, 4, 5, 6, 7, 8});
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = op == "address"    ? em60::setAddress(*port, 0, value)
                         : op == "baud"       ? em60::setBaud(*port, 0, int(value))
                         : op == "password"   ? em60::setPassword(*port, 0, value)
                         : op == "cycles"     ? em60::clearCycles(*port, 0)
                                              : em60::resetEnergy(*port, 0);
        QCOMPARE(r.message, message);
        QCOMPARE(r.ok(), !frame.isEmpty());
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
        if (op == "password" && r.ok())
            QCOMPARE(device()->password(), int(value));
        if (op == "cycles")
            QCOMPARE(device()->channelCycles(), QList<int>(8, 0));
        // Every one of the eight channel energies must fall under 1000 after the reset.
        if (op == "energy")
            for (qint64 e : device()->channelEnergies())
                QVERIFY(e < 1000);
    }

    void reads()
    {
        // Channel 8 gets 255, the largest value a cycle byte holds. The cycle read asks for four
        // registers at 0x26 and yields eight values, two per register.
        device()->setChannelCycles({1, 2, 3, 4, 5, 6, 7, 255});
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult c = em60::readCycles(*port, 0);
        QVERIFY(c.ok());
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(c.value(QStringLiteral("cycle%1").arg(i)), QString::number(i));
        QCOMPARE(c.value("cycle8"), QString("255"));
        const OpResult m = em60::read(*port, 0);
        QVERIFY(m.ok());
        QCOMPARE(m.values.size(), 17);
        QCOMPARE(sim->framesHex(), (QStringList{"000300260004a413", "00040000001131d7"}));
        // Faults are added one at a time, with clearFaults in between, so the wrong check is the
        // only fault the measurement read meets.
        device()->addFault({FaultKind::ShortReply});
        QCOMPARE(em60::readCycles(*port, 0).message, QString("读数据失败！"));
        device()->clearFaults();
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(em60::read(*port, 0).message, QString("检验错!"));
    }

    void modelTable()
    {
        const ModelEntry &m = em60::model();
        // The command line's default address for this model is 0, matching the simulated meter.
        QCOMPARE(m.address, 0LL);
        QVERIFY(m.verb("read-cycles") && m.verb("reset-energy") && m.verb("set-password"));
        QVERIFY(!m.verb("lock") && !m.verb("set-ct"));
    }
};

QTEST_MAIN(TestEm60)
#include "tst_em60.moc"
