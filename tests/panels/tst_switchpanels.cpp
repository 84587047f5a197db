// The MZ21 and MZ44 panels driven as a person would, against the simulator.
#include "panels/switch/switchpanel.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;

namespace {
// Dialog control ids that PanelDriver looks up by number; Good and Failed are the panels' success
// and failure counters.
constexpr int Baud = 1001, Address = 1003, Search = 1004, NewAddress = 1026, SetAddress = 1027, NewBaud = 1028,
              SetBaud = 1029, Good = 1007, Failed = 1008, Period = 1006;
// MZ21
constexpr int Mz21ReadOnce = 1111, Mz21Poll = 1112, B1 = 1113, L0 = 1119;
// MZ44
constexpr int Mz44ReadOnce = 1136, Mz44Poll = 1135, DI0 = 1137;
}  // namespace

// Each test slot gets its own simulator and an empty prompt list from init(), and cleanup() drops
// the simulator, so frame logs and faults never carry over from one test to the next.
class TestSwitchPanels : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Collects the messages the panels show; several tests check that nothing was said or that
    // exactly one message was.
    PromptRecorder prompts;

    template <class Panel>
    std::unique_ptr<Panel> open()
    {
        // With no parent, the unique_ptr is the only owner.
        auto p = std::make_unique<Panel>(nullptr);
        // Closing must not delete the panel, or the unique_ptr would delete it a second time.
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->show();
        // Points the panel at the simulator's port, so open() may only be called once init() has
        // built the simulator.
        PanelDriver(p.get()).typePort(sim->port());
        return p;
    }
    // True when the lamp shows the picture of that icon.
    static bool shows(const PanelDriver &d, int id, int icon)
    {
        // Both images are converted to ARGB32, so the pixels are compared even when the lamp's
        // pixmap and the resource load in different formats.
        const auto argb = [](const QImage &i) { return i.convertToFormat(QImage::Format_ARGB32); };
        const QImage expected(QString(":/res/icons/%1.png").arg(icon));
        // A missing icon resource gives false, so two null images never count as a match.
        return !expected.isNull() && argb(d.find<QLabel>(id)->pixmap().toImage()) == argb(expected);
    }
    // Builds a '1'/'0' string for n consecutive lamp ids from first, e.g. B1 with n = 14 covers
    // B1..B1+13.
    QString lamps(const PanelDriver &d, int first, int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += d.lit(first + i) ? '1' : '0';
        return s;
    }

private slots:
    void init()
    {
        // Two devices share the line: an MZ21 at address 255 and an MZ44 at 10, both at 9600.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{
            {"mz21", 255, 9600}, {"mz44", 10, 9600, "config"}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    // Drops the simulator so the next init() starts with an empty frame log.
    void cleanup() { sim.reset(); }

    // ---- MZ21 ----

    void mz21InitialState()
    {
        // Built on the stack and never shown, so these are the defaults before any traffic.
        CMz21Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("MZ21"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("255"));
        QCOMPARE(d.text(NewAddress), QString("0"));
        QCOMPARE(d.text(NewBaud), QString("2400"));
        QCOMPARE(d.text(Period), QString("200"));
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        QCOMPARE(d.text(1005), QString("搜索结果"));
        QCOMPARE(d.text(Mz21ReadOnce), QString("单采"));
        QCOMPARE(d.text(Mz21Poll), QString("连采"));
        // Ids 1102..1105 are the four rate check boxes, all ticked by default.
        for (int id = 1102; id <= 1105; ++id)
            QVERIFY(d.find<QCheckBox>(id)->isChecked());
        QCOMPARE(lamps(d, B1, 14), QString("00000000000000"));
    }

    void mz21ReadOnceLightsLamps()
    {
        // 0x3F sets the low six bits of the first byte, which light B1..B1+5 and leave the other
        // eight lamps dark.
        sim->bus.device<vlm::sim::Mz21Device>("mz21", 255)->setInputs(0x3F, 0x00);
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        d.click(Mz21ReadOnce);
        QVERIFY(waitFor([&] { return d.lit(B1); }, 3000));
        QCOMPARE(lamps(d, B1, 14), QString("11111100000000"));
        // What is seen: the green lamp for a set bit, the unlit one for a clear bit.
        QVERIFY(shows(d, B1, 156));
        QVERIFY(shows(d, L0, 150));
        // Exactly one request goes out for a single read.
        QCOMPARE(sim->framesHex(), QStringList{"ff0400020002c5d5"});
        QCOMPARE(d.text(Good), QString("0"));  // read once leaves the counts alone
        QVERIFY(prompts.messages.isEmpty());
    }

    void mz21FailureTexts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("frames");  // frames that reach the line
        // The frames column counts what the bus logged; it is 1 in every row, so a failed reply is
        // never retried.
        QTest::newRow("read once, silent") << Mz21ReadOnce << int(FaultKind::Silence) << "读数据失败！" << 1;
        QTest::newRow("read once, short") << Mz21ReadOnce << int(FaultKind::ShortReply) << "读数据失败！" << 1;
        QTest::newRow("read once, wrong check") << Mz21ReadOnce << int(FaultKind::WrongCheck) << "检验错!" << 1;
        // A bad write-enable reply: the write itself is not sent.
        QTest::newRow("set address, wrong check") << SetAddress << int(FaultKind::WrongCheck) << "检验错!" << 1;
        QTest::newRow("set address, silent") << SetAddress << int(FaultKind::Silence) << "读数据失败！" << 1;
        QTest::newRow("set baud, wrong check") << SetBaud << int(FaultKind::WrongCheck) << "检验错!" << 1;
    }
    void mz21FailureTexts()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, frames);
        sim->bus.addFault("mz21", 255, {FaultKind(fault)});
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        // Clicks the button and returns the one message shown.
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(int(sim->bus.frameLog().size()), frames);
        // After a failure the address field is unchanged and the button is usable again.
        QCOMPARE(d.text(Address), QString("255"));
        QVERIFY(d.enabled(button));
    }

    void mz21SetAddressWritesBehindWriteEnable()
    {
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        d.type(NewAddress, "7");
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置地址成功！"));
        // The write-enable frame comes first, then the write; only after both does the device
        // answer at address 7.
        QCOMPARE(sim->framesHex(), (QStringList{"ff056d2c727b61f2", "ff030000000711d6"}));
        QCOMPARE(d.text(Address), QString("7"));
        QVERIFY(sim->bus.device<vlm::sim::Mz21Device>("mz21", 7));
        // The next operation talks to the new address.
        sim->bus.device<vlm::sim::Mz21Device>("mz21", 7)->setInputs(0x00, 0x81);
        d.click(Mz21ReadOnce);
        QVERIFY(waitFor([&] { return d.lit(L0); }, 3000));
        QCOMPARE(lamps(d, B1, 14), QString("00000010000001"));
    }

    void mz21SetBaud()
    {
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        d.pick(NewBaud, "19200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置波特率成功！"));
        QCOMPARE(sim->framesHex(), (QStringList{"ff056d2c727b61f2", "ff0300014b003724"}));
        QCOMPARE(d.text(Baud), QString("19200"));
        // The simulated device itself now runs at 19200, not only the panel's field.
        QCOMPARE(sim->bus.device<vlm::sim::Mz21Device>("mz21", 255)->baud(), 19200);
    }

    void mz21AddressOutOfRangeSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("newAddress");
        // Both the current and the new address must lie in 0..255; either one out of range stops
        // the click before anything is sent.
        QTest::newRow("address 256") << "256" << "1";
        QTest::newRow("negative address") << "-1" << "1";
        QTest::newRow("new address 256") << "255" << "256";
    }
    void mz21AddressOutOfRangeSendsNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, newAddress);
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        d.type(Address, address);
        d.type(NewAddress, newAddress);
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("地址范围为0~255，请重新输入!!!"));
        // Gives any queued send time to reach the bus, so an empty log means nothing was sent.
        QTest::qWait(100);
        QVERIFY(sim->bus.frameLog().isEmpty());
        QCOMPARE(d.text(Address), address);
    }

    void mz21ContinuousReading()
    {
        auto *dev = sim->bus.device<vlm::sim::Mz21Device>("mz21", 255);
        dev->setInputs(0x01, 0x00);
        auto p = open<CMz21Dlg>();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(Mz21Poll);
        // With period 20 the Good counter passes 3 well within the 3 s limit.
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 3; }, 3000));
        QCOMPARE(d.text(Mz21Poll), QString("停止"));
        // While polling, every other action that would use the line is disabled.
        for (int id : {Mz21ReadOnce, Search, SetAddress, SetBaud})
            QVERIFY(!d.enabled(id));
        QVERIFY(d.lit(B1));
        // A wrong check only counts.
        sim->bus.addFault("mz21", 255, {FaultKind::WrongCheck});
        dev->setInputs(0x00, 0x00);
        QVERIFY(waitFor([&] { return d.text(Failed).toInt() >= 2; }, 3000));
        QVERIFY(d.lit(B1));
        d.click(Mz21Poll);
        QCOMPARE(d.text(Mz21Poll), QString("连采"));
        for (int id : {Mz21ReadOnce, Search, SetAddress, SetBaud})
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
    }

    // ---- MZ44 ----

    void mz44InitialState()
    {
        CMz44Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("MZ44"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(NewBaud), QString("9600"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(Search), QString("搜索参数"));
        for (int id = 1102; id <= 1109; ++id)
            QVERIFY(d.find<QCheckBox>(id)->isChecked());
        // All 16 lamps count as lit at start.
        QCOMPARE(lamps(d, DI0, 16), QString(16, '1'));  // red until the first good reading
    }

    void mz44ReadOnce()
    {
        // 0x8001 sets bits 0 and 15, so DI0 and DI15 light: "1000000000000001".
        sim->bus.device<vlm::sim::Mz44Device>("mz44", 10)->setInputWord(0x8001);
        auto p = open<CMz44Dlg>();
        PanelDriver d(p.get());
        d.type(Address, "10");
        d.click(Mz44ReadOnce);
        QVERIFY(waitFor([&] { return !d.lit(DI0 + 1); }, 3000));
        QCOMPARE(lamps(d, DI0, 16), QString("1000000000000001"));
        // A lit input and a dark one show different icons, 151 and 150.
        QVERIFY(shows(d, DI0, 151));
        QVERIFY(shows(d, DI0 + 1, 150));
        // The request is ASCII text ending in CR, with address 10 written as 0A.
        QCOMPARE(sim->bus.frameLog().first().bytes, QByteArray("$0A6\r"));
        QVERIFY(prompts.messages.isEmpty());
    }

    void mz44FailureTexts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("address");
        // Rows with -1 install no fault and expect 0 frames, because the address check refuses the
        // click first.
        QTest::addColumn<int>("fault");  // -1: none
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("frames");
        QTest::newRow("read once, no final CR") << Mz44ReadOnce << "10" << int(FaultKind::WrongCheck) << "返回数据错误" << 1;
        QTest::newRow("read once, short") << Mz44ReadOnce << "10" << int(FaultKind::ShortReply) << "读数据错误" << 1;
        QTest::newRow("read once, silent") << Mz44ReadOnce << "10" << int(FaultKind::Silence) << "读数据错误" << 1;
        QTest::newRow("read once, address 256") << Mz44ReadOnce << "256" << -1 << "地址范围为0~255，请重新输入!!!" << 0;
        QTest::newRow("set address, silent") << SetAddress << "10" << int(FaultKind::Silence) << "读数据错误" << 1;
        QTest::newRow("set address, bad reply") << SetAddress << "10" << int(FaultKind::WrongCheck) << "设置新地址失败" << 1;
        QTest::newRow("set address, address 300") << SetAddress << "300" << -1 << "地址范围为0~255，请重新输入!!!" << 0;
        QTest::newRow("set baud, bad reply") << SetBaud << "10" << int(FaultKind::WrongCheck) << "设置新波特率失败" << 1;
        // Set baud words its range message differently from the other two actions.
        QTest::newRow("set baud, address 300") << SetBaud << "300" << -1 << "地址范围是0~255之间的整数，请重新输入!" << 0;
    }
    void mz44FailureTexts()
    {
        QFETCH(int, button);
        QFETCH(QString, address);
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, frames);
        if (fault >= 0)
            sim->bus.addFault("mz44", 10, {FaultKind(fault)});
        auto p = open<CMz44Dlg>();
        PanelDriver d(p.get());
        d.type(Address, address);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // Lets a stray send reach the bus before the frames are counted.
        QTest::qWait(50);
        QCOMPARE(int(sim->bus.frameLog().size()), frames);
        QCOMPARE(d.text(Address), address);
    }

    void mz44SetAddressAndBaud()
    {
        auto p = open<CMz44Dlg>();
        PanelDriver d(p.get());
        d.type(Address, "10");
        d.type(NewAddress, "26");
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置新地址成功"));
        // After a successful set, the address field follows the new address, 26.
        QCOMPARE(sim->bus.frameLog().last().bytes, QByteArray("%0A1A400600\r"));
        QCOMPARE(d.text(Address), QString("26"));

        // The baud-rate command always goes out at 9600 with "00" as the current address.
        d.pick(Baud, "1200");
        d.type(Address, "10");
        d.pick(NewBaud, "115200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置新波特率成功"));
        const auto last = sim->bus.frameLog().last();
        QCOMPARE(last.bytes, QByteArray("%000A400A00\r"));
        QCOMPARE(last.baud, 9600);
        // After success the Baud field takes the new rate.
        QCOMPARE(d.text(Baud), QString("115200"));
        // The device is still found at address 10, now at 115200.
        auto *dev = sim->bus.device<vlm::sim::Mz44Device>("mz44", 10);
        QVERIFY(dev);
        QCOMPARE(dev->baud(), 115200);
    }

    void mz44ContinuousReading()
    {
        auto *dev = sim->bus.device<vlm::sim::Mz44Device>("mz44", 10);
        dev->setInputWord(0x0001);
        auto p = open<CMz44Dlg>();
        PanelDriver d(p.get());
        d.type(Address, "10");
        d.type(Period, "20");
        d.click(Mz44Poll);
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 2; }, 3000));
        QCOMPARE(lamps(d, DI0, 16), QString("1000000000000000"));
        // The reading address is fixed when reading starts.
        d.type(Address, "11");
        const int good = d.text(Good).toInt();
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= good + 2; }, 3000));
        // An 8-byte reply without its CR only counts.
        sim->bus.addFault("mz44", 10, {FaultKind::WrongCheck});
        // Failed must reach 2 while Good is no longer the check.
        QVERIFY(waitFor([&] { return d.text(Failed).toInt() >= 2; }, 3000));
        d.click(Mz44Poll);
        QVERIFY(prompts.messages.isEmpty());
    }

    void mz44ContinuousReadingRefusesAddress300()
    {
        auto p = open<CMz44Dlg>();
        PanelDriver d(p.get());
        d.type(Address, "300");
        // The refusal comes before polling starts: the button keeps its idle text and every action
        // stays enabled.
        QCOMPARE(prompts.clickForMessage(d, Mz44Poll), QString("地址范围为0~255，请重新输入!!!"));
        QCOMPARE(d.text(Mz44Poll), QString("连采"));
        for (int id : {Mz44ReadOnce, Search, SetAddress, SetBaud, Mz44Poll})
            QVERIFY(d.enabled(id));
        QTest::qWait(100);
        QVERIFY(sim->bus.frameLog().isEmpty());
        // The port was never opened, so it is not held by this process.
        QVERIFY(!vlm::portHeldHere(sim->port()));
    }
};

// Runs every private slot in order; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestSwitchPanels)
#include "tst_switchpanels.moc"
