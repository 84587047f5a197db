// The KX310 and KX310(V63.1) panels driven as a person would, against the simulator on a
// real pseudo-terminal.
#include "panels/temperature/kx310dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QPointer>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::Kx310Device;

namespace {
// Button is the plain panel's start/stop control; the V63 tests click V63ButtonId instead, which
// is why both names exist.
constexpr int Button = CKx310Dlg::PlainButtonId;
constexpr int Temperature = CKx310Dlg::TemperatureId, Humidity = CKx310Dlg::HumidityId;
// Good and Failed are the panel's counts of answered and failed polls; Address, Period and Baud
// are the fields typed or picked before a run.
constexpr int Good = 1007, Failed = 1008, Address = 1003, Period = 1006, Baud = 1001;

// Reads a counter field as a number; QString::toInt gives 0 for text that is not a number, so a
// wait on it simply keeps waiting.
int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }
}  // namespace

// Each test gets a fresh simulator from init() and a panel from panel(), then reads results off
// the panel's fields and the simulator's frame log; the shared PromptRecorder collects any message
// box so that tests can require there were none.
class TestKx310Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Catches the message boxes the panels raise; init() empties its list so that each test sees
    // only its own.
    PromptRecorder prompts;

    // A panel pointed at the simulator, address and period typed in.
    std::unique_ptr<CKx310Dlg> panel(const QString &address = "1", const QString &period = "50",
                                     kx310::Variant v = kx310::Variant::Plain)
    {
        // The V63 variant is a subclass held through the base pointer, so both kinds come from one
        // factory.
        auto p = v == kx310::Variant::V63 ? std::unique_ptr<CKx310Dlg>(new CKx310V63Dlg(nullptr))
                                          : std::make_unique<CKx310Dlg>(nullptr);
        // With WA_DeleteOnClose off, closing the window (as the Escape and close-box tests do)
        // leaves the object alive for the unique_ptr to delete.
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->show();
        PanelDriver d(p.get());
        // Port, address and period are all typed before any click, so the first poll already goes
        // to the simulator at the wanted address; the default period of 50 ms keeps the waits on
        // the counters short.
        d.typePort(sim->port());
        d.type(Address, address);
        d.type(Period, period);
        return p;
    }

private slots:
    void init()
    {
        // Three simulated sensors share one port: address 1 for most tests, 44 to answer the
        // address typed as 300, and a V63 sensor at 2 for the dew-point tests.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{
            {"kx310", 1, 9600}, {"kx310", 44, 9600}, {"kx310v63", 2, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    // Dropping the simulator between tests gives each test a new port and an empty frame log.
    void cleanup() { sim.reset(); }

    void initialFields()
    {
        // Never shown or typed into, so every field still holds its default.
        CKx310Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("KX310"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(Good), QString("0"));
        QCOMPARE(d.text(Failed), QString("0"));
        QCOMPARE(d.text(Button), QString("开始监测"));
    }

    void pollingShowsValuesAndCounts()
    {
        // 0x8005 must read as -0.5 and 0x0258 (600) as 60.0: tenths, with bit 15 marking a
        // negative temperature.
        sim->bus.device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);
        auto p = panel();
        PanelDriver d(p.get());
        d.click(Button);
        // Three good polls rather than one show that the panel goes on polling instead of stopping
        // after a single reply.
        QVERIFY(waitFor([&] { return count(d, Good) >= 3; }, 5000));
        QCOMPARE(d.text(Button), QString("停止监测"));
        QCOMPARE(d.text(Temperature), QString("-0.5"));
        QCOMPARE(d.text(Humidity), QString("60.0"));
        QCOMPARE(d.text(Failed), QString("0"));
        QCOMPARE(sim->framesHex().first(), QString("01040000000271cb"));
        d.click(Button);
        QCOMPARE(d.text(Button), QString("开始监测"));
        QVERIFY(prompts.messages.isEmpty());
    }

    void countersResetAtEachStart()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.click(Button);
        QVERIFY(waitFor([&] { return count(d, Good) >= 3; }, 5000));
        d.click(Button);
        // The count after stopping is the one the restart must clear.
        const int before = count(d, Good);
        QVERIFY(before >= 3);
        d.type(Address, "7");  // nobody there: the next run counts failures only
        d.type(Period, "0");
        d.click(Button);
        QVERIFY(waitFor([&] { return d.text(Button) == "停止监测"; }, 2000));
        // Good is already 0 right after the restart, before any poll to address 7 has failed, so
        // the reset happens at start and not on the first failure.
        QCOMPARE(d.text(Good), QString("0"));
        QVERIFY(waitFor([&] { return count(d, Failed) >= 1; }, 3000));
        QCOMPARE(d.text(Good), QString("0"));
        d.click(Button);
    }

    // Each row: what goes wrong on the line, and whether readings still count as good.
    void lineTroubles_data()
    {
        // Columns: the trouble to set up, and whether polls should still count as good; every row
        // here expects failures.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("good");
        QTest::newRow("silent device") << "silence" << false;
        QTest::newRow("wrong check") << "wrongcheck" << false;
        QTest::newRow("short reply") << "short" << false;
        QTest::newRow("wrong baud rate") << "baud" << false;
        QTest::newRow("reply from another address") << "otheraddress" << false;
    }
    void lineTroubles()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, good);
        Kx310Device *dev = sim->bus.device<Kx310Device>("kx310", 1);
        dev->setFixed(0x00FA, 0x0190);  // 25.0 degC, 40.0 %RH
        // A period of 0 keeps the waits for the two failures short.
        auto p = panel("1", "0");
        PanelDriver d(p.get());
        // A first good reading fills the fields; the trouble must leave them as they are.
        d.click(Button);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        d.click(Button);
        QCOMPARE(d.text(Temperature), QString("25.0"));
        dev->setFixed(0x0064, 0x0064);  // 10.0 / 10.0 if a reply got through
        // Each trouble is set up only after the first run has stopped, so the good reading above
        // is made on a clean line; the baud case changes the panel's rate and leaves the simulator
        // as it is.
        if (trouble == "silence")
            sim->bus.addFault("kx310", 1, {vlm::sim::FaultKind::Silence});
        else if (trouble == "wrongcheck")
            sim->bus.addFault("kx310", 1, {vlm::sim::FaultKind::WrongCheck});
        else if (trouble == "short")
            sim->bus.addFault("kx310", 1, {vlm::sim::FaultKind::ShortReply});
        else if (trouble == "baud")
            d.pick(Baud, "19200");
        else if (trouble == "otheraddress")
            dev->setReplyAddress(9);
        d.click(Button);
        // Good was reset at the restart, so in the failing rows it must stay 0 while Failed
        // reaches 2.
        QVERIFY(waitFor([&] { return count(d, good ? Good : Failed) >= 2; }, 4000));
        d.click(Button);
        if (good) {
            QCOMPARE(d.text(Temperature), QString("10.0"));
            QCOMPARE(d.text(Failed), QString("0"));
        } else {
            QCOMPARE(d.text(Good), QString("0"));
            QCOMPARE(d.text(Temperature), QString("25.0"));
            QCOMPARE(d.text(Humidity), QString("40.0"));
        }
        QVERIFY(prompts.messages.isEmpty());
    }

    void address300GoesOutAs44()
    {
        // 300 does not fit in an address byte; the frame checked below shows it going out as 44
        // (300 − 256), and the good count shows that the sensor at 44 answered.
        auto p = panel("300");
        PanelDriver d(p.get());
        d.click(Button);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        d.click(Button);
        QCOMPARE(sim->framesHex().first(), QString("2c040000000277b6"));
    }

    void enterKeepsPanelEscClosesIt()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.click(Button);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        // Return and Enter are both pressed inside a line edit; the panel must stay open and keep
        // polling rather than treat either key as closing.
        QTest::keyClick(d.find<QLineEdit>(Address), Qt::Key_Return);
        QTest::keyClick(d.find<QLineEdit>(Address), Qt::Key_Enter);
        QVERIFY(p->isVisible());
        QCOMPARE(d.text(Button), QString("停止监测"));
        // Escape closes the panel, and the checks after it require polling stopped, the port
        // released and no frame added in the next 300 ms.
        QTest::keyClick(d.find<QLineEdit>(Address), Qt::Key_Escape);
        QVERIFY(!p->isVisible());
        QVERIFY(!p->isPolling());
        // The close handling released the port: another panel can take it.
        QVERIFY(waitFor([&] { return !vlm::portHeldHere(sim->port()); }, 2000));
        const int frames = int(sim->bus.frameLog().size());
        QTest::qWait(300);
        QCOMPARE(int(sim->bus.frameLog().size()), frames);
    }

    void closeBoxStopsPolling()
    {
        auto p = panel();
        PanelDriver d(p.get());
        d.click(Button);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        // close() goes the same way as the title-bar close box; polling must already be off when
        // it returns, checked without any wait.
        p->close();
        QVERIFY(!p->isPolling());
        QVERIFY(waitFor([&] { return !vlm::portHeldHere(sim->port()); }, 2000));
    }

    void v63ShowsDewPoint()
    {
        // 0x8064 must show as -1.00: 100 in hundredths with bit 15 as the sign, where temperature
        // and humidity are in tenths.
        sim->bus.device<vlm::sim::Kx310V63Device>("kx310v63", 2)->setFixed(0x8005, 0x0258, 0x8064);
        auto p = panel("2", "50", kx310::Variant::V63);
        PanelDriver d(p.get());
        QCOMPARE(p->windowTitle(), QString("KX310(V63.1)"));
        d.click(CKx310Dlg::V63ButtonId);
        QVERIFY(waitFor([&] { return count(d, Good) >= 1; }, 3000));
        d.click(CKx310Dlg::V63ButtonId);
        QCOMPARE(d.text(Temperature), QString("-0.5"));
        QCOMPARE(d.text(Humidity), QString("60.0"));
        QCOMPARE(d.text(CKx310Dlg::DewPointId), QString("-1.00"));
        QCOMPARE(sim->framesHex().first(), QString("020400000003b038"));
    }

    void v63ShortReplyIsAFailure()
    {
        // A plain KX310 answers 9 bytes with a good CRC where 11 are expected.
        auto p = panel("1", "0", kx310::Variant::V63);
        PanelDriver d(p.get());
        d.click(CKx310Dlg::V63ButtonId);
        QVERIFY(waitFor([&] { return count(d, Failed) >= 1; }, 3000));
        d.click(CKx310Dlg::V63ButtonId);
        QCOMPARE(d.text(Good), QString("0"));
    }

};

QTEST_MAIN(TestKx310Panel)
#include "tst_kx310panel.moc"
