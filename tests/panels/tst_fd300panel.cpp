// The FD300 panel driven as a person would, against the simulated monitor on a real
// pseudo-terminal: monitoring with the lamps in their three states and the leak
// positions, zero calibration beside the monitoring, every write with its success and
// failure texts, the read-backs, the alarm log in one and two blocks, and the search.
#include "link/comport.h"
#include "panels/leak/fd300dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/reporttable.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTest>
#include <memory>

using namespace vlm;
using fd300::Channel;
using vlm::sim::FaultKind;
using vlm::sim::Fd300Device;
using D = CFd300Dlg;

namespace {
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, Period = 1006, Good = 1007,
              Failed = 1008, NewAddress = 1026, SetAddress = 1027, NewBaud = 1028, SetBaud = 1029, FirstRate = 1102;
// The twelve buttons a search holds back; monitoring holds back the search instead of its own.
const QList<int> kTwelve{SetAddress,        SetBaud,     D::ReadResistivityA, D::SetResistivityA,
                         D::ReadResistivityB, D::SetResistivityB, D::ReadClock, D::SetClock,
                         D::Monitor,          D::ReadCount,        D::ClearLog,  D::ReadLog};
const QList<int> kClock{D::Year, D::Month, D::Day, D::Hour, D::Minute, D::Second};
constexpr int Green = 182, Red = 178, Cross = 181;

int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }
}  // namespace

// Test class that opens a real CFd300Dlg against a simulated FD300 on a pseudo-terminal and works
// its controls the way a person would. A fresh simulator is built before each test and torn down
// after it, so no test depends on another's monitor state.
class TestFd300Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Collects the texts of the message boxes the panel raises. It is emptied in init so that each
    // test sees only its own prompts.
    PromptRecorder prompts;

    // Looks up the simulated monitor by name and bus address; it returns null when no monitor
    // answers at that address, which the address write test relies on. The default of 0 matches
    // the address set up in init.
    Fd300Device *device(int address = 0) { return sim->bus.device<Fd300Device>("fd300", address); }
    // Opens a panel bound to the fixture's port, so every click talks to the simulated monitor.
    std::unique_ptr<CFd300Dlg> panel() { return openPanel<CFd300Dlg>(sim->port()); }
    // Row texts of the panel's log table, used to compare whole alarm-log rows at once.
    static QStringList row(const CFd300Dlg &p, int r) { return p.list()->rowTexts(r); }
    // Starts monitoring with a short period and waits for the first good tick.
    static bool startMonitoring(const PanelDriver &d)
    {
        // A period of 30 instead of the default 500 makes ticks come often enough that the waits
        // below finish well inside their timeouts.
        d.type(Period, "30");
        d.click(D::Monitor);
        // The good-tick counter reaching 1 shows that the port opened and at least one status
        // exchange succeeded.
        return waitFor([&] { return count(d, Good) >= 1; }, 3000);
    }

private slots:
    // Runs before every test function. It builds one simulated FD300 at address 0 and 9600 baud,
    // which are the same values the panel starts with, so most tests need no search.
    void init()
    {
        // The "quiet" option is passed through to the simulator unchanged.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"fd300", 0, 9600, "quiet"}});
        // Fails early if the pseudo-terminal or simulator could not be set up, before any panel
        // tries to open the port.
        QVERIFY(sim->ok());
        // Prompts from the previous test must not leak into this one's checks on message count and
        // content.
        prompts.messages.clear();
    }
    // Releasing the fixture closes the pseudo-terminal, so the next init starts from a fresh bus
    // and frame log.
    void cleanup() { sim.reset(); }

    // Checks the panel's defaults with no port involved: captions, combo contents, field texts,
    // lamps, clock fields and the empty log table.
    void initialState()
    {
        // A bare panel with no parent; it is not opened through openPanel, so it has no port
        // attached.
        CFd300Dlg p(nullptr);
        p.show();
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("FD300"));
        auto *baud = d.find<QComboBox>(Baud);
        QStringList rates;
        for (int i = 0; i < baud->count(); ++i)
            rates << baud->itemText(i);
        // The baud combo must list exactly these five rates in this order; the rate checkboxes
        // below are matched to it by index.
        QCOMPARE(rates, (QStringList{"2400", "4800", "9600", "19200", "38400"}));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(NewBaud), QString("2400"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(NewAddress), QString("0"));
        // Each of the five rate checkboxes sits at FirstRate plus its index, carries the same rate
        // text as the combo entry at that index, and starts ticked.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(d.find<QCheckBox>(FirstRate + i)->text(), rates[i]);
            QVERIFY(d.find<QCheckBox>(FirstRate + i)->isChecked());
        }
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        QCOMPARE(d.text(StatusLine), QString("搜索结果"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(D::Monitor), QString("监测"));
        const QList<std::pair<int, QString>> captions{
            {D::ReadResistivityA, "读取"}, {D::SetResistivityA, "设置"}, {D::ReadResistivityB, "读取"},
            {D::SetResistivityB, "设置"},  {D::ReadClock, "读取"},       {D::SetClock, "设置"},
            {D::ReadCount, "读取条数"},    {D::ClearLog, "清除日志"},   {D::ReadLog, "读取日志"},
            {D::ZeroA, "A通道校准"},       {D::ZeroB, "B通道校准"}};
        for (const auto &[id, caption] : captions)
            QCOMPARE(d.text(id), caption);
        // Resistivity, position and log-count fields start empty until something is read.
        for (int id : {int(D::ResistivityA), int(D::ResistivityB), int(D::PositionA), int(D::PositionB), int(D::LogCount)})
            QCOMPARE(d.text(id), QString());
        // Both lamps start on the no-leak icon.
        QCOMPARE(p.lampIcon(Channel::A), Green);
        QCOMPARE(p.lampIcon(Channel::B), Green);
        // The clock fields hold this computer's time, plain decimal.
        const QDateTime now = QDateTime::currentDateTime();
        // Only year, month and day are compared. Hour, minute and second can change between the
        // panel's construction and this check.
        QCOMPARE(d.text(D::Year), QString::number(now.date().year()));
        QCOMPARE(d.text(D::Month), QString::number(now.date().month()));
        QCOMPARE(d.text(D::Day), QString::number(now.date().day()));
        auto *list = d.find<ReportTable>(D::List);
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << list->horizontalHeaderItem(c)->text();
        QCOMPARE(columns, (QStringList{"日志编号", "告警时间", "通道", "告警类型", "浸水点(米)"}));
        // The first column has a fixed width of 80.
        QCOMPARE(list->horizontalHeader()->sectionSize(0), 80);
        QCOMPARE(list->rowCount(), 0);
    }

    // Each combination shows the lamps and positions; a state outside 0..2 leaves its
    // channel as it was.
    void monitoring()
    {
        // With monitoring on, every case below has to show up on the lamps and position fields
        // within a few ticks.
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(startMonitoring(d));
        QCOMPARE(d.text(D::Monitor), QString("停止"));
        // While monitoring runs, every button in kTwelve and Search is disabled except Monitor
        // itself, which now reads as a stop button.
        for (int id : kTwelve + QList{Search})
            QCOMPARE(d.enabled(id), id == D::Monitor);
        // The zero-calibration buttons stay usable during monitoring, because calibration is only
        // allowed while monitoring runs.
        QVERIFY(d.enabled(D::ZeroA) && d.enabled(D::ZeroB));

        // One step of the device's state: the channel A and B states, the raw positions, and the
        // expected icons and position texts.
        struct Case
        {
            int a, b;
            quint16 posA, posB;
            int iconA, iconB;
            QString textA, textB;
        };
        // States 0, 1 and 2 map to Green, Red and Cross. A position is shown only for a leak
        // (state 1), as the raw value divided by 100 with two decimals. For example, 1234 becomes
        // "12.34", 7 becomes "0.07" and 65535 becomes "655.35". A channel in state 0 or 2 shows an
        // empty position.
        const QList<Case> cases{
            {1, 0, 1234, 0, Red, Green, "12.34", ""},
            {0, 1, 0, 356, Green, Red, "", "3.56"},
            {2, 1, 0, 7, Cross, Red, "", "0.07"},
            {1, 2, 65535, 0, Red, Cross, "655.35", ""},
            {7, 0, 0, 0, Red, Green, "655.35", ""},  // A keeps its leak
            {0, 0, 0, 0, Green, Green, "", ""},
        };
        // Each case waits for two more good ticks. A tick already in flight when the state changed
        // may still report the old state, so only the second tick is sure to have read the new
        // one.
        for (const Case &c : cases) {
            device()->setStates(c.a, c.b, c.posA, c.posB);
            const int ticks = count(d, Good);
            QVERIFY(waitFor([&] { return count(d, Good) >= ticks + 2; }, 3000));
            QCOMPARE(p->lampIcon(Channel::A), c.iconA);
            QCOMPARE(p->lampIcon(Channel::B), c.iconB);
            QCOMPARE(d.text(D::PositionA), c.textA);
            QCOMPARE(d.text(D::PositionB), c.textB);
        }

        // A status that does not come: counted, nothing shown changes.
        device()->setStates(1, 1, 100, 200);
        // The B position of 200 is shown as "2.00"; seeing it confirms that the panel has caught
        // up with this state before the next step.
        QVERIFY(waitFor([&] { return d.text(D::PositionB) == "2.00"; }, 3000));
        // A position that does not come: the tick failed, the position stays.
        device()->setSilentRegister(0x4004);
        device()->setStates(2, 1, 100, 900);
        int failed = count(d, Failed);
        QVERIFY(waitFor([&] { return count(d, Failed) > failed; }, 3000));
        // The lamps follow the status that did arrive (A in state 2, B in state 1). A is not
        // leaking, so its position is blank. B keeps its earlier "2.00" rather than the new 900.
        QCOMPARE(p->lampIcon(Channel::B), Red);
        QCOMPARE(p->lampIcon(Channel::A), Cross);
        QCOMPARE(d.text(D::PositionB), QString("2.00"));
        QCOMPARE(d.text(D::PositionA), QString(""));
        device()->setSilentRegister(-1);
        device()->setStates(1, 1, 100, 200);
        // Once the register answers again, states (1,1,100,200) show A as "1.00", which confirms
        // that a full tick has gone through.
        QVERIFY(waitFor([&] { return d.text(D::PositionA) == "1.00"; }, 3000));
        // Every reply now carries a bad check. The new state (2,0) must not reach the lamps, so A
        // stays Red and keeps "1.00" over two failed ticks.
        device()->addFault({FaultKind::WrongCheck});
        device()->setStates(2, 0);
        failed = count(d, Failed);
        QVERIFY(waitFor([&] { return count(d, Failed) >= failed + 2; }, 3000));
        QCOMPARE(p->lampIcon(Channel::A), Red);
        QCOMPARE(d.text(D::PositionA), QString("1.00"));
        device()->clearFaults();
        // After the fault is cleared, the pending state 2 on A comes through as the Cross icon.
        QVERIFY(waitFor([&] { return p->lampIcon(Channel::A) == Cross; }, 3000));

        // Clicking Monitor again stops it. The caption goes back, every held-back button returns,
        // and no prompt was raised in the whole run.
        d.click(D::Monitor);
        QCOMPARE(d.text(D::Monitor), QString("监测"));
        for (int id : kTwelve + QList{Search})
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
        // After stopping, the panel lets the port go, though possibly not at once, hence the wait.
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
    }

    // Zero calibration only beside a running monitoring, on its line between two ticks;
    // the port stays open and the monitoring goes on.
    void zeroCalibration()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // Without monitoring the panel refuses calibration with a prompt and sends nothing. The
        // short wait below gives any stray frame time to reach the log.
        QCOMPARE(prompts.clickForMessage(d, D::ZeroA), QString("请先打开串口"));
        QTest::qWait(100);
        QVERIFY(sim->bus.frameLog().isEmpty());

        QVERIFY(startMonitoring(d));
        // During monitoring the calibration succeeds and the simulator counts exactly one
        // calibration on channel 0.
        QCOMPARE(prompts.clickForMessage(d, D::ZeroA, 3000), QString("校准成功!"));
        QCOMPARE(device()->zeroCalibrations(0), 1);
        const int ticks = count(d, Good);
        // Two more good ticks and no failed ones show that monitoring continued on the same open
        // port after the calibration.
        QVERIFY(waitFor([&] { return count(d, Good) >= ticks + 2; }, 3000));
        QVERIFY(portHeldHere(sim->port()));
        QCOMPARE(count(d, Failed), 0);
        // Between ticks: a status read before and after it, none overlapping.
        const QStringList frames = sim->framesHex();
        // The calibration frame must appear after at least one frame, and the frames directly
        // before and after it must both be the status read. This shows it was slotted between
        // ticks rather than interleaved with one.
        const int at = int(frames.indexOf("000440080001a419"));
        QVERIFY(at > 0);
        QCOMPARE(frames[at - 1], QString("000440020001841b"));
        QCOMPARE(frames[at + 1], QString("000440020001841b"));

        // A leaking line is not zeroed.
        device()->setStates(0, 1, 0, 50);
        QCOMPARE(prompts.clickForMessage(d, D::ZeroB, 3000), QString("校准失败!"));
        device()->addFault({FaultKind::WrongCheck});
        // A bad-check reply to a calibration gives its own text, separate from the refusal text.
        QCOMPARE(prompts.clickForMessage(d, D::ZeroA, 3000), QString("通信校验错误!"));
        device()->clearFaults();
        // Neither failure disables the calibration buttons. A further good tick shows that
        // monitoring survived both.
        QVERIFY(d.enabled(D::ZeroA) && d.enabled(D::ZeroB));
        const int good = count(d, Good);
        QVERIFY(waitFor([&] { return count(d, Good) > good; }, 3000));
        d.click(D::Monitor);
        // Once monitoring has stopped, calibration again asks for the port to be opened first.
        QCOMPARE(prompts.clickForMessage(d, D::ZeroB), QString("请先打开串口"));
    }

    // One row per write button and outcome. The fault column holds a FaultKind value, or a
    // negative sentinel for the plain and refused cases, since FaultKind values are not negative.
    void writes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("fault");  // -1: none, -2: the monitor refuses the write
        QTest::addColumn<QString>("message");
        const int none = -1, refuses = -2, silent = int(FaultKind::Silence), check = int(FaultKind::WrongCheck);
        QTest::newRow("address") << int(SetAddress) << none << "设置地址成功!!!";
        QTest::newRow("address refused") << int(SetAddress) << refuses << "设置地址失败!!!";
        QTest::newRow("address silent") << int(SetAddress) << silent << "读数据失败！";
        QTest::newRow("address check") << int(SetAddress) << check << "检验错!";
        QTest::newRow("baud") << int(SetBaud) << none << "设置波特率成功，重新上电生效!!!";
        QTest::newRow("baud refused") << int(SetBaud) << refuses << "设置波特率失败!!!";
        QTest::newRow("baud check") << int(SetBaud) << check << "检验错!";
        QTest::newRow("resistivity A") << int(D::SetResistivityA) << none << "设置A感应线电阻率成功!!!";
        QTest::newRow("resistivity A refused") << int(D::SetResistivityA) << refuses << "设置A感应线电阻率失败!!!";
        QTest::newRow("resistivity A silent") << int(D::SetResistivityA) << silent << "读数据失败!";
        QTest::newRow("resistivity A check") << int(D::SetResistivityA) << check << "检验错!";
        QTest::newRow("resistivity B") << int(D::SetResistivityB) << none << "设置B感应线电阻率成功!!!";
        QTest::newRow("resistivity B refused") << int(D::SetResistivityB) << refuses << "设置B感应线电阻率失败!!!";
        QTest::newRow("clock") << int(D::SetClock) << none << "设置时间成功!!!";
        QTest::newRow("clock refused") << int(D::SetClock) << refuses << "设置时间失败!!!";
        QTest::newRow("clock silent") << int(D::SetClock) << silent << "读数据错误";
        QTest::newRow("clock check") << int(D::SetClock) << check << "校验出错!!!";
        QTest::newRow("clear log") << int(D::ClearLog) << none << "清除日志成功!!!";
        QTest::newRow("clear log refused") << int(D::ClearLog) << refuses << "清除日志失败!!!";
        QTest::newRow("clear log check") << int(D::ClearLog) << check << "校验出错!!!";
    }
    // Every input is filled with a valid value, one button is clicked, and the test checks that
    // exactly one frame and one prompt result, and that the panel and the simulator change only as
    // the outcome allows.
    void writes()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        // Four log entries give the clear-log write something to remove, so its success shows as a
        // count of 0 instead of 4.
        device()->fillLog(4);
        if (fault == -2)
            device()->setRefuseWrites(true);
        else if (fault >= 0)
            device()->addFault({FaultKind(fault)});
        auto p = panel();
        PanelDriver d(p.get());
        // All writable fields are set at once, so any of the buttons finds valid data whatever row
        // is running.
        d.type(NewAddress, "7");
        d.pick(NewBaud, "19200");
        d.type(D::ResistivityA, "120");
        d.type(D::ResistivityB, "45.9");
        const QList<int> clock{2030, 6, 7, 8, 9, 10};
        for (int i = 0; i < 6; ++i)
            d.type(kClock[i], QString::number(clock[i]));
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        // A single frame means the panel sends the write alone, with no read-back afterwards.
        QCOMPARE(sim->framesHex().size(), 1);
        const bool good = fault == -1;
        // What a write changes in the panel, only when it took, and in the monitor (a
        // spoiled reply may follow a write that was taken: the monitor is not asked then).
        QCOMPARE(d.text(Address), QString(good && button == SetAddress ? "7" : "0"));
        QCOMPARE(d.text(Baud), QString(good && button == SetBaud ? "19200" : "9600"));
        // After a spoiled or missing reply the monitor may have taken the write anyway, so its
        // state is not checked in those rows.
        if (fault >= 0)
            return;
        if (button == SetAddress)
            QCOMPARE(device(7) != nullptr, good);
        // A baud write only records a pending rate in the simulator; the success text says it
        // applies after a power cycle.
        if (button == SetBaud)
            QCOMPARE(device()->pendingBaud(), good ? 19200 : 0);
        if (button == D::SetResistivityA)
            QCOMPARE(device(good && button == SetAddress ? 7 : 0)->resistivity(0), good ? 120 : 30);
        // Resistivity B is typed as "45.9" and the simulator holds 45, so the fraction does not
        // survive to the device. The value 30 is the simulator's untouched default.
        if (button == D::SetResistivityB)
            QCOMPARE(device()->resistivity(1), good ? 45 : 30);
        // A refused clock write leaves the simulator on the current year.
        if (button == D::SetClock)
            QCOMPARE(device()->clock().date().year(), good ? 2030 : QDate::currentDate().year());
        if (button == D::ClearLog)
            QCOMPARE(device()->log().size(), good ? 0 : 4);
    }

    // Input refused with its message and nothing sent.
    void refusals_data()
    {
        // Each row puts one bad value in one field, clicks the matching button, and expects that
        // button's range prompt.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        const QString address = "地址范围是0~255,请重新输入!!!", resistivity = "电阻率范围是0~255,请重新输入!!!";
        QTest::newRow("new address 256") << int(NewAddress) << "256" << int(SetAddress) << address;
        QTest::newRow("new address -1") << int(NewAddress) << "-1" << int(SetAddress) << address;
        QTest::newRow("resistivity A 300") << int(D::ResistivityA) << "300" << int(D::SetResistivityA) << resistivity;
        QTest::newRow("resistivity B 256.5") << int(D::ResistivityB) << "256.5" << int(D::SetResistivityB)
                                             << resistivity;
        QTest::newRow("resistivity B -1") << int(D::ResistivityB) << "-1" << int(D::SetResistivityB) << resistivity;
        QTest::newRow("year 2009") << int(D::Year) << "2009" << int(D::SetClock) << "输入年份错误，请重新输入!!!";
        QTest::newRow("year 10000") << int(D::Year) << "10000" << int(D::SetClock) << "输入年份错误，请重新输入!!!";
        QTest::newRow("month 13") << int(D::Month) << "13" << int(D::SetClock) << "输入月份错误，请重新输入!!!";
        QTest::newRow("day 32") << int(D::Day) << "32" << int(D::SetClock) << "输入日期错误，请重新输入!!!";
        QTest::newRow("hour 24") << int(D::Hour) << "24" << int(D::SetClock) << "输入小时错误，请重新输入!!!";
        QTest::newRow("minute 60") << int(D::Minute) << "60" << int(D::SetClock) << "输入分钟错误，请重新输入!!!";
        QTest::newRow("second 60") << int(D::Second) << "60" << int(D::SetClock) << "输入秒错误，请重新输入!!!";
        // Writes to an address a byte cannot carry.
        for (int b : {int(SetAddress), int(SetBaud), int(D::SetResistivityA), int(D::SetClock), int(D::ClearLog)})
            QTest::newRow(qPrintable(QString("address 300, %1").arg(b))) << int(Address) << "300" << b << address;
    }
    void refusals()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, button);
        QFETCH(QString, message);
        auto p = panel();
        PanelDriver d(p.get());
        // Both resistivities are set to a valid 10 so that only the field under test is out of
        // range.
        d.type(D::ResistivityA, "10");
        d.type(D::ResistivityB, "10");
        d.type(field, text);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QTest::qWait(50);
        // A refused input never reaches the wire. The short wait gives any stray frame time to
        // show up in the log.
        QVERIFY(sim->bus.frameLog().isEmpty());
    }

    // Month and day 0 pass the panel's checks and go out as written.
    void clockZeroMonthGoesOut()
    {
        // Month 0 and day 0 pass the panel's checks. The simulator refuses them, which gives the
        // failure text, and the single frame sent is compared byte for byte.
        auto p = panel();
        PanelDriver d(p.get());
        const QStringList fields{"2024", "0", "0", "4", "52", "7"};
        for (int i = 0; i < 6; ++i)
            d.type(kClock[i], fields[i]);
        QCOMPARE(prompts.clickForMessage(d, D::SetClock), QString("设置时间失败!!!"));
        QCOMPARE(sim->framesHex(), QStringList{"0010601000042024000004520007f428"});
    }

    // Each read button, clicked in turn, fills its fields from the simulator's values, raises no
    // prompt and sends exactly one request frame.
    void readBacks()
    {
        device()->setResistivity(0, 12);
        device()->setResistivity(1, 250);
        device()->setClock(QDateTime(QDate(2029, 3, 4), QTime(5, 6, 7)));
        device()->fillLog(17);
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadResistivityA));
        QVERIFY(d.clickAndSettle(D::ReadResistivityB));
        QVERIFY(d.clickAndSettle(D::ReadClock));
        QVERIFY(d.clickAndSettle(D::ReadCount));
        QCOMPARE(d.text(D::ResistivityA), QString("12"));
        QCOMPARE(d.text(D::ResistivityB), QString("250"));
        QStringList clock;
        for (int id : kClock)
            clock << d.text(id);
        QCOMPARE(clock.mid(0, 5), (QStringList{"2029", "3", "4", "5", "6"}));
        // The simulator's clock keeps running during the reads, so the seconds may have moved from
        // 7 to 8.
        QVERIFY(clock[5] == "7" || clock[5] == "8");
        QCOMPARE(d.text(D::LogCount), QString("17"));
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(sim->framesHex(),
                 (QStringList{"000360040001da1a", "0003600600017bda", "0003601000045a1d", "00034010000191de"}));

        // With bad-check replies each read gives its own error text and leaves the field as it
        // was, so ResistivityA still shows 12.
        device()->addFault({FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::ReadResistivityA), QString("校验出错!!"));
        QCOMPARE(prompts.clickForMessage(d, D::ReadResistivityB), QString("校验出错!!!"));
        QCOMPARE(prompts.clickForMessage(d, D::ReadCount), QString("校验出错!!!"));
        QCOMPARE(d.text(D::ResistivityA), QString("12"));
    }

    // The set clock then read back: the monitor's clock runs from what was set.
    void clockSetAndRead()
    {
        // The clock is set, every clock field is cleared, and then the clock is read back. This
        // way the compared values can only have come from the monitor.
        auto p = panel();
        PanelDriver d(p.get());
        const QStringList set{"2035", "11", "30", "22", "15", "40"};
        for (int i = 0; i < 6; ++i)
            d.type(kClock[i], set[i]);
        QCOMPARE(prompts.clickForMessage(d, D::SetClock), QString("设置时间成功!!!"));
        for (int id : kClock)
            d.type(id, "");
        QVERIFY(d.clickAndSettle(D::ReadClock));
        QStringList read;
        for (int id : kClock)
            read << d.text(id);
        QCOMPARE(read.mid(0, 5), set.mid(0, 5));
        // As in readBacks, one second may pass between the set and the read.
        QVERIFY(read[5] == "40" || read[5] == "41");
    }

    // Frames counts the count request plus one request per block. Blocks hold up to 25 entries, so
    // 7 entries take 2 frames, and 30 or 40 entries take 3. A reported count of -1 leaves the
    // simulator to report its true number of entries.
    void alarmLog_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("message");
        QTest::newRow("one block") << 7 << -1 << 7 << 2 << "";
        QTest::newRow("two blocks") << 30 << -1 << 30 << 3 << "";
        // The 40 that can be read, the device's count in its field, and a word on the rest.
        QTest::newRow("41 reported") << 40 << 41 << 40 << 3 << "设备报告41条日志，只能读取前40条";
    }
    void alarmLog()
    {
        QFETCH(int, entries);
        QFETCH(int, reported);
        QFETCH(int, rows);
        QFETCH(int, frames);
        QFETCH(QString, message);
        device()->fillLog(entries);
        // In the last row the simulator claims 41 entries while holding 40. The panel reads 40,
        // shows 41 in the count field and raises the given prompt.
        device()->setReportedCount(reported);
        auto p = panel();
        PanelDriver d(p.get());
        // A stale row placed in the table beforehand must be gone after the read; the row count
        // proves the table was cleared first.
        p->list()->addRow(QStringList{"old", "", "", "", ""});
        d.click(D::ReadLog);
        // Immediately after the click, every button in kTwelve and Search is held back while the
        // read runs.
        for (int id : kTwelve + QList{Search})
            QVERIFY(!d.enabled(id));
        // ReadLog becoming enabled again marks the end of the read, after which all the buttons
        // are back.
        QVERIFY(waitFor([&] { return d.enabled(D::ReadLog); }, 5000));
        QCOMPARE(prompts.messages, message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(d.text(D::LogCount), QString::number(reported < 0 ? entries : reported));
        QCOMPARE(p->list()->rowCount(), rows);
        QCOMPARE(sim->framesHex().size(), frames);
        for (int id : kTwelve + QList{Search})
            QVERIFY(d.enabled(id));
        if (rows == 0)
            return;
        // The made-up log: A leak, B break, B leak, A break, both leak, ...
        const QDateTime first(QDate(2024, 3, 1), QTime(8, 5));
        // The simulator spaces its entries 37 minutes apart starting at 8:05. Entry 1 is at 8:42,
        // entry 2 at 9:19, and entry 4 (148 minutes on) at 10:33. Hours and minutes are printed
        // without padding.
        QCOMPARE(row(*p, 0), (QStringList{"0", "2024-3-1 8:5", "A", "漏水", "1.50"}));
        QCOMPARE(row(*p, 1), (QStringList{"1", "2024-3-1 8:42", "B", "断线", ""}));
        QCOMPARE(row(*p, 2), (QStringList{"2", "2024-3-1 9:19", "B", "漏水", "5.72"}));
        QCOMPARE(row(*p, 4), (QStringList{"4", "2024-3-1 10:33", "A/B", "漏水/漏水", "9.94"}));
        if (rows > 25) {
            // Row 29 lies in the second block. It comes 37×60×29 = 64380 seconds after the first
            // entry, that is 17 h 53 min later, which gives 2024-3-2 1:58.
            const QDateTime t = first.addSecs(37 * 60 * 29);
            QCOMPARE(row(*p, 29), (QStringList{"29", t.toString("yyyy-M-d H:m"), "A/B", "漏水/漏水", "62.69"}));
        }
    }

    // 26 entries at 2400 baud on the wire: the first block alone takes over a second.
    void logAt2400OnTheWire()
    {
        // Wire timing makes the simulator send bytes at the real 2400-baud pace, so the read waits
        // as long as it would on a real line.
        SimFixture wire({{"fd300", 0, 2400, "quiet:log=26"}}, sim::Timing::Wire);
        QVERIFY(wire.ok());
        auto p = openPanel<CFd300Dlg>(wire.port());
        PanelDriver d(p.get());
        // The panel's baud is switched to 2400 to match the monitor, which here runs away from the
        // panel's default.
        d.pick(Baud, "2400");
        d.click(D::ReadLog);
        QVERIFY(!d.enabled(D::ReadLog));
        // The 6000 ms timeout allows for the slow transfer of both blocks. On failure, the last
        // prompt is shown in the test output.
        QVERIFY(waitFor([&] { return d.enabled(D::ReadLog); }, 6000));
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.last()));
        QCOMPARE(p->list()->rowCount(), 26);
        // Row 25 is the single entry in the second block, so its presence proves the second
        // request completed.
        QCOMPARE(row(*p, 25).value(0), QString("25"));
        QCOMPARE(row(*p, 25).value(3), QString("漏水"));
    }

    // A second block that does not come: the first 25 rows stay, and its text is shown.
    void secondBlockFails()
    {
        device()->fillLog(30);
        // The simulator stays silent for entries from index 25 on, so the first block of 25
        // arrives and the second does not.
        device()->setSilentLogFrom(25);
        auto p = panel();
        PanelDriver d(p.get());
        QCOMPARE(prompts.clickForMessage(d, D::ReadLog), QString("读数据错误"));
        // Rows already filled from the first block are kept, not thrown away when the second
        // request fails.
        QCOMPARE(p->list()->rowCount(), 25);
        QVERIFY(waitFor([&] { return d.enabled(D::ReadLog); }, 2000));
    }

    void portMissing()
    {
        auto p = panel();
        PanelDriver d(p.get());
        // A port name that does not exist, so every attempt to open it fails.
        d.typePort(sim->port() + "-gone");
        QCOMPARE(prompts.clickForMessage(d, D::SetResistivityA), QString("没有发现此串口或此串口被占用"));
        QCOMPARE(prompts.clickForMessage(d, D::ReadClock), QString("没有发现此串口或此串口被占用"));
        QCOMPARE(prompts.clickForMessage(d, D::ReadCount), QString("没有发现此串口或此串口被占用!!!"));
        QCOMPARE(prompts.clickForMessage(d, D::ReadLog), QString("没有发现此串口或此串口被占用!!!"));
        // Each button reports the failure to open the port with its own prompt text. Monitor stays
        // unstarted and ReadLog is usable again afterwards.
        QCOMPARE(prompts.clickForMessage(d, D::Monitor), QString("没有发现此串口或此串口被占用!!!"));
        QCOMPARE(d.text(D::Monitor), QString("监测"));
        QVERIFY(d.enabled(D::ReadLog));
    }

    // Away from the panel's defaults: found, the fields follow, the twelve buttons come
    // back; the zero calibration stays usable throughout (and asks for monitoring).
    void searchFindsTheMonitor()
    {
        // The monitor is moved to address 2, and the baud change must then go through device(2).
        // The panel keeps its defaults of 9600 and address 0.
        device()->setAddress(2);
        device(2)->setBaud(4800);
        auto p = panel();
        PanelDriver d(p.get());
        // Only the 4800 checkbox, the second of the five, is left ticked, so the search tries that
        // rate alone.
        for (int i = 0; i < 5; ++i)
            d.tick(FirstRate + i, i == 1);
        d.click(Search);
        QCOMPARE(d.text(Search), QString("停止搜索"));
        // During the search every button in kTwelve is disabled and Search becomes the stop
        // control.
        for (int id : kTwelve)
            QVERIFY(!d.enabled(id));
        QVERIFY(d.enabled(D::ZeroA));
        // The calibration button stays live during the search and answers with its usual prompt.
        // The search result then arrives as the second prompt.
        QCOMPARE(prompts.clickForMessage(d, D::ZeroA), QString("请先打开串口"));
        QVERIFY(waitFor([&] { return prompts.messages.size() == 2; }, 5000));
        QCOMPARE(prompts.last(), QString("产品参数为：波特率4800地址2"));
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率4800地址2"));
        QCOMPARE(d.text(Address), QString("2"));
        QCOMPARE(d.text(Baud), QString("4800"));
        for (int id : kTwelve)
            QVERIFY(d.enabled(id));
        // The first frame on the bus is the search's probe, compared as sent.
        QCOMPARE(sim->framesHex().first(), QString("000380010001fddb"));
        // The read that follows uses the found address and rate. Getting a count of 0 from the
        // simulator's empty log shows that it got through.
        QVERIFY(d.clickAndSettle(D::ReadCount));
        QCOMPARE(d.text(D::LogCount), QString("0"));
    }

    // Closing while monitoring stops it and lets the port go.
    void closeWhileMonitoring()
    {
        auto p = panel();
        PanelDriver d(p.get());
        QVERIFY(startMonitoring(d));
        // Closing the panel stops polling at once. The port is released shortly after.
        p->close();
        QVERIFY(!p->isPolling());
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
        // No frame may be added in the 150 ms after release, which shows that no tick is still
        // running after the close.
        const qsizetype frames = sim->bus.frameLog().size();
        QTest::qWait(150);
        QCOMPARE(sim->bus.frameLog().size(), frames);
    }
};

// Expands to the main function that creates the Qt application and runs every private slot as a
// test.
QTEST_MAIN(TestFd300Panel)
#include "tst_fd300panel.moc"
