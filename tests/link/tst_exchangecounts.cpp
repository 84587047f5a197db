// The exchanges count how each one ended: every fault the simulator fires on a read comes
// back as exactly one failure of its kind, and the read after it as a good one.
#include "devices/kx310.h"
#include "devices/mz44.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "support/simfixture.h"

#include <QtTest>

using namespace vlm;

namespace {
// The counts as "kind count" words, the good ones first.
QStringList words(const ExchangeCounts &c)
{
    QStringList out{QStringLiteral("good %1").arg(c.good)};
    for (const auto &[kind, n] : c.failures())
        if (n > 0)
            out.append(QStringLiteral("%1 %2").arg(kind).arg(n));
    return out;
}
}  // namespace

class TstExchangeCounts : public QObject
{
    Q_OBJECT

private slots:
    void eachFaultOneFailureOfItsKind_data();
    void eachFaultOneFailureOfItsKind();
    void lateReplyIsNotTheRepeatsAnswer();
    void bytesBeforeTheRequestAreDropped();
};

void TstExchangeCounts::eachFaultOneFailureOfItsKind_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("counted");  // after the faulty read and a good one
    QTest::newRow("silence") << "kx310" << "silence" << QStringList{"good 1", "timeout 1"};
    QTest::newRow("late") << "kx310" << "delay:1:150" << QStringList{"good 1", "timeout 1"};
    QTest::newRow("short") << "kx310" << "short" << QStringList{"good 1", "short 1"};
    QTest::newRow("wrong check") << "kx310" << "wrongcheck" << QStringList{"good 1", "wrong check 1"};
    QTest::newRow("extra bytes") << "kx310" << "extra" << QStringList{"good 1", "surplus 1"};
    QTest::newRow("other address") << "kx310" << "otheraddress" << QStringList{"good 1", "wrong reply 1"};
    QTest::newRow("other function") << "kx310" << "otherfunction" << QStringList{"good 1", "wrong reply 1"};
    QTest::newRow("byte count") << "kx310" << "badcount" << QStringList{"good 1", "wrong reply 1"};
    QTest::newRow("a slow reply in time") << "kx310" << "delay:1:20" << QStringList{"good 2"};
    // The ASCII reply has no check byte: its digits and its end are what the read checks.
    QTest::newRow("ascii non-hex") << "mz44" << "nonhex" << QStringList{"good 1", "wrong reply 1"};
    QTest::newRow("ascii end spoiled") << "mz44" << "wrongcheck" << QStringList{"good 1", "wrong reply 1"};
    QTest::newRow("ascii short") << "mz44" << "short" << QStringList{"good 1", "short 1"};
    QTest::newRow("ascii extra") << "mz44" << "extra" << QStringList{"good 1", "surplus 1"};
}

void TstExchangeCounts::eachFaultOneFailureOfItsKind()
{
    QFETCH(QString, model);
    QFETCH(QString, fault);
    QFETCH(QStringList, counted);
    const int baud = model == "mz44" ? 9600 : 19200;
    SimFixture sim({{model == "mz44" ? "mz44" : "kx310", 1, baud}});
    QVERIFY(sim.ok());
    QVERIFY(sim::addFaultSpec(sim.bus, model + ":1:" + fault, nullptr));
    auto port = OpenComPort(sim.port(), baud);
    QVERIFY(port);
    auto read = [&] {
        return model == "mz44" ? mz44::readInputs(*port, 1) : kx310::read(*port, kx310::Variant::Plain, 1);
    };
    // A wait of 100 ms or so, as a soak would have it.
    ReplyWaitFromLine wait(90);
    resetExchangeCounts();
    QVERIFY(!read().ok() || counted.size() == 1);
    sim.bus.clearFaults();
    QVERIFY(read().ok());
    QCOMPARE(words(exchangeCounts()), counted);
}

// The read repeated at once after a time-out, to a device that is silent this time, takes
// the first's late reply (the line has never seen the device answer late); the line then
// listens for the repeat's own reply before the next request, and having heard none,
// believes the device again: the third read is good, the fourth is not held up.
void TstExchangeCounts::lateReplyIsNotTheRepeatsAnswer()
{
    SimFixture sim({{"kx310", 1, 1200}});
    QVERIFY(sim.ok());
    auto port = OpenComPort(sim.port(), 1200);
    QVERIFY(port);
    ReplyWaitFromLine wait(30);
    const int waitMs = lineWaitMs(1200, 8, 9, 30);
    resetExchangeCounts();
    QVERIFY(sim.bus.addFault("kx310", 1, sim::Fault{sim::FaultKind::Delay, 1.0, waitMs + 62}));
    QVERIFY(!kx310::read(*port, kx310::Variant::Plain, 1).ok());
    sim.bus.clearFaults();
    QVERIFY(sim.bus.addFault("kx310", 1, sim::Fault{sim::FaultKind::Silence, 1.0}));
    QVERIFY(kx310::read(*port, kx310::Variant::Plain, 1).ok());
    sim.bus.clearFaults();
    QVERIFY(kx310::read(*port, kx310::Variant::Plain, 1).ok());
    QElapsedTimer t;
    t.start();
    QVERIFY(kx310::read(*port, kx310::Variant::Plain, 1).ok());
    QVERIFY2(t.elapsed() < waitMs, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(words(exchangeCounts()), (QStringList{"good 3", "timeout 1"}));
    QCOMPARE(exchangeCounts().late, 0);
    QCOMPARE(sim.bus.counts().faultsFired(), 2);
}

// A late reply that comes while the line keeps its silence before the next request is no
// answer to that request.
void TstExchangeCounts::bytesBeforeTheRequestAreDropped()
{
    SimFixture sim({{"kx310", 1, 19200}});
    QVERIFY(sim.ok());
    QVERIFY(sim.bus.addFault("kx310", 1, sim::Fault{sim::FaultKind::Delay, 1.0, 60}));
    auto port = OpenComPort(sim.port(), 19200);
    QVERIFY(port);
    QVERIFY(port->write(kx310::readRequest(kx310::Variant::Plain, 1)));
    port->keepSilence(150'000);  // the reply comes 60 ms into it
    QCOMPARE(sim.bus.counts().repliesSent, 1);
    QCOMPARE(port->waitRx(1, 50), 0);
}

QTEST_GUILESS_MAIN(TstExchangeCounts)
#include "tst_exchangecounts.moc"
