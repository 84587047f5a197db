// The VR40 family's verbs as a script sees them, against the simulated controllers on a
// real pseudo-terminal: exit code, message, values and the frames sent; the code memory to
// a file and back with its progress on standard error; files and input that cannot be
// right are refused before anything is sent.
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using vlm::sim::FaultKind;
#include <csignal>

#include <signal.h>
#include <sys/stat.h>

using vlm::sim::Vr40Device;

namespace {
// Outcome of one vlmctl run; the defaults stay in place when the process does not finish in time,
// so every later comparison then fails.
struct Run
{
    // Stays -1 when the process did not finish within the wait.
    int exitCode = -1;
    // Only the first line of standard output, parsed as a JSON object; it is empty if that line is
    // not an object.
    QJsonObject out;
    // Standard error as is, where the tests read the progress lines.
    QByteArray err;
};

// Blocks for up to 30 seconds; if the process did not start (for example when VLMCTL is unset) or
// is still running, the wait returns false and the default Run comes back.
Run finish(QProcess &p)
{
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitCode();
    // Any output after the first newline is ignored, so only the JSON result line counts.
    r.out = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
    r.err = p.readAllStandardError();
    return r;
}

// Runs the program named by the VLMCTL environment variable with --json and --port PORT ahead of
// the test's own arguments, then waits via finish.
Run ctlOn(const QString &port, const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json", "--port", port} + args);
    return finish(p);
}

Run ctl(const SimFixture &sim, const QStringList &args) { return ctlOn(sim.port(), args); }

// Counts logged frames whose hex text starts with prefix, so a test can see whether, and how
// often, a given kind of frame went out.
int framesWith(const SimFixture &sim, const char *prefix)
{
    int n = 0;
    for (const QString &f : sim.framesHex())
        n += f.startsWith(QLatin1String(prefix)) ? 1 : 0;
    return n;
}
}  // namespace

class TestVr40Ctl : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives arguments, expected exit code, message, one key=value pair from the values
    // object, and the exact frames on the line. An empty message or value skips that check, and an
    // empty frame list means the input was refused before anything was sent.
    void verbs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value");  // key=value, or empty
        QTest::addColumn<QStringList>("frames");
        // Shared empty string for the columns a row leaves unchecked.
        const QString no;
        QTest::newRow("vr40 code send cool 16") << QStringList{"--addr", "1", "vr40", "code", "send", "cool", "16"} << 0
                                                << "发码成功!!!" << no << QStringList{"7e000100080009"};
        QTest::newRow("vr40 code learn off") << QStringList{"--addr", "1", "vr40", "code", "learn", "off"} << 0
                                             << "开始学习!!!" << no << QStringList{"7e000101000002"};
        // Refused with exit code 2 and no frame sent, because the temperature is missing.
        QTest::newRow("vr40 code send cool, no TEMP") << QStringList{"--addr", "1", "vr40", "code", "send", "cool"} << 2
                                                      << "开机码需要温度（16..30）" << no << QStringList{};
        QTest::newRow("vr40 autostart on") << QStringList{"--addr", "1", "vr40", "autostart", "on"} << 0
                                           << "设置操作成功!" << "state=开" << QStringList{"143e0001050002 0001ffb8"};
        // Refused with exit code 2 and no frame; neither message nor value is checked.
        QTest::newRow("vr40 set-address 300") << QStringList{"--addr", "1", "vr40", "set-address", "300"} << 2 << no
                                              << no << QStringList{};
        QTest::newRow("vr40nx pulse 2 255") << QStringList{"--addr", "2", "--baud", "9600", "vr40nx", "pulse", "2", "255"} << 0
                                            << "脉冲控制成功!!!" << no << QStringList{"7e00020021ff22"};
        QTest::newRow("vr40nx level 1 on") << QStringList{"--addr", "2", "--baud", "9600", "vr40nx", "level", "1", "on"} << 0
                                           << "电平控制成功!!!" << no << QStringList{"7e000200100113"};
        QTest::newRow("vr40nx state 1") << QStringList{"--addr", "2", "--baud", "9600", "vr40nx", "state", "1"} << 0 << no
                                        << "state=空调1状态：自动28℃" << QStringList{"143e000203000200 00ffba"};
        QTest::newRow("vr40n autostart 0 1") << QStringList{"--addr", "3", "vr40n", "autostart", "0", "1"} << 0
                                             << "操作成功!" << no << QStringList{"143e0003050002 0001ffb6"};
        QTest::newRow("vr40n code learn 2 auto 30")
            << QStringList{"--addr", "3", "vr40n", "code", "learn", "2", "auto", "30"} << 0 << "开始学习!!!" << no
            << QStringList{"7e000301017b80"};
        QTest::newRow("vr40n version") << QStringList{"--addr", "3", "vr40n", "version"} << 0 << no << "version=V1.6"
                                       << QStringList{"143e00030400 00ffba"};
    }
    // All three controllers share one simulated bus, so any frame a row did not expect, sent to
    // any address, makes the frame comparison fail.
    void verbs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, value);
        QFETCH(QStringList, frames);
        // Every row talks to a controller on one of these three addresses; a row picks its target
        // with --addr.
        SimFixture sim{{"vr40", 1, 9600}, {"vr40nx", 2, 9600}, {"vr40n", 3, 9600}};
        QVERIFY(sim.ok());
        // Presets the state that the "vr40nx state 1" row reads back.
        sim.bus.device<vlm::sim::Vr40nxDevice>("vr40nx", 2)->setState(0, 0x5B);
        const Run r = ctl(sim, args);
        QCOMPARE(r.exitCode, exitCode);
        if (!message.isEmpty())
            QCOMPARE(r.out.value("message").toString(), message);
        if (!value.isEmpty())
            QCOMPARE(r.out.value("values").toObject().value(value.section('=', 0, 0)).toString(), value.section('=', 1));
        // Gives the simulator time to log the last frames before the log is compared.
        QTest::qWait(50);
        // Spaces in the expected frames are removed first; they only split long frames for
        // reading.
        QCOMPARE(sim.framesHex(), frames.replaceInStrings(" ", ""));
    }

    // Every backup goes back, whatever its word E (the bench's E = 32 is one block a group);
    // progress counts the blocks against the popup's count.
    void backupAndRestore_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("blocks");
        QTest::newRow("E 100") << "e=100" << 4;
        QTest::newRow("E 32") << "e=32" << 1;
    }
    void backupAndRestore()
    {
        QFETCH(QString, options);
        QFETCH(int, blocks);
        // Kept as a named local so the pointer from constData stays valid while the fixture reads
        // it.
        const QByteArray opts = options.toLatin1();
        SimFixture sim{{"vr40", 1, 9600, opts.constData()}};
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr40Device>("vr40", 1);
        // Memory before the backup; both the file body and the restored memory must match it.
        const QByteArray before = dev->memory();
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        Run r = ctl(sim, {"vr40", "backup", path, "--pause", "0"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.value("values").toObject().value("blocks").toString(), QString::number(blocks));
        // One progress line per block read plus a first "0/244 0%" line.
        const QList<QByteArray> progress = r.err.trimmed().split('\n');
        // Each block counted in the result stands for 61 reads against the 244 of the progress
        // count: E 100 gives 4 and 244 reads, E 32 gives 1 and 61.
        const int read = 61 * blocks;
        QCOMPARE(progress.size(), 1 + read);
        QCOMPARE(progress.first(), QByteArray("0/244 0%"));
        // The percentage uses read + 1. With 244 reads it is 24500/244 = 100, giving "244/244
        // 100%"; with 61 it is 6200/244 = 25, giving "61/244 25%".
        QCOMPARE(progress.last(), QString("%1/244 %2%").arg(read).arg((1 + read) * 100 / 244).toLatin1());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // The first 13 bytes of the file are a header; the rest is the controller memory byte for
        // byte.
        QCOMPARE(file.mid(13), before);

        // Zeroing the memory first proves the restore itself writes the codes back.
        dev->fillMemory(0);  // the codes forgotten
        r = ctl(sim, {"vr40", "restore", path, "--pause", "0"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.value("message").toString(), QString("下载完成!"));
        QCOMPARE(dev->memory(), before);

        // A truncated file: refused, nothing sent.
        QFile cut(dir.filePath("cut.bin"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // Dropping the last 5 bytes leaves a length that does not fit the header, so the restore
        // must fail on the file alone.
        cut.write(file.chopped(5));
        cut.close();
        // Clears the earlier runs' frames so the emptiness check below sees only this run.
        sim.bus.clearLog();
        r = ctl(sim, {"vr40", "restore", cut.fileName()});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), QString("文件长度与其版本不符，文件可能已损坏!"));
        QTest::qWait(50);
        QVERIFY(sim.framesHex().isEmpty());

        // No codes at all: nothing to back up.
        dev->fillMemory(0);
        r = ctl(sim, {"vr40", "backup", dir.filePath("empty.bin"), "--pause", "0"});
        // An all-zero memory is a read failure with exit code 1, not a refusal.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out.value("message").toString(), QString("读取出错!"));
        // A failed backup must not leave a partial file behind.
        QVERIFY(!QFile::exists(dir.filePath("empty.bin")));

        // A FIFO as the file: refused at once with the panel's text (reading it would wait
        // for a writer for ever), nothing sent.
        const QString fifo = dir.filePath("fifo.bin");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        sim.bus.clearLog();
        QElapsedTimer t;
        t.start();
        r = ctl(sim, {"vr40", "restore", fifo});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), QString("打开文件失败!"));
        // The refusal must come well before any wait on a FIFO writer would end.
        QVERIFY(t.elapsed() < 5000);
        QTest::qWait(50);
        QVERIFY(sim.framesHex().isEmpty());
    }

    // A backup whose file cannot be made is refused before the port opens: a port that is
    // not there is never reached.
    void unwritableBackupTarget()
    {
        QTemporaryDir dir;
        // One target sits in a folder that does not exist; the other is an existing directory.
        // Neither can be opened as a file for writing.
        for (const QString &target : {dir.filePath("no-such-folder/codes.bin"), dir.path()}) {
            // The port path does not exist, so a "refused" status with the save-file text shows
            // the target was checked before any port was opened.
            const Run r = ctlOn(dir.filePath("no-such-port"), {"vr40", "backup", target});
            QCOMPARE(r.exitCode, 2);
            QCOMPARE(r.out.value("status").toString(), QString("refused"));
            QCOMPARE(r.out.value("message").toString(), QString("保存文件失败!"));
        }
    }

    // The restore's refusals have one text each, in the language chosen.
    void restoreRefusals_data()
    {
        QTest::addColumn<QStringList>("lang");
        QTest::addColumn<QString>("openFailed");
        QTest::addColumn<QString>("otherModel");
        QTest::addColumn<QString>("unknownVersion");
        QTest::newRow("default") << QStringList{} << "打开文件失败!" << "文件的型号与控制器不符，未写入!"
                                 << "控制器的版本未知!";
        QTest::newRow("zh") << QStringList{"--lang", "zh"} << "打开文件失败!" << "文件的型号与控制器不符，未写入!"
                            << "控制器的版本未知!";
        QTest::newRow("en") << QStringList{"--lang", "en"} << "Failed to open file!"
                            << "The file is of another model: nothing written!" << "Unknown controller version!";
    }
    void restoreRefusals()
    {
        QFETCH(QStringList, lang);
        QFETCH(QString, openFailed);
        QFETCH(QString, otherModel);
        QFETCH(QString, unknownVersion);
        // The simulated controller reports model VR40-B, while the file written below names VR40-A
        // in its 13-byte header.
        SimFixture sim{{"vr40", 1, 9600, "model=VR40-B"}};
        QVERIFY(sim.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray data(61 * 4 * 128, '\x33');
            data[0] = 100;
            f.write(QByteArray("V2.2VR40-A\0\0\0", 13) + data);
        }
        // A missing file gives the open-failed text with exit code 2.
        Run r = ctl(sim, lang + QStringList{"vr40", "restore", dir.filePath("absent.bin")});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), openFailed);
        r = ctl(sim, lang + QStringList{"vr40", "restore", path, "--pause", "0"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), otherModel);
        // The model mismatch must stop the restore before any frame with this prefix goes out.
        QCOMPARE(framesWith(sim, "143e000108"), 0);
        auto *dev = sim.bus.device<Vr40Device>("vr40", 1);
        // With a version the program does not know, even a backup is refused, using the
        // unknown-version text.
        dev->setVersion("V3.0");
        r = ctl(sim, lang + QStringList{"vr40", "backup", dir.filePath("new.bin"), "--pause", "0"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), unknownVersion);
    }

    // A restore that breaks off says how far it got.
    void restoreBrokenOff()
    {
        // The slower blocks give the test time to inject a fault part-way through the restore.
        SimFixture sim{{"vr40", 1, 9600, "e=100:blockms=5"}};
        QVERIFY(sim.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        QCOMPARE(ctl(sim, {"vr40", "backup", path, "--pause", "0"}).exitCode, 0);
        sim.bus.clearLog();
        QProcess p;
        // Started without waiting so the fault can be added while the restore is running.
        p.start(qEnvironmentVariable("VLMCTL"), {"--json", "--port", sim.port(), "vr40", "restore", path, "--pause", "0"});
        // Waits up to 10 seconds until at least 20 frames with this prefix have been logged.
        QVERIFY(QTest::qWaitFor([&] { return framesWith(sim, "143e000108") >= 20; }, 10000));
        // From here on the controller answers with a wrong check, which ends the restore with exit
        // code 1.
        sim.bus.addFault("vr40", 1, {FaultKind::WrongCheck});
        const Run r = finish(p);
        QCOMPARE(r.exitCode, 1);
        const int sent = framesWith(sim, "143e000108");
        // The reported count is one less than the frames seen, since the frame that drew the
        // faulty reply is not counted as written.
        QCOMPARE(r.out.value("message").toString(), QString("读取出错!\n已写入%1/244块").arg(sent - 1));
    }

    // The search names the rate and address of every probe.
    void searchProgress()
    {
        SimFixture sim{{"vr40", 1, 9600}};
        QVERIFY(sim.ok());
        const Run r = ctl(sim, {"vr40", "search", "--rates", "9600"});
        QCOMPARE(r.exitCode, 0);
        // The first progress line names rate 9600 and address 0, although the controller answers
        // at address 1, as the values show.
        QCOMPARE(r.err.trimmed().split('\n').first(), QByteArray("正在搜索波特率9600地址0"));
        QCOMPARE(r.out.value("values").toObject().value("address").toString(), QString("1"));
    }

    // A backup stopped by SIGINT ends at the block on the line, writes no file and says
    // how far it came.
    void backupInterrupted()
    {
        // Blocks of 20 ms keep the backup running long enough for the signal to arrive mid-way.
        SimFixture sim{{"vr40", 1, 9600, "e=100:blockms=20"}};
        QVERIFY(sim.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"),
                {"--json", "--port", sim.port(), "vr40", "backup", path, "--pause", "0"});
        QVERIFY(p.waitForStarted());
        // Sends the signal only after at least 20 frames, so the backup is clearly under way.
        QVERIFY(sim.bus.waitForFrames(20, 10000) >= 20);
        ::kill(pid_t(p.processId()), SIGINT);
        // The program must stop within 5 seconds of SIGINT rather than finish all 244 blocks.
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
        QCOMPARE(o.value("status").toString(), QString("failed"));
        QCOMPARE(o.value("message").toString(), QString("已中断"));
        const QJsonObject v = o.value("values").toObject();
        QCOMPARE(v.value("blocks_total").toString(), QString("244"));
        // At least 18 blocks read against the 20 or more frames seen, leaving room for blocks
        // still on the line when the signal arrived.
        QVERIFY(v.value("blocks_read").toString().toInt() >= 18);
        // An interrupted backup writes no partial file.
        QVERIFY(!QFile::exists(path));
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestVr40Ctl)
#include "tst_vr40ctl.moc"
