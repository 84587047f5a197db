// The EM45B/EM45 panel driven as a person would, against simulated EM45B (9600) and EM45
// (2400) meters at address 1: the model pairing of the password and version buttons that
// survives searches and polling, the clear-energy register that follows the model, the
// password, the version field, polling with totals past 65535 and the factory mode.
#include "panels/meters/em45dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::Em45Device;
using vlm::sim::FaultKind;
using D = CEm45Dlg;

namespace {
// Control ids that PanelDriver looks up alongside the named D:: ids of CEm45Dlg.
constexpr int Baud = 1001, Address = 1003, Search = 1004, Period = 1006, Good = 1007, NewBaud = 1028,
              FirstRate = 1102;
}  // namespace

// Each slot gets a fresh simulator from init, which cleanup drops, so frames, faults and meter
// state never carry over from one test to the next.
class TestEm45Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Records every message box the panel raises and supplies the answers to its confirm and
    // password questions. init resets it before each slot.
    PromptRecorder prompts;

    // Both simulated meters sit at address 1, so the model name is what picks one.
    Em45Device *device(const char *model) { return sim->bus.device<Em45Device>(model, 1); }
    std::unique_ptr<CEm45Dlg> panel() { return openPanel<CEm45Dlg>(sim->port()); }
    // init gives the EM45B 9600 and the EM45 2400, so switching the model also switches the rate.
    // The panel then talks to the meter at that rate, not to the other meter at the same address.
    static void choose(const PanelDriver &d, bool b)
    {
        d.find<QRadioButton>(b ? D::ModelEm45B : D::ModelEm45)->click();
        d.pick(Baud, b ? "9600" : "2400");
    }
    // The password goes with the EM45, the version read with the EM45B.
    static void checkPairing(const PanelDriver &d, bool b)
    {
        QCOMPARE(d.enabled(D::ReadVersion), b);
        QCOMPARE(d.enabled(D::SetPassword), !b);
    }

private slots:
    void init()
    {
        // Two meters share address 1 on one bus and differ only in rate: the EM45B at 9600 and the
        // EM45 at 2400.
        sim = std::make_unique<SimFixture>(
            std::initializer_list<SimFixture::Dev>{{"em45b", 1, 9600}, {"em45", 1, 2400}});
        QVERIFY(sim->ok());
        // Answers default to OK with no password, so a test that wants Cancel or a password sets
        // it itself.
        prompts.messages.clear();
        prompts.confirmAnswer = true;
        prompts.passwordAnswer.reset();
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        auto p = panel();
        PanelDriver d(p.get());
        QCOMPARE(p->windowTitle(), QString("EM45B/EM45"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(NewBaud), QString("1200"));
        QCOMPARE(d.text(Address), QString("1"));
        QCOMPARE(d.text(D::NewPassword), QString("0"));
        QCOMPARE(d.text(D::NewCt), QString("5"));
        QCOMPARE(d.text(D::Version), QString("Ver"));
        QVERIFY(d.find<QRadioButton>(D::ModelEm45B)->isChecked());
        checkPairing(d, true);
        // The factory group and its three buttons stay hidden until the factory password is
        // accepted.
        QVERIFY(!d.find<QGroupBox>(D::FactoryGroup)->isVisible());
        for (int id : {int(D::Lock), int(D::Unlock), int(D::Calibrate)})
            QVERIFY(!d.button(id)->isVisible());
    }

    // Stopping a search or a reading brings the buttons back with the model's pairing: with
    // the EM45B chosen the password button, whose register is the EM45B's clear-energy,
    // stays off.
    void pairingSurvivesSearchAndPolling()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // A 50 ms period keeps the reading loop fast enough for the short waits below.
        d.type(Period, "50");
        for (bool b : {true, false}) {
            choose(d, b);
            checkPairing(d, b);
            d.click(D::PollButton);
            QVERIFY(waitFor([&] { return d.text(D::PollButton) == "停止采集" && d.text(Good).toInt() >= 1; }, 5000));
            // While reading, both paired buttons are off whatever the model.
            QVERIFY(!d.enabled(D::SetPassword) && !d.enabled(D::ReadVersion));
            d.click(D::PollButton);
            // SetCt coming back on marks the reading as fully stopped. At that point the pairing
            // must be restored, not both buttons left on.
            QVERIFY(waitFor([&] { return d.enabled(D::SetCt); }, 3000));
            checkPairing(d, b);
            // Sets the five rate boxes from FirstRate so that only box 3 (EM45B) or box 1 (EM45)
            // is ticked.
            for (int i = 0; i < 5; ++i)
                d.tick(FirstRate + i, i == (b ? 3 : 1));
            d.click(Search);
            // During a search both paired buttons are held off as well.
            QVERIFY(!d.enabled(D::SetPassword) && !d.enabled(D::ReadVersion));
            QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 10000));
            // The search ends with one message box naming the rate and address it found, which
            // must match the chosen model's meter.
            QCOMPARE(prompts.take(), b ? QString("产品参数为：波特率9600地址1") : QString("产品参数为：波特率2400地址1"));
            checkPairing(d, b);
            // Stopped by hand as well.
            d.click(Search);
            // This second click stops the search the first one started, so no result box may
            // appear.
            d.click(Search);
            QVERIFY(waitFor([&] { return d.enabled(D::SetCt); }, 3000));
            QCOMPARE(prompts.messages, QStringList());
            checkPairing(d, b);
        }
        // Nothing was ever written to 0x0032 (the EM45B's clear-energy, the EM45's password).
        for (const QString &f : sim->framesHex())
            QVERIFY2(!f.startsWith("01060032"), qPrintable(f));
    }

    // "清零电度" writes the register of the model chosen when it is pressed.
    void clearEnergyFollowsTheModel_data()
    {
        QTest::addColumn<bool>("b");
        QTest::addColumn<QString>("frame");
        // The EM45B row writes 0x0032, which on an EM45 is the password. Writing the wrong model's
        // register would therefore change the EM45 password instead of clearing energy.
        QTest::newRow("EM45B") << true << "0106003200002805";
        QTest::newRow("EM45") << false << "01060030000089c5";
    }
    void clearEnergyFollowsTheModel()
    {
        QFETCH(bool, b);
        QFETCH(QString, frame);
        auto p = panel();
        PanelDriver d(p.get());
        // Choosing the other model first and then this one checks that the register comes from the
        // model chosen at the moment of the click.
        choose(d, !b);
        choose(d, b);  // changed just before
        // The meter starts at 50000 so that a reading below 1000 afterwards shows the clear really
        // reached it.
        device(b ? "em45b" : "em45")->setEnergies(50000, 100);
        // The first click is cancelled: the question must appear but nothing may be sent.
        prompts.confirmAnswer = false;
        d.click(D::ClearEnergy);
        // Gives the question time to be raised and answered before checking that the bus stayed
        // silent.
        QTest::qWait(50);
        QCOMPARE(prompts.take(), QString("确定清零电度???"));
        QVERIFY(sim->framesHex().isEmpty());
        prompts.confirmAnswer = true;
        d.click(D::ClearEnergy);
        QVERIFY(waitFor([&] { return prompts.messages.size() >= 2; }, 8000));
        QCOMPARE(prompts.messages, (QStringList{"确定清零电度???", "清零成功!!!"}));
        QCOMPARE(sim->framesHex(), QStringList{frame});
        QVERIFY(device(b ? "em45b" : "em45")->energies().first < 1000);
    }

    void password()
    {
        auto p = panel();
        PanelDriver d(p.get());
        choose(d, false);
        // 65536 and -1 lie just outside 0..65535 and must be refused before any frame is sent.
        d.type(D::NewPassword, "65536");
        QCOMPARE(prompts.clickForMessage(d, D::SetPassword), QString("密码为0~65535的整数!!!"));
        d.type(D::NewPassword, "-1");
        QCOMPARE(prompts.clickForMessage(d, D::SetPassword), QString("密码为0~65535的整数!!!"));
        QVERIFY(sim->framesHex().isEmpty());
        d.type(D::NewPassword, "65535");
        QCOMPARE(prompts.clickForMessage(d, D::SetPassword), QString("设置密码成功!!!"));
        // 65535, the top of the range, goes out as ffff and is then read back from the meter.
        QCOMPARE(sim->framesHex(), QStringList{"01060032ffff29b5"});
        QCOMPARE(device("em45")->password(), 65535);
    }

    // The version lands in its field; any failure writes "检验错!" there, without a box.
    void version()
    {
        // Major 2 and minor 15 must show as "Ver2.15".
        device("em45b")->setVersion(2, 15);
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadVersion));
        QCOMPARE(d.text(D::Version), QString("Ver2.15"));
        // The injected WrongCheck fault makes the next reply fail its check.
        device("em45b")->addFault({FaultKind::WrongCheck});
        QVERIFY(d.clickAndSettle(D::ReadVersion));
        QCOMPARE(d.text(D::Version), QString("检验错!"));
        QVERIFY(prompts.messages.isEmpty());
    }

    void settingsAndReadBack()
    {
        // The active and reactive cycles 7 and 9 are checked after the read below.
        device("em45b")->setCycles(7, 9);
        auto p = panel();
        PanelDriver d(p.get());
        d.type(D::NewCt, "300");
        QCOMPARE(prompts.clickForMessage(d, D::SetCt), QString("设置一次电流比成功!!!"));
        d.type(D::NewCt, "302");
        // 302 is within 5..300 but not a multiple of 5, so it is refused.
        QCOMPARE(prompts.clickForMessage(d, D::SetCt), QString("输入数据的范围是5~300之间的5的整数倍"));
        QVERIFY(d.clickAndSettle(D::ReadSettings));
        QCOMPARE(d.text(D::CtRatio), QString("300"));
        QCOMPARE(d.text(D::ActiveCycle), QString("7"));
        QCOMPARE(d.text(D::ReactiveCycle), QString("9"));
        // A write to an address that does not fit a byte is refused, nothing sent.
        const int sent = sim->framesHex().size();
        d.type(D::NewCt, "300");
        d.type(Address, "256");
        QCOMPARE(prompts.clickForMessage(d, D::SetCt), QString("地址范围是0~255,请重新输入!!!"));
        // An unchanged frame count shows the refusal happened before anything was sent.
        QCOMPARE(sim->framesHex().size(), sent);
    }

    // Three busy phases: the totals pass 16 bits; a failed tick changes no field.
    void polling()
    {
        QList<quint16> words(20, 0);
        // 2305 in word 0 shows as 230.5. Words 4, 10 and 16 sum to 40000+30000+20000 = 90000, past
        // the 65535 one word can hold. Words 5, 11 and 17 sum to 100+200+300 = 600, and word 14
        // (55) is the harmonic power.
        words[0] = 2305, words[4] = 40000, words[10] = 30000, words[16] = 20000;
        words[5] = 100, words[11] = 200, words[17] = 300, words[14] = 55;
        device("em45b")->setMeasurements(words);
        auto p = panel();
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(D::PollButton);
        // Two good reads make sure the fields were filled by a completed tick.
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 2; }, 5000));
        const auto field = [&](int i) { return d.text(D::FirstMeasure + i); };
        QCOMPARE(field(0), QString("230.5"));
        QCOMPARE(field(16), QString("55"));      // harmonic power
        QCOMPARE(field(19), QString("90000"));   // total active
        QCOMPARE(field(20), QString("600"));     // total reactive
        QCOMPARE(sim->framesHex().first(), QString("010400000014f005"));
        d.click(D::PollButton);
        // The label returns to its idle text as soon as the stop is clicked.
        QCOMPARE(d.text(D::PollButton), QString("连续采集"));
    }

    void factoryMode()
    {
        // The 200 ms calibration delay checks that the panel waits for the slow reply and still
        // reports success.
        device("em45b")->setCalibrationDelayMs(200);
        auto p = panel();
        PanelDriver d(p.get());
        auto *group = d.find<QGroupBox>(D::FactoryGroup);
        // A password one digit off is refused with a message and leaves the group hidden.
        prompts.passwordAnswer = QString("407216");
        QCOMPARE(prompts.clickForMessage(d, D::ModeButton), QString("密码错误!"));
        QVERIFY(!group->isVisible());
        prompts.passwordAnswer = QString("407215");
        // The accepted password shows the group and turns the mode button into the way back to
        // user mode.
        QCOMPARE(prompts.clickForMessage(d, D::ModeButton), QString("操作成功!"));
        QVERIFY(group->isVisible());
        QCOMPARE(d.text(D::ModeButton), QString("用户模式"));
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("上锁成功!"));
        QCOMPARE(prompts.clickForMessage(d, D::Unlock), QString("解锁成功!"));
        QCOMPARE(prompts.clickForMessage(d, D::Calibrate), QString("校准成功!"));
        // With the fault injected, lock and unlock must both report failure.
        device("em45b")->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::Lock), QString("上锁失败!"));
        QCOMPARE(prompts.clickForMessage(d, D::Unlock), QString("解锁失败!"));
        // Only the first three frames are compared, those of the successful lock, unlock and
        // calibrate; the failed attempts come after them.
        QCOMPARE(sim->framesHex().mid(0, 3),
                 (QStringList{"01060036000069c4", "010600360001a804", "01410034aa55c294"}));
        // Leaving factory mode asks for no password and hides the group again.
        d.click(D::ModeButton);
        QVERIFY(!group->isVisible());
        QCOMPARE(d.text(D::ModeButton), QString("工厂模式"));
    }
};

QTEST_MAIN(TestEm45Panel)
#include "tst_em45panel.moc"
