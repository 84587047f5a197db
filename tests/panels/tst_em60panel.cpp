// The EM60 panel driven as a person would, against the simulated meter: the settings with
// their refusals, the cycle values read and cleared, the energy reset behind its question,
// polling of the seventeen values and the search.
#include "panels/meters/em60dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::Em60Device;
using vlm::sim::FaultKind;
using D = CEm60Dlg;

namespace {
// Control ids that PanelDriver looks up alongside the named D:: ids of CEm60Dlg.
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              Failed = 1008, NewAddress = 1026, NewBaud = 1028, SetBaud = 1029, FirstRate = 1102;
// What a search or a reading holds back.
const QList<int> kHeld{D::SetAddress, SetBaud, D::SetPassword, D::ResetEnergy, D::ReadCycles, D::ClearCycles};
}  // namespace

class TestEm60Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // The simulated EM60 starts at address 0. After setAddress it has to be looked up at its new
    // address.
    Em60Device *device(int address = 0) { return sim->bus.device<Em60Device>("em60", address); }
    std::unique_ptr<CEm60Dlg> panel() { return openPanel<CEm60Dlg>(sim->port()); }

private slots:
    void init()
    {
        // One EM60 at address 0 and 9600, matching the panel's starting address and rate.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em60", 0, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
        prompts.confirmAnswer = true;
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        auto p = panel();
        PanelDriver d(p.get());
        QCOMPARE(p->windowTitle(), QString("EM60"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(NewBaud), QString("1200"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(D::NewPassword), QString("0"));
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
    }

    void settings_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // Each row gives the typed value, the button, the expected message and the single expected
        // frame. An empty frame means the value is refused before anything is sent.
        QTest::newRow("password 65535") << int(D::NewPassword) << "65535" << int(D::SetPassword) << "设置密码成功!!!"
                                        << "00060030ffff89a4";
        QTest::newRow("password 65536") << int(D::NewPassword) << "65536" << int(D::SetPassword)
                                        << "密码范围是0~65535,请重新输入!!!" << "";
        // 255 and 65535 are the largest accepted values; 256 and 65536 are the first refused.
        QTest::newRow("address 255") << NewAddress << "255" << int(D::SetAddress) << "设置地址成功！"
                                     << "0006002200ff6851";
        QTest::newRow("address 256") << NewAddress << "256" << int(D::SetAddress) << "地址范围是0~255,请重新输入!!!"
                                     << "";
    }
    void settings()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        auto p = panel();
        PanelDriver d(p.get());
        d.type(field, typed);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
        // After a successful address change, the panel's own address field takes the new value.
        if (button == D::SetAddress && !frame.isEmpty())
            QCOMPARE(d.text(Address), typed);
    }

    // Read shows the eight bytes; clearing asks first and Cancel sends nothing.
    void cycleValues()
    {
        // Channel values 1..8 must land in the eight fields starting at FirstCycle.
        device()->setChannelCycles({1, 2, 3, 4, 5, 6, 7, 8});
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadCycles));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(d.text(D::FirstCycle + i), QString::number(i + 1));
        QVERIFY(prompts.messages.isEmpty());
        prompts.confirmAnswer = false;
        d.click(D::ClearCycles);
        QTest::qWait(50);
        QCOMPARE(prompts.take(), QString("确定清零八路电度循环值???"));
        // The one frame is the earlier read; the cancelled clear added none.
        QCOMPARE(sim->framesHex().size(), 1);
        prompts.confirmAnswer = true;
        d.click(D::ClearCycles);
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 3000));
        QCOMPARE(prompts.messages.last(), QString("清零八路电度循环值成功!!!"));
        // A confirmed clear zeroes all eight channel values on the meter.
        QCOMPARE(device()->channelCycles(), QList<int>(8, 0));
        device()->addFault({FaultKind::WrongCheck});
        // A failed check raises a box instead of changing the fields.
        QCOMPARE(prompts.clickForMessage(d, D::ReadCycles), QString("检验错!"));
        QCOMPARE(d.text(D::FirstCycle), QString("1"));  // a failed read keeps what was shown
    }

    void resetEnergy()
    {
        auto p = panel();
        PanelDriver d(p.get());
        prompts.confirmAnswer = false;
        d.click(D::ResetEnergy);
        QTest::qWait(50);
        QCOMPARE(prompts.take(), QString("确定清零电度???"));
        QVERIFY(sim->framesHex().isEmpty());
        prompts.confirmAnswer = true;
        d.click(D::ResetEnergy);
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 3000));
        QCOMPARE(prompts.messages.last(), QString("清零电度成功!!!"));
        QCOMPARE(sim->framesHex(), QStringList{"0006002e0000e812"});
    }

    void polling()
    {
        QList<quint16> words(17, 0);
        // 0x04D2 is 1234 and shows as 12.34 in the first current field. 22050 shows as 220.50
        // volts. 0x3039 is 12345 and shows as 1234.5 in the first energy field, and 65535 in word
        // 16 shows as 6553.5 in the eighth.
        words[0] = 0x04D2, words[8] = 22050, words[9] = 0x3039, words[16] = 65535;
        device()->setMeasurements(words);
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return d.text(D::PollButton) == "停止监测" && d.text(Good).toInt() >= 2; }, 5000));
        // While polling, every held button and Search are off.
        for (int id : kHeld + QList{Search})
            QVERIFY(!d.enabled(id));
        QCOMPARE(d.text(D::currentIds().first()), QString("12.34"));
        QCOMPARE(d.text(D::Voltage), QString("220.50"));
        QCOMPARE(d.text(D::FirstEnergy), QString("1234.5"));
        QCOMPARE(d.text(D::FirstEnergy + 7), QString("6553.5"));
        // A short-reply fault plus a one-word measurement list keep the meter from answering in
        // full. Waiting for two more failures shows the fields keep the last good values.
        device()->addFault({FaultKind::ShortReply});
        device()->setMeasurements({1});
        const int failed = d.text(Failed).toInt();
        QVERIFY(waitFor([&] { return d.text(Failed).toInt() >= failed + 2; }, 5000));
        QCOMPARE(d.text(D::currentIds().first()), QString("12.34"));
        d.click(D::PollButton);
        // ReadCycles coming back on marks the loop as fully stopped.
        QVERIFY(waitFor([&] { return d.enabled(D::ReadCycles); }, 3000));
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
        for (int id : kHeld + QList{Search})
            QVERIFY(d.enabled(id));
    }

    void searchFindsTheMeter()
    {
        // Moves the meter from address 0 to 2, then looks it up there to set 4800. The panel's
        // starting 9600 and address 0 no longer reach it, so only the search can find it.
        device()->setAddress(2);
        device(2)->setBaud(4800);
        auto p = panel();
        PanelDriver d(p.get());
        // Only rate box 2 is left ticked.
        for (int i = 0; i < 5; ++i)
            d.tick(FirstRate + i, i == 2);
        d.click(Search);
        for (int id : kHeld)
            QVERIFY(!d.enabled(id));
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 10000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率4800地址2"});
        // The result fills the status line and the address and rate fields, not only the box.
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率4800地址2"));
        QCOMPARE(d.text(Address), QString("2"));
        QCOMPARE(d.text(Baud), QString("4800"));
        for (int id : kHeld)
            QVERIFY(d.enabled(id));
        // The first frame is the search's probe at the first rate and address tried.
        QCOMPARE(sim->framesHex().first(), QString("00030022000125d1"));
    }
};

QTEST_MAIN(TestEm60Panel)
#include "tst_em60panel.moc"
