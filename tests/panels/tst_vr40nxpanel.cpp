// The VR40NX and VR40N panels driven as a person would, against the simulated controllers
// on a real pseudo-terminal: each operation's frame and texts, the state text, polling,
// and the buttons kept from the line while it is busy.
#include "link/comport.h"
#include "panels/aircon/vr40ndlg.h"
#include "panels/aircon/vr40nxdlg.h"
#include "sim/vr40sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Vr40nDevice;
using vlm::sim::Vr40nxDevice;
using NX = CVr40nxDlg;
using N = CVr40nDlg;

namespace {
// On the indicator: a radio stretched by its layout takes clicks on its indicator and text only.
void clickRadio(const PanelDriver &d, int id)
{
    // Clicks 6 px from the left edge at mid-height, over the indicator.
    QRadioButton *r = d.find<QRadioButton>(id);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}
bool checked(const PanelDriver &d, int id) { return d.find<QRadioButton>(id)->isChecked(); }
}  // namespace

class TestVr40nxPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // Both devices are looked up by address on every call, so a device whose address has changed
    // is no longer found here.
    Vr40nxDevice *nx() { return sim->bus.device<Vr40nxDevice>("vr40nx", 1); }
    Vr40nDevice *n() { return sim->bus.device<Vr40nDevice>("vr40n", 2); }

private slots:
    void init()
    {
        // Each test gets a fresh bus: VR40NX at address 1 on 1200 and VR40N at 2 on 9600.
        // Addresses, faults and logs therefore do not carry over, and cleanup destroys the bus.
        sim = std::make_unique<SimFixture>(
            std::initializer_list<SimFixture::Dev>{{"vr40nx", 1, 1200}, {"vr40n", 2, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    void cleanup() { sim.reset(); }

    void nxInitialState()
    {
        NX p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("VR40NX"));
        // 1001 and 1003 are the link's rate and address; 1026 and 1028 hold the new address and
        // new rate to set.
        QCOMPARE(d.text(1001), QString("1200"));
        QCOMPARE(d.text(1003), QString("1"));
        QCOMPARE(d.text(1026), QString("0"));
        QCOMPARE(d.text(1028), QString("9600"));
        QCOMPARE(d.text(NX::PulseValue), QString("255"));
        QCOMPARE(d.text(NX::TempChoice), QString("23℃"));
        // The first radio of each group starts checked; group members are numbered as the group id
        // plus an index.
        for (int id : {NX::StateAc, NX::Learn, NX::CodeAc, NX::OnOff, NX::Mode})
            QVERIFY(checked(d, id));
        // No coupling here: a mode does not switch "开机" on.
        p.show();
        clickRadio(d, NX::Mode + 2);
        QVERIFY(checked(d, NX::OnOff));
    }

    void nxOperations_data()
    {
        QTest::addColumn<QList<int>>("radios");
        QTest::addColumn<QString>("pulse");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("frame");  // empty: nothing goes out
        QTest::addColumn<QString>("message");
        // With no radio clicked, the defaults apply: AC1, send rather than learn, and off.
        QTest::newRow("send off to AC1") << QList<int>{} << "" << int(NX::Send) << "7e000100000001" << "发码成功!!!";
        QTest::newRow("learn AC2 auto 30")
            << QList<int>{NX::Learn + 1, NX::CodeAc + 1, NX::OnOff + 1, NX::Mode + 3} << "30℃" << int(NX::Send)
            << "7e000101017b7e" << "开始学习!!!";
        QTest::newRow("pulse 255 AC2") << QList<int>{NX::CodeAc + 1} << "255" << int(NX::Pulse) << "7e00010021ff21"
                                       << "脉冲控制成功!!!";
        // 256 is rejected before anything is sent, so no frame goes out.
        QTest::newRow("pulse 256") << QList<int>{} << "256" << int(NX::Pulse) << "" << "请写入0-255之间的整数!!!";
        QTest::newRow("level on AC1") << QList<int>{NX::OnOff + 1} << "" << int(NX::Level) << "7e000100100112"
                                      << "电平控制成功!!!";
    }
    void nxOperations()
    {
        QFETCH(QList<int>, radios);
        QFETCH(QString, pulse);
        QFETCH(int, button);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        auto p = openPanel<NX>(sim->port());
        PanelDriver d(p.get());
        for (int id : radios)
            clickRadio(d, id);
        // A pulse ending in ℃ is picked as a temperature; any other non-empty value is typed into
        // the pulse field.
        if (pulse.endsWith(QStringLiteral("℃")))
            d.pick(NX::TempChoice, pulse);
        else if (!pulse.isEmpty())
            d.type(NX::PulseValue, pulse);
        // Clicks the button and returns the text of the message that PromptRecorder captured.
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // framesHex lists the frames the bus received, in hex.
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
    }

    void nxReads()
    {
        auto p = openPanel<NX>(sim->port());
        PanelDriver d(p.get());
        nx()->setState(0, 0x28);
        QVERIFY(d.clickAndSettle(NX::ReadState));
        QCOMPARE(d.text(NX::State), QString("空调1状态：制冷25℃"));
        // A different raw state is expected to give the same text as the one before.
        nx()->setState(0, 0x20);
        QVERIFY(d.clickAndSettle(NX::ReadState));
        QCOMPARE(d.text(NX::State), QString("空调1状态：制冷25℃"));
        // Switches to AC2 before reading.
        clickRadio(d, NX::StateAc + 1);
        nx()->setState(1, 0);
        QVERIFY(d.clickAndSettle(NX::ReadState));
        QCOMPARE(d.text(NX::State), QString("空调2状态：关机"));
        QVERIFY(d.clickAndSettle(NX::ReadVersion));
        QCOMPARE(d.text(NX::Version), QString("V3.0"));
        nx()->setRelays(0, 3);
        QVERIFY(d.clickAndSettle(NX::ReadRelays));
        QCOMPARE(d.text(NX::Relays), QString("1断开 2闭合"));
        QVERIFY(prompts.messages.isEmpty());
        // Faults stay until cleared, so both reads that follow see a wrong check.
        sim->bus.addFault("vr40nx", 1, {FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, NX::ReadRelays), QString("检验错!"));
        QCOMPARE(prompts.clickForMessage(d, NX::ReadVersion), QString("检验错!"));
        sim->bus.clearFaults();
        // Extra bytes give a different message from a wrong check.
        sim->bus.addFault("vr40nx", 1, {FaultKind::ExtraBytes});
        QCOMPARE(prompts.clickForMessage(d, NX::ReadState), QString("读数据失败！"));
    }

    void nxSettingsAndPolling()
    {
        auto p = openPanel<NX>(sim->port());
        PanelDriver d(p.get());
        Vr40nxDevice *dev = nx();
        d.type(1026, "300");
        // 300 is outside 0 to 255 and is refused.
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("地址范围是0~255，请重新输入!!!"));
        d.type(1026, "7");
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("地址设置成功!!!"));
        QCOMPARE(d.text(1003), QString("7"));
        // After a successful set, the link address follows the new value, 7, and the new-address
        // field steps on to 8.
        QCOMPARE(d.text(1026), QString("8"));
        // The device's address changes only once the frame reaches it.
        QVERIFY(QTest::qWaitFor([&] { return dev->address() == 7; }, 1000));
        dev->holdTemperature(-0.5);
        dev->setState(1, 0);
        d.type(1006, "50");
        d.click(NX::Poll);
        QVERIFY(QTest::qWaitFor([&] { return d.text(1007).toInt() >= 2; }, 5000));
        // While polling, the search button, both set buttons and every operation are disabled.
        for (int id : {1004, 1027, 1029, int(NX::ReadState), int(NX::Send), int(NX::Pulse), int(NX::Level),
                       int(NX::ReadVersion), int(NX::ReadRelays)})
            QVERIFY2(!d.enabled(id), qPrintable(QString::number(id)));
        QCOMPARE(d.text(NX::Temperature), QString("-0.50"));
        QCOMPARE(d.text(NX::Current2), QString("0.000"));
        QVERIFY(d.text(NX::Current1).toDouble() > 4.0);
        // A second click stops polling and re-enables the buttons.
        d.click(NX::Poll);
        QVERIFY(d.enabled(NX::ReadRelays));
        d.pick(1028, "2400");
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("波特率设置成功!!!"));
        QCOMPARE(d.text(1001), QString("2400"));
    }

    // The pulse hint stands in a line of its own, whole, whatever the field holds.
    void nxPulseHint()
    {
        auto p = openPanel<NX>(sim->port());
        PanelDriver d(p.get());
        // Waits until the window is exposed, so the layout has given the hint its real size.
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        auto *hint = p->findChild<QLabel *>("pulseHint");
        QVERIFY(hint);
        QCOMPARE(hint->text(), QString("填写整数值范围(0-255)"));
        QVERIFY(hint->isVisible());
        // The hint is wide enough for its whole text and lies inside the dialog.
        QVERIFY(hint->width() >= hint->fontMetrics().horizontalAdvance(hint->text()));
        QVERIFY(p->rect().contains(QRect(hint->mapTo(p.get(), QPoint(0, 0)), hint->size())));
        auto *field = d.find<QLineEdit>(NX::PulseValue);
        QCOMPARE(field->placeholderText(), QString());
        d.type(NX::PulseValue, "");
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QString("填写整数值范围(0-255)"));
    }

    // Both members' searches name the rate and address each probe tried.
    void searchProgress_data()
    {
        QTest::addColumn<bool>("vr40n");
        QTest::addColumn<int>("rateBox");  // the one rate ticked
        QTest::addColumn<QString>("probed");
        QTest::addColumn<QString>("found");
        QTest::newRow("VR40NX at 2, 1200") << false << 0 << "正在搜索波特率1200地址0" << "搜索到的参数为:波特率1200地址2";
        QTest::newRow("VR40N at 2, 9600") << true << 3 << "正在搜索波特率9600地址0" << "搜索到的参数为:波特率9600地址2";
    }
    void searchProgress()
    {
        QFETCH(bool, vr40n);
        QFETCH(int, rateBox);
        QFETCH(QString, probed);
        QFETCH(QString, found);
        nx()->setAddress(2);
        std::unique_ptr<QDialog> p;
        if (vr40n)
            p = openPanel<N>(sim->port());
        else
            p = openPanel<NX>(sim->port());
        PanelDriver d(p.get());
        // Ticks exactly one of the six rate boxes, 1102 to 1107; box 0 is 1200 and box 3 is 9600,
        // as in the rows above.
        for (int i = 0; i < 6; ++i)
            d.tick(1102 + i, i == rateBox);
        d.click(1004);
        // The first probe tried, at address 0, is shown while the search runs.
        QVERIFY(QTest::qWaitFor([&] { return d.text(1005) == probed; }, 5000));
        // The button text returns when the search ends, and by then 1005 holds the result.
        QVERIFY(QTest::qWaitFor([&] { return d.text(1004) == "搜索通讯参数"; }, 5000));
        QCOMPARE(d.text(1005), found);
    }

    // ---- VR40N ----

    void nInitialState()
    {
        N p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("VR40N"));
        QCOMPARE(d.text(1001), QString("9600"));
        // Unlike the VR40NX, the new-address field starts empty and the rate box has no selection.
        QCOMPARE(d.text(1026), QString(""));
        QCOMPARE(d.find<QComboBox>(1028)->currentIndex(), -1);
        QCOMPARE(d.text(1006), QString("200"));
        QCOMPARE(d.text(N::TempChoice), QString("23℃"));
        QVERIFY(!d.find<QCheckBox>(N::AutoStart1)->isChecked());
        QVERIFY(!d.find<QCheckBox>(N::AutoStart2)->isChecked());
        for (int id : {N::Learn, N::CodeAc, N::OnOff, N::Mode, N::StateAc})
            QVERIFY(checked(d, id));
    }

    void nOperations()
    {
        auto p = openPanel<N>(sim->port());
        PanelDriver d(p.get());
        // Address 2 reaches the VR40N on the shared bus.
        d.type(1003, "2");
        for (int id : {N::Learn + 1, N::CodeAc + 1, N::OnOff + 1, N::Mode + 3})
            clickRadio(d, id);
        d.pick(N::TempChoice, "30℃");
        QCOMPARE(prompts.clickForMessage(d, N::Send), QString("开始学习!!!"));
        QCOMPARE(sim->framesHex(), QStringList{"7e000201017b7f"});
        clickRadio(d, N::Learn);
        QCOMPARE(prompts.clickForMessage(d, N::Send), QString("发码成功!!!"));
        clickRadio(d, N::StateAc + 1);
        QVERIFY(d.clickAndSettle(N::ReadState));
        QCOMPARE(d.text(N::State), QString("空调2状态：自动30℃"));
        QVERIFY(d.clickAndSettle(N::ReadVersion));
        QCOMPARE(d.text(N::Version), QString("V1.6"));

        // Clearing the log leaves only the auto-start frame for the comparison below.
        sim->bus.clearLog();
        d.tick(N::AutoStart2, true);
        QCOMPARE(prompts.clickForMessage(d, N::SetAutoStart), QString("操作成功!"));
        // The space only splits the hex for reading; it is removed before comparing.
        QCOMPARE(sim->framesHex(), QStringList{"143e0002050002 0001ffb7"}.replaceInStrings(" ", ""));
        QCOMPARE(n()->autoStart(), (std::array<int, 2>{0, 1}));
        sim->bus.addFault("vr40n", 2, {FaultKind::WrongCheck});
        // With a wrong check on the reply, the panel still shows the success message.
        QCOMPARE(prompts.clickForMessage(d, N::SetAutoStart), QString("操作成功!"));

        // An empty new address reads as 0.
        sim->bus.clearFaults();
        d.type(1026, "");
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("地址设置成功!!!"));
        QCOMPARE(d.text(1003), QString("0"));
        // After the empty address was set as 0, the device is found at address 0.
        QVERIFY(QTest::qWaitFor([&] { return sim->bus.findDevice("vr40n", 0) != nullptr; }, 1000));

        // No rate chosen: nothing goes out.
        sim->bus.clearLog();
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("请选择波特率!"));
        QVERIFY(sim->framesHex().isEmpty());
        d.pick(1028, "9600");
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("设置操作成功!"));
        d.pick(1028, "19200");
        // The fault is set on the device now at address 0.
        sim->bus.addFault("vr40n", 0, {FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("设置操作失败!"));
        QCOMPARE(d.text(1001), QString("9600"));  // the panel's own rate stays
    }

    void nPolling()
    {
        auto p = openPanel<N>(sim->port());
        PanelDriver d(p.get());
        d.type(1003, "2");
        // The held temperature -3.25 is shown with two decimals.
        n()->holdTemperature(-3.25);
        d.type(1006, "50");
        d.click(N::Poll);
        QVERIFY(QTest::qWaitFor([&] { return d.text(1007).toInt() >= 2; }, 3000));
        QCOMPARE(d.text(N::Temperature), QString("-3.25"));
        for (int id : {1004, 1027, 1029, int(N::ReadVersion), int(N::Send), int(N::ReadState), int(N::SetAutoStart)})
            QVERIFY2(!d.enabled(id), qPrintable(QString::number(id)));
        d.click(N::Poll);
        // Stopping puts the start label back on the poll button.
        QCOMPARE(d.text(N::Poll), QString("开始监测"));
    }
};

QTEST_MAIN(TestVr40nxPanel)
#include "tst_vr40nxpanel.moc"
