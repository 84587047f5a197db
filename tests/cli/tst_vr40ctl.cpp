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

#include <csignal>

#include <signal.h>
#include <sys/stat.h>

using vlm::sim::Vr40Device;

namespace {
struct Run
{
    int exitCode = -1;
    QJsonObject out;
    QByteArray err;
};

Run ctl(const SimFixture &sim, const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json", "--port", sim.port()} + args);
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
    r.err = p.readAllStandardError();
    return r;
}
}  // namespace

class TestVr40Ctl : public QObject
{
    Q_OBJECT
private slots:
    void verbs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value");  // key=value, or empty
        QTest::addColumn<QStringList>("frames");
        const QString no;
        QTest::newRow("vr40 code send cool 16") << QStringList{"--addr", "1", "vr40", "code", "send", "cool", "16"} << 0
                                                << "发码成功!!!" << no << QStringList{"7e000100080009"};
        QTest::newRow("vr40 code learn off") << QStringList{"--addr", "1", "vr40", "code", "learn", "off"} << 0
                                             << "开始学习!!!" << no << QStringList{"7e000101000002"};
        QTest::newRow("vr40 code send cool, no TEMP") << QStringList{"--addr", "1", "vr40", "code", "send", "cool"} << 2
                                                      << "开机码需要温度（16..30）" << no << QStringList{};
        QTest::newRow("vr40 autostart on") << QStringList{"--addr", "1", "vr40", "autostart", "on"} << 0
                                           << "设置操作成功!" << "state=开" << QStringList{"143e0001050002 0001ffb8"};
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
    void verbs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, value);
        QFETCH(QStringList, frames);
        SimFixture sim{{"vr40", 1, 9600}, {"vr40nx", 2, 9600}, {"vr40n", 3, 9600}};
        QVERIFY(sim.ok());
        sim.bus.device<vlm::sim::Vr40nxDevice>("vr40nx", 2)->setState(0, 0x5B);
        const Run r = ctl(sim, args);
        QCOMPARE(r.exitCode, exitCode);
        if (!message.isEmpty())
            QCOMPARE(r.out.value("message").toString(), message);
        if (!value.isEmpty())
            QCOMPARE(r.out.value("values").toObject().value(value.section('=', 0, 0)).toString(), value.section('=', 1));
        QTest::qWait(50);
        QCOMPARE(sim.framesHex(), frames.replaceInStrings(" ", ""));
    }

    void backupAndRestore()
    {
        SimFixture sim{{"vr40", 1, 9600, "e=100"}};
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr40Device>("vr40", 1);
        const QByteArray before = dev->memory();
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        Run r = ctl(sim, {"vr40", "backup", path, "--pause", "0"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.value("values").toObject().value("blocks").toString(), QString("4"));
        const QList<QByteArray> progress = r.err.trimmed().split('\n');
        QCOMPARE(progress.size(), 245);
        QCOMPARE(progress.first(), QByteArray("0/244 0%"));
        QCOMPARE(progress.last(), QByteArray("244/244 100%"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QCOMPARE(file.mid(13), before);

        dev->fillMemory(40);
        r = ctl(sim, {"vr40", "restore", path, "--pause", "0"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.value("message").toString(), QString("下载完成!"));
        QCOMPARE(dev->memory(), before);

        // A truncated file: refused, nothing sent.
        QFile cut(dir.filePath("cut.bin"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(file.chopped(5));
        cut.close();
        sim.bus.clearLog();
        r = ctl(sim, {"vr40", "restore", cut.fileName()});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), QString("文件长度与其版本不符，文件可能已损坏!"));
        QTest::qWait(50);
        QVERIFY(sim.framesHex().isEmpty());

        // A FIFO as the file: refused at once with the panel's text (reading it would wait
        // for a writer for ever), nothing sent.
        const QString fifo = dir.filePath("fifo.bin");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QElapsedTimer t;
        t.start();
        r = ctl(sim, {"vr40", "restore", fifo});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out.value("message").toString(), QString("打开文件失败!"));
        QVERIFY(t.elapsed() < 5000);
        QTest::qWait(50);
        QVERIFY(sim.framesHex().isEmpty());
    }

    // A backup stopped by SIGINT ends at the block on the line, writes no file and says
    // how far it came.
    void backupInterrupted()
    {
        SimFixture sim{{"vr40", 1, 9600, "e=100:blockms=20"}};
        QVERIFY(sim.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("codes.bin");
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"),
                {"--json", "--port", sim.port(), "vr40", "backup", path, "--pause", "0"});
        QVERIFY(p.waitForStarted());
        QVERIFY(sim.bus.waitForFrames(20, 10000) >= 20);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
        QCOMPARE(o.value("status").toString(), QString("failed"));
        QCOMPARE(o.value("message").toString(), QString("已中断"));
        const QJsonObject v = o.value("values").toObject();
        QCOMPARE(v.value("blocks_total").toString(), QString("244"));
        QVERIFY(v.value("blocks_read").toString().toInt() >= 18);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestVr40Ctl)
#include "tst_vr40ctl.moc"
