// The VR90 panel driven as a person would, against the simulated controller on a real
// pseudo-terminal: each setting with its frame and text, refused input, failures, and the
// log read with its pace, progress, stop and close.
#include "link/comport.h"
#include "panels/aircon/vr90dlg.h"
#include "sim/vr90sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/reporttable.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Vr90Device;
using D = CVr90Dlg;

namespace {
// All ten operation buttons. Most tests check that every one is enabled again afterwards; readLog
// checks that all but ReadLog are disabled while the read runs.
const QList<int> kOperations{D::SetUpper, D::SetLower,    D::ClearRuntime, D::SetChangeover, D::SetMode,
                             D::SetControl, D::SetLocation, D::SetFan,     D::ResetAlarms,   D::ReadLog};

// Returns the combo's item texts in order, so the expected lists can be compared as whole lists.
QStringList comboEntries(const PanelDriver &d, int id)
{
    QStringList out;
    QComboBox *c = d.find<QComboBox>(id);
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}
}  // namespace

class TestVr90Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // The simulated controller at address 0, which is the panel's default address.
    Vr90Device *device() { return sim->bus.device<Vr90Device>("vr90", 0); }
    // The texts of row r in the panel's report table, one per column.
    static QStringList row(const CVr90Dlg &p, int r) { return p.list()->rowTexts(r); }
    std::unique_ptr<CVr90Dlg> open() { return openPanel<CVr90Dlg>(sim->port()); }
    // The log status label, found by its object name "logState".
    static QString logState(const CVr90Dlg &p) { return p.findChild<QLabel *>("logState")->text(); }

private slots:
    // Every test starts on a new fixture with one VR90 at address 0 and 9600, so faults and a
    // refusing device never carry over.
    void init()
    {
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"vr90", 0, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    void cleanup() { sim.reset(); }

    // The rate and address fields show the defaults but are disabled.
    void initialState()
    {
        CVr90Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("VR90"));
        QCOMPARE(comboEntries(d, 1001), (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600"}));
        QCOMPARE(d.text(1001), QString("9600"));
        QCOMPARE(d.text(1003), QString("0"));
        QVERIFY(!d.enabled(1001));
        QVERIFY(!d.enabled(1003));
        QCOMPARE(comboEntries(d, D::Channel),
                 (QStringList{"双制冷温度", "单制冷温度", "室内湿度", "室外湿度", "空调电流", "直流电压", "单制热温度",
                              "双制热温度", "风机开/关温度", "风机开温差"}));
        // Fourteen entries, from 16℃ to 29℃; the "AC2 auto 29" row picks the last one.
        QCOMPARE(comboEntries(d, D::Temperature).size(), 14);
        QCOMPARE(comboEntries(d, D::Temperature).first(), QString("16℃"));
        QCOMPARE(comboEntries(d, D::Temperature).last(), QString("29℃"));
        QCOMPARE(comboEntries(d, D::Fan), (QStringList{"风扇1开", "风扇2开", "风扇3开", "风扇4开", "风扇5开", "风扇关"}));
        QCOMPARE(comboEntries(d, D::Location), (QStringList{"远端(手动)", "底端(自动)"}));
        QCOMPARE(comboEntries(d, D::Method), (QStringList{"开关", "脉冲", "遥控", "串口"}));
        QCOMPARE(comboEntries(d, D::Mode), (QStringList{"制冷", "制热", "抽湿", "自动"}));
        // Every list starts on its first entry, which is what the rows with no picks depend on.
        for (int id : {D::Channel, D::RuntimeDevice, D::AirConditioner, D::Mode, D::Temperature, D::ControlDevice,
                       D::Method, D::Switch, D::Location, D::Fan})
            QCOMPARE(d.find<QComboBox>(id)->currentIndex(), 0);
        QCOMPARE(d.text(D::Value), QString("0"));
        QCOMPARE(d.text(D::Changeover), QString("2"));
        QCOMPARE(d.text(D::LogFirst), QString("0"));
        QCOMPARE(d.text(D::LogCount), QString("1"));
        QCOMPARE(d.text(D::ReadLog), QString("读取日志"));
        QCOMPARE(d.text(D::ResetAlarms), QString("告警复位"));
        QCOMPARE(d.text(D::ClearRuntime), QString("运行时间清零"));
        QStringList headers;
        for (int c = 0; c < p.list()->columnCount(); ++c)
            headers << p.list()->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"日志编号", "开启时间", "设备名称", "关闭时间"}));
        QCOMPARE(p.list()->rowCount(), 0);
    }

    // Each setting as a person makes it: the controls picked, the frame that goes out and
    // the text shown; refused input sends nothing.
    void settings_data()
    {
        // A pick containing '=' chooses a list entry by its text; otherwise the text after ':' is
        // typed into the field.
        QTest::addColumn<QStringList>("picks");  // "id=entry" for lists, "id:text" for fields
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("frame");  // empty: nothing goes out
        QTest::addColumn<QString>("message");
        QTest::newRow("upper current 5") << QStringList{"1342=空调电流", "1343:5"} << int(D::SetUpper)
                                         << "142f00000100020432ff97" << "设置成功!!!";
        // 26 is one above the current's range of 0 to 25, so the panel refuses it and nothing is
        // sent.
        QTest::newRow("upper current 26 would wrap")
            << QStringList{"1342=空调电流", "1343:26"} << int(D::SetUpper) << "" << "空调电流设置值范围为0~25，请重新输入!!!";
        // Any other channel takes 0 to 255, so 300 is refused with the general range text.
        QTest::newRow("value 300 would wrap")
            << QStringList{"1342=直流电压", "1343:300"} << int(D::SetUpper) << "" << "设置值范围为0~255，请重新输入!!!";
        QTest::newRow("lower dual cooling 18") << QStringList{"1343:18"} << int(D::SetLower) << "142f00000200020012ffba"
                                               << "设置成功!!!";
        // This channel has only an upper limit, so a lower setting is refused whatever the value.
        QTest::newRow("no lower for the fan-on difference")
            << QStringList{"1342=风机开温差", "1343:3"} << int(D::SetLower) << "" << "该项没有下限,只有上限!!!";
        QTest::newRow("clear fan run time") << QStringList{"1346=风机"} << int(D::ClearRuntime) << "142f000003000102ffca"
                                            << "清0成功!!!";
        QTest::newRow("changeover 99") << QStringList{"1327:99"} << int(D::SetChangeover) << "142f000004000163ff68"
                                       << "设置成功!!!";
        // The changeover time takes 1 to 99 hours, so both 0 and 100 are refused.
        QTest::newRow("changeover 0") << QStringList{"1327:0"} << int(D::SetChangeover) << ""
                                      << "时间范围为1~99小时，请重新输入!!!";
        QTest::newRow("changeover 100") << QStringList{"1327:100"} << int(D::SetChangeover) << ""
                                        << "时间范围为1~99小时，请重新输入!!!";
        // No picks: the defaults of the first air conditioner, cool and 16℃ make the frame.
        QTest::newRow("AC1 cool 16") << QStringList{} << int(D::SetMode) << "142f00000500020100ffc8" << "设置成功!!!";
        QTest::newRow("AC2 auto 29") << QStringList{"1350=空调2", "1351=自动", "1256=29℃"} << int(D::SetMode)
                                     << "142f000008000202d0fef4" << "设置成功!!!";
        QTest::newRow("fan serial on") << QStringList{"1354=风机", "1355=串口", "1257=开"} << int(D::SetControl)
                                       << "142f0000090003020301ffbe" << "设置成功!!!";
        QTest::newRow("local") << QStringList{"1356=底端(自动)"} << int(D::SetLocation) << "142f00000a000101ffc4"
                               << "设置成功!!!";
        QTest::newRow("fan 3 on") << QStringList{"1358=风扇3开"} << int(D::SetFan) << "142f00000b000104ffc0"
                                  << "控制成功!!!";
        QTest::newRow("fans off") << QStringList{"1358=风扇关"} << int(D::SetFan) << "142f00000b000100ffc4"
                                  << "控制成功!!!";
        QTest::newRow("reset alarms") << QStringList{} << int(D::ResetAlarms) << "142f000021000100ffae" << "复位成功!!!";
    }
    void settings()
    {
        QFETCH(QStringList, picks);
        QFETCH(int, button);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        for (const QString &pick : picks) {
            if (pick.contains('='))
                d.pick(pick.section('=', 0, 0).toInt(), pick.section('=', 1));
            else
                d.type(pick.section(':', 0, 0).toInt(), pick.section(':', 1));
        }
        // The picks are applied in row order before the button is clicked. Each click must show
        // exactly one message.
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        // The short wait lets a late frame reach the log before it is checked, so "nothing sent"
        // really holds.
        QTest::qWait(30);
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList{} : QStringList{frame});
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
    }

    // The controller refuses, the reply is spoilt or missing, the port is not there.
    void failures_data()
    {
        // The negative values are not FaultKind values; the test handles them itself before
        // casting the rest.
        QTest::addColumn<int>("fault");  // -1: the controller refuses; -2: no such port
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused setting") << -1 << int(D::SetChangeover) << "设置失败!!!";
        QTest::newRow("refused clear") << -1 << int(D::ClearRuntime) << "清0失败!!!";
        QTest::newRow("refused fan") << -1 << int(D::SetFan) << "控制失败!!!";
        QTest::newRow("refused reset") << -1 << int(D::ResetAlarms) << "复位失败!!!";
        QTest::newRow("silence") << int(FaultKind::Silence) << int(D::SetMode) << "读数据失败！";
        QTest::newRow("short reply") << int(FaultKind::ShortReply) << int(D::SetMode) << "读数据失败！";
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << int(D::SetMode) << "检验错!";
        QTest::newRow("surplus bytes") << int(FaultKind::ExtraBytes) << int(D::SetMode) << "读数据失败！";
        // The header bytes are the controller's to fill: a good check decides.
        QTest::newRow("another address") << int(FaultKind::OtherAddress) << int(D::SetMode) << "设置成功!!!";
        QTest::newRow("no port") << -2 << int(D::ResetAlarms) << "没有发现此串口或此串口被占用";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(int, button);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        // -1 makes the device refuse and -2 points the panel at a port that is not there. Any
        // other value is added as a bus fault at address 0.
        if (fault == -1)
            device()->setRefusing(true);
        else if (fault == -2)
            d.typePort(sim->port() + "-missing");
        else
            sim->bus.addFault("vr90", 0, {FaultKind(fault)});
        QCOMPARE(prompts.clickForMessage(d, button), message);
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
    }

    // Three entries at the controller's pace: rows as they come, the panel live, the
    // other operations waiting, progress shown, the last beyond the log without a device.
    void readLog()
    {
        // Only entries 0 and 1 exist, so the third entry asked for lies beyond the log.
        device()->fillLog(2);
        auto p = open();
        PanelDriver d(p.get());
        d.type(D::LogFirst, "0");
        d.type(D::LogCount, "3");
        QElapsedTimer clock;
        clock.start();
        d.click(D::ReadLog);
        // While the read runs its button becomes the stop, stays enabled, and every other
        // operation waits.
        QCOMPARE(d.text(D::ReadLog), QString("停止读取"));
        QVERIFY(d.enabled(D::ReadLog));
        for (int id : kOperations)
            if (id != D::ReadLog)
                QVERIFY(!d.enabled(id));
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 1; }, 3000));
        // The first row takes at least 900 ms and all three at least 2900 ms, about one entry a
        // second, while the panel keeps working.
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(logState(*p), QString("已读取1/3条"));
        QVERIFY(waitFor([&] { return d.text(D::ReadLog) == "读取日志"; }, 5000));
        QVERIFY(clock.elapsed() >= 2900);
        QCOMPARE(p->list()->rowCount(), 3);
        QCOMPARE(row(*p, 0), (QStringList{"0", "2026-3-1 0:0:0", "空调1", "2026-3-1 0:45:0"}));
        QCOMPARE(row(*p, 1).value(0), QString("1"));
        QCOMPARE(row(*p, 1).value(2), QString("空调2"));
        // The entry beyond the log comes back with an empty device name and both times at their
        // zero values.
        QCOMPARE(row(*p, 2), (QStringList{"2", "2000-0-0 0:0:0", "", "2000-0-0 0:0:0"}));
        QCOMPARE(p->findChild<QProgressBar *>("logProgress")->value(), 3);
        QCOMPARE(logState(*p), QString("已读取3/3条"));
        // One frame per entry, in order, with nothing resent.
        QCOMPARE(sim->framesHex(), (QStringList{"142f000030000100ff9f", "142f000030000101ff9e", "142f000030000102ff9d"}));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
        // After the read the port is released, so other tools can open it.
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));

        // A read of no entries leaves no bar or count of the last one beside the empty list.
        auto *bar = p->findChild<QProgressBar *>("logProgress");
        // The bar still reads "3/3" from the read before, so the empty read below must clear it.
        QCOMPARE(bar->text(), QString("3/3"));
        d.type(D::LogCount, "0");
        d.click(D::ReadLog);
        // An empty read has no visible end, so the test waits for an operation button to be
        // enabled again.
        QVERIFY(waitFor([&] { return d.enabled(D::SetFan); }, 2000));
        QCOMPARE(p->list()->rowCount(), 0);
        QCOMPARE(bar->text(), QString());
        // A value below the minimum means the bar has been reset, not set to 0.
        QVERIFY(bar->value() < bar->minimum());
        QCOMPARE(logState(*p), QString());
    }

    // An entry that does not come keeps its number alone, is counted, and the read goes on.
    void failedEntry()
    {
        auto p = open();
        PanelDriver d(p.get());
        // Entries 5, 6 and 7 are read. The fault is added after the first row arrives, so entry 6
        // is the one that fails.
        d.type(D::LogFirst, "5");
        d.type(D::LogCount, "3");
        d.click(D::ReadLog);
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 1; }, 3000));
        sim->bus.addFault("vr90", 0, {FaultKind::WrongCheck});
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 2; }, 3000));
        // The fault is cleared before entry 7 is asked for, so only one entry fails.
        sim->bus.clearFaults();
        QVERIFY(waitFor([&] { return d.text(D::ReadLog) == "读取日志"; }, 3000));
        // The failed entry's row keeps only its number; its other cells stay empty.
        QCOMPARE(row(*p, 1), (QStringList{"6", "", "", ""}));
        QCOMPARE(row(*p, 2).value(0), QString("7"));
        QVERIFY(!row(*p, 2).value(1).isEmpty());
        // The failure is counted in the status label, and no message is shown for it.
        QCOMPARE(logState(*p), QString("已读取3/3条，失败1条"));
        QVERIFY(prompts.messages.isEmpty());
    }

    // Stopped half-way the rows so far stay and nothing more goes out; closing the panel
    // does the same.
    void stopAndClose_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("stop") << false;
        QTest::newRow("close") << true;
    }
    void stopAndClose()
    {
        QFETCH(bool, close);
        auto p = open();
        PanelDriver d(p.get());
        // Twenty entries at the controller's pace take far longer than the test, so the read is
        // still running when it is stopped.
        d.type(D::LogCount, "20");
        d.click(D::ReadLog);
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 1; }, 3000));
        if (close) {
            p->close();
        } else {
            d.click(D::ReadLog);
            QCOMPARE(d.text(D::ReadLog), QString("读取日志"));
            QCOMPARE(logState(*p), QString("已停止读取"));
            for (int id : kOperations)
                QVERIFY(d.enabled(id));
        }
        // The frame count is taken at the stop. 1500 ms is longer than the pace between entries,
        // so any frame sent after the stop would show.
        const int frames = int(sim->bus.framesLogged());
        QTest::qWait(1500);
        QCOMPARE(int(sim->bus.framesLogged()), frames);
        // The row read before the stop stays in the list.
        QCOMPARE(p->list()->rowCount(), 1);
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
    }

    // A count of 0 only empties the list; numbers a byte cannot carry are refused.
    void logInput_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("count 0") << "0" << "0" << "";
        QTest::newRow("count -3") << "0" << "-3" << "";
        // 250 + 7 = 257 is more than 256, so the read is refused before any frame goes out.
        QTest::newRow("past 255") << "250" << "7" << "日志编号加日志数量不能超过256，请重新输入!!!";
        QTest::newRow("number 256") << "256" << "1" << "日志编号范围为0~255，请重新输入!!!";
        // The count cannot be carried, so it is refused by the same sum rule as "past 255".
        QTest::newRow("huge count") << "0" << "99999999999" << "日志编号加日志数量不能超过256，请重新输入!!!";
    }
    void logInput()
    {
        QFETCH(QString, first);
        QFETCH(QString, count);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        // A row is added first so that emptying the list can be seen even when nothing is read.
        p->list()->addRow(QStringList{"9", "x", "y", "z"});
        d.type(D::LogFirst, first);
        d.type(D::LogCount, count);
        d.click(D::ReadLog);
        // After a refusal or an empty read the operations are enabled again, and the list is empty
        // either way.
        QVERIFY(waitFor([&] { return d.enabled(D::SetFan); }, 2000));
        QTest::qWait(100);
        QCOMPARE(p->list()->rowCount(), 0);
        QCOMPARE(prompts.messages, message.isEmpty() ? QStringList{} : QStringList{message});
        QVERIFY(sim->framesHex().isEmpty());
        QCOMPARE(d.text(D::ReadLog), QString("读取日志"));
    }

    void logWithoutPort()
    {
        auto p = open();
        PanelDriver d(p.get());
        d.typePort(sim->port() + "-missing");
        // The failure comes as a message within 4 s, and the read button goes back to its idle
        // text.
        QCOMPARE(prompts.clickForMessage(d, D::ReadLog, 4000), QString("没有发现此串口或此串口被占用"));
        QCOMPARE(d.text(D::ReadLog), QString("读取日志"));
        QCOMPARE(p->list()->rowCount(), 0);
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
    }
};

QTEST_MAIN(TestVr90Panel)
#include "tst_vr90panel.moc"
