// The NV27 panel and its PT100 calibration dialog driven as a person would, against the
// simulator on a real pseudo-terminal.
#include "devices/nv27.h"
#include "panels/switch/lamps.h"
#include "panels/temperature/nv27dlg.h"
#include "panels/temperature/pt100caldlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Nv27Device;

namespace {
using P = CNv27Dlg;
using C = CPt100CalDlg;
// Control IDs the NV27 panel does not name itself: rate, address, period and the good and failed
// counters.
constexpr int Baud = 1001, Address = 1003, Period = 1006, Good = 1007, Failed = 1008;
// The eight buttons that continuous reading disables.
const QList<int> kOperations{P::SetChannelsId, P::RegisterAllId, P::RegisterOneId, P::ReadOnceId,
                             P::ReadSnId,      P::RegisterSnId,  P::Pt100Id,       P::SwitchesId};
// The port failure text; continuous reading shows it with !!! appended.
const QString kNoPort = QStringLiteral("没有发现此串口或此串口被占用");

QString cell(const PanelDriver &d, int row, int column)
{
    // A cell with no item yields empty text, so unfilled cells compare equal to an empty QString
    // instead of dereferencing null.
    const QTableWidgetItem *item = d.find<QTableWidget>(P::TableId)->item(row, column);
    return item ? item->text() : QString();
}
// A name cell is given as QPoint(column, row), and its value sits in the next column. For example,
// (0, 4) names probe 1, whose value is in column 1, row 4.
QString value(const PanelDriver &d, QPoint nameCell) { return cell(d, nameCell.y(), nameCell.x() + 1); }

// Raw words: probe k reads k tenths, below zero for even k.
QList<quint16> probeWords(int n)
{
    QList<quint16> w;
    for (int k = 1; k <= n; ++k)
        w << quint16(k % 2 ? k : 0x8000 | k);
    return w;
}
// These are shown as -25.0, 25.0, 0.0 and -0.1. 0x00FA is 250 tenths, and 0x8000 is the sign bit,
// so 0x8000 alone is a negative zero shown as 0.0.
const QList<quint16> kPt100Words{0x80FA, 0x00FA, 0x8000, 0x8001};

QString lamps(const PanelDriver &d)
{
    // Two characters for the lamps of switch 1 and switch 2, '1' when lit; both lit gives "11".
    return QString(d.lit(P::FirstSwitchId) ? '1' : '0') + (d.lit(P::FirstSwitchId + 1) ? '1' : '0');
}

}  // namespace

class TestNv27Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // Address 0 matches the collector made in init.
    Nv27Device *device(int address = 0) { return sim->bus.device<Nv27Device>("nv27", address); }

    // Clicks an operation that shows no message when it works, and waits until it is done.
    void clickAndWait(const PanelDriver &d, int id)
    {
        // Waits up to 8 s for the button to be enabled again, which happens when the operation
        // finishes. It is only for operations that show no message.
        d.click(id);
        QVERIFY(waitFor([&] { return d.enabled(id); }, 8000));
    }
    C *openPt100(P *panel)
    {
        // The dialog is found as a child of the panel. The result is null if the click created
        // none, so callers check it or hand it straight to PanelDriver.
        PanelDriver(panel).click(P::Pt100Id);
        return panel->findChild<C *>();
    }

private slots:
    void init()
    {
        // A fresh bus for each test, with one NV27 at address 0 and 9600 baud; the option string
        // is passed to the simulator as it stands.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"nv27", 0, 9600, "work=100"}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    void cleanup() { sim.reset(); }

    void initialState()
    {
        P p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("NV27"));
        QCOMPARE(d.text(Baud), QString("9600"));
        QCOMPARE(d.text(Address), QString("0"));
        QCOMPARE(d.text(Period), QString("500"));
        QCOMPARE(d.text(Good), QString("0"));
        QCOMPARE(d.text(Failed), QString("0"));
        for (int id : {P::ChannelsId, P::RegisterOneChannelId, P::SnChannelId})
            QCOMPARE(d.text(id), QString());
        const QList<QPair<int, QString>> captions{
            {P::SetChannelsId, "设置"},  {P::RegisterAllId, "全自动注册"}, {P::RegisterOneId, "单自动注册"},
            {P::ReadSnId, "SN号"},       {P::RegisterSnId, "手动注册"},   {P::SwitchesId, "开关状态"},
            {P::Pt100Id, "PT100标定参数"}, {P::ReadOnceId, "单采"},       {P::PollId, "连采"}};
        for (const auto &[id, caption] : captions) {
            QCOMPARE(d.text(id), caption);
            QVERIFY(d.enabled(id));
        }
        // No switch lamp is lit before any read.
        QCOMPARE(lamps(d), QString("00"));
        auto *table = d.find<QTableWidget>(P::TableId);
        // 23 rows by three name/value column pairs give 69 cells. Four PT100 and 64 probes fill 68
        // of them, leaving row 22 of column 4 empty.
        QCOMPARE(table->rowCount(), 23);
        QCOMPARE(table->columnCount(), 6);
        // Even columns carry the name header and odd columns the temperature header.
        for (int c = 0; c < 6; ++c)
            QCOMPARE(table->horizontalHeaderItem(c)->text(), QString(c % 2 ? "温度值(℃)" : "探头号"));
        // Names: PT100 1-4 and probes 1-19 down column 0, 20-42 down 2, 43-64 down 4.
        const QList<QPair<QPoint, QString>> names{
            {{0, 0}, "PT100-1"}, {{0, 3}, "PT100-4"}, {{0, 4}, "探头1"},  {{0, 22}, "探头19"}, {{2, 0}, "探头20"},
            {{2, 22}, "探头42"}, {{4, 0}, "探头43"},  {{4, 21}, "探头64"}, {{4, 22}, ""}};
        for (const auto &[at, name] : names)
            QCOMPARE(cell(d, at.y(), at.x()), name);
    }

    // Read once: the count, then a reply sized from it; 20 probes end in column 3 row 0.
    void readOnceFillsTheTable()
    {
        // The count reply says 20, so the temperature reply is expected to hold 4 PT100 and 20
        // probe values.
        device()->setReportedProbes(20);
        device()->setFixedTemperatures(kPt100Words, probeWords(20));
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        clickAndWait(d, P::ReadOnceId);
        QVERIFY(prompts.messages.isEmpty());
        // Each PT100 value sits beside its name in rows 0 to 3; pt100Cell gives the name cell.
        QCOMPARE(value(d, P::pt100Cell(0)), QString("-25.0"));
        QCOMPARE(value(d, P::pt100Cell(1)), QString("25.0"));
        QCOMPARE(value(d, P::pt100Cell(2)), QString("0.0"));
        QCOMPARE(value(d, P::pt100Cell(3)), QString("-0.1"));
        // Probe 1 is odd and reads 0.1 in row 4, and probe 19 ends column 1 in row 22 with 1.9.
        QCOMPARE(cell(d, 4, 1), QString("0.1"));
        QCOMPARE(cell(d, 22, 1), QString("1.9"));
        // Probe 20 opens the second pair in row 0 and reads -2.0 because it is even. Probe 21 was
        // not reported, so its cell stays empty.
        QCOMPARE(cell(d, 0, 3), QString("-2.0"));
        QCOMPARE(cell(d, 1, 3), QString());
        QCOMPARE(cell(d, 0, 2), QString("探头20"));
        // Exactly two frames go out: the count request, then the temperature request.
        QCOMPARE(sim->framesHex(), (QStringList{"143f00000c0000ffb4", "143f00000b0000ffb5"}));
        QCOMPARE(d.text(Good), QString("0"));  // read once leaves the counts alone
    }

    // 70 probes reported: the 157-byte reply is taken whole, probes 1-64 shown, nothing
    // written beyond the table.
    void readOnceWithSeventyProbes()
    {
        // More probes are reported than the table can show.
        device()->setReportedProbes(70);
        device()->setFixedTemperatures(kPt100Words, probeWords(70));
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        clickAndWait(d, P::ReadOnceId);
        QVERIFY(prompts.messages.isEmpty());
        // Probe 64 is even, reads -6.4 and is the last one shown; probe 43 opens the third pair
        // with 4.3.
        QCOMPARE(value(d, P::probeCell(64)), QString("-6.4"));
        QCOMPARE(value(d, P::probeCell(43)), QString("4.3"));
        // Row 22 of the last value column stays empty and no rows are added, so probes 65 to 70
        // are dropped rather than written past the layout.
        QCOMPARE(cell(d, 22, 5), QString());
        QCOMPARE(d.find<QTableWidget>(P::TableId)->rowCount(), 23);
    }

    void readOnceWithoutProbes()
    {
        // A count of zero still brings the PT100 values, while probe values stay empty and the
        // names are kept.
        device()->setReportedProbes(0);
        device()->setFixedTemperatures(kPt100Words, {});
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        clickAndWait(d, P::ReadOnceId);
        QCOMPARE(value(d, P::pt100Cell(3)), QString("-0.1"));
        QCOMPARE(value(d, P::probeCell(1)), QString());
        QCOMPARE(cell(d, 4, 0), QString("探头1"));
    }

    // Each operation's failures, with the exact text; a failing count read stops the read.
    void failureTexts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("frames");
        // A frame count of 1 means the operation stopped after its first request. For read once, a
        // failed count read means the temperature request never goes out.
        QTest::newRow("read once, silent") << P::ReadOnceId << int(FaultKind::Silence) << "读数据失败！" << 1;
        QTest::newRow("read once, wrong check") << P::ReadOnceId << int(FaultKind::WrongCheck) << "检验错!" << 1;
        QTest::newRow("set channels, short") << P::SetChannelsId << int(FaultKind::ShortReply) << "读数据失败！" << 1;
        QTest::newRow("set channels, wrong check") << P::SetChannelsId << int(FaultKind::WrongCheck) << "检验错!" << 1;
        QTest::newRow("register all, wrong check") << P::RegisterAllId << int(FaultKind::WrongCheck) << "检验错!" << 1;
        // Bytes after the reply make it no answer, but its check was not wrong.
        QTest::newRow("typed SN, surplus bytes") << P::RegisterSnId << int(FaultKind::ExtraBytes) << "读数据失败！" << 1;
        QTest::newRow("switches, wrong check") << P::SwitchesId << int(FaultKind::WrongCheck) << "检验错!" << 1;
    }
    void failureTexts()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, frames);
        // The fault is attached on the bus to the collector at address 0.
        sim->bus.addFault("nv27", 0, {FaultKind(fault)});
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        // Valid inputs are set for every operation, so each row's button passes its checks and
        // reaches the collector.
        d.type(P::ChannelsId, "8");
        d.type(P::RegisterOneChannelId, "7");
        d.type(P::SnChannelId, "7");
        d.type(P::FirstSnId, "28");
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(int(sim->bus.frameLog().size()), frames);
        QVERIFY(d.enabled(button));
        // A failed single registration leaves the channel field as typed; a successful one
        // advances it, as registerOne shows.
        QCOMPARE(d.text(P::RegisterOneChannelId), QString("7"));
    }

    // The collector's reply is judged by its length and check alone: another address,
    // command or length word in its header is taken, the values show, and the monitor
    // notes the header.
    void otherHeadersTaken_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("another address") << int(FaultKind::OtherAddress);
        QTest::newRow("another command") << int(FaultKind::OtherFunction);
        QTest::newRow("another length word") << int(FaultKind::BadCount);
    }
    void otherHeadersTaken()
    {
        QFETCH(int, fault);
        device()->setReportedProbes(20);
        device()->setFixedTemperatures(kPt100Words, probeWords(20));
        sim->bus.addFault("nv27", 0, {FaultKind(fault)});
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        clickAndWait(d, P::ReadOnceId);
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(value(d, P::pt100Cell(1)), QString("25.0"));
        QCOMPARE(cell(d, 0, 3), QString("-2.0"));
    }

    void portFailures_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("read once") << P::ReadOnceId << kNoPort;
        QTest::newRow("switches") << P::SwitchesId << kNoPort;
        QTest::newRow("continuous reading") << P::PollId << kNoPort + "!!!";
    }
    void portFailures()
    {
        QFETCH(int, button);
        QFETCH(QString, message);
        // A path that cannot exist, so opening the port fails before anything is sent.
        auto p = openPanel<P>(QStringLiteral("/nonexistent/tty-nv27"));
        PanelDriver d(p.get());
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // Polling does not start, and all eight operations are enabled again.
        QCOMPARE(d.text(P::PollId), QString("连采"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
    }

    // Refused before anything goes out.
    void refusals_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sn");
        QTest::addColumn<QString>("message");
        // A valid SN pattern for the rows that spoil only a channel: 28 first, 12 second and the
        // rest empty.
        const QStringList goodSn{"28", "12", "", "", "", "", "", ""};
        QTest::newRow("65 channels") << P::SetChannelsId << P::ChannelsId << "65" << goodSn
                                     << "通道数取值范围为1~64,请重新输入!!!";
        // An empty channel count is refused with the same text as an out-of-range one.
        QTest::newRow("no channels") << P::SetChannelsId << P::ChannelsId << "" << goodSn
                                     << "通道数取值范围为1~64,请重新输入!!!";
        QTest::newRow("register channel 0") << P::RegisterOneId << P::RegisterOneChannelId << "0" << goodSn
                                            << "通道号取值范围为1~64,请重新输入!!!";
        QTest::newRow("register channel 65") << P::RegisterOneId << P::RegisterOneChannelId << "65" << goodSn
                                             << "通道号取值范围为1~64,请重新输入!!!";
        QTest::newRow("SN of channel 65") << P::ReadSnId << P::SnChannelId << "65" << goodSn
                                          << "通道号取值范围是1~64,请重新输入!!!";
        // Channel text that is not a number is refused with the range message.
        QTest::newRow("typed SN, channel abc") << P::RegisterSnId << P::SnChannelId << "abc" << goodSn
                                               << "通道号取值范围是1~64,请重新输入!!!";
        QTest::newRow("typed SN, first 29") << P::RegisterSnId << P::SnChannelId << "3"
                                            << QStringList{"29", "", "", "", "", "", "", ""}
                                            << "第一个SN号必须输入28!!!";
        QTest::newRow("typed SN, second G1") << P::RegisterSnId << P::SnChannelId << "3"
                                             << QStringList{"28", "G1", "", "", "", "", "", ""}
                                             << "输入是00~FF之间的数，请重新输入!!!";
        // A single digit in a field is refused. An empty field is accepted and sent as FF, as
        // registerTypedSn shows.
        QTest::newRow("typed SN, one digit") << P::RegisterSnId << P::SnChannelId << "3"
                                             << QStringList{"28", "12", "", "", "", "", "", "7"}
                                             << "输入是00~FF之间的数，请重新输入!!!";
    }
    void refusals()
    {
        QFETCH(int, button);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, sn);
        QFETCH(QString, message);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(field, typed);
        // All eight SN fields are filled from the row, even for buttons that do not use them.
        for (int i = 0; i < 8; ++i)
            d.type(P::FirstSnId + i, sn[i]);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // The short wait lets any queued frame reach the bus before the empty log is asserted.
        QTest::qWait(50);
        QVERIFY(sim->bus.frameLog().isEmpty());
        QVERIFY(d.enabled(button));
    }

    void setChannels()
    {
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(P::ChannelsId, "64");
        QCOMPARE(prompts.clickForMessage(d, P::SetChannelsId), QString("设置成功!!!"));
        // 64 is the largest channel count accepted, and it goes out in a single frame.
        QCOMPARE(sim->framesHex(), QStringList{"143f000001000140ff7e"});
        QCOMPARE(device()->channelCount(), 64);
    }

    // A collector that stores another count than sent: the panel says nothing.
    void setChannelsOtherEchoIsSilent()
    {
        // The simulated collector stores at most 32 channels, so a request for 40 leaves it at 32.
        device()->setMaxChannels(32);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(P::ChannelsId, "40");
        // clickAndWait is used because no message is expected; the extra 50 ms gives a late
        // message time to appear.
        clickAndWait(d, P::SetChannelsId);
        QTest::qWait(50);
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(sim->bus.frameLog().size(), 1);
        QCOMPARE(device()->channelCount(), 32);
    }

    void registerAll_data()
    {
        QTest::addColumn<int>("probes");
        QTest::addColumn<QString>("message");
        // Ten probes are attached, but with eight channels set only eight are registered.
        QTest::newRow("ten probes, eight channels") << 10 << "成功注册8个探头!!!";
        QTest::newRow("three probes") << 3 << "成功注册3个探头!!!";
        QTest::newRow("none") << 0 << "没有发现探头!!!";
    }
    void registerAll()
    {
        QFETCH(int, probes);
        QFETCH(QString, message);
        device()->setAttachedProbes(probes);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        QCOMPARE(prompts.clickForMessage(d, P::RegisterAllId), message);
        // The same single frame goes out whatever number of probes is found.
        QCOMPARE(sim->framesHex(), QStringList{"143f0000050000ffbb"});
    }

    // A registration takes about two seconds; the window stays live meanwhile.
    void registrationLeavesTheWindowLive()
    {
        // The collector waits two seconds before it replies.
        device()->setWorkMs(2000);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        int ticks = 0;
        QTimer timer;
        // A 50 ms timer counts how often the event loop runs while the registration is under way.
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        QElapsedTimer t;
        t.start();
        d.click(P::RegisterAllId);
        // Operations are disabled while the registration runs.
        QVERIFY(!d.enabled(P::ReadOnceId));
        d.type(P::ChannelsId, "12");  // typing goes on
        QVERIFY(waitFor([&] { return !prompts.messages.isEmpty(); }, 6000));
        QCOMPARE(prompts.last(), QString("成功注册8个探头!!!"));
        // The reply took about two seconds, and 25 or more ticks of a 50 ms timer show that the
        // window kept processing events over that time.
        QVERIFY2(t.elapsed() >= 1900, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(ticks >= 25, qPrintable(QString::number(ticks)));
        QCOMPARE(d.text(P::ChannelsId), QString("12"));
        QVERIFY(d.enabled(P::ReadOnceId));
    }

    void registerOne_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("probes");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("message");  // "SN:" + index: the success text with that probe's SN
        QTest::addColumn<QString>("after");    // the channel field afterwards
        QTest::newRow("channel 7") << 8 << 10 << "7" << "SN:6" << "8";
        // Registering the last of 64 channels wraps the channel field back to 1.
        QTest::newRow("channel 64 wraps to 1") << 64 << 10 << "64" << "SN:6" << "1";
        // Only six probes are attached, so none is left for channel 7 and the SN is invalid.
        QTest::newRow("no probe left") << 8 << 6 << "7" << "SN号无效，注册失败!!!" << "7";
        QTest::newRow("beyond the channel count") << 8 << 10 << "9"
                                                  << "指定的通道号大于已经设定的最大通道数，注册失败!!!" << "9";
    }
    void registerOne()
    {
        QFETCH(int, channels);
        QFETCH(int, probes);
        QFETCH(QString, channel);
        QFETCH(QString, message);
        QFETCH(QString, after);
        device()->setChannelCount(channels);
        device()->setAttachedProbes(probes);
        // Rows starting with SN: expect the success text, built here from the simulator's SN for
        // that probe index and formatted by nv27::snText.
        if (message.startsWith("SN:"))
            message = QString("           注册成功!\r\nSN号为:") + nv27::snText(Nv27Device::probeSn(0, message.mid(3).toInt()));
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(P::RegisterOneChannelId, channel);
        QCOMPARE(prompts.clickForMessage(d, P::RegisterOneId), message);
        QCOMPARE(d.text(P::RegisterOneChannelId), after);
    }

    void readSn()
    {
        // Slot 5 holds a known SN, which should appear as eight upper-case, two-digit hex fields.
        device()->setSlotSn(5, QByteArray::fromHex("28ff00a1b2c3d40e"));
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(P::SnChannelId, "5");
        clickAndWait(d, P::ReadSnId);
        QStringList shown;
        for (int i = 0; i < 8; ++i)
            shown << d.text(P::FirstSnId + i);
        QCOMPARE(shown, (QStringList{"28", "FF", "00", "A1", "B2", "C3", "D4", "0E"}));
        QCOMPARE(sim->framesHex(), QStringList{"143f000003000105ffb7"});
    }

    void registerTypedSn_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("probeSn");  // the SN of a probe, else 28 12 and empty fields
        QTest::addColumn<QString>("message");
        QTest::newRow("done") << "7" << true << "设置成功!!!";
        QTest::newRow("beyond the channel count") << "9" << true << "指定的通道号大于已经设定的最大通道数,设置失败!!!";
        QTest::newRow("empty fields as FF: not a valid SN") << "3" << false << "SN号无效，设置失败!!!";
    }
    void registerTypedSn()
    {
        QFETCH(QString, channel);
        QFETCH(bool, probeSn);
        QFETCH(QString, message);
        // The SN of simulated probe 9, typed byte by byte in the first two rows.
        const QByteArray sn = Nv27Device::probeSn(0, 9);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(P::SnChannelId, channel);
        for (int i = 0; i < 8; ++i)
            d.type(P::FirstSnId + i, probeSn ? nv27::snText(sn.mid(i, 1)) : i == 0 ? "28" : i == 1 ? "12" : "");
        QCOMPARE(prompts.clickForMessage(d, P::RegisterSnId), message);
        // value(0) gives an empty frame when nothing was logged, so the size check fails instead
        // of crashing.
        const QByteArray frame = sim->bus.frameLog().value(0).bytes;
        QCOMPARE(frame.size(), 18);
        // Bytes 7 to 15 of the 18-byte frame are the channel byte followed by the eight SN bytes;
        // empty fields go out as FF.
        QCOMPARE(frame.mid(7, 9), QByteArray(1, char(channel.toInt()))
                                      + (probeSn ? sn : QByteArray::fromHex("2812ffffffffffff")));
        // Only a successful registration writes the SN into slot 7.
        if (message == "设置成功!!!")
            QCOMPARE(device()->slotSn(7), sn);
    }

    // The SN fields take what is typed in upper case, two digits at most.
    void snFieldsUpperCase()
    {
        P p(nullptr);
        PanelDriver d(&p);
        auto *e = d.find<QLineEdit>(P::FirstSnId + 1);
        // Lower-case input comes out in upper case, and the third character is dropped.
        QTest::keyClicks(e, "a1f");
        QCOMPARE(e->text(), QString("A1"));
    }

    void switches_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("lit");
        QTest::newRow("none") << 0 << "00";
        QTest::newRow("switch 1") << 1 << "10";
        QTest::newRow("switch 2") << 2 << "01";
        QTest::newRow("both") << 3 << "11";
        // 7 sets a bit beyond the two switches, so the lamps keep the state set just before.
        QTest::newRow("not a state: lamps as they were") << 7 << "11";
    }
    void switches()
    {
        QFETCH(int, bits);
        QFETCH(QString, lit);
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        // Both lamps are lit first, so each row starts from "11".
        device()->setSwitches(3);
        clickAndWait(d, P::SwitchesId);
        QCOMPARE(lamps(d), QString("11"));
        device()->setSwitches(bits);
        clickAndWait(d, P::SwitchesId);
        QCOMPARE(lamps(d), lit);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The count is read once at the start; each tick reads the temperatures sized from it.
    void continuousReading()
    {
        device()->setReportedProbes(20);
        device()->setFixedTemperatures(kPt100Words, probeWords(20));
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        // A 30 ms period keeps three good readings well inside the five-second wait.
        d.type(Period, "30");
        d.click(P::PollId);
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 3; }, 5000));
        QCOMPARE(d.text(P::PollId), QString("停止"));
        for (int id : kOperations)
            QVERIFY(!d.enabled(id));
        QVERIFY(d.enabled(P::PollId));
        QCOMPARE(cell(d, 0, 3), QString("-2.0"));
        const QStringList frames = sim->framesHex();
        QCOMPARE(frames.first(), QString("143f00000c0000ffb4"));
        // The count request goes out once and first; every later frame is a temperature request
        // sized from that count.
        QCOMPARE(frames.count("143f00000c0000ffb4"), 1);
        QCOMPARE(frames.count("143f00000b0000ffb5"), frames.size() - 1);

        // A bad reply only counts; the values stay, greyed.
        sim->bus.addFault("nv27", 0, {FaultKind::WrongCheck});
        QVERIFY(waitFor([&] { return d.text(Failed).toInt() >= 2; }, 5000));
        QCOMPARE(cell(d, 0, 3), QString("-2.0"));
        // A failed reading greys the table instead of clearing it.
        QVERIFY(!d.enabled(P::TableId));
        sim->bus.clearFaults();
        // The next good reading enables the table again.
        QVERIFY(waitFor([&] { return d.enabled(P::TableId); }, 5000));

        d.click(P::PollId);
        QCOMPARE(d.text(P::PollId), QString("连采"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
    }

    // The count read at the start fails: its message, and reading does not start.
    void continuousReadingStartFails_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("silent") << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << "检验错!";
    }
    void continuousReadingStartFails()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        // The fault also hits the count request sent when continuous reading starts.
        sim->bus.addFault("nv27", 0, {FaultKind(fault)});
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(Period, "20");
        QCOMPARE(prompts.clickForMessage(d, P::PollId), message);
        QCOMPARE(d.text(P::PollId), QString("连采"));
        for (int id : kOperations + QList<int>{P::PollId})
            QVERIFY(d.enabled(id));
        QTest::qWait(100);
        // Only the count request went out, and the port has been released.
        QCOMPARE(sim->framesHex(), QStringList{"143f00000c0000ffb4"});
        QVERIFY(!vlm::portHeldHere(sim->port()));
    }

    // Two panels on one line keep their own probe counts.
    void eachPanelKeepsItsCount()
    {
        // A second collector on the same line, at address 1, reporting 70 probes against the 20
        // reported at address 0.
        QVERIFY(sim->bus.addDevice("nv27", 1, 9600));
        device(0)->setReportedProbes(20);
        device(0)->setFixedTemperatures(kPt100Words, probeWords(20));
        device(1)->setReportedProbes(70);
        device(1)->setFixedTemperatures(kPt100Words, probeWords(70));
        auto a = openPanel<P>(sim->port());
        auto b = openPanel<P>(sim->port());
        PanelDriver da(a.get()), db(b.get());
        db.type(Address, "1");
        da.type(Period, "20");
        db.type(Period, "20");
        da.click(P::PollId);
        QVERIFY(waitFor([&] { return da.text(Good).toInt() >= 1; }, 5000));
        db.click(P::PollId);
        QVERIFY(waitFor([&] { return da.text(Good).toInt() >= 5 && db.text(Good).toInt() >= 5; }, 8000));
        QCOMPARE(da.text(Failed), QString("0"));
        QCOMPARE(db.text(Failed), QString("0"));
        // Panel a must not show probe 21, which it would if it used b's count of 70; b shows probe
        // 64.
        QCOMPARE(value(da, P::probeCell(21)), QString());
        QCOMPARE(value(db, P::probeCell(64)), QString("-6.4"));
        da.click(P::PollId);
        db.click(P::PollId);
    }

    // Closing the panel while it reads stops the reading.
    void closeStopsReading()
    {
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(Period, "20");
        d.click(P::PollId);
        QVERIFY(waitFor([&] { return d.text(Good).toInt() >= 2; }, 5000));
        p->close();
        QTest::qWait(100);
        // Frames are counted after a 100 ms settle. None may be added over the next 200 ms, and
        // the port must be released.
        const qint64 frames = sim->bus.framesLogged();
        QTest::qWait(200);
        QCOMPARE(sim->bus.framesLogged(), frames);
        QVERIFY(!vlm::portHeldHere(sim->port()));
    }

    // ---- the PT100 calibration dialog ----

    // Opened modally from the panel, on the panel's port, rate and address.
    void pt100Dialog()
    {
        // A collector at address 5 and 4800 baud, away from the panel's 0 and 9600, so the dialog
        // reaches it only with the settings typed into the panel.
        sim->bus.addDevice("nv27", 5, 4800);
        auto *dev = device(5);
        // Calibration for input index 2. 0x8F is the sign bit plus 15 tenths and shows as -1.5.
        dev->setCalibration(2, {17, 0x8F, 21034, 40999});
        // PT100 words in input order, shown further down as 0.0, -0.1, 25.0 and -25.0.
        dev->setFixedTemperatures({0x8000, 0x8001, 0x00FA, 0x80FA}, {});
        auto p = openPanel<P>(sim->port());
        PanelDriver d(p.get());
        d.type(Address, "5");
        d.pick(Baud, "4800");
        QPointer<C> dialog = openPt100(p.get());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Window-modal, so the panel takes no input while the dialog is open.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QString("PT100标定参数"));
        PanelDriver c(dialog);
        QVERIFY(c.find<QRadioButton>(C::FirstInputId)->isChecked());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(c.find<QRadioButton>(C::FirstInputId + i)->text(), QString::number(i + 1));
        const QList<QPair<int, QString>> captions{{C::ReadId, "读取"},        {C::CalibrateR1Id, "校正"},
                                                  {C::CalibrateR2Id, "校正"}, {C::CalibrateZeroId, "校正"},
                                                  {C::SetOffsetId, "设置"},   {C::TemperaturesId, "采集"}};
        for (const auto &[id, caption] : captions)
            QCOMPARE(c.text(id), caption);
        // The three calibrate buttons start disabled.
        for (int id : {C::CalibrateR1Id, C::CalibrateR2Id, C::CalibrateZeroId})
            QVERIFY(!c.enabled(id));

        // Input "3" goes out as its index.
        QTest::mouseClick(c.find<QRadioButton>(C::FirstInputId + 2), Qt::LeftButton);
        clickAndWait(c, C::ReadId);
        QCOMPARE(c.text(C::ZeroId), QString("17"));
        QCOMPARE(c.text(C::OffsetId), QString("-1.5"));
        QCOMPARE(c.text(C::R1Id), QString("21034"));
        QCOMPARE(c.text(C::R2Id), QString("40999"));
        QCOMPARE(sim->bus.frameLog().last().bytes, QByteArray::fromHex("143f000508000102ffb0"));
        // The frame went out at the 4800 baud picked on the panel.
        QCOMPARE(sim->bus.frameLog().last().baud, 4800);

        c.type(C::OffsetId, "-5.0");
        QCOMPARE(prompts.clickForMessage(c, C::SetOffsetId), QString("设置成功!!!"));
        // -5.0 is stored as 0xB2, the sign bit plus 50 tenths. 0.75 is stored as 7 below, so
        // digits past tenths are dropped.
        QCOMPARE(int(dev->calibration(2).offset), 0xB2);
        c.type(C::OffsetId, "0.75");
        QCOMPARE(prompts.clickForMessage(c, C::SetOffsetId), QString("设置成功!!!"));
        QCOMPARE(int(dev->calibration(2).offset), 0x07);

        clickAndWait(c, C::TemperaturesId);
        QStringList temps;
        for (int i = 0; i < 4; ++i)
            temps << c.text(C::FirstTemperatureId + i);
        QCOMPARE(temps, (QStringList{"0.0", "-0.1", "25.0", "-25.0"}));

        // Esc closes it (the port with it); the panel is usable again.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The QPointer turns null once the dialog is destroyed, so closing it deletes it.
        QVERIFY(waitFor([&] { return !dialog; }, 2000));
        QVERIFY(d.enabled(P::Pt100Id));
        // The line's thread closes the port just after the dialog has gone.
        QVERIFY(waitFor([&] { return !vlm::portHeldHere(sim->port()); }, 1000));

        // Opened again: input "1", empty fields.
        dialog = openPt100(p.get());
        QVERIFY(dialog);
        PanelDriver again(dialog);
        // A new dialog is made each time: input 1 is checked again and the fields are empty.
        QVERIFY(again.find<QRadioButton>(C::FirstInputId)->isChecked());
        QCOMPARE(again.text(C::OffsetId), QString());
        QCOMPARE(again.text(C::ZeroId), QString());
        dialog->close();
    }

    void pt100OffsetOutOfRange_data()
    {
        QTest::addColumn<QString>("typed");
        // Each value lies just past +5.0 or -5.0; -5.0 itself is accepted in pt100Dialog.
        QTest::newRow("5.1") << "5.1";
        QTest::newRow("-5.01") << "-5.01";
    }
    void pt100OffsetOutOfRange()
    {
        QFETCH(QString, typed);
        auto p = openPanel<P>(sim->port());
        PanelDriver c(openPt100(p.get()));
        c.type(C::OffsetId, typed);
        QCOMPARE(prompts.clickForMessage(c, C::SetOffsetId), QString("温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!"));
        QTest::qWait(50);
        // The offset is refused before anything reaches the bus.
        QVERIFY(sim->bus.frameLog().isEmpty());
    }

    void pt100FailureTexts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("read, silent") << C::ReadId << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("read, wrong check") << C::ReadId << int(FaultKind::WrongCheck) << "检验错!";
        QTest::newRow("temperatures, short") << C::TemperaturesId << int(FaultKind::ShortReply) << "读数据失败！";
        QTest::newRow("temperatures, wrong check") << C::TemperaturesId << int(FaultKind::WrongCheck) << "检验错!";
    }
    void pt100FailureTexts()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        sim->bus.addFault("nv27", 0, {FaultKind(fault)});
        auto p = openPanel<P>(sim->port());
        PanelDriver c(openPt100(p.get()));
        // A valid offset is typed, so only the fault can make the operation fail.
        c.type(C::OffsetId, "1.0");
        QCOMPARE(prompts.clickForMessage(c, button), message);
        QCOMPARE(prompts.messages.size(), 1);
        // A failure writes no values into the dialog.
        QCOMPARE(c.text(C::ZeroId), QString());
        QVERIFY(c.enabled(button));
    }

    void pt100PortFailure()
    {
        auto p = openPanel<P>(QStringLiteral("/nonexistent/tty-nv27"));
        PanelDriver c(openPt100(p.get()));
        // The dialog still opens on a port that cannot be opened; the port text appears on its
        // first operation.
        QCOMPARE(prompts.clickForMessage(c, C::TemperaturesId), kNoPort);
    }
};

QTEST_MAIN(TestNv27Panel)
#include "tst_nv27panel.moc"
