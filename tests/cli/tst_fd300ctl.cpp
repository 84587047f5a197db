// The FD300's verbs as a script sees them, against the simulated monitor: exit code,
// message, values, rows and the frames sent; refusals send nothing. And the simulator
// program's power cycle, after which a new rate takes effect.
#include "support/simfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

using vlm::sim::Fd300Device;

namespace {
// Runs VLMCTL with --json first and returns the first stdout line as an object. After 15 s without
// exit it returns an empty object and leaves *exitCode alone, which is why callers set it to -1
// beforehand.
QJsonObject runCtl(const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json"} + args);
    if (!p.waitForFinished(15000))
        return {};
    *exitCode = p.exitCode();
    return QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
}
}  // namespace

class TestFd300Ctl : public QObject
{
    Q_OBJECT
private slots:
    // Like the EM20 rows, except `values` holds several space-separated key=value pairs, compared
    // as one string in the order given.
    void verbs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("values");  // key=value ..., or empty
        QTest::addColumn<QStringList>("frames");
        const QString no;
        // Two requests, one per channel. The values come from setStates() in verbs(): 356 there
        // reads back as position_b=3.56, while position_a comes back empty.
        QTest::newRow("status") << QStringList{"status"} << 0 << no
                                << "state_b=1 position_b=3.56 state_a=2 position_a="
                                << QStringList{"000440020001841b", "000440040001641a"};
        QTest::newRow("read-resistivity b") << QStringList{"read-resistivity", "b"} << 0 << no << "resistivity=30"
                                            << QStringList{"0003600600017bda"};
        // The channel letter and the value are separate words; A with 200 sends one write frame.
        QTest::newRow("set-resistivity A 200") << QStringList{"set-resistivity", "A", "200"} << 0
                                               << "设置A感应线电阻率成功!!!" << no
                                               << QStringList{"00066004000100c88e3d"};
        // 300 is above the 0..255 range, so the row is refused (exit 2) and nothing goes out.
        QTest::newRow("set-resistivity A 300") << QStringList{"set-resistivity", "A", "300"} << 2
                                               << "电阻率范围是0~255,请重新输入!!!" << no << QStringList{};
        QTest::newRow("set-clock") << QStringList{"set-clock", "2030", "1", "2", "3", "4", "5"} << 0
                                   << "设置时间成功!!!" << no
                                   << QStringList{"0010601000042030010203040005b89d"};
        // A year of 10000 and, in the next row, a month of 13 each get their own panel text. Both
        // are refused before the port opens.
        QTest::newRow("set-clock year 10000") << QStringList{"set-clock", "10000", "1", "2", "3", "4", "5"} << 2
                                              << "输入年份错误，请重新输入!!!" << no << QStringList{};
        QTest::newRow("set-clock month 13") << QStringList{"set-clock", "2030", "13", "2", "3", "4", "5"} << 2
                                            << "输入月份错误，请重新输入!!!" << no << QStringList{};
        QTest::newRow("log-count") << QStringList{"log-count"} << 0 << no << "count=27"
                                   << QStringList{"00034010000191de"};
        // Exit 1 with one frame: the calibration request went out and the exchange failed. This
        // differs from a refusal, which sends nothing.
        QTest::newRow("zero-cal A, broken line") << QStringList{"zero-cal", "A"} << 1 << "校准失败!" << no
                                    << QStringList{"000440080001a419"};
        QTest::newRow("zero-cal B, leaking line") << QStringList{"zero-cal", "B"} << 1 << "校准失败!" << no
                                                 << QStringList{"000440090001f5d9"};
        QTest::newRow("set-address 7") << QStringList{"set-address", "7"} << 0 << "设置地址成功!!!" << no
                                       << QStringList{"00068001000100071409"};
        // The success text says the rate applies after power-up. powerCycleSignal() shows that the
        // simulator keeps answering at the old rate until then.
        QTest::newRow("set-baud 38400") << QStringList{"set-baud", "38400"} << 0
                                        << "设置波特率成功，重新上电生效!!!" << no
                                        << QStringList{"000680000001960007ab"};
        // 1200 is not among the listed rates; the message names the whole list.
        QTest::newRow("set-baud 1200") << QStringList{"set-baud", "1200"} << 2
                                       << "set-baud 必须是以下之一：2400, 4800, 9600, 19200, 38400" << no << QStringList{};
        QTest::newRow("clear-log") << QStringList{"clear-log"} << 0 << "清除日志成功!!!" << no
                                   << QStringList{"0006401000015dde"};
    }
    void verbs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, values);
        QFETCH(QStringList, frames);
        // A fresh device per row at address 0, 9600. "quiet:log=27" sets the log size that
        // log-count and read-log report.
        SimFixture sim{{"fd300", 0, 9600, "quiet:log=27"}};
        QVERIFY(sim.ok());
        sim.bus.device<Fd300Device>("fd300", 0)->setStates(2, 1, 0, 356);
        int code = -1;
        const QJsonObject o = runCtl(QStringList{"--port", sim.port(), "fd300"} + args, &code);
        QCOMPARE(code, exitCode);
        QCOMPARE(o.value("message").toString(), message);
        // The expected pairs are rebuilt from the JSON with the expected keys in the same order. A
        // missing key shows as "key=" in the joined string, e.g. "count=" instead of "count=27".
        if (!values.isEmpty()) {
            QStringList pairs;
            const QJsonObject v = o.value("values").toObject();
            for (const QString &key : values.split(' '))
                pairs << key.section('=', 0, 0) + '=' + v.value(key.section('=', 0, 0)).toString();
            QCOMPARE(pairs.join(' '), values);
        }
        // Gives the bus 50 ms of event processing so every frame is logged before framesHex() is
        // read.
        QTest::qWait(50);
        QCOMPARE(sim.framesHex(), frames);
    }

    // The whole log in two blocks, as rows; a count reported above 40: the 40 that can be
    // read, a message, and exit 1.
    void readLog()
    {
        SimFixture sim{{"fd300", 0, 9600, "quiet:log=27"}};
        QVERIFY(sim.ok());
        int code = -1;
        QJsonObject o = runCtl({"--port", sim.port(), "fd300", "read-log"}, &code);
        QCOMPARE(code, 0);
        const QJsonArray rows = o.value("rows").toArray();
        // All 27 entries come back as rows; the last row's fields are checked as compact JSON in
        // key order.
        QCOMPARE(rows.size(), 27);
        QCOMPARE(QString::fromUtf8(QJsonDocument(rows.at(26).toObject()).toJson(QJsonDocument::Compact)),
                 QString(R"({"channel":"B","kind":"断线","number":"26","position":"","time":"2024-3-2 0:7"})"));
        QCOMPARE(o.value("values").toObject().value("count").toString(), QString("27"));
        // Three frames for the 27-entry log.
        QCOMPARE(sim.framesHex().size(), 3);

        // The same simulated log, now claiming 41 entries: the program still reads only its two
        // blocks (40 rows) and reports failure with exit 1.
        sim.bus.device<Fd300Device>("fd300", 0)->setReportedCount(41);
        o = runCtl({"--port", sim.port(), "fd300", "read-log"}, &code);
        QCOMPARE(code, 1);
        QCOMPARE(o.value("status").toString(), QString("failed"));
        QCOMPARE(o.value("message").toString(), QString("设备报告41条日志，只能读取前40条"));
        QCOMPARE(o.value("rows").toArray().size(), 40);  // the two blocks' worth
        QCOMPARE(o.value("values").toObject().value("count").toString(), QString("41"));
        // Cumulative over both runs: three more frames, so a count above 40 costs no more requests
        // than 27 did.
        QCOMPARE(sim.framesHex().size(), 6);
    }

    // vlmsim takes a new rate at once but answers at it only after SIGUSR1.
    void powerCycleSignal()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("sim");
        QProcess sim;
        // The separate simulator program, with unit fd300 at address 4, 9600, exposed under a link
        // path in a temporary folder. Its first stdout line names that path.
        sim.start(qEnvironmentVariable("VLMSIM"), {"fd300:4:9600:quiet", "--link", link});
        QVERIFY(sim.waitForReadyRead(5000));
        QCOMPARE(sim.readLine(), ("PORT " + link + "\n").toUtf8());
        int code = -1;
        // Changes the rate to 19200. The next log-count at the default 9600 still succeeds,
        // because the change waits for a power cycle.
        runCtl({"--port", link, "--addr", "4", "fd300", "set-baud", "19200"}, &code);
        QCOMPARE(code, 0);
        runCtl({"--port", link, "--addr", "4", "fd300", "log-count"}, &code);
        QCOMPARE(code, 0);
        ::kill(pid_t(sim.processId()), SIGUSR1);
        // SIGUSR1 makes the simulator power-cycle; the test waits up to 3 s for its "power cycled"
        // text on stderr.
        QVERIFY(QTest::qWaitFor([&] { return sim.readAllStandardError().contains("power cycled"); }, 3000));
        runCtl({"--port", link, "--addr", "4", "fd300", "log-count"}, &code);
        // After the cycle, a request at the default 9600 fails (exit 1), and one with --baud 19200
        // succeeds.
        QCOMPARE(code, 1);
        runCtl({"--port", link, "--addr", "4", "--baud", "19200", "fd300", "log-count"}, &code);
        QCOMPARE(code, 0);
        // A terminated simulator must still exit normally with code 0.
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFd300Ctl)
#include "tst_fd300ctl.moc"
