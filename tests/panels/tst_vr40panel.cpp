// The VR40 panel driven as a person would, against the simulated controller on a real
// pseudo-terminal: the coupled radios, each operation's frame and texts, and the code
// memory copied to a file and back with its progress popup, its stop and the close.
#include "widgets/busydlg.h"
#include "link/comport.h"
#include "panels/aircon/vr40dlg.h"
#include "sim/vr40sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Vr40Device;
using D = CVr40Dlg;

namespace {
const QList<int> kOperations{1004, 1027, 1029, D::ReadInfo, D::Poll, D::Send, D::SetAutoStart, D::Backup, D::Restore};

// Looks up the radio with this id through the driver and reports whether it is checked.
bool checked(const PanelDriver &d, int id) { return d.find<QRadioButton>(id)->isChecked(); }
// On the indicator: a radio stretched by its layout takes clicks on its indicator and text only.
void clickRadio(const PanelDriver &d, int id)
{
    QRadioButton *r = d.find<QRadioButton>(id);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

// Counts the logged frames whose hex text starts with the prefix. For example, the log
// {"143e000107aa", "143e000108bb"} with prefix "143e000107" gives 1. The tests use this to tell
// one kind of frame from another.
int framesWith(const SimFixture &sim, const char *prefix)
{
    int n = 0;
    for (const QString &f : sim.framesHex())
        n += f.startsWith(QLatin1String(prefix)) ? 1 : 0;
    return n;
}
}  // namespace

// Each test gets a fresh simulator from init(), so faults, memory changes and logged frames never
// carry over from one test to the next. The recorder answers the panel's prompts and file dialogs
// in place of a person.
class TestVr40Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Records every message the panel shows and answers its open and save file dialogs. An empty
    // answer acts as a cancel, which restoreRefusals and backupFailures depend on.
    PromptRecorder prompts;
    // Holds the backup files and the paths that must not exist; it is removed with the test
    // object.
    QTemporaryDir dir;

    // The simulated controller registered at address 1, which is the panel's default address.
    Vr40Device *device() { return sim->bus.device<Vr40Device>("vr40", 1); }
    // Opens the panel on the simulator's pseudo-terminal and sets its transfer pause to 0 before
    // returning it.
    std::unique_ptr<CVr40Dlg> open()
    {
        auto p = openPanel<CVr40Dlg>(sim->port());
        p->setTransferPause(0);
        return p;
    }
    // Tests that need simulator options call this again after init(), which has already built a
    // default fixture.
    void startSim(const char *options = nullptr)
    {
        // The old fixture is destroyed before the new one is built, so the two never exist at the
        // same time.
        sim.reset();
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"vr40", 1, 9600, options}});
        QVERIFY(sim->ok());
    }

private slots:
    // Clears the recorder so a message or file answer from the previous test cannot satisfy this
    // one.
    void init()
    {
        startSim();
        prompts.messages.clear();
        prompts.openAnswer.clear();
        prompts.saveAnswer.clear();
        prompts.fileQuestions = 0;
    }
    void cleanup() { sim.reset(); }

    // Built without a port or a show(), so only the defaults are checked here, never any traffic.
    void initialState()
    {
        CVr40Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("VR40"));
        QCOMPARE(d.text(1001), QString("9600"));
        QCOMPARE(d.text(1003), QString("1"));
        QCOMPARE(d.text(1026), QString("0"));
        QCOMPARE(d.text(1028), QString("9600"));
        QCOMPARE(d.text(1006), QString("500"));
        QCOMPARE(d.text(D::Poll), QString("开始监测"));
        QCOMPARE(d.text(D::Backup), QString("读取到文件"));
        QCOMPARE(d.text(D::Restore), QString("写入控制器"));
        QCOMPARE(d.text(D::TempChoice), QString("16℃"));
        // The fifteen entries run from 16℃ to 30℃; codes_data picks both ends.
        QCOMPARE(d.find<QComboBox>(D::TempChoice)->count(), 15);
        QVERIFY(checked(d, D::LearnCode));
        QVERIFY(checked(d, D::On));
        QVERIFY(checked(d, D::Cool));
        QVERIFY(!checked(d, D::AutoStartOn) && !checked(d, D::AutoStartOff));
        QCOMPARE(d.text(D::AutoStartState), QString());
        // Popups 207 to 210 are created with the panel and stay hidden until a transfer starts.
        for (int id = 207; id <= 210; ++id)
            QVERIFY(p.popup(id) && !p.popup(id)->isVisible());
    }

    // "关机" clears the modes, "开机" picks "制冷", a mode picks "开机"; only clicks do that.
    void coupledRadios()
    {
        // The panel is shown so the radios get their laid-out height before clickRadio aims at
        // half of it.
        CVr40Dlg p(nullptr);
        p.show();
        PanelDriver d(&p);
        clickRadio(d, D::Off);
        // The four mode radios have consecutive ids starting at Cool, so Cool + 2 and Cool + 3 are
        // two of those modes.
        for (int id = D::Cool; id <= D::Cool + 3; ++id)
            QVERIFY(!checked(d, id));
        clickRadio(d, D::Cool + 2);
        QVERIFY(checked(d, D::On));
        QVERIFY(checked(d, D::Cool + 2));
        clickRadio(d, D::Off);
        // Off is clicked first so that the click on On is a real change that triggers the
        // coupling.
        clickRadio(d, D::On);
        QVERIFY(checked(d, D::Cool));
        // Set from code: nothing follows.
        d.find<QRadioButton>(D::Off)->setChecked(true);
        QVERIFY(checked(d, D::Cool));
    }

    // An empty clicks list keeps the defaults of learn, on and cool. Each row expects exactly one
    // frame in the log.
    void codes_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("message");
        QTest::newRow("learn cool 16") << QList<int>{} << "16℃" << "7e00010108000a" << "开始学习!!!";
        QTest::newRow("send cool 16") << QList<int>{int(D::SendCode)} << "16℃" << "7e000100080009" << "发码成功!!!";
        QTest::newRow("learn off") << QList<int>{int(D::Off)} << "16℃" << "7e000101000002" << "开始学习!!!";
        QTest::newRow("send auto 30") << QList<int>{int(D::SendCode), D::Cool + 3} << "30℃" << "7e000100eb00ec"
                                      << "发码成功!!!";
    }
    // The clicks are made before the temperature is picked, and the send runs on the panel's own
    // port.
    void codes()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, temperature);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        for (int id : clicks)
            clickRadio(d, id);
        d.pick(D::TempChoice, temperature);
        QCOMPARE(prompts.clickForMessage(d, D::Send), message);
        // The log is compared before the fault is added, so it holds just the one good frame.
        QCOMPARE(sim->framesHex(), QStringList{frame});
        // With Silence added, the same click must end in the read error rather than hang.
        sim->bus.addFault("vr40", 1, {FaultKind::Silence});
        QCOMPARE(prompts.clickForMessage(d, D::Send), QString("读数据错误！"));
    }

    // The order matters: the baud rate is changed first and the address second. After that the
    // panel talks to address 7, so later faults are aimed there.
    void settings()
    {
        auto p = open();
        PanelDriver d(p.get());
        // 256 is one past the accepted range of 0 to 255, so the panel refuses it before opening
        // the port.
        d.type(1026, "256");
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("地址范围是0~255，请重新输入!!!"));
        QVERIFY(sim->framesHex().isEmpty());
        d.pick(1028, "19200");
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("波特率设置成功!!!"));
        QCOMPARE(d.text(1001), QString("19200"));
        // The simulator's rate is polled for up to 1 s, so a late switch still passes while no
        // switch at all fails.
        QVERIFY(QTest::qWaitFor([&] { return device()->baud() == 19200; }, 1000));
        d.type(1026, "7");
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("地址设置成功!!!"));
        QCOMPARE(d.text(1003), QString("7"));
        // A wrong check code on the reply gives its own message, separate from the ExtraBytes case
        // below.
        sim->bus.addFault("vr40", 7, {FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("检验错!"));
        // Faults are cleared first so that only ExtraBytes is active for the baud-rate click.
        sim->bus.clearFaults();
        sim->bus.addFault("vr40", 7, {FaultKind::ExtraBytes});
        QCOMPARE(prompts.clickForMessage(d, 1029), QString("读数据失败！"));
    }

    // Neither auto-start radio starts checked (see initialState), so the first click must be
    // refused without any traffic.
    void autoStart()
    {
        auto p = open();
        PanelDriver d(p.get());
        QCOMPARE(prompts.clickForMessage(d, D::SetAutoStart), QString("请选择开启或关闭!"));
        QVERIFY(sim->framesHex().isEmpty());
        clickRadio(d, D::AutoStartOn);
        QCOMPARE(prompts.clickForMessage(d, D::SetAutoStart), QString("设置操作成功!"));
        QCOMPARE(d.text(D::AutoStartState), QString("开"));
        // The space only splits the expected hex for reading; replaceInStrings removes it before
        // the comparison.
        QCOMPARE(sim->framesHex(), QStringList{"143e0001050002 0001ffb8"}.replaceInStrings(" ", ""));
        QVERIFY(device()->autoStart());
        clickRadio(d, D::AutoStartOff);
        sim->bus.addFault("vr40", 1, {FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::SetAutoStart), QString("校验码出错!"));
        // A failed set leaves the state label as the last success left it, not as the radio now
        // shows.
        QCOMPARE(d.text(D::AutoStartState), QString("开"));
        sim->bus.clearFaults();
        sim->bus.addFault("vr40", 1, {FaultKind::ShortReply});
        QCOMPARE(prompts.clickForMessage(d, D::SetAutoStart), QString("设置操作失败!"));
        // A path in the temporary directory that does not exist gives a port that cannot be
        // opened.
        d.typePort(dir.filePath("nothing-here"));
        QCOMPARE(prompts.clickForMessage(d, D::SetAutoStart), QString("打开串口失败，没有发现此串口或此串口被占用"));
        // Button 1027 reports the same failure without the auto-start operation's opening words.
        QCOMPARE(prompts.clickForMessage(d, 1027), QString("没有发现此串口或此串口被占用"));
    }

    // Reading the info shows no message when it succeeds; the model and version are joined into
    // one label.
    void info()
    {
        auto p = open();
        PanelDriver d(p.get());
        QVERIFY(d.clickAndSettle(D::ReadInfo, 5000));
        QCOMPARE(d.text(D::Info), QString("型号:VR40-A 版本:V2.2"));
        QVERIFY(prompts.messages.isEmpty());
        // Both fail: both told, the texts last read stay.
        sim->bus.addFault("vr40", 1, {FaultKind::WrongCheck});
        // The fault stays in force for both reads, so both fail, and the version error is reported
        // before the model error.
        QVERIFY(d.clickAndSettle(D::ReadInfo, 5000));
        QCOMPARE(prompts.messages, (QStringList{"读取版本号出错!", "读取型号出错!"}));
        QCOMPARE(d.text(D::Info), QString("型号:VR40-A 版本:V2.2"));
    }

    // A negative temperature checks that the sign is kept and two decimals are shown.
    void polling()
    {
        auto p = open();
        PanelDriver d(p.get());
        device()->holdTemperature(-1.0);
        // The interval in 1006 is lowered to 50 so that the count in 1007 reaches 2 well within
        // the 3 s wait.
        d.type(1006, "50");
        d.click(D::Poll);
        QVERIFY(QTest::qWaitFor([&] { return d.text(D::Poll) == "停止监测"; }, 2000));
        for (int id : kOperations)
            QCOMPARE(d.enabled(id), id == D::Poll);
        QVERIFY(QTest::qWaitFor([&] { return d.text(1007).toInt() >= 2; }, 3000));
        QCOMPARE(d.text(D::Temperature), QString("-1.00"));
        device()->holdTemperature(25.0);
        // The new held value must show up at a later poll, which shows the reading is taken fresh
        // each time.
        QVERIFY(QTest::qWaitFor([&] { return d.text(D::Temperature) == "25.00"; }, 3000));
        d.click(D::Poll);
        QCOMPARE(d.text(D::Poll), QString("开始监测"));
        // Stopping sets 1008 back to "0" at once, with no wait.
        QCOMPARE(d.text(1008), QString("0"));
    }

    // The status line names the rate and address each probe tried.
    void search()
    {
        // The device is moved to address 2 before the panel opens, so the default address 1 gets
        // no answer and the search has to find it.
        sim->bus.device<Vr40Device>("vr40", 1)->setAddress(2);
        auto p = open();
        PanelDriver d(p.get());
        // Of the six boxes only the fourth is ticked, and the status texts expect 9600 for every
        // probe.
        for (int i = 0; i < 6; ++i)
            d.tick(1102 + i, i == 3);
        // The 9 typed here does not set where probing starts: the status texts show address 0 and
        // then 1.
        d.type(1003, "9");
        d.click(1004);
        QCOMPARE(d.text(1004), QString("停止搜索"));
        for (int id : kOperations)
            QCOMPARE(d.enabled(id), id == 1004);
        // Each status text is waited for in turn, which shows the probes go up one address at a
        // time.
        QVERIFY(QTest::qWaitFor([&] { return d.text(1005) == "正在搜索波特率9600地址0"; }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return d.text(1005) == "正在搜索波特率9600地址1"; }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return d.text(1004) == "搜索通讯参数"; }, 5000));
        QCOMPARE(d.text(1005), QString("搜索到的参数为:波特率9600地址2"));
        // The address and rate that were found are written back into the panel's fields.
        QCOMPARE(d.text(1003), QString("2"));
        QCOMPARE(d.text(1001), QString("9600"));
    }

    // The memory to a file and back: the popup advances, the file is the memory, and the
    // memory written back is the one read.
    void backupThenRestore()
    {
        // The option string is passed straight to the simulator. backupFailures and stopAndClose
        // start theirs with other strings.
        startSim("e=100:blockms=2");
        auto p = open();
        PanelDriver d(p.get());
        // The memory is taken before the backup, and the file and the later restore are both
        // compared with it.
        const QByteArray before = device()->memory();
        const QString path = dir.filePath("codes.bin");
        prompts.saveAnswer = path;
        d.click(D::Backup);
        // Popup 207 is the one the backup shows; the same popup is checked again after the
        // restore.
        CBusyDlg *popup = p->popup(207);
        QVERIFY(QTest::qWaitFor([&] { return popup->isVisible() && popup->step() > 20; }, 5000));
        // The percent is step × 100 / 244 with integer division. For example, step 61 gives 6100 /
        // 244 = 25, shown as "25%".
        QCOMPARE(popup->percentText(), QString::asprintf("%d%%", popup->step() * 100 / 244));
        // During the transfer every operation is disabled, Backup included.
        for (int id : kOperations)
            QVERIFY(!d.enabled(id));
        QVERIFY(QTest::qWaitFor([&] { return !popup->isVisible(); }, 10000));
        QCOMPARE(popup->step(), 244);
        QCOMPARE(popup->percentText(), QString("100%"));
        QVERIFY(d.enabled(D::Backup));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // The file starts with a 13-byte header: the version text, then the model text, padded
        // with zero bytes. The memory follows it unchanged.
        QCOMPARE(file.left(13), QByteArray("V2.2VR40-A\0\0\0", 13));
        QCOMPARE(file.mid(13), before);
        QVERIFY(prompts.messages.isEmpty());

        // The memory is overwritten before the restore, so a matching memory afterwards can only
        // come from the file.
        device()->fillMemory(40);
        prompts.openAnswer = path;
        // The log is cleared so the count below covers only the restore, which must send 244
        // frames with this prefix, one per step.
        sim->bus.clearLog();
        QCOMPARE(prompts.clickForMessage(d, D::Restore, 10000), QString("下载完成!"));
        QCOMPARE(device()->memory(), before);
        QCOMPARE(framesWith(*sim, "143e000108"), 244);
        QVERIFY(!p->popup(207)->isVisible());
    }

    // Each refused file is turned away before any frame goes out; the model check is the only case
    // that talks to the controller.
    void restoreRefusals()
    {
        auto p = open();
        PanelDriver d(p.get());
        QByteArray good("V2.2VR40-A\0\0\0", 13);
        // 61 × 4 × 128 = 31232 data bytes, which with the 13-byte header make a file the panel
        // accepts. The first two bytes are set and every other byte is filled with 0x11.
        QByteArray data(61 * 4 * 128, '\x11');
        data[0] = 100;
        data[1] = 0;
        good += data;
        const auto write = [this](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            return dir.filePath(name);
        };
        // Cancelled: nothing at all.
        d.click(D::Restore);
        // With an empty open answer the dialog counts as cancelled: one question is asked and no
        // message is shown.
        QCOMPARE(prompts.fileQuestions, 1);
        QVERIFY(prompts.messages.isEmpty());
        // One byte short of a good length gives the length-mismatch refusal.
        prompts.openAnswer = write("cut.bin", good.chopped(1));
        QCOMPARE(prompts.clickForMessage(d, D::Restore), QString("文件长度与其版本不符，文件可能已损坏!"));
        // Adding 160000 zero bytes goes past the size the panel accepts, which gives the "too
        // large" text.
        prompts.openAnswer = write("big.bin", good + QByteArray(160000, '\0'));
        QCOMPARE(prompts.clickForMessage(d, D::Restore), QString("文件过大，不是控制器的备份文件!"));
        // Twelve bytes are fewer than the header, which gives the "incomplete" refusal.
        prompts.openAnswer = write("head.bin", good.left(12));
        QCOMPARE(prompts.clickForMessage(d, D::Restore), QString("文件不完整，不是控制器的备份文件!"));
        QVERIFY(sim->framesHex().isEmpty());
        // Another model: asked who it is, then left alone without a word.
        device()->setModelText("VR40-B");
        prompts.openAnswer = write("good.bin", good);
        prompts.messages.clear();
        // The restore reads the controller's identity, and that reply now names another model, so
        // the panel stops without a message.
        QVERIFY(d.clickAndSettle(D::Restore, 5000));
        QCOMPARE(prompts.messages, QStringList());
        QCOMPARE(framesWith(*sim, "143e000108"), 0);
        // Two frames are logged, both identity reads, and none of them carries the restore prefix.
        QCOMPARE(sim->framesHex().size(), 2);
    }

    // This simulator is set up so that a backup fails after its first block (see the comment
    // below).
    void backupFailures()
    {
        startSim("e=5000");
        auto p = open();
        PanelDriver d(p.get());
        // The file is asked for first: cancelled, nothing is read.
        d.click(D::Backup);
        QCOMPARE(prompts.fileQuestions, 1);
        // The wait lets any stray frame arrive before the log is checked for emptiness.
        QTest::qWait(100);
        QVERIFY(sim->framesHex().isEmpty());
        QVERIFY(prompts.messages.isEmpty());
        prompts.saveAnswer = dir.filePath("never.bin");
        // More blocks than the memory holds: stopped after the first block, nothing saved.
        QCOMPARE(prompts.clickForMessage(d, D::Backup), QString("读取出错!"));
        // Exactly one frame with this prefix went out, and no file was created for the failed
        // read.
        QCOMPARE(framesWith(*sim, "143e000107"), 1);
        QVERIFY(!QFile::exists(dir.filePath("never.bin")));
        QVERIFY(!p->popup(207)->isVisible());
        // No codes at all (E = 0): a file of its header alone would restore nothing.
        device()->fillMemory(0);
        sim->bus.clearLog();
        QCOMPARE(prompts.clickForMessage(d, D::Backup), QString("读取出错!"));
        QCOMPARE(framesWith(*sim, "143e000107"), 1);
        QVERIFY(!QFile::exists(dir.filePath("never.bin")));
        // A failed identity: nothing read.
        sim->bus.clearLog();
        sim->bus.addFault("vr40", 1, {FaultKind::WrongCheck});
        QCOMPARE(prompts.clickForMessage(d, D::Backup), QString("读取出错!"));
        // The identity read fails, so no block frame is sent at all.
        QCOMPARE(framesWith(*sim, "143e000107"), 0);
        sim->bus.clearFaults();
        // A folder that cannot be written is told before anything is read.
        device()->fillMemory(32);
        sim->bus.clearLog();
        prompts.saveAnswer = dir.filePath("no-such-dir/x.bin");
        // The clock checks that the unwritable folder is reported straight away, not after a read
        // (under 500 ms against an 8 s limit).
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(prompts.clickForMessage(d, D::Backup, 8000), QString("保存文件失败!"));
        QVERIFY(clock.elapsed() < 500);
        QTest::qWait(100);
        QVERIFY(sim->framesHex().isEmpty());
        // After the refusal Backup is enabled again, so the panel has not been left in a busy
        // state.
        QVERIFY(d.enabled(D::Backup));
        prompts.saveAnswer = dir.filePath("x.bin");
        d.typePort(dir.filePath("nothing-here"));
        QCOMPARE(prompts.clickForMessage(d, D::Backup), QString("打开串口失败，没有发现此串口或此串口被占用"));
    }

    // The popup's stop, and the close, end the transfer at the next block.
    void stopAndClose()
    {
        // A simulator option string of its own; the tests below wait for the popup's step to move
        // before stopping.
        startSim("e=100:blockms=20");
        auto p = open();
        PanelDriver d(p.get());
        prompts.saveAnswer = dir.filePath("stopped.bin");
        d.click(D::Backup);
        CBusyDlg *popup = p->popup(207);
        QVERIFY(QTest::qWaitFor([&] { return popup->step() > 5; }, 5000));
        // Clicking stop hides the popup and enables Backup again without waiting for the transfer
        // to wind down.
        QTest::mouseClick(popup->stopButton(), Qt::LeftButton);
        QVERIFY(!popup->isVisible());
        QVERIFY(d.enabled(D::Backup));
        const int sent = framesWith(*sim, "143e000107");
        QTest::qWait(200);
        // At most one more block frame may follow the stop, a frame that was already under way.
        QVERIFY(framesWith(*sim, "143e000107") <= sent + 1);
        QCOMPARE(prompts.fileQuestions, 1);
        // A stopped backup saves nothing, even though a file name was given.
        QVERIFY(!QFile::exists(dir.filePath("stopped.bin")));

        // The same popup is used again, so its step is reset and has to pass 5 again before the
        // close.
        d.click(D::Backup);
        QVERIFY(QTest::qWaitFor([&] { return popup->step() > 5; }, 5000));
        p->close();
        QVERIFY(!popup->isVisible());
        const int atClose = framesWith(*sim, "143e000107");
        QTest::qWait(200);
        QVERIFY(framesWith(*sim, "143e000107") <= atClose + 1);
        // Each backup asks for a file again, so the question count is now 2.
        QCOMPARE(prompts.fileQuestions, 2);
        QVERIFY(!QFile::exists(dir.filePath("stopped.bin")));
    }

    // A write that breaks off, or is stopped, says how many blocks reached the controller:
    // its memory is part old, part new.
    void restoreBrokenOff_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("wrong check") << false;
        QTest::newRow("stopped") << true;
    }
    void restoreBrokenOff()
    {
        QFETCH(bool, stop);
        // The file is written here and the option string is passed to the simulator; the restore
        // is then broken off once its popup step passes 10.
        startSim("e=100:blockms=10");
        auto p = open();
        PanelDriver d(p.get());
        const QString path = dir.filePath("broken.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is built as in restoreRefusals (the same length, first two bytes and
            // header), but filled with 0x22.
            QByteArray data(61 * 4 * 128, '\x22');
            data[0] = 100;
            data[1] = 0;
            f.write(QByteArray("V2.2VR40-A\0\0\0", 13) + data);
        }
        prompts.openAnswer = path;
        d.click(D::Restore);
        CBusyDlg *popup = p->popup(207);
        QVERIFY(QTest::qWaitFor([&] { return popup->step() > 10; }, 5000));
        // Messages are cleared so that prompts.last() is the report of the break-off.
        prompts.messages.clear();
        if (stop)
            QTest::mouseClick(popup->stopButton(), Qt::LeftButton);
        else
            sim->bus.addFault("vr40", 1, {FaultKind::WrongCheck});
        QVERIFY(QTest::qWaitFor([&] { return !prompts.messages.isEmpty(); }, 5000));
        // A wrong check puts the read error before the count. A stop gives the count on its own,
        // out of 244 blocks.
        const QRegularExpression told(stop ? "^已写入(\\d+)/244块$" : "^读取出错!\n已写入(\\d+)/244块$");
        const QRegularExpressionMatch m = told.match(prompts.last());
        QVERIFY2(m.hasMatch(), qPrintable(prompts.last()));
        const int written = m.captured(1).toInt();
        QVERIFY(written >= 10);
        // Every block told was answered well; a stopped write may have one more under way.
        QTest::qWait(100);
        const int sent = framesWith(*sim, "143e000108");
        // Under a fault the frame that got the spoilt reply is sent but not counted, so sent =
        // written + 1. For example, 37 sent means 36 told. A stop allows sent − written ≤ 1.
        QVERIFY2(stop ? sent - written <= 1 : sent == written + 1,
                 qPrintable(QString("%1 sent, %2 told").arg(sent).arg(written)));
        QVERIFY(!popup->isVisible());
        QVERIFY(d.enabled(D::Restore));
    }
};

QTEST_MAIN(TestVr40Panel)
#include "tst_vr40panel.moc"
