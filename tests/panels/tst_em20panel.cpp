// The EM20 panel driven as a person would, against the simulated meter on a real
// pseudo-terminal: the settings, the clearings with their question, the read-backs,
// polling of the eleven measurements, the search and the factory mode.
#include "panels/meters/em20dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QGroupBox>
#include <QSet>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::Em20Device;
using vlm::sim::FaultKind;
using D = CEm20Dlg;

namespace {
// Ids of the panel's widgets that D does not name; PanelDriver finds, types into and clicks
// widgets by these numbers. FirstRate is the first of five check boxes at FirstRate+0 to
// FirstRate+4, all ticked on a new panel and ticked or cleared by index in the search test.
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              Failed = 1008, NewAddress = 1026, SetAddress = 1027, NewBaud = 1028, SetBaud = 1029, FirstRate = 1102;
// The twelve buttons a search or a reading holds back (with the reading's own).
const QList<int> kTwelve{SetAddress,      SetBaud,       D::SetCt,      D::ClearEnergy, D::ClearCycles, D::ReadSettings,
                         D::PollButton,   D::ReadVersion, D::ModeButton, D::Lock,        D::Unlock,      D::Calibrate};
// Raw words the simulated meter returns for the eleven measurements, in the order of the fields
// from D::FirstMeasure on.
const QList<quint16> kWords{2205, 1234, 500, 998, 2700, 150, 2690, 140, 10, 65535, 3};
// What the panel shows for kWords at the same index, e.g. 2205 as "220.5", 1234 as "12.34" and 998
// as "0.998", while 65535 and 3 appear unchanged.
const QStringList kShown{"220.5", "12.34", "50.0", "0.998", "2700", "150", "2690", "140", "10", "65535", "3"};

// Reads a counter field as a number; text that is not a number gives 0.
int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }
}  // namespace

// Each slot gets a fresh simulated bus from init() and loses it in cleanup(), so a meter's
// address, rate or faults never carry over from one test to the next.
class TestEm20Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Stands in for the panel's message boxes, questions and password prompt: it records each
    // message shown and supplies the answers the tests set.
    PromptRecorder prompts;

    // Looks the meter up by its current address, so after the address changes the new one must be
    // passed, as device(3) shows in the search test.
    Em20Device *device(int address = 1) { return sim->bus.device<Em20Device>("em20", address); }
    // A panel already pointed at the fixture's pseudo-terminal, as opposed to a panel built
    // directly, which keeps its default port.
    std::unique_ptr<CEm20Dlg> panel() { return openPanel<CEm20Dlg>(sim->port()); }
    QGroupBox *factoryGroup(const PanelDriver &d) { return d.find<QGroupBox>(D::FactoryGroup); }

private slots:
    // The recorder is a member and outlives each test, so its messages and answers are reset here;
    // the default is to say yes to every question and to give no password.
    void init()
    {
        // One meter at address 1 and 9600 baud, the same values the panel's connection fields
        // start with, so a panel can reach it without typing.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em20", 1, 9600}});
        // Fails the test here if the pseudo-terminal or the simulated meter could not be set up,
        // before any panel tries to use it.
        QVERIFY(sim->ok());
        prompts.messages.clear();
        prompts.confirmAnswer = true;
        prompts.passwordAnswer.reset();
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        // Built directly, with no fixture port, to see only the values a new panel starts with.
        CEm20Dlg p(nullptr);
        p.show();
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("EM20"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("1"));
        QCOMPARE(d.text(NewAddress), QString("0"));
        QCOMPARE(d.text(NewBaud), QString("9600"));
        QCOMPARE(d.text(D::NewCt), QString("5"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(Good), QString("0"));
        QCOMPARE(d.text(Failed), QString("0"));
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        for (int i = 0; i < 5; ++i)
            QVERIFY(d.find<QCheckBox>(FirstRate + i)->isChecked());
        QCOMPARE(d.text(D::PollButton), QString("连续采集"));
        QCOMPARE(d.text(D::ModeButton), QString("工厂模式"));
        QCOMPARE(d.text(D::ClearEnergy), QString("电度清零"));
        QCOMPARE(d.text(D::ClearCycles), QString("电度循环值清零"));
        QCOMPARE(d.text(D::Lock), QString("上锁"));
        QCOMPARE(d.text(D::Unlock), QString("解锁"));
        QCOMPARE(d.text(D::Calibrate), QString("校准"));
        // User mode: the factory buttons are not there at all, not merely out of sight.
        QVERIFY(!factoryGroup(d)->isVisible());
        // isVisible() is false for these buttons, not only for their group, so none of them can be
        // clicked or reached in user mode.
        for (int id : {D::Lock, D::Unlock, D::Calibrate})
            QVERIFY(!d.button(id)->isVisible());
    }

    // Tab goes round the window without landing on a factory button in user mode; in
    // factory mode it does reach them.
    void tabReachesFactoryButtonsOnlyInFactoryMode()
    {
        CEm20Dlg p(nullptr);
        p.show();
        // Tab moves focus only in the active window; without this wait the walk below could see no
        // focus at all.
        QVERIFY(QTest::qWaitForWindowActive(&p));
        PanelDriver d(&p);
        // Starts from the address field and presses Tab up to 80 times, noting each focused widget
        // and whether any lay inside the factory group.
        const auto reachesFactory = [&] {
            d.find<QLineEdit>(Address)->setFocus();
            QSet<QWidget *> visited;
            bool reached = false;
            for (int i = 0; i < 80; ++i) {
                QWidget *f = QApplication::focusWidget();
                if (!f)
                    break;
                visited.insert(f);
                reached |= factoryGroup(d)->isAncestorOf(f);
                QTest::keyClick(f, Qt::Key_Tab);
            }
            return visited.size() > 10 ? int(reached) : -1;  // -1: Tab did not move
        };
        QCOMPARE(reachesFactory(), 0);
        // The password answer is taken as typed; the accepted code switches the panel into factory
        // mode, so the second walk must reach the factory buttons.
        prompts.passwordAnswer = QString("407215");
        d.click(D::ModeButton);
        QCOMPARE(reachesFactory(), 1);
    }

    // The access code: cancel, wrong, right; and back to user mode without a question.
    void factoryMode_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("factory");
        QTest::newRow("cancelled") << false << "" << "" << false;
        QTest::newRow("wrong") << true << "407216" << "密码错误!" << false;
        // A leading blank is not trimmed: it is refused like any other wrong code.
        QTest::newRow("case and blanks count") << true << " 407215" << "密码错误!" << false;
        QTest::newRow("right") << true << "407215" << "操作成功!" << true;
    }
    void factoryMode()
    {
        QFETCH(bool, answer);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, factory);
        auto p = panel();
        PanelDriver d(p.get());
        // Height in user mode, kept to check that factory mode makes the window taller and that
        // leaving it restores this exact height.
        const int userHeight = p->height();
        if (answer)
            prompts.passwordAnswer = typed;
        d.click(D::ModeButton);
        // An empty expected message stands for the cancelled row, where nothing at all may be
        // shown.
        QCOMPARE(prompts.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(p->factoryMode(), factory);
        QCOMPARE(factoryGroup(d)->isVisible(), factory);
        QCOMPARE(d.text(D::ModeButton), factory ? QString("用户模式") : QString("工厂模式"));
        QCOMPARE(p->height() > userHeight, factory);
        if (!factory)
            return;
        prompts.messages.clear();
        // With no password answer left and the messages cleared, any question or message on the
        // way back to user mode would show up in the checks below.
        prompts.passwordAnswer.reset();
        d.click(D::ModeButton);
        QVERIFY(prompts.messages.isEmpty());
        QVERIFY(!factoryGroup(d)->isVisible());
        QCOMPARE(d.text(D::ModeButton), QString("工厂模式"));
        QCOMPARE(p->height(), userHeight);
        // Changing mode either way sends no frame to the meter.
        QVERIFY(sim->framesHex().isEmpty());
    }

    void factoryOperations()
    {
        // The meter answers a calibration only after 300 ms, so the panel must wait for a slow
        // reply to report success.
        device()->setCalibrationDelayMs(300);
        auto p = panel();
        PanelDriver d(p.get());
        prompts.passwordAnswer = QString("407215");
        d.click(D::ModeButton);
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("上锁成功!"));
        QVERIFY(device()->locked());
        QCOMPARE(prompts.clickForMessage(d, D::Unlock), QString("解锁成功!"));
        QVERIFY(!device()->locked());
        QCOMPARE(prompts.clickForMessage(d, D::Calibrate), QString("校准成功!"));
        QCOMPARE(device()->calibrations(), 1);
        // One frame per operation, in the order lock, unlock, calibrate, each sent once.
        QCOMPARE(sim->framesHex(), (QStringList{"010600240000c9c1", "0106002400010801", "01410022aa552350"}));
        // While this fault is in place the reply fails its check: a lock reports a check error and
        // a calibration reports its failure.
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("校验错误!"));
        QCOMPARE(prompts.clickForMessage(d, D::Calibrate), QString("校准失败!"));
    }

    // Settings typed in the panel: sent, or refused with nothing sent.
    void settings_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // Refusal for a current ratio that is not a multiple of 5 from 5 to 300: 7 misses the
        // step, 310 is too large and "abc" is no number; none of these sends a frame.
        const QString ct = "输入数据的范围是5~300之间的5的整数倍";
        QTest::newRow("ct 150") << int(D::NewCt) << "150" << int(D::SetCt) << "设置一次电流比成功!!!"
                                << "0106001a00962863";
        QTest::newRow("ct 7") << int(D::NewCt) << "7" << int(D::SetCt) << ct << "";
        QTest::newRow("ct 310") << int(D::NewCt) << "310" << int(D::SetCt) << ct << "";
        QTest::newRow("ct text") << int(D::NewCt) << "abc" << int(D::SetCt) << ct << "";
        QTest::newRow("address 256") << NewAddress << "256" << SetAddress << "地址范围是0~255,请重新输入!!!" << "";
        QTest::newRow("address -1") << NewAddress << "-1" << SetAddress << "地址范围是0~255,请重新输入!!!" << "";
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
        // Setting the ratio or refusing an address leaves the connection address as it was.
        QCOMPARE(d.text(Address), QString("1"));
    }

    // A meter address that does not fit a byte: writes are refused, nothing is sent.
    void writesRefuseAnAddressOutsideTheByte()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // The meter address field, not the new-address field: 300 does not fit a byte, so every
        // write is refused before any frame is sent.
        d.type(Address, "300");
        const QString refusal = "地址范围是0~255,请重新输入!!!";
        QCOMPARE(prompts.clickForMessage(d, D::SetCt), refusal);
        QCOMPARE(prompts.clickForMessage(d, SetBaud), refusal);
        prompts.messages.clear();
        d.click(D::ClearEnergy);
        // The clearing's question and the refusal arrive through the message recorder
        // asynchronously, so this waits up to 3 s for both.
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 3000));
        // The question is asked first and the address is refused only after a yes.
        QCOMPARE(prompts.messages, (QStringList{"确定清零电度???", refusal}));
        QVERIFY(sim->framesHex().isEmpty());
    }

    // A new address and rate: the meter takes them and the connection fields follow.
    void addressAndRateFollow()
    {
        Em20Device *dev = device();
        auto p = panel();
        PanelDriver d(p.get());
        d.type(NewAddress, "9");
        // After a successful address change the panel's connection address follows at once, so the
        // next write goes to 9.
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置地址成功！"));
        QCOMPARE(d.text(Address), QString("9"));
        // QTRY_COMPARE because the simulated meter may take up the address only after it has
        // replied.
        QTRY_COMPARE(dev->address(), 9);
        d.pick(NewBaud, "19200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置波特率成功!!!"));
        QCOMPARE(d.text(Baud), QString("19200"));
        QCOMPARE(sim->framesHex().last(), QString("090600184b003e75"));
        QTRY_COMPARE(dev->baud(), 19200);
        // Reading the version at address 9 and 19200 baud succeeds only if both connection fields
        // followed the meter.
        QVERIFY(d.clickAndSettle(D::ReadVersion));
        QCOMPARE(d.text(D::Version), QString("Ver1.0"));
    }

    // Cancel sends nothing and opens no port; OK clears.
    void clearings_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("frame");
        QTest::newRow("energy") << int(D::ClearEnergy) << "确定清零电度???" << "0106002000008800";
        QTest::newRow("cycles") << int(D::ClearCycles) << "确定清零电度循环值???" << "0106001c0000480c";
    }
    void clearings()
    {
        QFETCH(int, button);
        QFETCH(QString, question);
        QFETCH(QString, frame);
        // Non-zero values to start with, so each clearing can be seen to take effect on the meter.
        device()->setCycles(4, 5);
        device()->setEnergies(1000, 1000);
        auto p = panel();
        PanelDriver d(p.get());
        d.typePort(sim->port() + "-not-there");  // an opened port would say so
        prompts.confirmAnswer = false;
        d.click(button);
        QTest::qWait(100);
        QCOMPARE(prompts.messages, QStringList{question});
        QVERIFY(d.enabled(button));
        // Back on the real port, the wait shows that the cancelled clearing left nothing queued to
        // send.
        d.typePort(sim->port());
        QTest::qWait(100);
        QCOMPARE(prompts.messages, QStringList{question});
        QVERIFY(sim->framesHex().isEmpty());
        prompts.confirmAnswer = true;
        prompts.messages.clear();
        d.click(button);
        // The question and then the success message, each within 3 s.
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 3000));
        QCOMPARE(prompts.messages, (QStringList{question, "清零成功!!!"}));
        QCOMPARE(sim->framesHex(), QStringList{frame});
        if (button == D::ClearCycles)
            QCOMPARE(device()->cycles(), (QPair<int, int>{0, 0}));
        else
            QVERIFY(device()->energies().first < 1000);
    }

    void readBacks()
    {
        device()->setCtRatio(150);
        device()->setCycles(2, 255);
        device()->setVersion(2, 7);
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadSettings));
        QCOMPARE(d.text(D::CtRatio), QString("150"));
        QCOMPARE(d.text(D::ActiveCycle), QString("2"));
        QCOMPARE(d.text(D::ReactiveCycle), QString("255"));
        QVERIFY(d.clickAndSettle(D::ReadVersion));
        QCOMPARE(d.text(D::Version), QString("Ver2.7"));
        // A successful read-back shows no message at all.
        QVERIFY(prompts.messages.isEmpty());
        // A failed read keeps what the fields show.
        device()->addFault({FaultKind::ShortReply});
        QCOMPARE(prompts.clickForMessage(d, D::ReadSettings), QString("读数据失败！"));
        QCOMPARE(d.text(D::CtRatio), QString("150"));
        // Faults stay until cleared, so the short reply is removed before a wrong check is tried
        // on its own.
        device()->clearFaults();
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::ReadVersion), QString("检验错!"));
        QCOMPARE(d.text(D::Version), QString("Ver2.7"));
    }

    // Polling shows the eleven values; failed ticks count and change no field.
    void polling()
    {
        device()->setMeasurements(kWords);
        auto p = panel();
        PanelDriver d(p.get());
        // A 20 ms period makes ticks come quickly enough for the waits below.
        d.type(Period, "20");
        d.click(D::PollButton);
        // The button's label changes once polling has started; only then are the other buttons
        // checked.
        QVERIFY(waitFor([&] { return d.text(D::PollButton) == "停止采集"; }, 3000));
        for (int id : kTwelve + QList{Search})
            QCOMPARE(d.enabled(id), id == D::PollButton);
        QVERIFY(waitFor([&] { return count(d, Good) >= 2; }, 3000));
        for (int i = 0; i < 11; ++i)
            QCOMPARE(d.text(D::FirstMeasure + i), kShown[i]);
        QCOMPARE(sim->framesHex().first(), QString("01040000000bb1cd"));
        device()->addFault({FaultKind::ShortReply});
        // New values behind the fault: the voltage field staying at "220.5" shows that failed
        // ticks never write a field.
        device()->setMeasurements({2300});
        const int failedBefore = count(d, Failed);
        // Counted from the failed total at this point, since earlier ticks may have failed too.
        QVERIFY(waitFor([&] { return count(d, Failed) >= failedBefore + 2; }, 5000));
        device()->clearFaults();
        device()->addFault({FaultKind::WrongCheck});
        QVERIFY(waitFor([&] { return count(d, Failed) >= failedBefore + 4; }, 5000));
        QCOMPARE(d.text(D::FirstMeasure), QString("220.5"));
        d.click(D::PollButton);
        QCOMPARE(d.text(D::PollButton), QString("连续采集"));
        for (int id : kTwelve + QList{Search})
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
    }

    void portMissing()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // A port name that does not exist: each action reports it, with a different message for a
        // read and for polling.
        d.typePort(sim->port() + "-gone");
        QCOMPARE(prompts.clickForMessage(d, D::ReadVersion), QString("没有发现此串口或此串口被占用"));
        QCOMPARE(prompts.clickForMessage(d, D::PollButton), QString("没有发现此串口或此串口被占用!!!"));
        // Polling that could not open the port never switches the button to its stop state.
        QCOMPARE(d.text(D::PollButton), QString("连续采集"));
    }

    // Away from the panel's defaults: found, and every one of the twelve buttons back.
    void searchFindsTheMeter()
    {
        // Moving the meter to address 3 means it must then be looked up at 3 to change its rate.
        device()->setAddress(3);
        device(3)->setBaud(2400);
        auto p = panel();
        PanelDriver d(p.get());
        // Only the first two rates stay ticked, which limits the rates the search tries.
        for (int i = 0; i < 5; ++i)
            d.tick(FirstRate + i, i <= 1);
        d.click(Search);
        QCOMPARE(d.text(Search), QString("停止搜索"));
        for (int id : kTwelve)
            QVERIFY(!d.enabled(id));
        // A search may try many addresses at each rate, so it gets up to 15 s to report.
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 15000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率2400地址3"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率2400地址3"));
        QCOMPARE(d.text(Address), QString("3"));
        QCOMPARE(d.text(Baud), QString("2400"));
        for (int id : kTwelve)
            QVERIFY(d.enabled(id));
        QCOMPARE(sim->framesHex().first(), QString("000300160001641f"));
    }
};

QTEST_MAIN(TestEm20Panel)
#include "tst_em20panel.moc"
