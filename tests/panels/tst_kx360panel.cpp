// The KX360 panel driven as a person would, against the simulated sensor on a real
// pseudo-terminal: every operation, its refusals and failure texts, the alarm display.
#include "panels/temperature/kx360dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Kx360Device;
using D = CKx360Dlg;

namespace {
// Control IDs the panel does not name itself. FirstRate is the first of five consecutive rate
// check boxes, one for each rate from 1200 to 19200.
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              Failed = 1008, NewAddress = 1026, SetAddress = 1027, NewBaud = 1028, SetBaud = 1029, FirstRate = 1102;
// The nine buttons that talk to the sensor, PollButton among them. Tests loop over this list and
// add Search where it also applies.
const QList<int> kOperations{SetAddress,       SetBaud,      D::ReadTempOffset, D::WriteTempOffset, D::ReadHumOffset,
                             D::WriteHumOffset, D::ReadAlarm, D::WriteAlarm,     D::PollButton};

// Reads a counter label as a number. Text that is not a number counts as 0, so a waitFor on it
// simply keeps waiting.
int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }

// True when the label shows the picture of that icon.
bool shows(const PanelDriver &d, int id, int icon)
{
    // Both images are brought to ARGB32 before comparing, because QImage equality also fails when
    // only the pixel formats differ.
    const auto argb = [](const QImage &i) { return i.convertToFormat(QImage::Format_ARGB32); };
    const QImage expected(QString(":/res/icons/%1.png").arg(icon));
    // A resource that does not load gives a null expected image and returns false, so an empty
    // label can never match it.
    return !expected.isNull() && argb(d.find<QLabel>(id)->pixmap().toImage()) == argb(expected);
}
}  // namespace

class TestKx360Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // Looks the simulated sensor up by the address it currently answers on. The default of 1
    // matches the sensor made in init.
    Kx360Device *device(int address = 1) { return sim->bus.device<Kx360Device>("kx360", address); }
    // Opens a panel on the fixture's port and types address 1. A fresh panel shows address 0 while
    // the simulated sensor sits at 1.
    std::unique_ptr<CKx360Dlg> panel()
    {
        auto p = openPanel<CKx360Dlg>(sim->port());
        PanelDriver(p.get()).type(Address, "1");
        return p;
    }

private slots:
    void init()
    {
        // Each test gets a new simulated bus with one KX360 at address 1 and 9600 baud. Faults,
        // locks and changed settings from one test therefore never reach the next.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"kx360", 1, 9600}});
        QVERIFY(sim->ok());
        // The recorder collects every message box shown; clearing it lets each test count only its
        // own prompts.
        prompts.messages.clear();
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        // Made directly rather than through openPanel, so only the defaults shown on opening are
        // checked.
        CKx360Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("KX360"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(NewAddress), QString("1"));
        QCOMPARE(d.text(NewBaud), QString("9600"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(Good), QString("0"));
        QCOMPARE(d.text(Failed), QString("0"));
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        QCOMPARE(d.text(StatusLine), QString("搜索结果"));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(d.find<QCheckBox>(FirstRate + i)->isChecked());
            QCOMPARE(d.find<QCheckBox>(FirstRate + i)->text(), QString::number(QList{1200, 2400, 4800, 9600, 19200}[i]));
        }
        QCOMPARE(d.text(D::ReadTempOffset), QString("读"));
        QCOMPARE(d.text(D::WriteTempOffset), QString("设"));
        QCOMPARE(d.text(D::ReadAlarm), QString("读取"));
        QCOMPARE(d.text(D::WriteAlarm), QString("设置"));
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
        QCOMPARE(d.text(D::StateText), QString("报警状态"));
        // Before any reading, the state icon is 144, the same picture the unknown states show.
        QVERIFY(shows(d, D::StateIcon, 144));
    }

    // Each state the sensor reports, its text and its picture.
    void alarmStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("0 normal") << 0 << "正常" << 143;
        QTest::newRow("1 rising") << 1 << "温升速率超限" << 146;
        QTest::newRow("2 too hot") << 2 << "温度超上限" << 145;
        QTest::newRow("3 fire") << 3 << "火灾" << 147;
        // Rows 4 and 255 show that any state above 3 falls back to the unknown text and icon 144.
        QTest::newRow("4 unknown") << 4 << "未知状态" << 144;
        QTest::newRow("255 unknown") << 255 << "未知状态" << 144;
    }
    void alarmStates()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(int, icon);
        // The values are in tenths: initial 23.1, current 25.0, humidity 60.5. 0x8005 is 32773,
        // which the panel shows as 3277.3, so the difference word is taken without a sign.
        device()->setMeasurements(231, 250, 0x8005, 605);
        device()->forceState(state);
        auto p = panel();
        PanelDriver d(p.get());
        // A 20 ms period keeps the two good polls needed below well inside the three-second wait.
        d.type(Period, "20");
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return count(d, Good) >= 2; }, 3000));
        QCOMPARE(d.text(D::StateText), text);
        QVERIFY(shows(d, D::StateIcon, icon));
        QCOMPARE(p->shownIcon(), icon);
        QCOMPARE(d.text(D::Initial), QString("23.1"));
        QCOMPARE(d.text(D::Current), QString("25.0"));
        QCOMPARE(d.text(D::Difference), QString("3277.3"));
        QCOMPARE(d.text(D::Humidity), QString("60.5"));
        // Only the first frame is pinned, since how many frames go out depends on timing.
        QCOMPARE(sim->framesHex().first(), QString("0104000000053009"));
        // Polling is stopped before the panel is destroyed. Polling must not have shown any
        // message box.
        d.click(D::PollButton);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The state follows the limits the panel writes.
    void stateFollowsTheLimits()
    {
        device()->setMeasurements(250, 750, 5, 600);  // 75.0 degC, rising 0.5 a minute
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(D::PollButton);
        // 75.0 is above the upper limit of 60 the sensor starts with (read back in
        // setAddressAndBaud), so the too-hot state comes first.
        QVERIFY(waitFor([&] { return d.text(D::StateText) == "温度超上限"; }, 3000));
        // WriteAlarm is disabled while polling, which is why polling is stopped before the limits
        // are written.
        QVERIFY(!d.enabled(D::WriteAlarm));
        d.click(D::PollButton);
        d.type(D::TempUpper, "80");
        d.type(D::TempLower, "0");
        d.type(D::HumUpper, "90");
        d.type(D::HumLower, "10");
        // 75.0 is now under the 80 upper limit, and a 0.4 rate limit is below the simulated rise
        // of 0.5 a minute, so only the rate alarm applies.
        d.type(D::Rate, "0.4");
        QCOMPARE(prompts.clickForMessage(d, D::WriteAlarm), QString("设置告警参数成功！"));
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return d.text(D::StateText) == "温升速率超限"; }, 3000));
        QVERIFY(shows(d, D::StateIcon, 146));
        d.click(D::PollButton);
    }

    // Starting: the display is cleared and every other button waits; stopping brings
    // them back.
    void pollingLocksTheOtherButtons()
    {
        // A silent sensor makes every poll fail, so no reply can overwrite the cleared display or
        // the counters.
        device()->addFault({FaultKind::Silence});
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        // Stale text typed beforehand proves that starting to poll clears the reading fields.
        d.type(D::Current, "stale");
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return d.text(D::PollButton) == "停止监测"; }, 3000));
        QCOMPARE(d.text(D::Current), QString());
        QCOMPARE(d.text(D::StateText), QString("报警状态"));
        QVERIFY(shows(d, D::StateIcon, 144));
        // Only the poll button stays enabled while polling. Search is added because it is not in
        // kOperations.
        for (int id : kOperations + QList{Search})
            QCOMPARE(d.enabled(id), id == D::PollButton);
        QVERIFY(waitFor([&] { return count(d, Failed) >= 2; }, 3000));
        QCOMPARE(d.text(Good), QString("0"));
        // Poll failures are only counted; they never appear as message boxes.
        QVERIFY(prompts.messages.isEmpty());
        d.click(D::PollButton);
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
        for (int id : kOperations + QList{Search})
            QVERIFY(d.enabled(id));
    }

    void offsetsRoundTrip()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // 0.53 goes out as 53, so the temperature offset travels in hundredths, yet reading it
        // back shows one decimal, 0.5.
        d.type(D::TempOffset, "0.53");
        QCOMPARE(prompts.clickForMessage(d, D::WriteTempOffset), QString("设置温度偏移量成功！"));
        QCOMPARE(sim->framesHex(), QStringList{"010700000035741d"});
        QCOMPARE(int(device()->tempOffset()), 53);
        // The field is emptied before the read, so the value checked must come from the reply and
        // not from what was typed.
        d.type(D::TempOffset, "");
        QVERIFY(d.clickAndSettle(D::ReadTempOffset));
        QCOMPARE(d.text(D::TempOffset), QString("0.5"));

        d.type(D::HumOffset, "-5");
        QCOMPARE(prompts.clickForMessage(d, D::WriteHumOffset), QString("设置湿度偏移量成功！"));
        // -5 is stored as 0xB2, that is the sign bit 0x80 plus 50, so the humidity offset travels
        // in tenths with a sign bit.
        QCOMPARE(int(device()->humOffset()), 0xB2);
        // The sensor is set directly to 0x85, so the read shows what the panel makes of a value it
        // did not write itself.
        device()->setOffsets(53, 0x85);
        QVERIFY(d.clickAndSettle(D::ReadHumOffset));
        QCOMPARE(d.text(D::HumOffset), QString("0"));
        QVERIFY(prompts.messages.size() == 1);
    }

    void alarmRoundTrip()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.type(D::TempUpper, "70");
        d.type(D::TempLower, "10");
        // 2.05 is stored as 20: the rate is kept in tenths with the rest dropped, and it reads
        // back as 2.0.
        d.type(D::Rate, "2.05");
        d.type(D::HumUpper, "100");
        d.type(D::HumLower, "0");
        QCOMPARE(prompts.clickForMessage(d, D::WriteAlarm), QString("设置告警参数成功！"));
        // All five limits go out together in a single frame.
        QCOMPARE(sim->framesHex(), QStringList{"010b05460a640014f095"});
        const Kx360Device::Alarm a = device()->alarm();
        QCOMPARE(QList<int>({a.tempUpper, a.tempLower, a.humUpper, a.humLower, a.rate}), QList<int>({70, 10, 100, 0, 20}));
        // Every field is emptied so the read must refill each one.
        for (int id : {D::TempUpper, D::TempLower, D::Rate, D::HumUpper, D::HumLower})
            d.type(id, "");
        QVERIFY(d.clickAndSettle(D::ReadAlarm));
        QCOMPARE(d.text(D::TempUpper), QString("70"));
        QCOMPARE(d.text(D::TempLower), QString("10"));
        QCOMPARE(d.text(D::Rate), QString("2.0"));
        QCOMPARE(d.text(D::HumUpper), QString("100"));
        QCOMPARE(d.text(D::HumLower), QString("0"));
    }

    void setAddressAndBaud()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.type(NewAddress, "7");
        // After a successful address change, the panel's own address field follows, so later
        // operations go to 7.
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置地址成功！"));
        QCOMPARE(d.text(Address), QString("7"));
        QVERIFY(device(7));
        // The rate change reaches the sensor at its new address 7.
        d.pick(NewBaud, "19200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置波特率成功!!!"));
        QCOMPARE(d.text(Baud), QString("19200"));
        QCOMPARE(device(7)->baud(), 19200);
        // The next operation reaches it where it is now.
        QVERIFY(d.clickAndSettle(D::ReadAlarm));
        // 60 is the simulated sensor's starting upper limit, read here over the new rate and
        // address.
        QCOMPARE(d.text(D::TempUpper), QString("60"));
    }

    // Input a byte cannot carry or the sensor does not take: refused, nothing sent.
    void refusals_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        const QString address = "地址范围为0~255，请重新输入!!!";
        QTest::newRow("new address 300") << NewAddress << "300" << SetAddress << address;
        QTest::newRow("new address -1") << NewAddress << "-1" << SetAddress << address;
        // 256 typed into the current-address field is refused too, so SetAddress checks both
        // addresses before sending.
        QTest::newRow("address 256") << Address << "256" << SetAddress << address;
        QTest::newRow("temperature offset 1.3") << int(D::TempOffset) << "1.3" << int(D::WriteTempOffset)
                                                << "温度偏移量范围是-1.2~1.2之间，请重新输入!!!";
        // 1.201 is refused although it rounds to 1.20 in hundredths, so the bound is checked on
        // the typed value.
        QTest::newRow("temperature offset 1.201") << int(D::TempOffset) << "1.201" << int(D::WriteTempOffset)
                                                  << "温度偏移量范围是-1.2~1.2之间，请重新输入!!!";
        QTest::newRow("humidity offset 13") << int(D::HumOffset) << "13" << int(D::WriteHumOffset)
                                            << "湿度偏移量范围是-12~12之间，请重新输入!!!";
        // TempUpper is 50 from the setup below, so a lower limit of 50 is refused: the upper limit
        // must be strictly greater.
        QTest::newRow("temperature limits equal") << int(D::TempLower) << "50" << int(D::WriteAlarm)
                                                  << "温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!";
        QTest::newRow("humidity upper 101") << int(D::HumUpper) << "101" << int(D::WriteAlarm)
                                            << "湿度上下限范围是0~120，湿度上限必须大于温度下限，请重新输入!!!";
        // 2.1 is more than the 20 tenths the rate may hold; alarmRoundTrip shows that 2.05 is
        // accepted.
        QTest::newRow("rate 2.1") << int(D::Rate) << "2.1" << int(D::WriteAlarm)
                                  << "温升速率上下限的范围是0~20，请重新输入!!!";
    }
    void refusals()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, message);
        auto p = panel();
        PanelDriver d(p.get());
        // Limits that pass unless the row spoils one of them.
        d.type(D::TempUpper, "50");
        d.type(D::TempLower, "10");
        d.type(D::HumUpper, "90");
        d.type(D::HumLower, "10");
        d.type(D::Rate, "2");
        // The row's value overwrites one of the limits set above, so exactly one check fails.
        d.type(field, typed);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // The short wait lets any queued frame reach the simulated bus before the empty log is
        // asserted.
        QTest::qWait(50);
        QVERIFY(sim->bus.frameLog().isEmpty());
        QCOMPARE(prompts.messages.size(), 1);
        // A refusal leaves the button enabled for another try.
        QVERIFY(d.enabled(button));
    }

    // Every operation's failure texts: no reply, a short one, a bad check, another
    // sensor's reply, and a sensor that keeps its old value.
    void failures_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("fault");  // -1: the sensor is locked
        QTest::addColumn<QString>("message");
        // Only the five writes have a kept row. A locked sensor answers but keeps its old value,
        // and each write reports this with its own failure text.
        const QList<std::pair<int, QString>> refusedTexts{
            {SetAddress, "设置地址失败！"},       {SetBaud, "设置波特率失败!!!"},
            {D::WriteTempOffset, "设置温度偏移量失败！"}, {D::WriteHumOffset, "设置湿度偏移量失败！"},
            {D::WriteAlarm, "设置告警参数失败！"}};
        for (int b : kOperations) {
            // Polling failures are counted rather than shown, so the poll button gets no rows.
            if (b == D::PollButton)
                continue;
            const QByteArray name = QByteArray::number(b);
            QTest::newRow(name + " silent") << b << int(FaultKind::Silence) << "读数据失败！";
            QTest::newRow(name + " short") << b << int(FaultKind::ShortReply) << "读数据失败！";
            QTest::newRow(name + " bad check") << b << int(FaultKind::WrongCheck) << "检验错!";
            QTest::newRow(name + " other address") << b << int(FaultKind::OtherAddress) << "读数据失败！";
        }
        for (const auto &[b, text] : refusedTexts)
            QTest::newRow(QByteArray::number(b) + " kept") << b << -1 << text;
    }
    void failures()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        // A negative fault stands for the locked sensor instead of a FaultKind.
        if (fault < 0)
            device()->setLocked(true);
        else
            device()->addFault({FaultKind(fault)});
        auto p = panel();
        PanelDriver d(p.get());
        // Every field gets a valid value, so whichever button the row clicks passes its input
        // checks and reaches the sensor.
        d.type(NewAddress, "9");
        d.pick(NewBaud, "2400");
        d.type(D::TempOffset, "0.5");
        d.type(D::HumOffset, "3");
        d.type(D::TempUpper, "70");
        d.type(D::TempLower, "10");
        d.type(D::HumUpper, "90");
        d.type(D::HumLower, "10");
        d.type(D::Rate, "1.5");
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        // A failure must leave the panel's address, rate and typed values untouched.
        QCOMPARE(d.text(Address), QString("1"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(D::TempOffset), QString("0.5"));
        QCOMPARE(d.text(D::TempUpper), QString("70"));
    }

    void portMissing()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // The fixture's port name with a suffix added, which the test expects the panel not to be
        // able to open.
        d.typePort(sim->port() + "-gone");
        QCOMPARE(prompts.clickForMessage(d, D::ReadAlarm), QString("没有发现此串口或此串口被占用"));
        // Starting to poll on that port gives the same text with a trailing !!!, and polling does
        // not start.
        QCOMPARE(prompts.clickForMessage(d, D::PollButton), QString("没有发现此串口或此串口被占用!!!"));
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
        QVERIFY(d.enabled(D::ReadAlarm));
    }

    // The sensor away from the panel's defaults: the search finds it, and the next
    // operation reaches it.
    void searchFindsTheSensor()
    {
        // The sensor is moved to address 3 before it is looked up there and then set to 2400 baud,
        // away from the panel's 0 and 9600.
        sim->bus.device<Kx360Device>("kx360", 1)->setAddress(3);
        device(3)->setBaud(2400);
        auto p = openPanel<CKx360Dlg>(sim->port());
        PanelDriver d(p.get());
        // Only 1200 and 2400 stay ticked. This keeps the search short while still covering the
        // sensor's rate.
        for (int i = 0; i < 5; ++i)
            d.tick(FirstRate + i, i <= 1);
        d.click(Search);
        QCOMPARE(d.text(Search), QString("停止搜索"));
        for (int id : kOperations)
            QVERIFY(!d.enabled(id));
        // The search reports by message box; the long wait covers a search over two rates.
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 15000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率2400地址3"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率2400地址3"));
        QCOMPARE(d.text(Address), QString("3"));
        QCOMPARE(d.text(Baud), QString("2400"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        // After the search the panel uses the found address and rate, so the read reaches the
        // moved sensor.
        QVERIFY(d.clickAndSettle(D::ReadAlarm));
        QCOMPARE(d.text(D::TempUpper), QString("60"));
    }

    void closingStopsPolling()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        // Closing must stop polling. After a 100 ms settle, no frame may be logged in the next 200
        // ms, a span in which a 20 ms period would otherwise send several.
        p->close();
        QTest::qWait(100);
        const int frames = int(sim->bus.framesLogged());
        QTest::qWait(200);
        QCOMPARE(int(sim->bus.framesLogged()), frames);
        // Closing also puts the poll button's caption back to the start text.
        QCOMPARE(d.text(D::PollButton), QString("开始监测"));
    }
};

QTEST_MAIN(TestKx360Panel)
#include "tst_kx360panel.moc"
