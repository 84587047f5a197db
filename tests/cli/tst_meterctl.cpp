// The meters' verbs as a script sees them, against the simulated meters on a real
// pseudo-terminal: exit code, message, values and the frames sent; refusals (a CT ratio
// off the steps, factory verbs without the right access code, a verb the model lacks)
// send nothing.
#include "support/simfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using vlm::sim::MeterSimDevice;

// Table-driven like the single-model EM20 test, but the model word is a column, so one verbs()
// body serves em20, em45, em45b, em60 and em72.
class TestMeterCtl : public QObject
{
    Q_OBJECT
private slots:
    // Columns: model word, the words after it, exit code, exact JSON message, one key=value or
    // empty, and the logged hex frames; an empty frame list means refused before sending.
    void verbs_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value");  // key=value, or empty
        QTest::addColumn<QStringList>("frames");
        const QString no;
        // Starts a row and fills in its model column. Returning the QTestData reference lets each
        // row chain the remaining columns after it.
        const auto row = [](const char *name, const char *model) -> QTestData & { return QTest::newRow(name) << QString(model); };
        row("em20 read", "em20") << QStringList{"read"} << 0 << no << "voltage=220.5" << QStringList{"01040000000bb1cd"};
        row("em20 read-settings", "em20") << QStringList{"read-settings"} << 0 << no << "ct_ratio=5"
                                          << QStringList{"0103001a0002e5cc"};
        row("em20 version", "em20") << QStringList{"version"} << 0 << no << "version=Ver1.0"
                                    << QStringList{"0103001e0001e40c"};
        row("em20 set-ct 150", "em20") << QStringList{"set-ct", "150"} << 0 << "设置一次电流比成功!!!" << no
                                       << QStringList{"0106001a00962863"};
        // 7 is refused with the multiple-of-5 text and no frame, the same as a value outside
        // 5..300.
        row("em20 set-ct 7", "em20") << QStringList{"set-ct", "7"} << 2 << "输入数据的范围是5~300之间的5的整数倍" << no
                                     << QStringList{};
        row("em20 set-baud 19200", "em20") << QStringList{"set-baud", "19200"} << 0 << "设置波特率成功!!!" << no
                                           << QStringList{"010600184b003f3d"};
        row("em20 clear-cycles", "em20") << QStringList{"clear-cycles"} << 0 << "清零成功!!!" << no
                                         << QStringList{"0106001c0000480c"};
        row("em20 lock without code", "em20") << QStringList{"lock"} << 2 << "lock 需要 --code" << no
                                              << QStringList{};
        row("em20 lock, wrong code", "em20") << QStringList{"lock", "--code", "407216"} << 2 << "密码错误!" << no
                                             << QStringList{};
        row("em20 calibrate", "em20") << QStringList{"calibrate", "--code", "407215"} << 0 << "校准成功!" << no
                                      << QStringList{"01410022aa552350"};
        // A verb the model lacks is refused (exit 2) and named in the message together with the
        // model word.
        row("em20 reset-energy: not this model", "em20") << QStringList{"reset-energy"} << 2
                                                         << "em20 没有命令 reset-energy" << no << QStringList{};
        row("em45b read", "em45b") << QStringList{"read"} << 0 << no << "a_voltage=220.5"
                                   << QStringList{"010400000014f005"};
        // em45b and em45 share one display name in the model list, but their clear-energy frames
        // differ, as these two rows' names state.
        row("em45b clear-energy at 0x32", "em45b") << QStringList{"clear-energy"} << 0 << "清零成功!!!" << no
                                                   << QStringList{"0106003200002805"};
        row("em45b set-password: not this model", "em45b") << QStringList{"set-password", "1"} << 2
                                                           << "em45b 没有命令 set-password" << no << QStringList{};
        row("em45 clear-energy at 0x30", "em45") << QStringList{"clear-energy"} << 0 << "清零成功!!!" << no
                                                 << QStringList{"01060030000089c5"};
        // 65535 is accepted as a password and goes out in one write frame.
        row("em45 set-password 65535", "em45") << QStringList{"set-password", "65535"} << 0 << "设置密码成功!!!" << no
                                               << QStringList{"01060032ffff29b5"};
        // em60's panel default address is 0, but the simulated unit sits at 1, so these rows pass
        // --addr 1.
        row("em60 read-cycles", "em60") << QStringList{"--addr", "1", "read-cycles"} << 0 << no << "cycle8=0"
                                        << QStringList{"010300260004a5c2"};
        row("em60 reset-energy", "em60") << QStringList{"--addr", "1", "reset-energy"} << 0 << "清零电度成功!!!" << no
                                         << QStringList{"0106002e0000e9c3"};
        row("em60 lock: not this model", "em60") << QStringList{"lock", "--code", "407215"} << 2
                                                 << "em60 没有命令 lock" << no << QStringList{};
        // For em72, read-settings is checked through its version value.
        row("em72 read-settings", "em72") << QStringList{"read-settings"} << 0 << no << "version=Ver1.0"
                                          << QStringList{"0103002e000365c2"};
        row("em72 read", "em72") << QStringList{"read"} << 0 << no << "a_voltage=220.5"
                                 << QStringList{"01040000001531c5"};
        row("em72 calibrate without code", "em72") << QStringList{"calibrate"} << 2 << "calibrate 需要 --code" << no
                                                   << QStringList{};
        // A code that is not a number gets the wrong-code text, not a needs-a-number text.
        row("em45 unlock, wrong code", "em45") << QStringList{"unlock", "--code", "x"} << 2 << "密码错误!" << no
                                               << QStringList{};
    }
    void verbs()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, value);
        QFETCH(QStringList, frames);
        // One simulated unit of the row's model at address 1, 9600.
        SimFixture sim{{model.toLatin1().constData(), 1, 9600}};
        QVERIFY(sim.ok());
        // Sets the value that the read rows get back as 220.5.
        sim.bus.device<MeterSimDevice>(model, 1)->setMeasurements({2205});
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json", "--port", sim.port(), model} + args);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), exitCode);
        // Only the first stdout line is parsed; anything that is not a JSON object gives an empty
        // object.
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object();
        QCOMPARE(o.value("message").toString(), message);
        // "a_voltage=220.5" is split at the first '=': the key is looked up in "values" and
        // compared as text.
        if (!value.isEmpty())
            QCOMPARE(o.value("values").toObject().value(value.section('=', 0, 0)).toString(), value.section('=', 1));
        // Lets the bus log late frames before they are compared.
        QTest::qWait(50);
        QCOMPARE(sim.framesHex(), frames);
    }
};

QTEST_GUILESS_MAIN(TestMeterCtl)
#include "tst_meterctl.moc"
