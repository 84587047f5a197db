// The EM20's verbs as a script sees them, against the simulated meter on a real
// pseudo-terminal: exit code, message, values and the frames sent; refusals (a CT ratio
// off the steps, factory verbs without the right access code, a verb the model lacks)
// send nothing.
#include "support/simfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using vlm::sim::Em20Device;

// Each data row starts the real vlmctl program against a fresh simulated EM20, so a row's exit
// code, JSON message and logged frames cannot be affected by another row.
class TestEm20Ctl : public QObject
{
    Q_OBJECT
private slots:
    // Columns: the words after the model, the exit code, the exact JSON message, one key=value to
    // check (or empty to skip), and the hex frames the bus logged in order. An empty frame list
    // means the input was refused before the port was used.
    void verbs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value");  // key=value, or empty
        QTest::addColumn<QStringList>("frames");
        // `no` is an empty string. As a message it requires an empty JSON message; as a value it
        // skips the value check.
        const QString no;
        QTest::newRow("read") << QStringList{"read"} << 0 << no << "voltage=220.5"
                              << QStringList{"01040000000bb1cd"};
        QTest::newRow("read-settings") << QStringList{"read-settings"} << 0 << no << "ct_ratio=5"
                                       << QStringList{"0103001a0002e5cc"};
        QTest::newRow("version") << QStringList{"version"} << 0 << no << "version=Ver1.0"
                                 << QStringList{"0103001e0001e40c"};
        QTest::newRow("set-ct 150") << QStringList{"set-ct", "150"} << 0 << "设置一次电流比成功!!!" << no
                                    << QStringList{"0106001a00962863"};
        // 7 lies inside 5..300 but is not a multiple of 5, so it gets the same range text with
        // exit 2 and no frame.
        QTest::newRow("set-ct 7") << QStringList{"set-ct", "7"} << 2 << "输入数据的范围是5~300之间的5的整数倍" << no
                                  << QStringList{};
        QTest::newRow("set-baud 19200") << QStringList{"set-baud", "19200"} << 0 << "设置波特率成功!!!" << no
                                        << QStringList{"010600184b003f3d"};
        QTest::newRow("clear-cycles") << QStringList{"clear-cycles"} << 0 << "清零成功!!!" << no
                                      << QStringList{"0106001c0000480c"};
        // Exit 2 with no frame: a factory verb is refused without --code, and also with a wrong
        // code (next row), before anything is sent.
        QTest::newRow("lock without code") << QStringList{"lock"} << 2 << "lock needs --code" << no << QStringList{};
        QTest::newRow("lock, wrong code") << QStringList{"lock", "--code", "407216"} << 2 << "密码错误!" << no
                                          << QStringList{};
        QTest::newRow("calibrate") << QStringList{"calibrate", "--code", "407215"} << 0 << "校准成功!" << no
                                   << QStringList{"01410022aa552350"};
        QTest::newRow("reset-energy: not this model") << QStringList{"reset-energy"} << 2
                                                      << "em20 has no verb reset-energy" << no << QStringList{};
    }
    void verbs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, value);
        QFETCH(QStringList, frames);
        // Device spec: model em20 at address 1, 9600 baud. These match vlmctl's defaults for this
        // model, so the rows give neither --addr nor --baud.
        SimFixture sim{{"em20", 1, 9600}};
        QVERIFY(sim.ok());
        // 2205 is what the "read" row gets back as voltage=220.5.
        sim.bus.device<Em20Device>("em20", 1)->setMeasurements({2205});
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json", "--port", sim.port(), "em20"} + args);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), exitCode);
        // Only the first stdout line is parsed. Output that is not JSON yields an empty object, so
        // the message comparison then fails against the expected text.
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
        QCOMPARE(o.value("message").toString(), message);
        // "voltage=220.5" splits at its first '=' into the key "voltage" and the text "220.5",
        // which is compared with the JSON value as a string.
        if (!value.isEmpty())
            QCOMPARE(o.value("values").toObject().value(value.section('=', 0, 0)).toString(), value.section('=', 1));
        // Runs the event loop for 50 ms so the simulated bus has logged every frame before the
        // comparison.
        QTest::qWait(50);
        QCOMPARE(sim.framesHex(), frames);
    }
};

QTEST_GUILESS_MAIN(TestEm20Ctl)
#include "tst_em20ctl.moc"
