// The EM72 panel driven as a person would, against the simulated meter: every setting
// behind its question, the one read of ratio, cycle values and version, polling with the
// temperature and totals, the search, and the factory mode that Tab cannot reach unseen.
#include "panels/meters/em72dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QGroupBox>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::Em72Device;
using vlm::sim::FaultKind;
using D = CEm72Dlg;

namespace {
// Control ids that PanelDriver looks up alongside the named D:: ids of CEm72Dlg.
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              NewAddress = 1026, SetAddress = 1027, NewBaud = 1028, SetBaud = 1029, FirstRate = 1102;
// The eleven buttons a search holds back.
const QList<int> kEleven{D::ReadSettings, SetAddress, SetBaud, D::ClearCycles, D::SetCt, D::ClearEnergy,
                         D::Poll,         D::Lock,    D::Unlock, D::ModeButton, D::Calibrate};
}  // namespace

class TestEm72Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // The simulated EM72 starts at address 1. After setAddress it has to be looked up at its new
    // address.
    Em72Device *device(int address = 1) { return sim->bus.device<Em72Device>("em72", address); }
    std::unique_ptr<CEm72Dlg> panel() { return openPanel<CEm72Dlg>(sim->port()); }

private slots:
    void init()
    {
        // One EM72 at address 1 and 9600, matching the panel's starting address and rate.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"em72", 1, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
        prompts.confirmAnswer = true;
        prompts.passwordAnswer.reset();
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        auto p = panel();
        PanelDriver d(p.get());
        QCOMPARE(p->windowTitle(), QString("EM72"));
        QCOMPARE(d.text(Baud), QString("9600"));
        // On this panel the new-rate choice starts at 9600.
        QCOMPARE(d.text(NewBaud), QString("9600"));
        QCOMPARE(d.text(Address), QString("1"));
        // The ratio field starts empty; a settings read fills it.
        QCOMPARE(d.text(D::NewCt), QString());
        QCOMPARE(d.text(D::Poll), QString("采集"));
        QVERIFY(!d.find<QGroupBox>(D::FactoryGroup)->isVisible());
    }

    // Each setting asks first: Cancel sends nothing, OK sends the frame.
    void questions_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // Each row gives the button, its question, the success message and the one frame sent. All
        // rows share the inputs typed in the test body.
        QTest::newRow("address") << SetAddress << "确定修改地址???" << "设置地址成功！" << "0106002a00ffe842";
        QTest::newRow("baud") << SetBaud << "确定修改波特率???" << "设置波特率成功!!!" << "0106002c4b007ef3";
        QTest::newRow("ratio") << int(D::SetCt) << "确定修改电流比???" << "设置一次电流比成功!!!" << "0106002e012ce98e";
        QTest::newRow("cycles") << int(D::ClearCycles) << "确定清零电度循环值???" << "清零电度循环值成功!!!"
                                << "01060030000089c5";
        QTest::newRow("energy") << int(D::ClearEnergy) << "确定清零电度???" << "清零电度成功!!!" << "010600340000c804";
    }
    void questions()
    {
        QFETCH(int, button);
        QFETCH(QString, question);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        auto p = panel();
        PanelDriver d(p.get());
        // The same inputs are typed for every row whichever button it presses: address 255, rate
        // 19200, ratio 300.
        d.type(NewAddress, "255");
        d.pick(NewBaud, "19200");
        d.type(D::NewCt, "300");
        // The first click is cancelled: the question must appear but nothing may be sent.
        prompts.confirmAnswer = false;
        d.click(button);
        QTest::qWait(50);
        QCOMPARE(prompts.take(), question);
        QVERIFY(sim->framesHex().isEmpty());
        prompts.confirmAnswer = true;
        d.click(button);
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 8000));
        QCOMPARE(prompts.messages, (QStringList{question, message}));
        QCOMPARE(sim->framesHex(), QStringList{frame});
        // A confirmed address or rate change also updates the panel's own address or rate field.
        if (button == SetAddress)
            QCOMPARE(d.text(Address), QString("255"));
        if (button == SetBaud)
            QCOMPARE(d.text(Baud), QString("19200"));
    }

    void ratioRefused()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // 302 is not a multiple of 5, 4 is below 5, 305 is above 300, and an empty field is
        // refused too.
        for (const char *typed : {"302", "4", "305", ""}) {
            d.type(D::NewCt, typed);
            // Cleared each round so the check sees only this attempt's messages.
            prompts.messages.clear();
            d.click(D::SetCt);
            QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 3000));
            QCOMPARE(prompts.messages.last(), QString("输入数据的范围是5~300之间的5的整数倍"));
        }
        // No refused ratio ever reached the bus.
        QVERIFY(sim->framesHex().isEmpty());
    }

    void readSettings()
    {
        // A single read must bring back the ratio, both cycles and the version together.
        device()->setCtRatio(150);
        device()->setCycles(6, 7);
        device()->setVersion(2, 15);
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadSettings));
        QCOMPARE(d.text(D::NewCt), QString("150"));
        QCOMPARE(d.text(D::ActiveCycle), QString("6"));
        QCOMPARE(d.text(D::ReactiveCycle), QString("7"));
        QCOMPARE(d.text(D::Version), QString("Ver2.15"));
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::ReadSettings), QString("检验错!"));
        // A failed read leaves the version shown earlier in place.
        QCOMPARE(d.text(D::Version), QString("Ver2.15"));
    }

    void polling()
    {
        QList<quint16> words(21, 0);
        // 2305 in word 0 shows as 230.5. Words 4, 10 and 16 sum to 100+200+300 = 600 for total
        // active. Words 5, 11 and 17 sum to 40000+30000+20000 = 90000 for total reactive, past 16
        // bits. Word 20 shows as -1.00 degrees.
        words[0] = 2305, words[4] = 100, words[10] = 200, words[16] = 300;
        words[5] = 40000, words[11] = 30000, words[17] = 20000, words[20] = 0x8064;
        device()->setMeasurements(words);
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(D::Poll);
        QVERIFY(waitFor([&] { return d.text(D::Poll) == "停止" && d.text(Good).toInt() >= 2; }, 5000));
        QCOMPARE(d.text(1381), QString("230.5"));
        QCOMPARE(d.text(D::Temperature), QString("-1.00"));
        QCOMPARE(d.text(D::TotalActive), QString("600"));
        QCOMPARE(d.text(D::TotalReactive), QString("90000"));
        // While polling, only the Poll button stays usable among the eleven and Search.
        for (int id : kEleven + QList{Search})
            QCOMPARE(d.enabled(id), id == D::Poll);
        d.click(D::Poll);
        QVERIFY(waitFor([&] { return d.enabled(D::ReadSettings); }, 3000));
        QCOMPARE(d.text(D::Poll), QString("采集"));
    }

    // After a search the factory-mode button and the factory buttons are usable again.
    void searchFindsTheMeter()
    {
        // Moves the meter to address 5 and rate 1200, away from the panel's starting 9600 and
        // address 1.
        device()->setAddress(5);
        device(5)->setBaud(1200);
        auto p = panel();
        PanelDriver d(p.get());
        // Factory mode is entered first so that its buttons are among those the search holds back
        // and then gives back.
        prompts.passwordAnswer = QString("407215");
        d.click(D::ModeButton);
        // Only rate box 0 is left ticked.
        for (int i = 0; i < 5; ++i)
            d.tick(FirstRate + i, i == 0);
        // Drops the factory-mode message so that only the search result is compared.
        prompts.messages.clear();
        d.click(Search);
        for (int id : kEleven)
            QVERIFY(!d.enabled(id));
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 15000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率1200地址5"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率1200地址5"));
        QCOMPARE(d.text(Address), QString("5"));
        QCOMPARE(d.text(Baud), QString("1200"));
        for (int id : kEleven)
            QVERIFY(d.enabled(id));
        QCOMPARE(sim->framesHex().first(), QString("0003002a0001a413"));
    }

    void factoryMode()
    {
        auto p = panel();
        PanelDriver d(p.get());
        auto *group = d.find<QGroupBox>(D::FactoryGroup);
        // A wrong password is refused and leaves the group and its buttons hidden, so Tab cannot
        // reach them.
        prompts.passwordAnswer = QString("407216");
        QCOMPARE(prompts.clickForMessage(d, D::ModeButton), QString("密码错误!"));
        QVERIFY(!group->isVisible());
        for (int id : {int(D::Lock), int(D::Unlock), int(D::Calibrate)})
            QVERIFY(!d.button(id)->isVisible());
        // A cancelled password prompt also leaves the group hidden.
        prompts.passwordAnswer.reset();  // Cancel
        d.click(D::ModeButton);
        QVERIFY(!group->isVisible());
        prompts.passwordAnswer = QString("407215");
        QCOMPARE(prompts.clickForMessage(d, D::ModeButton), QString("操作成功!"));
        QVERIFY(group->isVisible());
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("上锁成功!"));
        // Locking is checked on the meter itself, not only through the message.
        QVERIFY(device()->locked());
        QCOMPARE(prompts.clickForMessage(d, D::Unlock), QString("解锁成功!"));
        QCOMPARE(prompts.clickForMessage(d, D::Calibrate), QString("校准成功!"));
        // With the fault injected, both calibrate and lock report failure.
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::Calibrate), QString("校准失败!"));
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("上锁失败!"));
        // Leaving factory mode asks for no password and hides the group again.
        d.click(D::ModeButton);
        QVERIFY(!group->isVisible());
        QCOMPARE(d.text(D::ModeButton), QString("工厂模式"));
    }
};

QTEST_MAIN(TestEm72Panel)
#include "tst_em72panel.moc"
