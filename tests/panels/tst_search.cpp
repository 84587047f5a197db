// The parameter search of the switch-collector panels against the simulator.
#include "devices/mz44.h"
#include "link/paramsearch.h"
#include "panels/switch/switchpanel.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <memory>

using namespace vlm;

namespace {
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, SetAddress = 1027, SetBaud = 1029;
constexpr int Mz21ReadOnce = 1111, Mz21Poll = 1112, Mz44ReadOnce = 1136, Mz44Poll = 1135, DI0 = 1137;
}  // namespace

class TestSearch : public QObject
{
    Q_OBJECT
    PromptRecorder prompts;


private slots:
    void init() { prompts.messages.clear(); }

    // Address-major: address 0 at 2400 is found before address 1 at 1200.
    void lowestAddressWins()
    {
        SimFixture sim({{"mz44", 0, 2400}, {"mz44", 1, 1200}});
        QVERIFY(sim.ok());
        sim.bus.device<vlm::sim::Mz44Device>("mz44", 0)->setInputWord(0x0002);
        auto p = openPanel<CMz44Dlg>(sim.port());
        PanelDriver d(p.get());
        d.type(Address, "9");
        d.click(Search);
        QCOMPARE(d.text(Search), QString("停止搜索"));
        for (int id : {Mz44ReadOnce, Mz44Poll, SetAddress, SetBaud})
            QVERIFY(!d.enabled(id));
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 5000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率2400地址0"});
        QCOMPARE(d.text(StatusLine), QString("参数为:波特率2400地址0"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.find<QComboBox>(Baud)->currentIndex(), 1);  // "2400" in the MZ44's own list
        QCOMPARE(d.text(Search), QString("搜索参数"));
        for (int id : {Mz44ReadOnce, Mz44Poll, SetAddress, SetBaud})
            QVERIFY(d.enabled(id));
        // Probes: 1200 then 2400 at address 0, the hit confirmed by a second probe.
        const auto log = sim.bus.frameLog();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].baud, 1200);
        QCOMPARE(log[1].baud, 2400);
        QCOMPARE(log[2].baud, 2400);
        QCOMPARE(log[1].bytes, QByteArray("$006\r"));
        QCOMPARE(log[2].bytes, QByteArray("$006\r"));
        // The next operation talks to the device directly.
        d.click(Mz44ReadOnce);
        QVERIFY(waitFor([&] { return !d.lit(DI0); }, 3000));
        QCOMPARE(sim.bus.frameLog().last().baud, 2400);
        QCOMPARE(prompts.messages.size(), 1);
    }

    // A search that found its device has ended: while its message is up and after, the bar
    // is full and no time is left, though probes remained.
    void foundEndsTheProgress()
    {
        SimFixture sim({{"mz44", 3, 1200}});
        QVERIFY(sim.ok());
        auto p = openPanel<CMz44Dlg>(sim.port());
        PanelDriver d(p.get());
        auto *bar = p->findChild<QProgressBar *>("searchProgress");
        auto *left = p->findChild<QLabel *>("searchTimeLeft");
        QStringList seen;
        prompts.onMessage = [&] { seen << QString("%1/%2 '%3'").arg(bar->value()).arg(bar->maximum()).arg(left->text()); };
        d.click(Search);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 10000));
        prompts.onMessage = {};
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率1200地址3"});
        QCOMPARE(seen, QStringList{"1/1 ''"});
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(left->text(), QString());
    }

    void mz21FoundSelectsItsOwnListEntry()
    {
        SimFixture sim({{"mz21", 1, 4800}});
        QVERIFY(sim.ok());
        auto p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        d.tick(1102, false);  // 2400 not tried
        d.click(Search);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 8000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率4800地址1"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率4800地址1"));
        QCOMPARE(d.text(Address), QString("1"));
        QCOMPARE(d.find<QComboBox>(Baud)->currentIndex(), 1);  // "4800" in 2400..19200
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        // 4800, 9600, 19200 at address 0, then 4800 at address 1 twice (the confirmation).
        QStringList rates;
        for (const auto &f : sim.bus.frameLog())
            rates << QString::number(f.baud);
        QCOMPARE(rates, (QStringList{"4800", "9600", "19200", "4800", "4800"}));
    }

    void stopping()
    {
        SimFixture sim({{"mz21", 200, 9600}});
        QVERIFY(sim.ok());
        auto p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        d.click(Search);
        QVERIFY(waitFor([&] { return d.text(StatusLine).startsWith("正在搜索波特率"); }, 3000));
        QCOMPARE(d.text(StatusLine), QString("正在搜索波特率2400地址0"));
        d.click(Search);
        // The buttons come back at once.
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        for (int id : {Mz21ReadOnce, Mz21Poll, SetAddress, SetBaud, Search})
            QVERIFY(d.enabled(id));
        QVERIFY2(waitFor([&] { return d.text(StatusLine) == "已经停止搜索参数"; }, 3000), qPrintable(d.text(StatusLine)));
        const int frames = int(sim.bus.frameLog().size());
        QTest::qWait(900);  // three probe times
        QCOMPARE(int(sim.bus.frameLog().size()), frames);
        QCOMPARE(d.text(StatusLine), QString("已经停止搜索参数"));
        QVERIFY(prompts.messages.isEmpty());
    }

    void restartAfterStopRunsOneSearch()
    {
        SimFixture sim({{"mz21", 200, 9600}});
        QVERIFY(sim.ok());
        auto p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        d.click(Search);
        QVERIFY(waitFor([&] { return d.text(StatusLine).startsWith("正在搜索波特率"); }, 3000));
        d.click(Search);
        d.click(Search);  // at once again: the first search must not go on beside it
        QCOMPARE(d.text(Search), QString("停止搜索"));
        QTest::qWait(1500);
        d.click(Search);
        QVERIFY(waitFor([&] { return d.text(StatusLine) == "已经停止搜索参数"; }, 3000));
        // The first search ended before the second began: the log is the probe order
        // once up to the restart, then again from its start, never two interleaved.
        QStringList order;
        for (const auto &f : sim.bus.frameLog())
            order << QString::number(f.baud) + '@' + QString::number(quint8(f.bytes[0]));
        const QStringList expected{"2400@0", "4800@0", "9600@0", "19200@0", "2400@1", "4800@1", "9600@1",
                                   "19200@1", "2400@2", "4800@2", "9600@2", "19200@2"};
        const int restart = int(order.lastIndexOf("2400@0"));
        QVERIFY2(restart >= 1, qPrintable(order.join(' ')));
        QCOMPARE(order.mid(0, restart), expected.mid(0, restart));
        QCOMPARE(order.mid(restart), expected.mid(0, order.size() - restart));
    }

    void noRateTicked_data()
    {
        QTest::addColumn<bool>("mz44");
        QTest::newRow("MZ21") << false;
        QTest::newRow("MZ44") << true;
    }
    void noRateTicked()
    {
        QFETCH(bool, mz44);
        SimFixture sim({{"mz21", 0, 9600}, {"mz44", 0, 9600}});
        QVERIFY(sim.ok());
        std::unique_ptr<SwitchPanel> p;
        if (mz44)
            p = openPanel<CMz44Dlg>(sim.port());
        else
            p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        for (int id = 1102; id < 1102 + (mz44 ? 8 : 4); ++id)
            d.tick(id, false);
        d.click(Search);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 1000));
        QCOMPARE(prompts.messages, QStringList{"未搜索到参数,请检查接线!!!"});
        QCOMPARE(d.text(StatusLine), QString("未搜索到参数"));
        QCOMPARE(d.text(Search), mz44 ? QString("搜索参数") : QString("搜索通讯参数"));
        QVERIFY(d.enabled(SetAddress));
        QVERIFY(sim.bus.frameLog().isEmpty());
        // A new search can start.
        d.tick(1102, true);
        d.click(Search);
        QCOMPARE(d.text(Search), QString("停止搜索"));
        d.click(Search);
    }

    // The search's own port open fails: the message, then the panel is idle again.
    void portMissing()
    {
        auto p = openPanel<CMz21Dlg>(QStringLiteral("/dev/vlm-no-such-port"));
        PanelDriver d(p.get());
        d.click(Search);
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 3000));
        QCOMPARE(prompts.messages, QStringList{"没有发现此串口或此串口被占用"});
        QVERIFY(waitFor([&] { return d.text(Search) == "搜索通讯参数"; }, 1000));
        for (int id : {Mz21ReadOnce, Mz21Poll, SetAddress, SetBaud, Search})
            QVERIFY(d.enabled(id));
    }

    // Silent probes cost their wait and little more (the benchmark measures the real
    // figure; this bound holds on a loaded machine).
    void silentProbesCostTheirWait()
    {
        SimFixture sim({{"mz44", 200, 9600}});
        QVERIFY(sim.ok());
        vlm::SearchFlag flag;
        int probes = 0;
        QElapsedTimer clock;
        clock.start();
        const auto end = vlm::runParamSearch(sim.port(), {9600}, vlm::mz44::probe, flag, [&](const vlm::SearchStep &s) {
            if (s.kind == vlm::SearchStep::Progress && ++probes == 10)
                flag.running = false;
        });
        const qint64 ms = clock.elapsed();
        QCOMPARE(end, vlm::SearchEnd::Stopped);
        QCOMPARE(probes, 10);
        QVERIFY2(ms >= 10 * 200, qPrintable(QString::number(ms)));
        QVERIFY2(ms < 10 * (200 + 60), qPrintable(QString("%1 ms for 10 probes of 200 ms").arg(ms)));
    }

    // Closing the panel mid-search ends the search without waiting for it.
    void closingStopsTheSearch()
    {
        SimFixture sim({{"mz21", 200, 9600}});
        QVERIFY(sim.ok());
        auto p = openPanel<CMz21Dlg>(sim.port());
        PanelDriver d(p.get());
        d.click(Search);
        QVERIFY(waitFor([&] { return sim.bus.frameLog().size() >= 1; }, 3000));
        p.reset();
        QTest::qWait(700);
        const int frames = int(sim.bus.frameLog().size());
        QTest::qWait(700);
        QCOMPARE(int(sim.bus.frameLog().size()), frames);
        QVERIFY(!vlm::portHeldHere(sim.port()));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
