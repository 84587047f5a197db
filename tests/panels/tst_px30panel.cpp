// The PX30 panel driven as a person would, against the simulated unit on a real
// pseudo-terminal: clock, groups, AD coefficients, live values once and continuously,
// the chunked group read with its progress, stop and failures, a sample point, ".bin"
// files, and the curve window, each with its exact texts.
#include "link/line.h"
#include "devices/px30file.h"
#include "panels/battery/curvedlg.h"
#include "panels/battery/px30dlg.h"
#include "sim/px30sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QFile>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Px30Device;
using D = CPx30Dlg;

// Each test gets a fresh simulated bus from init and loses it in cleanup. Panels are opened inside
// the test, so their unique_ptr destroys them before cleanup runs.
class TestPx30Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Records every message, caption, proposed file name and filter the panel shows, and answers
    // its questions and file dialogs through askAnswer, saveAnswer and openAnswer.
    PromptRecorder prompts;
    // One directory serves every test of the object. Files written by one test stay for the next,
    // so each test uses its own names.
    QTemporaryDir dir;

    // Looks up the simulated PX30 at address 0 so tests can read or change its state. It is valid
    // only between init and cleanup, while sim is set.
    Px30Device *unit() { return sim->bus.device<Px30Device>("px30", 0); }
    std::unique_ptr<D> open() { return openPanel<D>(sim->port()); }
    // Reads group g and waits until the read has ended.
    static bool readGroup(const PanelDriver &d, int g, int ms = 8000)
    {
        // The read counts as ended when the button's caption turns back to the idle one. A failed
        // read also ends this way and still returns true. Failures show only through the recorded
        // messages.
        d.type(D::GroupNumber, QString::number(g));
        d.click(D::ReadGroup);
        return QTest::qWaitFor([&] { return d.text(D::ReadGroup) == QStringLiteral("读取"); }, ms);
    }

private slots:
    void init()
    {
        // A new fixture per test, with one PX30 at address 0 and 9600 baud, so groups,
        // coefficients and faults set by one test do not carry into the next.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"px30", 0, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
        // Confirmation questions are accepted unless a test sets this to false.
        prompts.askAnswer = true;
    }
    void cleanup() { sim.reset(); }

    void initialTexts()
    {
        auto p = open();
        PanelDriver d(p.get());
        QCOMPARE(p->windowTitle(), QStringLiteral("PX30"));
        // These controls, known here only by id, start with these default texts.
        QCOMPARE(d.text(1001), QStringLiteral("9600"));
        QCOMPARE(d.text(1003), QStringLiteral("0"));
        QCOMPARE(d.text(1006), QStringLiteral("1000"));
        QCOMPARE(d.text(D::CurrentRange), QStringLiteral("200"));
        QCOMPARE(d.text(D::VoltageRange), QStringLiteral("17"));
        QCOMPARE(d.text(D::GroupDate), QStringLiteral("0000-00-00"));
        QCOMPARE(d.text(D::PointCount), QStringLiteral("000"));
        QCOMPARE(d.text(D::PointNumber), QStringLiteral("1"));
        QCOMPARE(d.text(D::Acquire), QStringLiteral("连续采集"));
        QVERIFY(!d.enabled(D::ShowPoint));
        QVERIFY(!d.enabled(D::Save));
        QVERIFY(d.enabled(D::Curves));
        // The live list has 47 rows. The labels of rows 40 and 46 pin their order.
        QCOMPARE(p->liveList()->rowCount(), 47);
        QCOMPARE(p->liveList()->item(40, 0)->text(), QStringLiteral("总电压"));
        QCOMPARE(p->liveList()->item(46, 0)->text(), QStringLiteral("模拟量2"));
        QCOMPARE(p->pointList()->rowCount(), 41);
        QCOMPARE(p->pointList()->horizontalHeaderItem(0)->text(), QStringLiteral("内容"));
    }

    void clockGroupsAndCoefficients()
    {
        auto p = open();
        PanelDriver d(p.get());
        // Only the start of the message is compared.
        QVERIFY(prompts.clickForMessage(d, D::SetClock).startsWith(QStringLiteral("设置系统时间成功:")));
        QVERIFY(d.clickAndSettle(D::QueryGroups));
        // The simulated unit holds five groups. The clearing checks below rely on that count.
        QCOMPARE(d.text(D::GroupCount), QStringLiteral("共5条曲线,1条在画"));

        d.type(D::Channel, "49");
        // With Step ticked, each set or read moves the channel on. From 49 it wraps to 0, as the
        // channel checks after the set and after the read show. Channel 50 is refused outright.
        d.tick(D::Step, true);
        d.type(D::AdValue, "1100");
        QCOMPARE(prompts.clickForMessage(d, D::SetAd), QStringLiteral("设置成功!"));
        // The coefficient reached the simulated unit, not only the field.
        QCOMPARE(unit()->coefficient(49), 1100);
        QCOMPARE(d.text(D::Channel), QStringLiteral("0"));
        d.type(D::Channel, "49");
        QVERIFY(d.clickAndSettle(D::ReadAd));
        QCOMPARE(d.text(D::AdValue), QStringLiteral("1100"));
        QCOMPARE(d.text(D::Channel), QStringLiteral("0"));
        d.type(D::AdValue, "899");
        // 899 is one below the range named in the message, so nothing is sent.
        QCOMPARE(prompts.clickForMessage(d, D::SetAd), QStringLiteral("AD值无效,系数值范围为900～1100!"));
        d.type(D::Channel, "50");
        QCOMPARE(prompts.clickForMessage(d, D::ReadAd), QStringLiteral("通道号无效!"));

        // Answering no must leave all five groups on the unit. The question box's caption is
        // recorded too.
        prompts.askAnswer = false;
        QCOMPARE(prompts.clickForMessage(d, D::ClearGroups), QStringLiteral("是否真的清除所有曲线数据?"));
        QCOMPARE(prompts.captions.last(), QStringLiteral("提示!"));
        QCOMPARE(unit()->groupCount(), 5);
        prompts.askAnswer = true;
        d.click(D::ClearGroups);
        // The success message arrives after the click returns, so it is waited for.
        QVERIFY(waitFor([&] { return prompts.last() == QStringLiteral("清除成功!"); }, 3000));
        QCOMPARE(unit()->groupCount(), 0);
    }

    void portFailures()
    {
        auto p = open();
        PanelDriver d(p.get());
        // The panel is pointed at a path that does not exist, so each operation's own port open
        // fails.
        d.typePort(dir.filePath("no-such-port"));
        // Querying reports a communication failure, with the leading space part of the exact text.
        // Both acquisitions report that the port could not be opened.
        QCOMPARE(prompts.clickForMessage(d, D::QueryGroups), QStringLiteral(" 通讯失败!"));
        QCOMPARE(prompts.clickForMessage(d, D::AcquireOnce), QStringLiteral("打开串口失败!"));
        QCOMPARE(prompts.clickForMessage(d, D::Acquire), QStringLiteral("打开串口失败!"));
        QCOMPARE(d.text(D::Acquire), QStringLiteral("连续采集"));
        prompts.messages.clear();
        d.click(D::ClearGroups);
        // Clearing yields three messages. Only the last two are compared.
        QVERIFY(waitFor([&] { return prompts.messages.size() == 3; }, 3000));
        QCOMPARE(prompts.messages.mid(1), (QStringList{" 通讯失败!", "清除失败!"}));
        // Setting the clock says nothing when the port cannot be opened.
        prompts.messages.clear();
        QVERIFY(d.clickAndSettle(D::SetClock));
        // The short wait gives a late message time to arrive before no message is asserted.
        QTest::qWait(100);
        QVERIFY(prompts.messages.isEmpty());
    }

    void liveValuesOnceAndContinuously()
    {
        auto p = open();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::AcquireOnce));
        QVERIFY(p->liveList()->item(0, 1)->text().toDouble() > 12.0);
        QVERIFY(p->liveList()->item(41, 1)->text().endsWith(QStringLiteral(".")) == false);

        // Id 1006 is lowered from its default of 1000. The number under 1007 must then reach 2
        // within three seconds.
        d.type(1006, "50");
        d.click(D::Acquire);
        QVERIFY(waitFor([&] { return d.text(1007).toInt() >= 2; }, 3000));
        QCOMPARE(d.text(D::Acquire), QStringLiteral("取消采集"));
        // Nothing else may use the unit meanwhile; the group read says why.
        for (int id : {int(D::SetClock), int(D::QueryGroups), int(D::ClearGroups), int(D::ReadAd), int(D::SetAd),
                       int(D::AcquireOnce)})
            QVERIFY2(!d.enabled(id), qPrintable(QString::number(id)));
        // The group read stays clickable but refuses while the acquisition runs.
        QCOMPARE(prompts.clickForMessage(d, D::ReadGroup), QStringLiteral("请先停止连续采集"));
        QVERIFY(Line::of(sim->port())->isClaimed());

        // Closing stops the acquisition and lets the port go.
        p->close();
        // Closing must release the claimed line.
        QVERIFY(waitFor([&] { return !Line::of(sim->port())->isClaimed(); }, 3000));
        // The number under 1007 staying the same over 200 ms shows that no acquisition went on
        // after the close. The widgets still exist because p is not destroyed.
        const int good = d.text(1007).toInt();
        QTest::qWait(200);
        QCOMPARE(d.text(1007).toInt(), good);
        QCOMPARE(d.text(D::Acquire), QStringLiteral("连续采集"));
    }

    void groupReadPointAndFiles()
    {
        auto p = open();
        PanelDriver d(p.get());
        QVERIFY(readGroup(d, 3));
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join('|')));
        // Group 3 has 127 points. Its 12 * 900 = 10800 bytes took 13 chunk requests to the unit.
        QCOMPARE(d.text(D::PointCount), QStringLiteral("127"));
        QCOMPARE(d.text(D::GroupDate), QStringLiteral("2026-03-15 09:00:00"));
        QCOMPARE(p->group().size(), 12 * 900);
        QCOMPARE(unit()->chunkRequests(), 13);
        // The progress bar is found by an object name equal to its id.
        auto *bar = p->findChild<QProgressBar *>(QString::number(D::Progress));
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(d.enabled(D::ShowPoint) && d.enabled(D::Save) && d.enabled(D::Curves));

        d.type(D::PointNumber, "127");
        d.click(D::ShowPoint);
        QVERIFY(p->pointList()->item(0, 1)->text().toDouble() > 10.0);
        QVERIFY(p->pointList()->item(40, 1)->text().toDouble() > 400.0);
        // Its recorded time beside the list's label.
        const px30::CurveSet set = *px30::convertGroup(p->group());
        QCOMPARE(d.text(D::PointTime), px30::dateTimeText(set.curves[0].times[126]));
        QVERIFY(d.text(D::PointTime).startsWith("2026-03-15 "));
        d.type(D::PointNumber, "1");
        d.click(D::ShowPoint);
        QCOMPARE(d.text(D::PointTime), QStringLiteral("2026-03-15 09:00:00"));
        d.type(D::PointNumber, "128");
        // A number above the count and a number below 1 get different messages.
        QCOMPARE(prompts.clickForMessage(d, D::ShowPoint), QStringLiteral("错误点数"));
        d.type(D::PointNumber, "0");
        QCOMPARE(prompts.clickForMessage(d, D::ShowPoint), QStringLiteral("错误值"));

        // Saved: the length, then the group as received; ".bin" added once.
        prompts.saveAnswer = dir.filePath("group3");
        d.click(D::Save);
        // The proposed name is the group's date 2026-03-15 09:00:00 without zero padding.
        QCOMPARE(prompts.proposedNames.last(), QStringLiteral("2026-3-15_9-0-0"));
        QCOMPARE(prompts.captions.last(), QStringLiteral("保存"));
        QCOMPARE(prompts.filters.last(), QStringLiteral("Data Files (*.bin)"));
        QFile saved(dir.filePath("group3.bin"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes.left(4), QByteArray::fromHex("302a0000"));
        QCOMPARE(bytes.mid(4), p->group());
        // The directory does not exist, so the write fails.
        prompts.saveAnswer = dir.filePath("no/dir/x");
        QCOMPARE(prompts.clickForMessage(d, D::Save), QStringLiteral("保存文件失败!"));

        // A bad file changes nothing in memory.
        QFile bad(dir.filePath("bad.bin"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // This header makes the panel reject the file with the length message. The checks after it
        // show that the group in memory and the shown point are unchanged.
        bad.write(QByteArray::fromHex("ffff0000") + bytes.mid(4, 100));
        bad.close();
        prompts.openAnswer = bad.fileName();
        QCOMPARE(prompts.clickForMessage(d, D::Open), QStringLiteral("读曲线数据错误：长度65535超过50000字节"));
        QCOMPARE(d.text(D::PointCount), QStringLiteral("127"));
        QCOMPARE(d.text(D::PointTime), QStringLiteral("2026-03-15 09:00:00"));  // still the group in memory
        prompts.openAnswer = dir.filePath("missing.bin");
        QCOMPARE(prompts.clickForMessage(d, D::Open), QStringLiteral("无法打开文件!"));

        // The midnight group, then the saved file opened again.
        QVERIFY(readGroup(d, 2));
        // Group 2 has five points, and its point 1 yields a time and values.
        QCOMPARE(d.text(D::PointCount), QStringLiteral("5"));
        d.type(D::PointNumber, "1");
        d.click(D::ShowPoint);
        QVERIFY(!d.text(D::PointTime).isEmpty());
        QVERIFY(!p->pointList()->item(0, 1)->text().isEmpty());
        prompts.openAnswer = saved.fileName();
        prompts.messages.clear();
        d.click(D::Open);
        QVERIFY(prompts.messages.isEmpty());
        // The point shown before was the other group's: nothing of it stays.
        QCOMPARE(d.text(D::PointTime), QString());
        QCOMPARE(p->pointList()->item(0, 1)->text(), QString());
        QCOMPARE(p->pointList()->item(0, 0)->text(), QStringLiteral("电压1"));
        // A group opened from a file shows its date unpadded and without a time, unlike a group
        // read from the unit.
        QCOMPARE(d.text(D::GroupDate), QStringLiteral("2026-3-15"));
        QCOMPARE(d.text(D::PointCount), QStringLiteral("127"));
        // The group in memory is the file minus its first four bytes.
        QCOMPARE(p->group(), bytes.mid(4));

        // The curve window on that group, titled after the date.
        d.click(D::Curves);
        QVERIFY(p->curveWindow()->isVisible());
        // The curve window is titled with the opened group's date plus ".bin".
        QCOMPARE(p->curveWindow()->windowTitle(), QStringLiteral("2026-3-15.bin"));
        p->curveWindow()->accept();
    }

    void groupReadRefusals()
    {
        auto p = open();
        PanelDriver d(p.get());
        // Both 0 and 5 are refused with the same message, though the unit reports five groups.
        QVERIFY(readGroup(d, 0));
        QCOMPARE(prompts.take(), QStringLiteral("无该条曲线数据"));
        QVERIFY(readGroup(d, 5));
        QCOMPARE(prompts.take(), QStringLiteral("无该条曲线数据"));
        // With no groups on the unit, any number gets the other message.
        unit()->setGroups({}, 0);
        QVERIFY(readGroup(d, 1));
        QCOMPARE(prompts.take(), QStringLiteral("无曲线数据"));
        // Silence makes the unit stop answering. The two messages must come in this order.
        sim->bus.addFault("px30", 0, {FaultKind::Silence});
        prompts.messages.clear();
        QVERIFY(readGroup(d, 1));
        QCOMPARE(prompts.messages, (QStringList{"通讯失败!", "读数据错误"}));
    }

    void endlessUnitStopsAtTheLimit()
    {
        auto p = open();
        PanelDriver d(p.get());
        QVERIFY(readGroup(d, 1));
        // Group 1 has 60 points, which makes 5 + 60 * 85 = 5105 bytes in memory.
        QCOMPARE(d.text(D::PointCount), QStringLiteral("60"));
        // The endless unit keeps serving chunks, so the read runs until the panel's limit stops
        // it. That takes longer, hence the 15 second wait.
        unit()->setEndless(true);
        prompts.messages.clear();
        QVERIFY(readGroup(d, 1, 15000));
        QCOMPARE(prompts.messages, (QStringList{"读曲线数据错误"}));
        // After this failure, the point, save and curve buttons are disabled. The previous group
        // still stays in memory.
        QVERIFY(!d.enabled(D::ShowPoint) && !d.enabled(D::Save) && !d.enabled(D::Curves));
        QCOMPARE(d.text(D::PointCount), QStringLiteral("60"));  // the group in memory stays
        QCOMPARE(p->group().size(), 5 + 60 * 85);
    }

    void stopTheRead()
    {
        // With wire timing, transfers take real time, so the read is still running when the bar
        // first moves.
        sim->bus.setTiming(vlm::sim::Timing::Wire);
        auto p = open();
        PanelDriver d(p.get());
        d.type(D::GroupNumber, "4");
        d.click(D::ReadGroup);
        auto *bar = p->findChild<QProgressBar *>(QString::number(D::Progress));
        QVERIFY(waitFor([&] { return bar->value() > 0; }, 5000));
        QCOMPARE(d.text(D::ReadGroup), QStringLiteral("停止读取"));
        QVERIFY(!d.enabled(D::SetClock));
        // The stop acts at once. The caption and the other buttons come back without waiting, no
        // points are taken and no message is shown.
        d.click(D::ReadGroup);
        QCOMPARE(d.text(D::ReadGroup), QStringLiteral("读取"));
        QVERIFY(d.enabled(D::SetClock));
        QCOMPARE(d.text(D::PointCount), QStringLiteral("000"));
        QVERIFY(prompts.messages.isEmpty());
    }
};

// QTEST_MAIN makes a single TestPx30Panel, so prompts and dir last across all tests while sim is
// rebuilt for each.
QTEST_MAIN(TestPx30Panel)
#include "tst_px30panel.moc"
