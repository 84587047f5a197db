// Several panels on one line, replies that are not what was asked for, and a line that
// goes away and comes back: driven through the panels as a person would.
#include "link/comport.h"
#include "panels/switch/switchpanel.h"
#include "panels/temperature/kx310dlg.h"
#include "sim/demobus.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <memory>

using namespace vlm;
using vlm::sim::Fault;
using vlm::sim::FaultKind;

namespace {
constexpr int KxButton = CKx310Dlg::PlainButtonId, Temperature = CKx310Dlg::TemperatureId,
              Humidity = CKx310Dlg::HumidityId;
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              Failed = 1008, FirstRate = 1102;
constexpr int Mz21ReadOnce = 1111, Mz21Poll = 1112;
constexpr int Mz44ReadOnce = 1136, Mz44Poll = 1135, DI0 = 1137;

int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }

// A KX310 panel polling the simulator's device at `address` every `period` ms.
std::unique_ptr<CKx310Dlg> pollingKx310(const SimFixture &sim, const QString &address, const QString &period)
{
    auto p = openPanel<CKx310Dlg>(sim.port());
    PanelDriver d(p.get());
    d.type(Address, address);
    d.type(Period, period);
    d.click(KxButton);
    return p;
}

// Process CPU seconds spent while the event loop turns for `ms`.
double cpuSecondsOver(int ms)
{
    const std::clock_t cpu0 = std::clock();
    QTest::qWait(ms);
    return double(std::clock() - cpu0) / CLOCKS_PER_SEC;
}

// Frames the bus took, with the rate each went out at.
QStringList framesAt(const sim::SimBus &bus, int baud)
{
    QStringList out;
    for (const auto &f : bus.frameLog())
        if (f.baud == baud)
            out.append(QString::fromLatin1(f.bytes.toHex()));
    return out;
}
}  // namespace

class TestSharedLine : public QObject
{
    Q_OBJECT
    PromptRecorder prompts;

private slots:
    void init() { prompts.messages.clear(); }

    // The demo bus: a KX310 polls while an MZ21 panel searches; both work; closing one
    // leaves the other polling; after the last one the port is free for another program.
    void twoPanelsShareTheDemoBus()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("demo"));
        auto bus = sim::startDemoBus(link);
        QVERIFY(bus);
        auto kx = openPanel<CKx310Dlg>(link);
        auto mz = openPanel<CMz21Dlg>(link);
        PanelDriver dk(kx.get()), dm(mz.get());
        dk.type(Period, "50");
        dk.click(KxButton);
        QVERIFY(waitFor([&] { return count(dk, Good) >= 2; }, 3000));

        // Only 4800 ticked: the demo MZ21 sits at address 7.
        for (int i = 0; i < 4; ++i)
            dm.tick(FirstRate + i, i == 1);
        dm.click(Search);
        QCOMPARE(dm.text(Search), QString("停止搜索"));
        const int goodAtStart = count(dk, Good);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 15000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率4800地址7"});
        QCOMPARE(dm.text(Address), QString("7"));
        QCOMPARE(dm.text(Baud), QString("4800"));
        QVERIFY2(count(dk, Good) > goodAtStart + 5, "the KX310 kept polling during the search");
        QCOMPARE(dk.text(Failed), QString("0"));

        mz->close();
        const int afterClose = count(dk, Good);
        QVERIFY(waitFor([&] { return count(dk, Good) >= afterClose + 3; }, 3000));
        QCOMPARE(dk.text(KxButton), QString("停止监测"));

        kx->close();
        QVERIFY(waitFor([&] { return !portHeldHere(link); }, 2000));
        QProcess ctl;
        ctl.start(qEnvironmentVariable("VLMCTL"),
                  {"--port", link, "--baud", "9600", "--addr", "0", "kx310", "read"});
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 0);
    }

    // A poll at 9600 and one-shot reads at 4800 from another panel: each frame goes out
    // at its own rate and both succeed.
    void eachExchangeAtItsOwnRate()
    {
        SimFixture sim{{"kx310", 1, 9600}, {"mz21", 7, 4800}};
        QVERIFY(sim.ok());
        auto kx = openPanel<CKx310Dlg>(sim.port());
        auto mz = openPanel<CMz21Dlg>(sim.port());
        PanelDriver dk(kx.get()), dm(mz.get());
        dk.type(Address, "1");
        dk.type(Period, "0");
        dm.type(Address, "7");
        dm.pick(Baud, "4800");
        dk.click(KxButton);
        QVERIFY(waitFor([&] { return count(dk, Good) >= 3; }, 3000));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(waitFor([&] { return dm.enabled(Mz21ReadOnce); }, 3000));
            dm.click(Mz21ReadOnce);
            QVERIFY(waitFor([&] { return dm.enabled(Mz21ReadOnce); }, 3000));
        }
        const int good = count(dk, Good);
        QVERIFY(waitFor([&] { return count(dk, Good) >= good + 3; }, 3000));
        dk.click(KxButton);
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(dk.text(Failed), QString("0"));
        QCOMPARE(framesAt(sim.bus, 4800), QStringList(3, "070400020002d06d"));
        const QStringList at9600 = framesAt(sim.bus, 9600);
        QVERIFY(at9600.size() >= 3);
        QCOMPARE(at9600.count("01040000000271cb"), at9600.size());
    }

    // Replies that carry a good check but do not answer the request: each counts as a
    // failure, the fields keep the last good reading (greyed), and readings come back
    // once the device behaves again.
    void hostileRepliesWhilePolling_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("other address") << int(FaultKind::OtherAddress) << 0;
        QTest::newRow("other function") << int(FaultKind::OtherFunction) << 0;
        QTest::newRow("lying byte count") << int(FaultKind::BadCount) << 0;
        QTest::newRow("one byte more") << int(FaultKind::ExtraBytes) << 0;
        QTest::newRow("late reply") << int(FaultKind::Delay) << 700;
    }
    void hostileRepliesWhilePolling()
    {
        QFETCH(int, kind);
        QFETCH(int, delayMs);
        SimFixture sim{{"kx310", 1, 9600}};
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<sim::Kx310Device>("kx310", 1);
        dev->setFixed(0x00FA, 0x0190);  // 25.0 degC, 40.0 %RH
        // A period longer than the late reply's delay, so it lands in no later exchange.
        auto p = pollingKx310(sim, "1", delayMs > 0 ? "1000" : "0");
        PanelDriver d(p.get());
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        QVERIFY(d.find<QLineEdit>(Temperature)->isEnabled());

        sim.bus.addFault("kx310", 1, Fault{FaultKind(kind), 1.0, delayMs});
        // Once the read that was on the line when the fault came has returned:
        QVERIFY(waitFor([&] { return count(d, Failed) >= 1; }, 5000));
        dev->setFixed(0x0064, 0x0064);  // 10.0 / 10.0 if a bad reply got through
        const int good = count(d, Good);
        QVERIFY(waitFor([&] { return count(d, Failed) >= 4; }, 8000));
        QCOMPARE(count(d, Good), good);
        QCOMPARE(d.text(Temperature), QString("25.0"));
        QCOMPARE(d.text(Humidity), QString("40.0"));
        QVERIFY2(!d.find<QLineEdit>(Temperature)->isEnabled(), "a stale value is greyed");

        sim.bus.clearFaults();
        QVERIFY(waitFor([&] { return d.text(Temperature) == "10.0"; }, 5000));
        QVERIFY(d.find<QLineEdit>(Temperature)->isEnabled());
        d.click(KxButton);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The ASCII collector: digits that are not hex are a bad reply, never lamp states;
    // lower-case hex is hex.
    void mz44ReplyDigits_data()
    {
        QTest::addColumn<bool>("nonHex");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lamps");  // DI0..DI15; all lit until a good reading
        QTest::newRow("non-hex digits") << true << "返回数据错误" << "1111111111111111";
        QTest::newRow("good digits") << false << "" << "1000000000000001";
    }
    void mz44ReplyDigits()
    {
        QFETCH(bool, nonHex);
        QFETCH(QString, message);
        QFETCH(QString, lamps);
        SimFixture sim{{"mz44", 10, 9600, "inputs=8001"}};
        QVERIFY(sim.ok());
        if (nonHex)
            sim.bus.addFault("mz44", 10, Fault{FaultKind::NonHex});
        auto p = openPanel<CMz44Dlg>(sim.port());
        PanelDriver d(p.get());
        d.type(Address, "10");
        d.click(Mz44ReadOnce);
        QVERIFY(waitFor([&] { return d.enabled(Mz44ReadOnce); }, 3000));
        QCOMPARE(prompts.last(), message);
        QString shown;
        for (int i = 0; i < 16; ++i)
            shown += d.lit(DI0 + i) ? '1' : '0';
        QCOMPARE(shown, lamps);

        d.type(Period, "0");
        d.click(Mz44Poll);
        QVERIFY(waitFor([&] { return count(d, nonHex ? Failed : Good) >= 3; }, 3000));
        d.click(Mz44Poll);
        QCOMPARE(count(d, nonHex ? Good : Failed), 0);
    }

    // A device whose replies come after the probe's wait: its late reply must not make
    // the next address look found.
    void searchPastALateDevice()
    {
        SimFixture sim{{"mz21", 2, 9600}, {"mz21", 4, 9600}};
        QVERIFY(sim.ok());
        sim.bus.addFault("mz21", 2, Fault{FaultKind::Delay, 1.0, 350});
        auto p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        for (int i = 0; i < 4; ++i)
            d.tick(FirstRate + i, i == 2);
        d.click(Search);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 10000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率9600地址4"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率9600地址4"));
    }

    // The search shows how far it is and how long it has left.
    void searchShowsProgress()
    {
        SimFixture sim{{"mz44", 200, 9600}};
        QVERIFY(sim.ok());
        auto p = openPanel<CMz44Dlg>(sim.port());
        PanelDriver d(p.get());
        auto *bar = p->findChild<QProgressBar *>(QStringLiteral("searchProgress"));
        auto *left = p->findChild<QLabel *>(QStringLiteral("searchTimeLeft"));
        QVERIFY(bar && left);
        d.click(Search);
        QVERIFY(waitFor([&] { return bar->value() >= 3; }, 5000));
        QCOMPARE(bar->maximum(), 256 * 8);
        QVERIFY2(left->text().startsWith("剩余约"), qPrintable(left->text()));
        d.click(Search);
        QVERIFY(waitFor([&] { return d.text(StatusLine) == "已经停止搜索参数"; }, 3000));
        QVERIFY(left->text().isEmpty());
    }

    // The adapter goes away while a panel polls: failures say so, the window stays idle,
    // and readings resume by themselves once it is back.
    void pollingResumesAfterUnplug()
    {
        SimFixture sim{{"kx310", 1, 9600}};
        QVERIFY(sim.ok());
        auto p = pollingKx310(sim, "1", "100");
        PanelDriver d(p.get());
        QVERIFY(waitFor([&] { return count(d, Good) >= 2; }, 3000));
        auto *state = p->findChild<QLabel *>(QStringLiteral("lineState"));
        QVERIFY(state && state->isHidden());

        sim.bus.stop();
        QVERIFY(waitFor([&] { return !state->isHidden(); }, 3000));
        QCOMPARE(state->text(), portGoneMessage());
        const int failed = count(d, Failed);
        const double cpu = cpuSecondsOver(1000);
        QVERIFY(count(d, Failed) > failed);
        QVERIFY2(cpu < 0.5, qPrintable(QString("CPU %1 s while the port was gone").arg(cpu)));

        QVERIFY(sim.bus.start());
        const int good = count(d, Good);
        QVERIFY(waitFor([&] { return count(d, Good) >= good + 2; }, 5000));
        QVERIFY(state->isHidden());
        QCOMPARE(d.text(KxButton), QString("停止监测"));
        d.click(KxButton);
        QVERIFY(prompts.messages.isEmpty());
    }

    // Period 0 on a silent device: one request per time-out, and the window's thread
    // sleeps while it waits.
    void periodZeroDoesNotSpin()
    {
        SimFixture sim{{"kx310", 1, 9600}};
        QVERIFY(sim.ok());
        auto p = pollingKx310(sim, "9", "");
        PanelDriver d(p.get());
        QVERIFY(waitFor([&] { return d.text(KxButton) == "停止监测"; }, 2000));
        const double cpu = cpuSecondsOver(1600);
        d.click(KxButton);
        QVERIFY2(cpu < 0.3, qPrintable(QString("CPU %1 s in 1.6 s").arg(cpu)));
        const int frames = int(sim.bus.frameLog().size());
        QVERIFY2(frames >= 3 && frames <= 5, qPrintable(QString("%1 requests in 1.6 s").arg(frames)));
    }
};

QTEST_MAIN(TestSharedLine)
#include "tst_sharedline.moc"
