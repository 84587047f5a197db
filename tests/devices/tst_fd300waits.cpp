// The FD300 reads that wait: the texts of each read's failures (a silent monitor costs
// the whole wait), and a log of 26 entries at 2400 baud with the simulator in wire timing.
#include "devices/fd300.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vlm;
using fd300::Channel;
using vlm::sim::FaultKind;
using vlm::sim::Fd300Device;

// Each test builds its own SimFixture, so faults and timing from one test or data row never reach
// another.
class TestFd300Waits : public QObject
{
    Q_OBJECT
private slots:
    void readTexts_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // The enumerators index the ops list built in readTexts, so the two must keep the same
        // order.
        enum { ResA, ResB, Clock, Count, Log, Zero };
        // Faults go into the int column as casts of FaultKind and are cast back to FaultKind in
        // readTexts.
        const int silence = int(FaultKind::Silence), check = int(FaultKind::WrongCheck),
                  other = int(FaultKind::OtherAddress), extra = int(FaultKind::ExtraBytes);
        QTest::newRow("resistivity A silent") << int(ResA) << silence << "读数据错误";
        QTest::newRow("resistivity A check") << int(ResA) << check << "校验出错!!";
        QTest::newRow("resistivity A other address") << int(ResA) << other << "读数据错误";
        QTest::newRow("resistivity B check") << int(ResB) << check << "校验出错!!!";
        QTest::newRow("clock silent") << int(Clock) << silence << "读数据错误";
        QTest::newRow("clock check") << int(Clock) << check << "校验出错!!!";
        QTest::newRow("clock extra bytes") << int(Clock) << extra << "读数据错误";
        QTest::newRow("count check") << int(Count) << check << "校验出错!!!";
        QTest::newRow("count other address") << int(Count) << other << "读数据错误";
        QTest::newRow("log silent") << int(Log) << silence << "读数据错误";
        QTest::newRow("log check") << int(Log) << check << "校验出错!!!";
        // Zero calibration has failure texts of its own. In the reads above, silence, a reply from
        // another address and surplus bytes all give the same read-error text, and only a bad
        // check differs.
        QTest::newRow("zero silent") << int(Zero) << silence << "读取数据失败!";
        QTest::newRow("zero check") << int(Zero) << check << "通信校验错误!";
        QTest::newRow("zero other address") << int(Zero) << other << "读取数据失败!";
    }
    void readTexts()
    {
        QFETCH(int, op);
        QFETCH(int, fault);
        QFETCH(QString, message);
        SimFixture sim({{"fd300", 1, 9600, "quiet:log=3"}});
        QVERIFY(sim.ok());
        // The fault is put on the device at address 1 before the port opens, so the op below meets
        // it on its reply.
        sim.bus.findDevice("fd300", 1)->addFault({FaultKind(fault)});
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // The lambdas capture port by reference and run only when picked below; their order is the
        // enum order in readTexts_data.
        const QList<std::function<OpResult()>> ops{
            [&] { return fd300::readResistivity(*port, 1, Channel::A); },
            [&] { return fd300::readResistivity(*port, 1, Channel::B); },
            [&] { return fd300::readClock(*port, 1); },
            [&] { return fd300::readLogCount(*port, 1); },
            [&] { return fd300::readLogBlock(*port, 1, false, 3, 0); },
            [&] { return fd300::zeroCalibrate(*port, 1, Channel::A); },
        };
        const OpResult r = ops[op]();
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, message);
    }

    // At 2400 baud a full first block takes over a second on the wire: a 500 ms wait
    // alone could never see it.
    void twentySixEntriesAt2400OnTheWire()
    {
        SimFixture wire({{"fd300", 1, 2400, "quiet:log=26"}}, sim::Timing::Wire);
        QVERIFY(wire.ok());
        auto port = OpenComPort(wire.port(), 2400);
        QVERIFY(port);
        const QByteArray block = fd300::logBlockRequest(1, false, 25);
        // The 255 and 500 are the reply length and the wait that the comment above names. This
        // exchange must end with ShortWait before readLog is tried.
        QCOMPARE(exchange(*port, {block, 255, 500, Check::Crc16, {}}).outcome, Outcome::ShortWait);
        // The 500 ms already waited plus these 700 ms make 1200 ms, past the roughly 1100 ms the
        // 255 bytes need, so the stale reply cannot land inside readLog's own exchanges.
        QTest::qWait(700);  // the late reply passes
        // Only readLog is timed. Its listed parts come to about 1260 ms before the pause, so the
        // bound of 1400 ms checked at the end leaves the pause to make up the rest; on failure the
        // measured time is printed.
        QElapsedTimer t;
        t.start();
        const OpResult r = fd300::readLog(*port, 1);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.rows.size(), 26);
        // The last of the 26 rows carries 25 in its first value, so entries are numbered from 0.
        QCOMPARE(r.rows[25].value(0).second, QString("25"));
        QCOMPARE(r.value("count"), QString("26"));
        // Count (~70 ms), 255 bytes (~1100 ms), the pause, 15 bytes (~90 ms).
        QVERIFY2(t.elapsed() > 1400, qPrintable(QString::number(t.elapsed())));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, whose event loop QTest::qWait spins.
QTEST_GUILESS_MAIN(TestFd300Waits)
#include "tst_fd300waits.moc"
