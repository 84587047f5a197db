// The PX12 panel and its multi-unit acquisition driven as a person would, against
// simulated units on a real pseudo-terminal: each operation with its frame and text,
// refused input, failures, the search; the acquisition polling a string with one silent
// unit, its counts and table, and its stop, restart, idle and close.
#include "link/comport.h"
#include "panels/battery/multiunitdlg.h"
#include "panels/battery/px12dlg.h"
#include "sim/px12sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/reporttable.h"

#include <QPointer>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Px12Device;
using D = CPx12Dlg;
using M = CMultiCollectDlg;

using Labels = QList<QPair<int, QString>>;

namespace {
// Control ids that PanelDriver looks up on the panel and on the acquisition dialog; FirstRate is
// the first rate check box, and FirstRate + 1 is the second, as initialState checks from their
// texts.
constexpr int Baud = 1001, Address = 1003, Search = 1004, StatusLine = 1005, FirstRate = 1102, NewAddress = 1026,
              SetAddress = 1027, NewBaud = 1028, SetBaud = 1029, Period = 1006, Good = 1007, Failed = 1008;
// The buttons that a running search must disable and then enable again; search() checks each of
// them at both points.
const QList<int> kOperations{D::ReadBattery,   SetAddress,         SetBaud,           D::ReadCorrection, D::SetCorrection,
                             D::ReadCapacity, D::ReadThresholds, D::SetThresholds, D::Multi};

// Reads the header text of each column, from left to right; every column must have a header item,
// because each one is dereferenced.
QStringList headers(const QTableWidget *t)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->horizontalHeaderItem(c)->text();
    return out;
}

// Reads a field as an integer; text that is not a number reads as 0, which is what QString::toInt
// returns.
int number(const PanelDriver &d, int id) { return d.text(id).toInt(); }

// The addresses of the battery reads (0x00) the bus received, in order, and whether each
// was followed by the capacity read (0x08) of the same unit.
QList<int> batteryReads(const SimFixture &sim, bool *paired = nullptr)
{
    QList<int> out;
    const QStringList frames = sim.framesHex();
    // Pairing starts out true and is only ever ANDed down, so one battery read that is not paired
    // is enough to make it false.
    if (paired)
        *paired = true;
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray f = QByteArray::fromHex(frames[i].toLatin1());
        // Only 7-byte frames with 0x00 at byte 3 count, and byte 2 is taken as the address; for
        // example, the first frame in reads() has 01 at byte 2 and 00 at byte 3, so it counts as
        // address 1.
        if (f.size() != 7 || quint8(f[3]) != 0x00)
            continue;
        out << quint8(f[2]);
        // A battery read that is the last frame logged has no next frame, so it does not affect
        // pairing; the unit's capacity read may still be on the line.
        if (paired && i + 1 < frames.size()) {
            const QByteArray next = QByteArray::fromHex(frames[i + 1].toLatin1());
            *paired = *paired && next.size() == 7 && next[2] == f[2] && quint8(next[3]) == 0x08;
        }
    }
    return out;
}
}  // namespace

// Each test gets a new SimFixture from init() and loses it in cleanup(), and every message box the
// panels raise is collected by the prompt recorder.
class TestPx12Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Cleared in init(), so each test sees only the messages it caused itself.
    PromptRecorder prompts;

    // Finds the simulated unit by kind and current address; this can be null, which is why
    // addressAndRate waits until unit(61) exists.
    Px12Device *unit(int address) { return sim->bus.device<Px12Device>("px12", address); }
    std::unique_ptr<D> open() { return openPanel<D>(sim->port()); }
    // Clicking Multi creates the acquisition dialog as a child of the panel; findChild gives null
    // if no dialog was created.
    static M *openMulti(D *panel)
    {
        PanelDriver(panel).click(D::Multi);
        return panel->findChild<M *>();
    }
    // The acquisition over `count` units from `first`, with no pause.
    static void start(const PanelDriver &m, const QString &first, const QString &count, const QString &pause = "0")
    {
        // The pause is typed first, then the start address and the count, and only after that is
        // Start clicked, so the run starts with all three values.
        m.type(Period, pause);
        m.type(M::StartAddress, first);
        m.type(M::Count, count);
        m.click(M::Start);
    }

private slots:
    void init()
    {
        // One unit at address 1 and 9600 baud, the panel's defaults apart from the address, which
        // each test types as 1.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"px12", 1, 9600}});
        QVERIFY(sim->ok());
        // These are the fixed readings that reads() and closingStops expect to show as 13.100 and
        // -5.0.
        unit(1)->setFixed(13100, 0x8032);
        prompts.messages.clear();
    }
    // Destroying the fixture frees the bus and its pseudo-terminal, so the next init() starts from
    // nothing.
    void cleanup() { sim.reset(); }

    void initialState()
    {
        // The panel is built without opening a port, so only its defaults are checked and nothing
        // goes out.
        D p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("PX12"));
        // The current baud combo and the new-baud combo both list the same two rates and both
        // start on 9600.
        for (int id : {Baud, NewBaud}) {
            QComboBox *c = d.find<QComboBox>(id);
            QCOMPARE(c->count(), 2);
            QCOMPARE(c->itemText(0), QString("9600"));
            QCOMPARE(c->itemText(1), QString("19200"));
            QCOMPARE(c->currentIndex(), 0);
        }
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(NewAddress), QString("0"));
        QCOMPARE(d.find<QCheckBox>(FirstRate)->text(), QString("9600"));
        QCOMPARE(d.find<QCheckBox>(FirstRate + 1)->text(), QString("19200"));
        // Both rate boxes start ticked, so by default a search tries both rates.
        QVERIFY(d.find<QCheckBox>(FirstRate)->isChecked() && d.find<QCheckBox>(FirstRate + 1)->isChecked());
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        QCOMPARE(d.text(StatusLine), QString("搜索结果"));
        const QList<QPair<int, QString>> captions{
            {D::ReadBattery, "读取"},    {D::ReadCorrection, "读取"}, {D::SetCorrection, "设置"},
            {D::ReadCapacity, "读取"},   {D::ReadThresholds, "读取"}, {D::SetThresholds, "设置"},
            {D::Multi, "多体采集"},      {SetAddress, "设置"},        {SetBaud, "设置"}};
        for (const auto &[id, caption] : captions)
            QCOMPARE(d.text(id), caption);
        QStringList labels;
        // Labels are collected from every QLabel child and checked only for membership, not for
        // order or count.
        for (QLabel *l : p.findChildren<QLabel *>())
            labels << l->text();
        for (const char *l : {"串口号：", "波特率：", "地址：", "请设置波特率搜索范围", "校正值：", "剩余容量：",
                              "FULL电压：", "STOP电压：", "电池电压：", "电池温度："})
            QVERIFY2(labels.contains(QString(l)), l);
        // The value fields stay empty until a read fills them.
        for (int id : {D::Correction, D::Capacity, D::Full, D::Stop, D::Voltage, D::Temperature})
            QCOMPARE(d.text(id), QString());
    }

    // The reads fill their fields and show no message.
    void reads()
    {
        // The capacity is set before the panel opens, so the first capacity read already returns
        // 87.
        unit(1)->setCapacity(87);
        auto p = open();
        PanelDriver d(p.get());
        d.type(Address, "1");
        const QList<QPair<int, QList<QPair<int, QString>>>> reads{
            {D::ReadBattery, {{D::Voltage, "13.100"}, {D::Temperature, "-5.0"}}},
            {D::ReadCorrection, {{D::Correction, "1000"}}},
            {D::ReadCapacity, {{D::Capacity, "87"}}},
            {D::ReadThresholds, {{D::Full, "14400"}, {D::Stop, "10800"}}}};
        // Each read must settle, meaning clickAndSettle returns true, before its fields are
        // compared; the next read then follows.
        for (const auto &[button, fields] : reads) {
            QVERIFY(d.clickAndSettle(button));
            for (const auto &[id, text] : fields)
                QCOMPARE(d.text(id), text);
        }
        QCOMPARE(prompts.messages, QStringList());
        // One frame goes out per read, in the order of the clicks, and each frame is compared
        // whole as hex.
        QCOMPARE(sim->framesHex(),
                 (QStringList{"142f010000ffcf", "142f010200ffcd", "142f010800ffc7", "142f010700ffc8"}));
    }

    // Each setting as typed: the frame that goes out (none when refused) and the text.
    void settings_data()
    {
        // Each entry is "id:text": the part before the first colon is the control id, and
        // everything after it is typed into that control.
        QTest::addColumn<QStringList>("typed");  // "id:text"
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("message");
        QTest::newRow("correction 1234") << QStringList{"1210:1234"} << int(D::SetCorrection) << "142f01030204d2fef4"
                                         << "设置校正值成功!!!";
        // Rows with an empty frame are refused by the panel: the message is shown and nothing may
        // reach the bus.
        QTest::newRow("correction 65536 would wrap to 0")
            << QStringList{"1210:65536"} << int(D::SetCorrection) << "" << "校正值范围是0~65535,请重新输入!!!";
        QTest::newRow("correction -1 would go out as 65535")
            << QStringList{"1210:-1"} << int(D::SetCorrection) << "" << "校正值范围是0~65535,请重新输入!!!";
        QTest::newRow("FULL and STOP") << QStringList{"1215:14400", "1216:10800"} << int(D::SetThresholds)
                                       << "142f01060438402a30fef3" << "设置FULL,STOP电压成功!!!";
        QTest::newRow("STOP 65536") << QStringList{"1215:14400", "1216:65536"} << int(D::SetThresholds) << ""
                                    << "FULL,STOP电压范围是0~65535,请重新输入!!!";
        QTest::newRow("new address 256") << QStringList{"1026:256"} << int(SetAddress) << ""
                                         << "地址范围是0~255,请重新输入!!!";
        // The source address is checked before the setting itself, so an in-range value of 5 is
        // still refused while the address is 257.
        QTest::newRow("from address 257") << QStringList{"1003:257", "1210:5"} << int(D::SetCorrection) << ""
                                          << "地址范围是0~255,请重新输入!!!";
        QTest::newRow("baud from address -1") << QStringList{"1003:-1"} << int(SetBaud) << ""
                                              << "地址范围是0~255,请重新输入!!!";
    }
    void settings()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, button);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        d.type(Address, "1");
        for (const QString &t : typed)
            d.type(t.section(':', 0, 0).toInt(), t.section(':', 1));
        // Exactly one message must come from the click, whether the setting succeeded or was
        // refused.
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        // An empty frame column means the bus log must stay completely empty.
        QCOMPARE(sim->framesHex(), frame.isEmpty() ? QStringList() : QStringList{frame});
    }

    // The address and the rate: the panel follows the unit, so the next read reaches it.
    void addressAndRate()
    {
        auto p = open();
        PanelDriver d(p.get());
        d.type(Address, "1");
        d.type(NewAddress, "61");
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置地址成功!!!"));
        // After a successful change the panel's own address field follows the unit, to 61.
        QCOMPARE(d.text(Address), QString("61"));
        d.pick(NewBaud, "19200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置波特率成功!!!"));
        // In the same way the current baud combo moves to the new rate after a successful change.
        QCOMPARE(d.text(Baud), QString("19200"));
        QCOMPARE(sim->framesHex(), (QStringList{"142f0104013dff8d", "142f3d05024b00ff41"}));
        // The simulated unit moves to its new address and rate on its own, so the test waits up to
        // a second before reading from it.
        QVERIFY(waitFor([&] { return unit(61) && unit(61)->baud() == 19200; }, 1000));
        QVERIFY(d.clickAndSettle(D::ReadBattery));
        QCOMPARE(d.text(D::Voltage), QString("13.100"));
        // Only the success message of the baud change is in the list, so the read that follows
        // adds no message.
        QCOMPARE(prompts.messages, QStringList{"设置波特率成功!!!"});  // the read shows none
    }

    // A unit that will not be set: the failure text, and the address field as it was.
    void refusedByTheUnit()
    {
        // From here on the unit refuses settings, so each set operation below must report failure.
        unit(1)->setRefusing(true);
        auto p = open();
        PanelDriver d(p.get());
        d.type(Address, "1");
        d.type(NewAddress, "61");
        QCOMPARE(prompts.clickForMessage(d, SetAddress), QString("设置地址失败!!!"));
        // On failure the address field keeps 1 and the baud combo keeps 9600, so later reads still
        // go to where the unit really is.
        QCOMPARE(d.text(Address), QString("1"));
        d.pick(NewBaud, "19200");
        QCOMPARE(prompts.clickForMessage(d, SetBaud), QString("设置波特率失败!!!"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(prompts.clickForMessage(d, D::SetCorrection), QString("设置校正值失败!!!"));
        QCOMPARE(prompts.clickForMessage(d, D::SetThresholds), QString("设置FULL,STOP电压失败!!!"));
    }

    void failures()
    {
        auto p = open();
        PanelDriver d(p.get());
        d.type(Address, "1");
        // The field is filled in advance, so a failed read can be seen to leave it unchanged.
        d.find<QLineEdit>(D::Voltage)->setText("12.000");
        // With Silence the unit does not answer at all; with WrongCheck below it answers with a
        // bad check.
        QVERIFY(sim->bus.addFault("px12", 1, {FaultKind::Silence}));
        QCOMPARE(prompts.clickForMessage(d, D::ReadBattery), QString("读数据失败！"));
        QCOMPARE(d.text(D::Voltage), QString("12.000"));
        // The faults are cleared first, so only the check fault is active for the next read.
        sim->bus.clearFaults();
        QVERIFY(sim->bus.addFault("px12", 1, {FaultKind::WrongCheck}));
        QCOMPARE(prompts.clickForMessage(d, D::ReadCorrection), QString("检验错!"));
        QCOMPARE(d.text(D::Voltage), QString("12.000"));
        // A port path that does not exist, so the panel cannot open it and reports that before
        // sending anything.
        d.typePort(sim->port() + "-gone");
        QCOMPARE(prompts.clickForMessage(d, D::ReadCapacity), QString("没有发现此串口或此串口被占用"));
    }

    // Only 19200 ticked: each address probed once, at 19200, until the unit answers.
    void search()
    {
        // The unit is moved to address 3 first, then its rate is set through its new address,
        // because unit() looks units up by their current address.
        unit(1)->setAddress(3);
        unit(3)->setBaud(19200);
        auto p = open();
        PanelDriver d(p.get());
        // With 9600 unticked, only 19200 is probed, which is what the check on every logged frame
        // below relies on.
        d.tick(FirstRate, false);
        d.click(Search);
        // While the search runs, the button becomes a stop button and every operation is disabled.
        QCOMPARE(d.text(Search), QString("停止搜索"));
        for (int id : kOperations)
            QVERIFY(!d.enabled(id));
        // The search stops at the first unit that answers, so the first message marks the end; up
        // to 8 seconds are allowed for the probes.
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 8000));
        QCOMPARE(prompts.messages, QStringList{"产品参数为：波特率19200地址3"});
        QCOMPARE(d.text(StatusLine), QString("搜索到的参数为:波特率19200地址3"));
        QCOMPARE(d.text(Address), QString("3"));
        QCOMPARE(d.text(Baud), QString("19200"));
        QCOMPARE(d.text(Search), QString("搜索通讯参数"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        for (const auto &f : sim->bus.frameLog())
            QCOMPARE(f.baud, 19200);
        // The first three probes go to addresses 0, 1 and 2, so the search counts upward from 0.
        QCOMPARE(batteryReads(*sim).mid(0, 3), (QList<int>{0, 1, 2}));
    }

    // ---- the multi-unit acquisition ----

    void multiInitialState()
    {
        auto p = open();
        QPointer<M> m = openMulti(p.get());
        QVERIFY(m && m->isVisible());
        // The dialog is window-modal, so the panel behind it takes no input while it is open.
        QCOMPARE(m->windowModality(), Qt::WindowModal);
        QCOMPARE(m->windowTitle(), QString("多体采集"));
        PanelDriver d(m);
        QCOMPARE(d.text(Period), QString("100"));
        QCOMPARE(d.text(Good), QString("0"));
        QCOMPARE(d.text(Failed), QString("0"));
        QCOMPARE(d.text(M::StartAddress), QString("0"));
        QCOMPARE(d.text(M::Count), QString("10"));
        QCOMPARE(d.text(M::Start), QString("开始监测"));
        QStringList labels;
        for (QLabel *l : m->findChildren<QLabel *>())
            labels << l->text();
        for (const char *l : {"采集周期：", "ms", "成功：", "失败：", "次", "起始地址：", "模块个数："})
            QVERIFY2(labels.contains(QString(l)), l);
        const QStringList group{"地址", "电压(v)", "温度(℃)", "容量(%)"};
        // Before any run the table shows two header groups, eight columns in all, and no rows.
        QCOMPARE(headers(m->table()), group + group);
        QCOMPARE(m->table()->rowCount(), 0);
        // Opening the dialog puts nothing on the line.
        QCOMPARE(sim->framesHex(), QStringList());
        m->close();
        // The QPointer becomes null only once the dialog has been destroyed after closing.
        QVERIFY(waitFor([&] { return m.isNull(); }, 1000));
    }

    // Four units on the line from 60, one silent: each pass counts three good units and
    // one failure, the silent one shows nothing, and every battery read is followed by the
    // capacity read of the same unit.
    void polling()
    {
        // The old fixture is destroyed before the new one is made, so its port is freed first.
        sim.reset();
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{
            {"px12", 60, 9600, "capacity=80"}, {"px12", 61, 9600, "capacity=81"}, {"px12", 62, 9600, "capacity=82"},
            {"px12", 63, 9600, "capacity=83"}});
        QVERIFY(sim->ok());
        unit(60)->setFixed(13100, 0x00FA);
        unit(61)->setFixed(12950, 0x80C8);
        // Unit 62 never answers, so each pass over 60 to 63 should count three good units and one
        // failure.
        QVERIFY(sim->bus.addFault("px12", 62, {FaultKind::Silence}));
        auto p = open();
        M *m = openMulti(p.get());
        QVERIFY(m);
        PanelDriver d(m);
        start(d, "60", "4");
        // The button text changes to stop once the run has really started.
        QVERIFY(waitFor([&] { return d.text(M::Start) == "停止监测"; }, 2000));
        const QStringList group{"地址", "电压(V)", "温度(℃)", "容量(%)"};
        // A run over four units shows a single header group, and its voltage header is spelled
        // differently from the one shown before any run.
        QCOMPARE(headers(m->table()), group);
        // Waiting for at least two failures and six good units means at least two full passes have
        // been made.
        QVERIFY(waitFor([&] { return number(d, Failed) >= 2 && number(d, Good) >= 6; }, 6000));
        d.click(M::Start);
        QCOMPARE(d.text(M::Start), QString("开始监测"));
        // After the stop, a unit whose exchange is already on the line is allowed to finish there
        // before the counts are read.
        QTest::qWait(1200);  // a unit already on the line finishes there
        const int good = number(d, Good), failed = number(d, Failed);
        bool paired = false;
        const QList<int> reads = batteryReads(*sim, &paired);
        QVERIFY(paired);
        // The unit on the line at the stop went out, but its result was dropped.
        const int counted = good + failed;
        // The reads sent can be the counted ones or one more: the unit on the line when Stop was
        // clicked was sent but not counted.
        QVERIFY(reads.size() == counted || reads.size() == counted + 1);
        // The failures are exactly the counted reads sent to the silent unit 62.
        QCOMPARE(int(reads.mid(0, counted).count(62)), failed);
        for (int i = 0; i < reads.size(); ++i)
            QCOMPARE(reads[i], 60 + i % 4);
        // "*": moves by itself.
        const QList<QStringList> rows{{"60", "13.100", "25.0", "80"},
                                      {"61", "12.950", "-20.0", "81"},
                                      {"62", "", "", ""},
                                      {"63", "*", "*", "83"}};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                if (rows[i][c] != "*")
                    QCOMPARE(m->cell(i, c), rows[i][c]);
        // Unit 63 has no fixed readings, so only the start of its voltage is checked.
        QVERIFY(m->cell(3, 1).startsWith("13."));
        m->close();
    }

    // A run at other addresses shows none of the last run's values: a place stays empty
    // until its own unit answers in this run, and one that answered and then fell silent
    // shows zeros.
    void rowsShowOnlyThisRun()
    {
        sim.reset();
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{
            {"px12", 60, 9600, "capacity=80"}, {"px12", 61, 9600, "capacity=81"}, {"px12", 11, 9600, "capacity=44"}});
        QVERIFY(sim->ok());
        unit(60)->setFixed(13100, 0x00FA);
        unit(61)->setFixed(12950, 0x80C8);
        unit(11)->setFixed(12000, 0x0064);
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "60", "2");
        QVERIFY(waitFor([&] { return number(d, Good) >= 2; }, 4000));
        QCOMPARE(m->cell(1, 1), QString("12.950"));
        d.click(M::Start);
        // A short pause after the stop lets the first run end before the second one begins.
        QTest::qWait(300);
        // 10 is silent, 11 answers: the row of 10 keeps nothing of unit 60's.
        start(d, "10", "2");
        // The row for 10 must stay empty even though unit 60 filled that row in the run before.
        QVERIFY(waitFor([&] { return number(d, Good) >= 1 && number(d, Failed) >= 1; }, 4000));
        QCOMPARE((QStringList{m->cell(0, 0), m->cell(0, 1), m->cell(0, 2), m->cell(0, 3)}),
                 (QStringList{"10", "", "", ""}));
        QCOMPARE((QStringList{m->cell(1, 0), m->cell(1, 1), m->cell(1, 2), m->cell(1, 3)}),
                 (QStringList{"11", "12.000", "10.0", "44"}));
        // 11 falls silent: its voltage and temperature go to zero, its capacity stays.
        QVERIFY(sim->bus.addFault("px12", 11, {FaultKind::Silence}));
        const int failed = number(d, Failed);
        // Three more failures, with both 10 and 11 now silent, means unit 11 has failed at least
        // once since the fault was added.
        QVERIFY(waitFor([&] { return number(d, Failed) >= failed + 3; }, 6000));
        QCOMPARE((QStringList{m->cell(1, 1), m->cell(1, 2), m->cell(1, 3)}), (QStringList{"0.000", "0.0", "44"}));
        d.click(M::Start);
        m->close();
    }

    // Stop and a quick start again, over and over: one run polls the line, never two.
    void quickRestart()
    {
        // Units 2 and 3 join unit 1, so a run from 1 with a count of 3 has three units that
        // answer.
        sim->bus.addDevice("px12", 2, 9600);
        sim->bus.addDevice("px12", 3, 9600);
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "1", "3");
        // Five stop and start pairs, 30 ms apart, each start following its stop at once.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(30);
            d.click(M::Start);  // stop
            d.click(M::Start);  // and start again at once
        }
        QVERIFY(waitFor([&] { return d.text(M::Start) == "停止监测"; }, 2000));
        QTest::qWait(100);
        // The log is cleared once things have settled, so only the traffic of the run that is left
        // is examined.
        sim->bus.clearLog();
        QTest::qWait(400);
        d.click(M::Start);
        QTest::qWait(100);
        bool paired = false;
        const QList<int> reads = batteryReads(*sim, &paired);
        QVERIFY(reads.size() >= 6);
        QVERIFY(paired);
        for (int i = 1; i < reads.size(); ++i)
            QCOMPARE(reads[i], 1 + reads[i - 1] % 3);
        m->close();
    }

    // The port gone while polling (adapter unplugged): each unit fails at a calm pace, not
    // at full speed, and polling picks up again once the port is back.
    void portLostAndBack()
    {
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "1", "1");
        QVERIFY(waitFor([&] { return number(d, Good) >= 2; }, 2000));
        // Stopping the bus takes the port away from under the running acquisition.
        sim->bus.stop();
        QVERIFY(waitFor([&] { return number(d, Failed) >= 1; }, 3000));
        QTest::qWait(1000);
        // At most 8 failures in about a second, so the failed units are retried at a calm pace and
        // the run keeps going.
        QVERIFY2(number(d, Failed) <= 8, qPrintable(d.text(Failed)));
        QCOMPARE(d.text(M::Start), QString("停止监测"));
        const int good = number(d, Good);
        // Once the bus is back, the good count must grow again without any new start.
        QVERIFY(sim->bus.start());
        QVERIFY(waitFor([&] { return number(d, Good) > good; }, 4000));
        m->close();
    }

    // A negative pause is no pause: the units are polled one after another at once.
    void negativePause()
    {
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        // A pause of -500 acts as no pause, so five good reads of a single unit arrive well within
        // two seconds.
        start(d, "1", "1", "-500");
        QVERIFY(waitFor([&] { return number(d, Good) >= 5; }, 2000));
        QCOMPARE(number(d, Failed), 0);
        m->close();
    }

    // No unit to poll: the run stands and sends nothing until it is stopped.
    void countZeroIdles_data()
    {
        QTest::addColumn<QString>("count");
        // A count of zero and a negative count are both treated as no units.
        QTest::newRow("0") << "0";
        QTest::newRow("-3") << "-3";
    }
    void countZeroIdles()
    {
        QFETCH(QString, count);
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "1", count);
        // The run still starts and shows the stop button, even though there is nothing to poll.
        QVERIFY(waitFor([&] { return d.text(M::Start) == "停止监测"; }, 2000));
        QTest::qWait(300);
        QCOMPARE(sim->framesHex(), QStringList());
        // With no units the table has no columns at all, not even the default two groups.
        QCOMPARE(m->table()->columnCount(), 0);
        QVERIFY(d.enabled(M::Start));
        d.click(M::Start);
        QCOMPARE(d.text(M::Start), QString("开始监测"));
        QCOMPARE(prompts.messages, QStringList());
        m->close();
    }

    void countAbove100()
    {
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        // A count of 101 is refused with a message, before anything goes out.
        start(d, "1", "101");
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 2000));
        QCOMPARE(prompts.messages, QStringList{"模块个数不能超过100!!!"});
        QCOMPARE(d.text(M::Start), QString("开始监测"));
        QVERIFY(d.enabled(M::Start));
        QTest::qWait(100);
        QCOMPARE(sim->framesHex(), QStringList());
        // After refusing, the dialog lets go of the port, so nothing keeps it open.
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 1000));
        m->close();
    }

    // The table's column groups of 45 units, and the labels as the addresses go out.
    void layout_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<Labels>("labels");  // unit, its address cell
        using L = Labels;
        // 46 units make two groups of 45 rows each, and four columns per group give 8; unit 45 is
        // the first of the second group, at 10 + 45 = 55.
        QTest::newRow("46 from 10") << "10" << "46" << 8 << 45 << L{{0, "10"}, {44, "54"}, {45, "55"}};
        // 100 units need three groups, 0 to 44, 45 to 89 and 90 to 99, so there are 12 columns,
        // and unit 90 sits at the top of the third group.
        QTest::newRow("100") << "0" << "100" << 12 << 45 << L{{0, "0"}, {90, "90"}, {99, "99"}};
        // Addresses wrap past 255: 250 + 5 = 255 and 250 + 6 gives 0, so unit 9 is at address 3;
        // ten units fit in one group of ten rows.
        QTest::newRow("past 255") << "250" << "10" << 4 << 10 << L{{5, "255"}, {6, "0"}, {9, "3"}};
        // A start address of 300 is shown as 300 - 256 = 44, so the two units are at 44 and 45.
        QTest::newRow("start 300 is 44") << "300" << "2" << 4 << 2 << L{{0, "44"}, {1, "45"}};
    }
    void layout()
    {
        QFETCH(QString, first);
        QFETCH(QString, count);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(Labels, labels);
        auto p = open();
        M *m = openMulti(p.get());
        PanelDriver d(m);
        // A pause of 1000 ms keeps the traffic low, since only the layout is checked.
        start(d, first, count, "1000");
        QVERIFY(waitFor([&] { return d.text(M::Start) == "停止监测"; }, 2000));
        d.click(M::Start);
        // The layout stays as it is after the stop, so it can be checked afterward.
        QCOMPARE(m->table()->columnCount(), columns);
        QCOMPARE(m->table()->rowCount(), rows);
        for (const auto &[i, text] : labels)
            QCOMPARE(m->cell(i, 0), text);
        m->close();
    }

    void portMissing()
    {
        auto p = open();
        // The port path is changed on the panel, and the acquisition dialog opened from it uses
        // that same path.
        PanelDriver(p.get()).typePort(sim->port() + "-gone");
        M *m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "1", "2");
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 2000));
        QCOMPARE(prompts.messages, QStringList{"没有发现此串口或此串口被占用"});
        QCOMPARE(d.text(M::Start), QString("开始监测"));
        // When the port cannot be opened, the run does not start and the table keeps its default
        // two groups.
        QCOMPARE(m->table()->columnCount(), 8);  // the layout as it was
        m->close();
    }

    // Closing the dialog while it polls ends the run: nothing more goes out, and the
    // panel's buttons work again.
    void closingStops()
    {
        auto p = open();
        QPointer<M> m = openMulti(p.get());
        PanelDriver d(m);
        start(d, "1", "1");
        QVERIFY(waitFor([&] { return number(d, Good) >= 2; }, 2000));
        m->close();
        QVERIFY(waitFor([&] { return m.isNull(); }, 1000));
        // The frame count is taken after a short wait and then again 300 ms later; it must not
        // grow once the dialog is gone.
        QTest::qWait(100);
        const qint64 frames = sim->bus.framesLogged();
        QTest::qWait(300);
        QCOMPARE(sim->bus.framesLogged(), frames);
        PanelDriver panel(p.get());
        panel.type(Address, "1");
        // After the close the panel can use the port again, and a read from unit 1 returns its
        // usual voltage.
        QVERIFY(panel.clickAndSettle(D::ReadBattery));
        QCOMPARE(panel.text(D::Voltage), QString("13.100"));
    }
};

QTEST_MAIN(TestPx12Panel)
#include "tst_px12panel.moc"
