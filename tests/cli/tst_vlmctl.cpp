// The vlmctl program run as a script would run it: the real binary, its exit code and
// its output, against simulated devices on a real pseudo-terminal.
#include "link/comport.h"
#include "version.h"
#include "support/simfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>

using namespace vlm::sim;

namespace {

// The environment variable wins. Otherwise the file is taken from the folder above the test
// binary, e.g. <testdir>/../vlmctl.
QString program(const char *envName, const char *fileName)
{
    const QString fromEnv = qEnvironmentVariable(envName);
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Run by hand from the build tree: the programs sit one folder up.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + QLatin1String(fileName);
}

QString ctlPath() { return program("VLMCTL", "vlmctl"); }
QString simPath() { return program("VLMSIM", "vlmsim"); }

// The defaults (not finished, exit -1, crash status, no output) are what runCtl() returns when the
// program does not even start.
struct CtlRun
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;

    QStringList outLines() const { return lines(out); }
    QStringList errLines() const { return lines(err); }
    // Splits UTF-8 output at newlines and drops empty pieces, so "a\n\nb\n" gives ["a", "b"] and
    // empty output gives an empty list.
    static QStringList lines(const QByteArray &b)
    {
        return QString::fromUtf8(b).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// "@PORT" in the arguments stands for the port under test.
QStringList withPort(QStringList args, const QString &port)
{
    // Only a whole argument equal to "@PORT" is replaced; "@PORT" inside a longer word stays as it
    // is.
    for (QString &a : args)
        if (a == QLatin1String("@PORT"))
            a = port;
    return args;
}

// Runs vlmctl with the given environment (the test's own by default). Past the time-out it kills
// the process and waits, so a hang shows up as finished=false, not as a stuck test.
CtlRun runCtl(const QStringList &args, int timeoutMs = 20000,
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    CtlRun r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ctlPath(), args);
    if (!p.waitForStarted())
        return r;
    // `finished` is false on a time-out. The exit code and status are still read after the kill,
    // so describe() shows what was left.
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.exitStatus = p.exitStatus();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Text for QVERIFY2 failures: exit code, stdout and stderr, each trimmed.
QString describe(const CtlRun &r)
{
    return QStringLiteral("exit %1, stdout [%2], stderr [%3]")
        .arg(r.exitCode)
        .arg(QString::fromUtf8(r.out).trimmed(), QString::fromUtf8(r.err).trimmed());
}

// One line of JSON to an object; an empty object (and `why`) when it is not one.
QJsonObject jsonLine(const QString &line, QString *why = nullptr)
{
    // A missing line (such as value(0) of an empty list) fails to parse. That gives an empty
    // object, and the later status comparisons then fail rather than crash.
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) {
        if (why)
            *why = QStringLiteral("not a JSON object: ") + line;
        return {};
    }
    return doc.object();
}

// QJsonObject keeps its keys sorted, so the compact text lists them in key order, which is the
// order the expected strings use.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Lamp values as one string of '0'/'1' in the order of `labels`; '?' for a missing or
// odd value, so that a wrong key or text shows up in the comparison.
QString lampString(const QJsonObject &values, const QStringList &labels)
{
    // E.g. values {B1:"1", B2:"0"} with labels B1, B2, B3 gives "10?". A value such as "true" also
    // gives '?'.
    QString s;
    for (const QString &l : labels) {
        const QString v = values.value(l).toString();
        s += (v == QLatin1String("1") || v == QLatin1String("0")) ? v : QStringLiteral("?");
    }
    return s;
}

QStringList mz21Labels()
{
    // The 14 MZ21 lamps in the order the lamp strings use: B1..B6, then L0..L7.
    return {"B1", "B2", "B3", "B4", "B5", "B6", "L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"};
}

QStringList mz44Labels()
{
    // DI0..DI15, so position i of a lamp string is input DIi.
    QStringList l;
    for (int i = 0; i < 16; ++i)
        l << QStringLiteral("DI%1").arg(i);
    return l;
}

// The line speeds the bus received its frames at, in order.
QList<int> frameBauds(const SimBus &bus)
{
    // One entry per frame the bus logged, in order. It is used to prove which rate each frame went
    // out at.
    QList<int> out;
    for (const ReceivedFrame &f : bus.frameLog())
        out << f.baud;
    return out;
}

// A fixture with no devices, so each slot adds exactly the units it needs from spec strings.
std::unique_ptr<SimFixture> emptyBus()
{
    return std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{});
}

// Adds each "MODEL:ADDRESS:BAUD[:OPTIONS]" spec in turn and stops at the first that
// addDeviceSpec() rejects, with its reason in *error.
bool addDevices(SimBus &bus, const QStringList &specs, QString *error)
{
    for (const QString &s : specs)
        if (!addDeviceSpec(bus, s, error))
            return false;
    return true;
}

// Words of a command line; "@PORT" stands for the port under test.
QStringList words(const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Output lines with their runs of blanks made single, so that help is compared by its
// content and not by its column widths.
QStringList simplifiedLines(const QByteArray &b)
{
    // Help text is compared line by line after runs of blanks are collapsed, e.g. "--baud B:
    // 2400" becomes "--baud B: 2400".
    QStringList out;
    for (const QString &l : CtlRun::lines(b))
        out << l.simplified();
    return out;
}

// The message a watch tick gives while its port has gone; watchAcrossUnplug() compares every such
// tick against it.
const QString portGone = QStringLiteral("串口已断开，等待重新连接");

}  // namespace

class TestVlmctl : public QObject
{
    Q_OBJECT

private slots:
    // Stops the whole run with a clear message when either program is not built, instead of every
    // slot failing on its own.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(ctlPath()).isExecutable(), qPrintable(ctlPath() + " is not built"));
        QVERIFY2(QFileInfo(simPath()).isExecutable(), qPrintable(simPath() + " is not built"));
    }

    // Messages follow --lang, else the locale (LC_ALL, LC_MESSAGES, LANG); the JSON keys,
    // the status words and the exit code stay.
    void messagesFollowTheLanguage_data()
    {
        // Each row gives an optional --lang word, the locale variables to set, and the expected
        // message for a port that does not exist.
        QTest::addColumn<QString>("lang");     // the --lang word, or empty
        QTest::addColumn<QStringList>("env");  // the locale variables set; empty: the tests' own
        QTest::addColumn<QString>("message");
        const QString zh = QStringLiteral("没有发现此串口或此串口被占用"), en = QStringLiteral("Port not found or in use");
        const QStringList english{"LANG=en_US.UTF-8"};
        // With no --lang and the test's own environment, the message is Chinese.
        QTest::newRow("the tests' locale") << QString() << QStringList{} << zh;
        QTest::newRow("--lang en") << "en" << QStringList{} << en;
        QTest::newRow("LANG=en_US.UTF-8") << QString() << english << en;
        QTest::newRow("--lang zh wins") << "zh" << english << zh;
        // LC_ALL=C outranks LANG=en_US, and the C locale gives Chinese, the same as LANG=POSIX
        // below.
        QTest::newRow("LC_ALL=C wins over LANG") << QString() << QStringList{"LC_ALL=C", "LANG=en_US.UTF-8"} << zh;
        // LC_MESSAGES=en_GB outranks LANG=zh_CN, so the message is English.
        QTest::newRow("LC_MESSAGES=en_GB") << QString() << QStringList{"LC_MESSAGES=en_GB", "LANG=zh_CN.UTF-8"} << en;
        QTest::newRow("LANG=zh_CN.UTF-8") << QString() << QStringList{"LANG=zh_CN.UTF-8"} << zh;
        QTest::newRow("LANG=POSIX") << QString() << QStringList{"LANG=POSIX"} << zh;
    }
    void messagesFollowTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, env);
        QFETCH(QString, message);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // When a row sets variables, all three locale variables are removed first, so the test's
        // own locale cannot decide the row.
        if (!env.isEmpty())
            for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
                e.remove(QString::fromLatin1(name));
        for (const QString &v : env)
            e.insert(v.section('=', 0, 0), v.section('=', 1));
        // A port that cannot exist gives exit 3 on every row, so only the language of the message
        // varies.
        QStringList args{"--json", "--port", "/dev/vlm-no-such-port"};
        if (!lang.isEmpty())
            args << "--lang" << lang;
        const CtlRun r = runCtl(args + QStringList{"kx310", "read"}, 20000, e);
        QVERIFY2(r.finished && r.exitCode == 3, qPrintable(describe(r)));
        QCOMPARE(r.outLines().size(), 1);
        const QJsonObject o = jsonLine(r.outLines().first());
        // keys() is sorted, so this requires exactly these three keys whatever the language.
        QCOMPARE(o.keys(), (QStringList{"message", "status", "values"}));
        QCOMPARE(o.value("status").toString(), QStringLiteral("port"));
        QCOMPARE(o.value("message").toString(), message);
    }
    void unknownLanguageIsRefused()
    {
        // An unsupported --lang word is refused with exit 2 and status "refused", in English,
        // before the port is tried.
        const CtlRun r = runCtl({"--json", "--lang", "fr", "--port", "/dev/vlm-no-such-port", "kx310", "read"});
        QVERIFY2(r.finished && r.exitCode == 2, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("status").toString(), QStringLiteral("refused"));
        QCOMPARE(o.value("message").toString(), QStringLiteral("--lang must be en or zh, not 'fr'"));
    }

    // --help wins wherever it stands: the text on stdout, exit 0, nothing on the line.
    void help_data()
    {
        // Each row is a command line ("@PORT" for the fixture's port) and lines that must appear
        // in stdout; other lines may appear too.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");  // lines that must appear, blanks simplified

        const QStringList general{
            "usage: vlmctl [--json] [--trace] --port P [--baud B] [--addr A] MODEL VERB [ARGS] [VERB OPTIONS]",
            "vlmctl ports | models | --help | --version | MODEL --help",
            "kx310 KX310 read",
            "kx310v63 KX310(V63.1) read",
            "mz21 MZ21 read, set-address, set-baud, search",
            "mz44 MZ44 read, set-address, set-baud, search",
            "exit codes: 0 good, 1 the exchange failed, 2 refused input or usage, 3 the port could not be opened"};
        const QStringList mz21{"MZ21: vlmctl [--json] [--trace] --port P [--baud B] [--addr A] mz21 VERB [ARGS]",
                               "--baud B: 2400, 4800, 9600, 19200 (default 9600)",
                               "--addr A: 0..255 (default 255)",
                               "read [--watch [--period MS]]",
                               "--watch: again every MS ms (default 200) until interrupted",
                               "values: B1..B6, L0..L7",
                               "set-address N",
                               "N: 0..255",
                               "set-baud B",
                               "B: 2400, 4800, 9600, 19200",
                               "search [--rates LIST]",
                               "--rates LIST: some of 2400, 4800, 9600, 19200, comma separated (default all)",
                               "values: baud, address"};

        QTest::newRow("--help") << "--help" << general;
        // --help still gives the general text after an unknown model and a verb.
        QTest::newRow("--help after an unknown model") << "--port @PORT kx999 read --help" << general;
        QTest::newRow("mz21 --help") << "mz21 --help" << mz21;
        // An out-of-range address, a bad rate and an unknown option are all ignored because --help
        // is present; the MZ21's help is printed with exit 0.
        QTest::newRow("--help behind bad input") << "--json --port @PORT --addr 999 mz21 set-baud 1 --bogus --help"
                                                 << mz21;
        // The model word is matched without regard to case.
        QTest::newRow("MZ44 --help")
            << "MZ44 --help"
            << QStringList{"--baud B: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 (default 9600)",
                           "--addr A: 0..255 (default 0)", "--watch: again every MS ms (default 500) until interrupted",
                           "values: DI0..DI15", "Goes out at 9600 baud, whatever --baud says.",
                           "B: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"};
        QTest::newRow("kx310 --help") << "kx310 --help"
                                      << QStringList{"--baud B: 1200, 2400, 4800, 9600, 19200 (default 9600)",
                                                     "--addr A: 0..255 (default 0)", "read [--watch [--period MS]]",
                                                     "values: temperature, humidity"};
        QTest::newRow("kx310v63 --help") << "kx310v63 --help"
                                         << QStringList{"--addr A: 0..255 (default 0)",
                                                        "values: temperature, humidity, dewpoint"};
        // VLM_VERSION is joined to "vlmctl " at compile time, so it has to be a string literal.
        QTest::newRow("--version") << "--version" << QStringList{"vlmctl " VLM_VERSION};
    }

    void help()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);

        // A live MZ21 at its default address 255 gives the "@PORT" rows a real port, so it can be
        // checked that help sends nothing on it.
        SimFixture sim({{"mz21", 255, 9600}});
        QVERIFY(sim.ok());
        const CtlRun r = runCtl(withPort(words(line), sim.port()));
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        QCOMPARE(r.err, QByteArray());
        const QStringList got = simplifiedLines(r.out);
        for (const QString &e : expected)
            QVERIFY2(got.contains(e), qPrintable("missing: " + e + "\n" + QString::fromUtf8(r.out)));
        // waitForFrames(1, 100) returning 0 means no frame arrived within 100 ms.
        QCOMPARE(sim.bus.waitForFrames(1, 100), 0);
    }

    // A model without a verb of a kind has no help line for it.
    void helpListsOnlyTheModelsVerbs()
    {
        // The KX310 lists only read. "dewpoint" must be absent too, since that value belongs to
        // the KX310(V63.1).
        const CtlRun r = runCtl({"kx310", "--help"});
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
        for (const char *verb : {"set-address", "set-baud", "search", "dewpoint"})
            QVERIFY2(!r.out.contains(verb), verb);
    }

    void models()
    {
        // The exact model list, in this order: model word, display name, panel default rate and
        // address, then the verbs in order.
        const CtlRun r = runCtl({"models"});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.outLines(),
                 (QStringList{"model=kx310 name=KX310 baud=9600 address=0 verbs=read",
                              "model=kx310v63 name=KX310(V63.1) baud=9600 address=0 verbs=read",
                              "model=kx360 name=KX360 baud=9600 address=0 verbs=read,read-temp-offset,set-temp-offset,"
                              "read-hum-offset,set-hum-offset,read-alarm,set-alarm,set-address,set-baud,search",
                              "model=nv27 name=NV27 baud=9600 address=0 verbs=read,set-channels,register-all,register,"
                              "read-sn,register-sn,switches,pt100-read,pt100-set-offset,pt100-temps",
                              "model=kx315 name=KX315 baud=9600 address=1 verbs=read,set-address,set-baud,read-clock,"
                              "sync-time,clear-records,clear-averages,read-records,read-averages",
                              "model=mz21 name=MZ21 baud=9600 address=255 verbs=read,set-address,set-baud,search",
                              "model=mz44 name=MZ44 baud=9600 address=0 verbs=read,set-address,set-baud,search",
                              "model=vr90 name=VR90 baud=9600 address=0 verbs=set-upper,set-lower,clear-runtime,"
                              "set-changeover,set-mode,set-control,set-location,fan,reset-alarms,read-log",
                              "model=vr40 name=VR40 baud=9600 address=1 verbs=read,info,set-address,set-baud,"
                              "autostart,code,backup,restore,search",
                              "model=vr40nx name=VR40NX baud=1200 address=1 verbs=read,state,code,pulse,level,"
                              "version,relays,set-address,set-baud,search",
                              "model=vr40n name=VR40N baud=9600 address=1 verbs=read,version,state,code,autostart,"
                              "set-address,set-baud,search",
                              "model=px12 name=PX12 baud=9600 address=0 verbs=read,read-correction,set-correction,"
                              "read-capacity,read-thresholds,set-thresholds,set-address,set-baud,search,multi",
                              "model=px30 name=PX30 baud=9600 address=0 verbs=set-clock,query-groups,clear-groups,"
                              "read-ad,set-ad,acquire,read-group,show-file,chart",
                              "model=em20 name=EM20 baud=9600 address=1 verbs=read,read-settings,version,set-address,"
                              "set-baud,set-ct,clear-energy,clear-cycles,lock,unlock,calibrate,search",
                              "model=em45 name=EM45B/EM45 baud=9600 address=1 verbs=read,read-settings,set-address,"
                              "set-baud,set-ct,set-password,clear-energy,clear-cycles,lock,unlock,calibrate,search",
                              "model=em45b name=EM45B/EM45 baud=9600 address=1 verbs=read,read-settings,version,"
                              "set-address,set-baud,set-ct,clear-energy,clear-cycles,lock,unlock,calibrate,search",
                              "model=em60 name=EM60 baud=9600 address=0 verbs=read,read-cycles,set-address,set-baud,"
                              "set-password,clear-cycles,reset-energy,search",
                              "model=em72 name=EM72 baud=9600 address=1 verbs=read,read-settings,set-address,set-baud,"
                              "set-ct,clear-energy,clear-cycles,lock,unlock,calibrate,search",
                              "model=fd300 name=FD300 baud=9600 address=0 verbs=status,read-resistivity,"
                              "set-resistivity,read-clock,set-clock,log-count,clear-log,read-log,zero-cal,"
                              "set-address,set-baud,search"}));

        const CtlRun j = runCtl({"--json", "models"});
        QVERIFY2(j.exitCode == 0, qPrintable(describe(j)));
        QCOMPARE(j.outLines().size(), 1);
        const QJsonObject o = jsonLine(j.outLines().first());
        QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
        const QJsonArray rows = o.value("rows").toArray();
        // One JSON row per text line. Row 5 is the sixth line, mz21, with its keys in sorted
        // order.
        QCOMPARE(rows.size(), r.outLines().size());
        QCOMPARE(compact(rows.at(5).toObject()),
                 QStringLiteral(R"({"address":"255","baud":"9600","model":"mz21","name":"MZ21",)"
                                R"("verbs":"read,set-address,set-baud,search"})"));
    }

    void ports()
    {
        // Every listed port is a path or a COM name. A machine with no ports gives no lines, and
        // the check still passes.
        const CtlRun r = runCtl({"ports"});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        QCOMPARE(r.err, QByteArray());
        for (const QString &l : r.outLines())
            QVERIFY2(l.startsWith(QLatin1String("port=/")) || l.startsWith(QLatin1String("port=COM")), qPrintable(l));
    }

    // Without --baud and --addr a command talks as the model's panel does when it opens.
    void panelDefaults_data()
    {
        // Each row gives a device spec MODEL:ADDRESS:BAUD placed at the panel defaults, the model
        // word to type, and the single request expected.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("request");

        QTest::newRow("kx310: 9600, address 0") << "kx310:0:9600" << "kx310" << "000400000002701a";
        QTest::newRow("kx310v63: 9600, address 0") << "kx310v63:0:9600" << "kx310v63" << "000400000003b1da";
        QTest::newRow("mz21: 9600, address 255") << "mz21:255:9600" << "mz21" << "ff0400020002c5d5";
        QTest::newRow("mz44: 9600, address 0") << "mz44:0:9600" << "mz44" << "243030360d";
        // The same request as for "mz21", which shows the model word is matched without regard to
        // case.
        QTest::newRow("model word in capitals") << "mz21:255:9600" << "MZ21" << "ff0400020002c5d5";
        QTest::newRow("model word in mixed case") << "kx310v63:0:9600" << "Kx310V63" << "000400000003b1da";
    }

    void panelDefaults()
    {
        QFETCH(QString, device);
        QFETCH(QString, word);
        QFETCH(QString, request);

        // A bus holding only the row's device, so an answer proves the default address was used.
        auto sim = emptyBus();
        QString error;
        QVERIFY(sim->ok());
        QVERIFY2(addDevices(sim->bus, {device}, &error), qPrintable(error));
        const CtlRun r = runCtl({"--json", "--port", sim->port(), word, "read"});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        QCOMPARE(jsonLine(r.outLines().value(0)).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(sim->framesHex(), QStringList{request});
        // Without --baud the one request goes out at 9600.
        QCOMPARE(frameBauds(sim->bus), QList<int>{9600});
    }

    // Raw register values and the JSON text they must become. dewRaw is used only for kx310v63.
    void temperatureRead_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("deviceAddress");
        QTest::addColumn<QString>("addrArg");
        QTest::addColumn<int>("tempRaw");
        QTest::addColumn<int>("humRaw");
        QTest::addColumn<int>("dewRaw");  // V63.1 only
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("request");

        // 0x8005 reads -0.5: the top bit is the sign and the rest are tenths (5 → 0.5). Humidity
        // 0x0258 = 600 reads 60.0.
        QTest::newRow("kx310 negative") << "kx310" << 1 << "1" << 0x8005 << 0x0258 << 0
                                        << R"({"humidity":"60.0","temperature":"-0.5"})"
                                        << "01040000000271cb";
        // 0x8000 has the sign bit set with a zero magnitude; it must print 0.0, not -0.0.
        QTest::newRow("kx310 minus zero reads 0.0") << "kx310" << 1 << "1" << 0x8000 << 0x0000 << 0
                                                    << R"({"humidity":"0.0","temperature":"0.0"})"
                                                    << "01040000000271cb";
        // 0x7FFF = 32767 is the largest magnitude, 3276.7; humidity 0x03E8 = 1000 gives 100.0.
        QTest::newRow("kx310 largest") << "kx310" << 1 << "1" << 0x7FFF << 0x03E8 << 0
                                       << R"({"humidity":"100.0","temperature":"3276.7"})"
                                       << "01040000000271cb";
        QTest::newRow("kx310 at address 44")
            << "kx310" << 44 << "44" << 0x0005 << 0x0258 << 0 << R"({"humidity":"60.0","temperature":"0.5"})"
            << "2c040000000277b6";
        // The V63.1 dew point uses hundredths with the same sign bit: 0x8064 → -(100/100) = -1.00,
        // and 0x04D2 = 1234 → 12.34.
        QTest::newRow("kx310v63 negative dew point")
            << "kx310v63" << 1 << "1" << 0x8005 << 0x0258 << 0x8064
            << R"({"dewpoint":"-1.00","humidity":"60.0","temperature":"-0.5"})" << "010400000003b00b";
        QTest::newRow("kx310v63 positive dew point")
            << "kx310v63" << 1 << "1" << 0x0005 << 0x0258 << 0x04D2
            << R"({"dewpoint":"12.34","humidity":"60.0","temperature":"0.5"})" << "010400000003b00b";
    }

    void temperatureRead()
    {
        QFETCH(QString, model);
        QFETCH(int, deviceAddress);
        QFETCH(QString, addrArg);
        QFETCH(int, tempRaw);
        QFETCH(int, humRaw);
        QFETCH(int, dewRaw);
        QFETCH(QString, values);
        QFETCH(QString, request);

        // One unit of the row's model at the row's address. The read passes that address with
        // --addr.
        SimFixture sim({{model.toLatin1().constData(), deviceAddress, 9600}});
        QVERIFY(sim.ok());
        // A kx310v63 unit takes three fixed raw values; any other unit is treated as a plain kx310
        // and takes two.
        if (auto *v63 = sim.bus.device<Kx310V63Device>(model, deviceAddress))
            v63->setFixed(quint16(tempRaw), quint16(humRaw), quint16(dewRaw));
        else
            sim.bus.device<Kx310Device>(model, deviceAddress)->setFixed(quint16(tempRaw), quint16(humRaw));

        const CtlRun r = runCtl({"--json", "--port", sim.port(), "--addr", addrArg, model, "read"});
        // NormalExit is required as well, so a crash is not mistaken for an exit code.
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.outLines().size(), 1);
        QString why;
        const QJsonObject o = jsonLine(r.outLines().first(), &why);
        QVERIFY2(!o.isEmpty(), qPrintable(why));
        QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
        // A good read has an empty message; all the data is in "values".
        QCOMPARE(o.value("message").toString(), QString());
        QCOMPARE(compact(o.value("values").toObject()), values);
        QCOMPARE(sim.framesHex(), QStringList{request});
    }

    // Every way an exchange can end, with its exit code, its status and the exact message.
    void exitCodes_data()
    {
        // Each row gives the arguments, an optional fault, whether the port is already held, the
        // expected exit code, status and message, and how many frames must reach the line.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fault");     // a vlmsim --fault argument, or empty
        QTest::addColumn<bool>("holdPort");     // another holder has the port open
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("frames");        // frames on the line

        const QString no;
        const QString portMsg = QStringLiteral("没有发现此串口或此串口被占用");
        auto args = [](const QString &line) { return QStringList{"--json", "--port", "@PORT"} + words(line); };

        // Devices: kx310 at 1 (9600), mz21 at 3 (4800), mz44 at 2 (9600).
        QTest::newRow("kx310 read good") << args("--addr 1 kx310 read") << no << false << 0 << "ok" << no << 1;
        // The KX310's panel only counts a failure; a script is told why.
        QTest::newRow("kx310 silent address") << args("--addr 9 kx310 read") << no << false << 1 << "failed"
                                              << "读数据失败！" << 1;
        // A fault spec MODEL:ADDRESS:KIND attached to an existing unit. "wrongcheck" makes that
        // unit's replies fail their check, which gives the check-error text.
        QTest::newRow("kx310 wrong check") << args("--addr 1 kx310 read") << "kx310:1:wrongcheck" << false << 1
                                           << "failed" << "检验错!" << 1;
        // The request reaches the plain KX310 at address 1, but its reply is not accepted as a
        // V63.1 reply, so the read fails.
        QTest::newRow("kx310v63 read of a plain kx310")
            << args("--addr 1 kx310v63 read") << no << false << 1 << "failed" << "读数据失败！" << 1;
        QTest::newRow("mz21 silent address") << args("--baud 4800 --addr 9 mz21 read") << no << false << 1 << "failed"
                                             << "读数据失败！" << 1;
        // The unit answers only at 4800. A request at 9600 is still logged as one frame, but it
        // goes unanswered.
        QTest::newRow("mz21 wrong baud") << args("--baud 9600 --addr 3 mz21 read") << no << false << 1 << "failed"
                                         << "读数据失败！" << 1;
        QTest::newRow("mz21 wrong check") << args("--baud 4800 --addr 3 mz21 read") << "mz21:3:wrongcheck" << false
                                          << 1 << "failed" << "检验错!" << 1;
        QTest::newRow("mz21 short reply") << args("--baud 4800 --addr 3 mz21 read") << "mz21:3:short" << false << 1
                                          << "failed" << "读数据失败！" << 1;
        // set-address sends its second (write) frame only after a good first reply. A bad check on
        // that reply leaves one frame, where switchSet() sees two.
        QTest::newRow("mz21 set-address, bad enable reply: no write")
            << args("--baud 4800 --addr 3 mz21 set-address 5") << "mz21:3:wrongcheck" << false << 1 << "failed"
            << "检验错!" << 1;
        QTest::newRow("mz21 set-baud to a silent address")
            << args("--baud 4800 --addr 9 mz21 set-baud 9600") << no << false << 1 << "failed" << "读数据失败！" << 1;
        QTest::newRow("mz44 silent address") << args("--addr 9 mz44 read") << no << false << 1 << "failed"
                                             << "读数据错误" << 1;
        // The MZ44's replies end in CR; the "wrongcheck" fault breaks that, which gives its own
        // return-data text.
        QTest::newRow("mz44 reply not ended by CR") << args("--addr 2 mz44 read") << "mz44:2:wrongcheck" << false
                                                    << 1 << "failed" << "返回数据错误" << 1;
        QTest::newRow("mz44 set-address to a silent address")
            << args("--addr 9 mz44 set-address 5") << no << false << 1 << "failed" << "读数据错误" << 1;

        // A port path that cannot exist gives exit 3 and sends nothing, whether the command is a
        // read, a watch, a setting or a search.
        const QStringList missing{"--json", "--port", "/nonexistent/ttyVLM0"};
        QTest::newRow("no such port, read") << missing + words("--addr 1 kx310 read") << no << false << 3 << "port"
                                            << portMsg << 0;
        QTest::newRow("no such port, watch") << missing + words("--addr 1 kx310 read --watch") << no << false << 3
                                             << "port" << portMsg << 0;
        QTest::newRow("no such port, set-address") << missing + words("--addr 3 mz21 set-address 4") << no << false
                                                   << 3 << "port" << portMsg << 0;
        QTest::newRow("no such port, search") << missing + words("mz21 search") << no << false << 3 << "port"
                                              << portMsg << 0;
        // The test itself opens the port first, so vlmctl cannot open it. This gives the same exit
        // 3 and message as a missing port.
        QTest::newRow("port held by another") << args("--addr 1 kx310 read") << no << true << 3 << "port" << portMsg
                                              << 0;
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fault);
        QFETCH(bool, holdPort);
        QFETCH(int, exitCode);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(int, frames);

        // Matches the addresses and rates the rows assume: kx310 at 1/9600, mz21 at 3/4800, mz44
        // at 2/9600.
        SimFixture sim({{"kx310", 1, 9600}, {"mz21", 3, 4800}, {"mz44", 2, 9600}});
        QVERIFY(sim.ok());
        QString error;
        if (!fault.isEmpty())
            QVERIFY2(addFaultSpec(sim.bus, fault, &error), qPrintable(error));
        // The holder stays open until the slot ends, so the port is held for the whole run.
        std::unique_ptr<vlm::ComPort> holder;
        if (holdPort) {
            holder = OpenComPort(sim.port(), 9600);
            QVERIFY(holder);
        }

        const CtlRun r = runCtl(withPort(args, sim.port()));
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
        QCOMPARE(r.outLines().size(), 1);
        QString why;
        const QJsonObject o = jsonLine(r.outLines().first(), &why);
        QVERIFY2(!o.isEmpty(), qPrintable(why));
        QCOMPARE(o.value("status").toString(), status);
        QCOMPARE(o.value("message").toString(), message);
        QVERIFY(o.value("values").isObject());
        // Every status other than ok must carry an empty values object.
        if (status != QLatin1String("ok"))
            QVERIFY(o.value("values").toObject().isEmpty());
        // Waits for one frame more than expected and requires the count to stay put. E.g.
        // frames=1: wait for 2 for up to 100 ms and get 1.
        QCOMPARE(sim.bus.waitForFrames(frames + 1, 100), frames);
    }

    // Input that cannot be right is refused before the port opens: exit 2, one JSON object
    // that names what is wrong, nothing on the line. In English here; the Chinese texts below.
    void refusedInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");

        // Every row asks for English and JSON, with the fixture's port in place of "@PORT".
        auto args = [](const QString &line) { return QStringList{"--lang", "en", "--json", "--port", "@PORT"} + words(line); };
        const QString mz21Rates = QStringLiteral("2400, 4800, 9600, 19200");

        QTest::newRow("address 282") << args("--addr 282 kx310 read") << "--addr must be 0..255";
        QTest::newRow("address -1") << args("--addr -1 mz21 read") << "--addr must be 0..255";
        QTest::newRow("address 300, mz44 watch") << args("--addr 300 mz44 read --watch") << "--addr must be 0..255";
        QTest::newRow("address not a number") << args("--addr abc mz44 read") << "--addr needs a number";
        QTest::newRow("address without a value") << args("kx310 read --addr") << "--addr needs a number";
        // 4294976896 is 2^32 + 9600. Cut to 32 bits it would be 9600, so refusing it shows the
        // value is checked in full.
        QTest::newRow("line rate that wraps to 9600 through int")
            << args("--baud 4294976896 mz21 read") << "--baud must be one of " + mz21Rates;
        QTest::newRow("line rate the model lacks")
            << args("--baud 38400 kx310 read") << "--baud must be one of 1200, 2400, 4800, 9600, 19200";
        QTest::newRow("line rate not a number") << args("--baud fast kx310 read") << "--baud needs a number";
        QTest::newRow("set-baud that wraps to 9600 through int")
            << args("--addr 3 mz21 set-baud 4294976896") << "set-baud must be one of " + mz21Rates;
        // 1200 is a valid rate for other models but not for the MZ21; the message lists the MZ21's
        // four rates.
        QTest::newRow("set-baud not offered") << args("--addr 3 mz21 set-baud 1200")
                                              << "set-baud must be one of " + mz21Rates;
        QTest::newRow("mz44 set-baud not offered")
            << args("mz44 set-baud 250000") << "set-baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";
        QTest::newRow("set-baud missing") << args("mz21 set-baud") << "set-baud needs a number";
        QTest::newRow("set-address not a number") << args("--addr 3 mz21 set-address abc") << "set-address needs a number";
        // The panel's text, whatever the value.
        QTest::newRow("set-address 256") << args("--addr 3 mz21 set-address 256") << "Address must be 0-255. Please re-enter.";
        QTest::newRow("set-address -1") << args("mz44 set-address -1") << "Address must be 0-255. Please re-enter.";
        QTest::newRow("set-address missing") << args("mz21 set-address") << "set-address needs a number";
        QTest::newRow("set-address with two") << args("mz21 set-address 5 6") << "set-address takes 1 argument";
        QTest::newRow("read with an argument") << args("kx310 read now") << "read takes no arguments";
        QTest::newRow("unknown verb") << args("--addr 3 mz21 blink") << "mz21 has no verb blink";
        QTest::newRow("verb of another model") << args("kx310 set-address 4") << "kx310 has no verb set-address";
        QTest::newRow("unknown model") << args("kx999 read") << "unknown model kx999 (see vlmctl models)";
        QTest::newRow("model without a verb") << args("mz21") << "mz21 needs a verb (see vlmctl mz21 --help)";
        // words("") is empty, so only the options are left: neither model nor verb.
        QTest::newRow("neither model nor verb") << args("") << "a model and a verb are needed (see vlmctl --help)";
        QTest::newRow("unknown option") << args("--bogus --addr 1 kx310 read") << "unknown option --bogus";
        // Built without "@PORT" at all, so --port is absent.
        QTest::newRow("no port") << words("--lang en --json --addr 1 kx310 read") << "--port is needed";
        QTest::newRow("watch of a setting") << args("mz21 set-address 5 --watch") << "set-address has no --watch";
        QTest::newRow("period without watch") << args("kx310 read --period 100") << "--period needs --watch";
        // --watch may come before the model; a negative period is refused against 0..3600000.
        QTest::newRow("negative period") << args("--watch --period -5 kx310 read") << "--period must be 0..3600000";
        QTest::newRow("rates for a read") << args("mz21 read --rates 9600") << "read has no --rates";
        QTest::newRow("search at a rate the model lacks") << args("mz21 search --rates 9600,1200")
                                                          << "--rates must be one of " + mz21Rates;
        QTest::newRow("search rate not a number") << args("mz21 search --rates 9600,abc") << "--rates needs a number";
        // "," splits into no rates, which gets its own text rather than needs-a-number.
        QTest::newRow("search without rates") << args("mz21 search --rates ,") << "--rates needs a list of rates";
        QTest::newRow("models with an argument") << words("--lang en --json models kx310") << "models takes no arguments";
        // A value-taking option followed by another option lacks its value; it does not
        // swallow the option.
        QTest::newRow("--addr followed by an option") << args("--addr --baud 9600 kx310 read") << "--addr needs a number";
        QTest::newRow("--port followed by an option")
            << QStringList{"--lang", "en", "--json", "--port", "--addr", "1", "kx310", "read"} << "--port needs a value";
        QTest::newRow("verb option followed by an option")
            << args("--addr 1 px12 multi --start --count 3") << "--start needs a number";
        // Each option once.
        QTest::newRow("--addr twice") << args("--addr 1 --addr 2 kx310 read") << "--addr given twice";
        // args() already contains --json, so this line gives it a second time.
        QTest::newRow("--json twice") << args("--json --addr 1 kx310 read") << "--json given twice";
        QTest::newRow("verb option twice") << args("px12 multi --start 1 --count 2 --start 3") << "--start given twice";
        // One text per rule, the panel's where it has one, whatever the value.
        QTest::newRow("em20 set-ct 0, below the range") << args("em20 set-ct 0") << "Enter a multiple of 5 from 5 to 300";
        QTest::newRow("em20 set-ct 7, inside it") << args("em20 set-ct 7") << "Enter a multiple of 5 from 5 to 300";
        QTest::newRow("em20 set-ct 305, above it") << args("em20 set-ct 305") << "Enter a multiple of 5 from 5 to 300";
    }

    // --lang zh: the same refusals in Chinese; a rule with a panel text gives it for every value.
    void refusedInputChinese_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The same shape as the English rows, with --lang zh.
        auto args = [](const QString &line) { return QStringList{"--lang", "zh", "--json", "--port", "@PORT"} + words(line); };
        const QString ct = QStringLiteral("输入数据的范围是5~300之间的5的整数倍");
        QTest::newRow("address 282") << args("--addr 282 kx310 read") << "--addr 的范围是0..255";
        QTest::newRow("address not a number") << args("--addr abc mz44 read") << "--addr 需要一个整数";
        QTest::newRow("unknown option") << args("--bogus kx310 read") << "未知选项 --bogus";
        QTest::newRow("unknown model") << args("kx999 read") << "未知型号 kx999（见 vlmctl models）";
        QTest::newRow("unknown verb") << args("mz21 blink") << "mz21 没有命令 blink";
        QTest::newRow("set-address with two") << args("mz21 set-address 5 6") << "set-address 带1个参数";
        QTest::newRow("--addr twice") << args("--addr 1 --addr 2 kx310 read") << "--addr 重复出现";
        // Built by hand so that --lang is followed straight by --port and lacks its word.
        QTest::newRow("--lang followed by an option")
            << QStringList{"--json", "--lang", "--port", "@PORT", "kx310", "read"} << "--lang 需要 en 或 zh";
        QTest::newRow("em20 set-ct 0") << args("em20 set-ct 0") << ct;
        QTest::newRow("em20 set-ct 7") << args("em20 set-ct 7") << ct;
        // Address texts differ between model families in punctuation and wording, and each is
        // compared exactly.
        QTest::newRow("em45 set-address 300: the meters' text") << args("em45 set-address 300")
                                                                << "地址范围是0~255,请重新输入!!!";
        QTest::newRow("vr40 set-address 256: the VR40's text") << args("vr40 set-address 256")
                                                               << "地址范围是0~255，请重新输入!!!";
        QTest::newRow("vr90 set-upper 1 300: the panel's limit text")
            << args("vr90 set-upper 1 300") << "设置值范围为0~255，请重新输入!!!";
        // One row per model through addRow's format string; all three share one panel text.
        for (const char *model : {"kx360", "mz21", "mz44"})
            QTest::addRow("%s set-address 256: the panel's text", model)
                << args(QStringLiteral("%1 set-address 256").arg(model)) << "地址范围为0~255，请重新输入!!!";
        QTest::newRow("kx315 set-address 256: the panel's text") << args("kx315 set-address 256")
                                                               << "地址范围为0~255,请正确输入!!!";
        QTest::newRow("vr90 set-upper 12 5: no such channel") << args("vr90 set-upper 12 5") << "通道的范围是0..9";
        QTest::newRow("kx360 set-alarm 130: the panel's limit text")
            << args("kx360 set-alarm 130 10 90 10 2") << "温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!";
        // vr40's off code takes no temperature; the extra word is refused.
        QTest::newRow("vr40 code off with TEMP") << args("vr40 code send off 20") << "关机码不带温度";
    }
    // Runs refusedInput()'s body on the Chinese table; the columns match, so its QFETCHes work
    // unchanged.
    void refusedInputChinese() { refusedInput(); }

    void refusedInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);

        // Live devices on the port, so the checks for no frames and no output show that refusals
        // happen before the port is used.
        SimFixture sim({{"kx310", 1, 9600}, {"mz21", 3, 9600}, {"mz44", 0, 9600}});
        QVERIFY(sim.ok());
        const CtlRun r = runCtl(withPort(args, sim.port()));
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
        QCOMPARE(r.outLines().size(), 1);
        QString why;
        const QJsonObject o = jsonLine(r.outLines().first(), &why);
        QVERIFY2(!o.isEmpty(), qPrintable(why));
        QCOMPARE(o.value("status").toString(), QStringLiteral("refused"));
        QCOMPARE(o.value("message").toString(), message);
        // A refusal carries an empty values object; stderr must be empty too, since the JSON line
        // carries the message.
        QCOMPARE(compact(o.value("values").toObject()), QStringLiteral("{}"));
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(sim.bus.waitForFrames(1, 100), 0);
    }

    // Without --json: every result on stdout, whatever its status; usage errors on stderr.
    void plainText_data()
    {
        // Each row gives the command, exit code, and exact stdout and stderr. A failure starts
        // with its status word ("failed ", "port "); a refusal goes to stderr behind "vlmctl: ".
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");

        // plainText() sets the KX310 to 0x8005/0x0258, so the reading is -0.5 and 60.0.
        QTest::newRow("kx310 reading") << words("--port @PORT --addr 1 kx310 read") << 0
                                       << QByteArray("temperature=-0.5 humidity=60.0\n") << QByteArray();
        QTest::newRow("mz21 set-address") << words("--port @PORT --baud 4800 --addr 3 mz21 set-address 4") << 0
                                          << QByteArray("设置地址成功！\n") << QByteArray();
        QTest::newRow("mz21 silent") << words("--port @PORT --baud 4800 --addr 9 mz21 read") << 1
                                     << QByteArray("failed 读数据失败！\n") << QByteArray();
        // Reads whose panels only count a failure still say why, as the JSON message does.
        QTest::newRow("kx310 silent") << words("--port @PORT --addr 9 kx310 read") << 1
                                      << QByteArray("failed 读数据失败！\n") << QByteArray();
        // The FD300 sits at address 0, so --addr 9 is silent; its own read-error text is printed.
        QTest::newRow("fd300 status, silent") << words("--port @PORT --addr 9 fd300 status") << 1
                                              << QByteArray("failed 读数据错误\n") << QByteArray();
        QTest::newRow("refused input") << words("--port @PORT --baud 4800 --addr 300 mz21 read") << 2 << QByteArray()
                                       << QByteArray("vlmctl: --addr 的范围是0..255\n");
        QTest::newRow("no such port") << words("--port /nonexistent/ttyVLM0 --addr 1 kx310 read") << 3
                                      << QByteArray("port 没有发现此串口或此串口被占用\n") << QByteArray();
    }

    void plainText()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);

        // kx310 at 1/9600, mz21 at 3/4800 and fd300 at 0/9600, matching the rows' addresses and
        // rates.
        SimFixture sim({{"kx310", 1, 9600}, {"mz21", 3, 4800}, {"fd300", 0, 9600}});
        QVERIFY(sim.ok());
        sim.bus.device<Kx310Device>("kx310", 1)->setFixed(0x8005, 0x0258);

        const CtlRun r = runCtl(withPort(args, sim.port()));
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(out));
        QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8(err));
    }

    // --trace: each exchange under the port name as typed, then the operation's verdict.
    void trace_data()
    {
        // Each row gives an optional fault, the one stdout line, how the stderr traffic line must
        // end, and the verdict line that follows it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("exchange");  // the end of the traffic line
        QTest::addColumn<QString>("verdict");

        // With inputs 0x01 and 0x80 (set in trace()) only B1 and L7 are lit.
        QTest::newRow("good") << QString() << "B1=1 B2=0 B3=0 B4=0 B5=0 B6=0 L0=0 L1=0 L2=0 L3=0 L4=0 L5=0 L6=0 L7=1"
                              << "tx 03 04 00 02 00 02 d1 e9 rx 03 04 02 01 80 c0 c0 good"
                              << "verdict: ok";
        QTest::newRow("wrong check") << "mz21:3:wrongcheck" << "failed 检验错!" << "wrong check"
                                     << "verdict: failed 检验错!";
    }

    void trace()
    {
        QFETCH(QString, fault);
        QFETCH(QString, result);
        QFETCH(QString, exchange);
        QFETCH(QString, verdict);

        SimFixture sim({{"mz21", 3, 4800}});
        QVERIFY(sim.ok());
        // Byte 3 = 0x01 lights B1 and byte 4 = 0x80 lights L7, as in the switchRead() row "mz21 B1
        // and L7".
        sim.bus.device<Mz21Device>("mz21", 3)->setInputs(0x01, 0x80);
        QString error;
        if (!fault.isEmpty())
            QVERIFY2(addFaultSpec(sim.bus, fault, &error), qPrintable(error));

        const CtlRun r = runCtl({"--trace", "--port", sim.port(), "--baud", "4800", "--addr", "3", "mz21", "read"});
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QCOMPARE(r.outLines(), QStringList{result});
        const QStringList err = r.errLines();
        QCOMPARE(err.size(), 2);
        // The traffic line names the port exactly as given on the command line, then the rate, the
        // bytes sent and the reply.
        QVERIFY2(err[0].contains(' ' + sim.port() + " 4800 tx 03 04 00 02 00 02 d1 e9 rx "), qPrintable(err[0]));
        QVERIFY2(err[0].endsWith(exchange), qPrintable(err[0]));
        // The second stderr line is the verdict; it matches the stdout result, with "ok" in place
        // of the lamp list.
        QCOMPARE(err[1], verdict);
    }

    void switchRead_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("baud");
        // For mz21, the high byte is register byte 3 (B1..B6 in bits 0..5) and the low byte is
        // byte 4 (L0..L7). For mz44, it is the input word with bit i as DIi.
        QTest::addColumn<int>("inputs");  // mz21: byte 3 << 8 | byte 4; mz44: the input word
        QTest::addColumn<QString>("lamps");
        QTest::addColumn<QString>("request");

        // 0x3F00: byte 3 = 0x3F lights B1..B6 and byte 4 = 0 leaves L0..L7 dark.
        QTest::newRow("mz21 B1-B6 lit") << "mz21" << 3 << 4800 << 0x3F00 << "11111100000000" << "030400020002d1e9";
        QTest::newRow("mz21 byte 3 bits 6, 7 not shown")
            << "mz21" << 3 << 4800 << 0xC0FF << "00000011111111" << "030400020002d1e9";
        QTest::newRow("mz21 B1 and L7") << "mz21" << 1 << 19200 << 0x0180 << "10000000000001" << "010400020002d00b";
        // 0x8001 lights DI0 and DI15, the first and last characters.
        QTest::newRow("mz44 word 8001") << "mz44" << 2 << 9600 << 0x8001 << "1000000000000001" << "243032360d";
        QTest::newRow("mz44 word 1234 at address 26")
            << "mz44" << 26 << 115200 << 0x1234 << "0010110001001000" << "243141360d";
        QTest::newRow("mz44 word FFFE at address 10")
            << "mz44" << 10 << 1200 << 0xFFFE << "0111111111111111" << "243041360d";
    }

    void switchRead()
    {
        QFETCH(QString, model);
        QFETCH(int, address);
        QFETCH(int, baud);
        QFETCH(int, inputs);
        QFETCH(QString, lamps);
        QFETCH(QString, request);

        SimFixture sim({{model.toLatin1().constData(), address, baud}});
        QVERIFY(sim.ok());
        QStringList labels;
        if (model == QLatin1String("mz21")) {
            // Splits the column into byte 3 (high) and byte 4 (low) for the MZ21.
            sim.bus.device<Mz21Device>(model, address)->setInputs(quint8(inputs >> 8), quint8(inputs));
            labels = mz21Labels();
        } else {
            sim.bus.device<Mz44Device>(model, address)->setInputWord(quint16(inputs));
            labels = mz44Labels();
        }

        const CtlRun r = runCtl({"--json", "--port", sim.port(), "--baud", QString::number(baud), "--addr",
                                 QString::number(address), model, "read"});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        QCOMPARE(r.outLines().size(), 1);
        const QJsonObject o = jsonLine(r.outLines().first());
        QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
        const QJsonObject values = o.value("values").toObject();
        // The values object must hold as many keys as there are lamps, so an extra or doubled key
        // fails even when the lamp string matches.
        QCOMPARE(values.keys().size(), labels.size());
        QCOMPARE(lampString(values, labels), lamps);
        QCOMPARE(sim.framesHex(), QStringList{request});
    }

    // Each setting goes out as the exact frames, and the device then answers with its new
    // address or rate.
    void switchSet_data()
    {
        // Each row gives the device, the MZ44 init switch, the command, the success text, the
        // exact frames, the one rate they all went out at, and a read that must then succeed.
        QTest::addColumn<QString>("device");  // MODEL:ADDRESS:BAUD
        QTest::addColumn<bool>("configMode");  // the MZ44's init switch
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("lineBaud");  // the rate every frame went out at
        QTest::addColumn<QStringList>("readBack");  // a read that must now succeed

        // The first frame is the same in both MZ21 rows; the write follows it. exitCodes() shows
        // that only the first goes out when its reply has a bad check.
        QTest::newRow("mz21 set-address 7")
            << "mz21:1:9600" << false << words("--baud 9600 --addr 1 mz21 set-address 7") << "设置地址成功！"
            << QStringList{"01056d2c727b742c", "0103000000070408"} << 9600 << words("--baud 9600 --addr 7 mz21 read");
        QTest::newRow("mz21 set-baud 19200")
            << "mz21:1:9600" << false << words("--baud 9600 --addr 1 mz21 set-baud 19200") << "设置波特率成功！"
            << QStringList{"01056d2c727b742c", "010300014b0022fa"} << 9600 << words("--baud 19200 --addr 1 mz21 read");
        QTest::newRow("mz44 set-address 26")
            << "mz44:2:9600" << false << words("--addr 2 mz44 set-address 26") << "设置新地址成功"
            << QStringList{"25303231413430303630300d"} << 9600 << words("--baud 9600 --addr 26 mz44 read");
        // Whatever --baud says, the rate command goes out at 9600.
        QTest::newRow("mz44 set-baud 115200")
            << "mz44:2:4800" << true << words("--baud 4800 --addr 2 mz44 set-baud 115200") << "设置新波特率成功"
            << QStringList{"25303030323430304130300d"} << 9600 << words("--baud 115200 --addr 2 mz44 read");
    }

    void switchSet()
    {
        QFETCH(QString, device);
        QFETCH(bool, configMode);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(QStringList, frames);
        QFETCH(int, lineBaud);
        QFETCH(QStringList, readBack);

        auto sim = emptyBus();
        QString error;
        QVERIFY(sim->ok());
        QVERIFY2(addDevices(sim->bus, {device}, &error), qPrintable(error));
        // Only the "mz44 set-baud" row sets configMode, and its unit is at address 2.
        if (configMode)
            sim->bus.device<Mz44Device>("mz44", 2)->setInitSwitch(true);

        const CtlRun r = runCtl(QStringList{"--json", "--port", sim->port()} + args);
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(o.value("message").toString(), message);
        QCOMPARE(sim->framesHex(), frames);
        // Every frame must carry lineBaud, e.g. both MZ21 frames at 9600.
        QCOMPARE(frameBauds(sim->bus), QList<int>(frames.size(), lineBaud));

        // The read at the new address or rate proves the device took the setting.
        const CtlRun again = runCtl(QStringList{"--json", "--port", sim->port()} + readBack);
        QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
        QCOMPARE(jsonLine(again.outLines().value(0)).value("status").toString(), QStringLiteral("ok"));
    }

    // Progress goes to stderr in the model's own wording, one line per probe; stdout
    // carries the one result.
    void searchFinds_data()
    {
        // Each row gives the device, the search command, the rate and address it must report, and
        // the stderr progress lines in order.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("progress");

        // The probe that finds the unit prints no progress line, so a unit at address 1 shows only
        // the probe at address 0.
        QTest::newRow("mz21 at 1, 2400 only") << "mz21:1:2400" << words("mz21 search --rates 2400") << "2400" << "1"
                                              << QStringList{"正在搜索波特率2400地址0"};
        // Address-major: every rate is tried at address 0 first, in ascending order.
        QTest::newRow("mz21 at 0, 19200, all rates")
            << "mz21:0:19200" << words("mz21 search") << "19200" << "0"
            << QStringList{"正在搜索波特率2400地址0", "正在搜索波特率4800地址0", "正在搜索波特率9600地址0"};
        // The rates are probed in ascending order whatever the order given (4800 before 9600),
        // address 0 first, then address 1. The hit at 4800/2 is again unprinted.
        QTest::newRow("mz44 at 2, 4800") << "mz44:2:4800" << words("mz44 search --rates 9600,4800") << "4800" << "2"
                                         << QStringList{"正在搜索4800 0", "正在搜索9600 0", "正在搜索4800 1",
                                                        "正在搜索9600 1"};
    }

    void searchFinds()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, args);
        QFETCH(QString, baud);
        QFETCH(QString, address);
        QFETCH(QStringList, progress);

        // Runs each row twice, JSON and text, each on a fresh bus so the second run sees no state
        // left by the first.
        for (const bool json : {true, false}) {
            auto sim = emptyBus();
            QString error;
            QVERIFY(sim->ok());
            QVERIFY2(addDevices(sim->bus, {device}, &error), qPrintable(error));

            const CtlRun r = runCtl((json ? QStringList{"--json"} : QStringList{}) + QStringList{"--port", sim->port()}
                                    + args);
            QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
            QCOMPARE(r.errLines(), progress);
            QCOMPARE(r.outLines().size(), 1);
            // The found text names the rate and address. Text mode prints it followed by baud= and
            // address=; JSON puts it in the message.
            const QString found = QStringLiteral("产品参数为：波特率%1地址%2").arg(baud, address);
            if (!json) {
                QCOMPARE(r.outLines().first(), QStringLiteral("%1 baud=%2 address=%3").arg(found, baud, address));
                continue;
            }
            const QJsonObject o = jsonLine(r.outLines().first());
            QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
            QCOMPARE(o.value("message").toString(), found);
            QCOMPARE(compact(o.value("values").toObject()),
                     QStringLiteral(R"({"address":"%1","baud":"%2"})").arg(address, baud));
        }
    }

    // A silent bus costs the probe time-out 256 times; a bus where every address answers
    // with a wrong check runs through all of them at once and must still find nothing.
    void searchFindsNothing()
    {
        auto sim = emptyBus();
        QVERIFY(sim->ok());
        // Every address 0..255 has an MZ21 at 19200 that always replies with a bad check, so each
        // probe gets an answer and none counts as a find.
        for (int a = 0; a <= 255; ++a) {
            QVERIFY(sim->bus.addDevice("mz21", a, 19200));
            QVERIFY(sim->bus.addFault("mz21", a, Fault{FaultKind::WrongCheck}));
        }

        QElapsedTimer t;
        t.start();
        // 60 s allows for a slow run over all 256 addresses.
        const CtlRun r = runCtl({"--json", "--port", sim->port(), "mz21", "search", "--rates", "19200"}, 60000);
        QVERIFY2(r.finished && r.exitStatus == QProcess::NormalExit, qPrintable(describe(r)));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.outLines().size(), 1);
        const QJsonObject o = jsonLine(r.outLines().first());
        QCOMPARE(o.value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(o.value("message").toString(), QStringLiteral("未搜索到参数,请检查接线!!!"));
        QVERIFY(o.value("values").toObject().isEmpty());
        const QStringList progress = r.errLines();
        QCOMPARE(progress.size(), 256);
        QCOMPARE(progress.first(), QStringLiteral("正在搜索波特率19200地址0"));
        QCOMPARE(progress.last(), QStringLiteral("正在搜索波特率19200地址255"));
        // Exactly one frame per address, with no repeats.
        QCOMPARE(sim->framesHex().size(), 256);
        // Only reports the time; no limit is enforced.
        qDebug("full search over one rate took %lld ms", qint64(t.elapsed()));
    }

    // Interrupted while a probe waits: that probe ends, no further frame goes out, and
    // the result says the search was stopped.
    void searchStopped_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    void searchStopped()
    {
        QFETCH(int, signal);

        // No devices, so each probe waits for its time-out and the search is still running when
        // the signal comes.
        auto sim = emptyBus();
        QVERIFY(sim->ok());
        QProcess p;
        p.start(ctlPath(), {"--json", "--port", sim->port(), "mz21", "search"});
        QVERIFY(p.waitForStarted());
        // The second probe has just gone out and waits for its 300 ms.
        QCOMPARE(sim->bus.waitForFrames(2, 5000), 2);
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);

        const QStringList out = CtlRun::lines(p.readAllStandardOutput());
        QCOMPARE(out.size(), 1);
        const QJsonObject o = jsonLine(out.first());
        QCOMPARE(o.value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(o.value("message").toString(), QStringLiteral("已经停止搜索参数"));
        // Only the two probes that went out are shown in the progress.
        QCOMPARE(CtlRun::lines(p.readAllStandardError()),
                 (QStringList{"正在搜索波特率2400地址0", "正在搜索波特率4800地址0"}));
        // No third frame within 400 ms, longer than the 300 ms probe wait, so no probe follows the
        // stopped one.
        QCOMPARE(sim->bus.waitForFrames(3, 400), 2);
    }

    void watch_data()
    {
        // Each row gives the device, the read command, the signal that ends the watch, and whether
        // the addressed unit answers.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("answers");

        QTest::newRow("kx310, SIGINT") << "kx310:1:9600" << words("--addr 1 kx310 read") << SIGINT << true;
        QTest::newRow("kx310v63, SIGTERM") << "kx310v63:1:9600" << words("--addr 1 kx310v63 read") << SIGTERM << true;
        QTest::newRow("mz21, SIGINT") << "mz21:5:9600" << words("--addr 5 mz21 read") << SIGINT << true;
        QTest::newRow("mz44, SIGTERM") << "mz44:5:9600" << words("--addr 5 mz44 read") << SIGTERM << true;
        // The unit is at 1 and the read goes to 2, so every tick fails and the exit code is 1.
        QTest::newRow("kx310 silent, SIGINT") << "kx310:1:9600" << words("--addr 2 kx310 read") << SIGINT << false;
    }

    void watch()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, args);
        QFETCH(int, signal);
        QFETCH(bool, answers);

        auto sim = emptyBus();
        QString error;
        QVERIFY(sim->ok());
        QVERIFY2(addDevices(sim->bus, {device}, &error), qPrintable(error));

        QProcess p;
        QElapsedTimer t;
        t.start();
        // --watch and --period may come before the model words; the period is 100 ms.
        p.start(ctlPath(), QStringList{"--json", "--port", sim->port(), "--watch", "--period", "100"} + args);
        QVERIFY(p.waitForStarted());
        // The first result shows the loop (and its signal handling) is running.
        QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 5000));
        QTest::qWait(1000);
        // Time elapsed before the signal, used as the upper bound on how many ticks there could
        // have been.
        const qint64 ran = t.elapsed();
        if (signal == SIGTERM)
            p.terminate();
        else
            ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), answers ? 0 : 1);

        const QStringList lines = CtlRun::lines(p.readAllStandardOutput());
        // One result per period: no busy loop, no stall.
        QVERIFY2(lines.size() >= (answers ? 5 : 2), qPrintable(QString::number(lines.size())));
        QVERIFY2(lines.size() <= ran / 100 + 2, qPrintable(QString::number(lines.size())));
        for (int i = 0; i < lines.size(); ++i) {
            QString why;
            const QJsonObject o = jsonLine(lines[i], &why);
            QVERIFY2(!o.isEmpty(), qPrintable(why));
            QCOMPARE(o.value("status").toString(), answers ? QStringLiteral("ok") : QStringLiteral("failed"));
            // The counts run from 1 in every line, e.g. the third good tick has good=3, failed=0.
            QCOMPARE(o.value("good").toInt(-1), answers ? i + 1 : 0);
            QCOMPARE(o.value("failed").toInt(-1), answers ? 0 : i + 1);
            QCOMPARE(o.value("values").toObject().isEmpty(), !answers);
        }
    }

    // The line is unplugged under a running watch: each tick says the port has gone, and
    // once it is back under its name the readings resume. The exit code is the last tick's.
    void watchAcrossUnplug_data()
    {
        // Whether the port comes back before the watch is stopped; that decides the last tick and
        // so the exit code.
        QTest::addColumn<bool>("replug");
        QTest::newRow("plugged in again") << true;
        QTest::newRow("still unplugged") << false;
    }

    void watchAcrossUnplug()
    {
        QFETCH(bool, replug);

        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        QProcess p;
        p.start(ctlPath(), {"--json", "--port", sim.port(), "--addr", "1", "kx310", "read", "--watch", "--period", "100"});
        QVERIFY(p.waitForStarted());

        QList<QJsonObject> results;
        // Waits up to 5 s for the next line, keeps it in `results` and returns it. On time-out it
        // returns an empty object without storing it.
        auto next = [&]() {
            if (!QTest::qWaitFor([&] { return p.canReadLine(); }, 5000))
                return QJsonObject();
            results << jsonLine(QString::fromUtf8(p.readLine()).trimmed());
            return results.last();
        };
        for (int i = 0; i < 2; ++i)
            QCOMPARE(next().value("status").toString(), QStringLiteral("ok"));

        // Stopping the bus takes the port away, as an unplugged line would.
        sim.bus.stop();
        // A tick under way may still end well; the next ones cannot.
        QJsonObject o = next();
        for (int i = 0; i < 3 && o.value("status").toString() == QLatin1String("ok"); ++i)
            o = next();
        QCOMPARE(o.value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(o.value("message").toString(), portGone);
        // The index of the first "gone" tick; from here on, every stored tick must be a port-gone
        // failure until the bus restarts.
        const qsizetype firstGone = results.size() - 1;
        // Past the first attempt to open it again: still gone, still said each tick.
        QTest::qWait(1500);
        // Reads everything already waiting, and keeps reading until at least five ticks since the
        // first gone one are stored.
        while (p.canReadLine() || results.size() < firstGone + 5)
            QVERIFY(!next().isEmpty());
        for (qsizetype i = firstGone; i < results.size(); ++i) {
            QCOMPARE(results[i].value("status").toString(), QStringLiteral("failed"));
            QCOMPARE(results[i].value("message").toString(), portGone);
            QVERIFY(results[i].value("values").toObject().isEmpty());
        }

        if (replug) {
            // The bus comes back under the same name. Within 5 s a tick must be ok with values,
            // and so must the next one.
            QVERIFY(sim.bus.start());
            QElapsedTimer back;
            back.start();
            do {
                o = next();
                QVERIFY(!o.isEmpty());
            } while (o.value("status").toString() != QLatin1String("ok") && back.elapsed() < 5000);
            QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
            QVERIFY(!o.value("values").toObject().isEmpty());
            QCOMPARE(next().value("status").toString(), QStringLiteral("ok"));
        }

        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Adds the lines written before the exit, so `results` ends with the very last tick.
        for (const QString &l : CtlRun::lines(p.readAllStandardOutput()))
            results << jsonLine(l);
        QCOMPARE(p.exitCode(), replug ? 0 : 1);
        QCOMPARE(results.last().value("status").toString(), replug ? QStringLiteral("ok") : QStringLiteral("failed"));
        // The counts run on through the gap.
        int good = 0, failed = 0;
        for (const QJsonObject &r : results) {
            r.value("status").toString() == QLatin1String("ok") ? ++good : ++failed;
            QCOMPARE(r.value("good").toInt(-1), good);
            QCOMPARE(r.value("failed").toInt(-1), failed);
        }
    }

    // The separate simulator program, as a technician's script would use the pair.
    void withVlmsim_data()
    {
        // Arguments for the simulator program, then the expected exit code, status and message of
        // one MZ44 read at 19200 from address 5.
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("healthy") << QStringList{"mz44:5:19200"} << 0 << "ok" << QString();
        QTest::newRow("short replies") << QStringList{"mz44:5:19200", "--fault", "mz44:5:short"} << 1 << "failed"
                                       << "读数据错误";
    }

    void withVlmsim()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, exitCode);
        QFETCH(QString, status);
        QFETCH(QString, message);

        QProcess sim;
        sim.start(simPath(), simArgs);
        QVERIFY(sim.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return sim.canReadLine(); }, 5000));
        // The simulator's first stdout line is "PORT <path>"; mid(5) drops "PORT " to leave the
        // path.
        const QString first = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(first.startsWith(QLatin1String("PORT /")), qPrintable(first));
        const QString port = first.mid(5);

        const CtlRun r = runCtl({"--json", "--port", port, "--baud", "19200", "--addr", "5", "mz44", "read"});
        // The simulator is stopped, and its clean exit with code 0 checked, before vlmctl's result
        // is looked at.
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);

        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("status").toString(), status);
        QCOMPARE(o.value("message").toString(), message);
        // A good MZ44 read has 16 values (DI0..DI15); a failed one has none.
        QCOMPARE(o.value("values").toObject().size(), exitCode == 0 ? 16 : 0);
    }

    // The NV27's verbs: its values, its refusals before the port opens (exit 2, nothing
    // sent) and its failures. `expect` holds "key=value", "key" (present) or "!key" (absent).
    void nv27_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expect");
        QTest::addColumn<QStringList>("frames");
        // "work=0" is the plain collector for most rows; a row's own spec replaces it.
        const QString plain = QStringLiteral("nv27:0:9600:work=0"), no;
        // The SN of the simulated collector's probe 9, as a person might type it.
        const QString sn = QStringLiteral("28-a9-09-00-00-07-00-49");

        // The collector reports 70 probes. Count shows 70, but probe values stop at probe64 with
        // no probe65; two requests go out.
        QTest::newRow("read, 70 probes reported") << "nv27:0:9600:report=70" << no << "nv27 read" << 0 << no
                                                  << QStringList{"count=70", "pt100_4", "probe64", "!probe65"}
                                                  << QStringList{"143f00000c0000ffb4", "143f00000b0000ffb5"};
        QTest::newRow("read, wrong check") << plain << "nv27:0:wrongcheck" << "nv27 read" << 1 << "检验错!"
                                           << QStringList{"!count"} << QStringList{"143f00000c0000ffb4"};
        QTest::newRow("set-channels") << plain << no << "nv27 set-channels 12" << 0 << "设置成功!!!"
                                      << QStringList{"count=12"} << QStringList{"143f00000100010cffb2"};
        QTest::newRow("set-channels 65") << plain << no << "nv27 set-channels 65" << 2
                                         << "set-channels 的范围是1..64" << QStringList{} << QStringList{};
        // The message is compared exactly, with its leading blanks and CR LF. The frame list is
        // empty, so the frames are not compared for this row.
        QTest::newRow("register") << plain << no << "nv27 register 7" << 0
                                  << "           注册成功!\r\nSN号为:28-A6-06-00-00-07-00-02"
                                  << QStringList{"sn=28-A6-06-00-00-07-00-02", "next=8"} << QStringList{};
        QTest::newRow("read-sn") << plain << no << "nv27 read-sn 1" << 0 << no
                                 << QStringList{"sn=28-A0-00-00-00-07-00-2C"} << QStringList{};
        // An SN typed in lower case is accepted; the collector answers code=0.
        QTest::newRow("register-sn, lower case") << plain << no << "nv27 register-sn 3 " + sn << 0 << "设置成功!!!"
                                                 << QStringList{"code=0"} << QStringList{};
        // Channel 9 is beyond the collector's channels. The exchange happens and the collector
        // answers code=1, so the exit is 1, not a refusal.
        QTest::newRow("register-sn beyond the channels")
            << plain << no << "nv27 register-sn 9 " + sn << 1 << "指定的通道号大于已经设定的最大通道数,设置失败!!!"
            << QStringList{"code=1"} << QStringList{};
        // Seven pairs, a first pair other than 28, and a one-digit pair are each refused with
        // their own text before the port opens.
        QTest::newRow("register-sn, seven pairs") << plain << no << "nv27 register-sn 3 28-01-02-03-04-05-06" << 2
                                                  << "SN needs eight hex pairs joined by \"-\"" << QStringList{}
                                                  << QStringList{};
        QTest::newRow("register-sn, 29 first") << plain << no << "nv27 register-sn 3 29-01-02-03-04-05-06-07" << 2
                                               << "第一个SN号必须输入28!!!" << QStringList{} << QStringList{};
        QTest::newRow("register-sn, one digit") << plain << no << "nv27 register-sn 3 28-1-02-03-04-05-06-07" << 2
                                                << "输入是00~FF之间的数，请重新输入!!!" << QStringList{}
                                                << QStringList{};
        QTest::newRow("switches") << "nv27:0:9600:switches=2" << no << "nv27 switches" << 0 << no
                                  << QStringList{"switch1=0", "switch2=1"} << QStringList{};
        QTest::newRow("pt100-read 3") << plain << no << "nv27 pt100-read 3" << 0 << no
                                      << QStringList{"zero=14", "offset=0.0", "r1=21074", "r2=41106"}
                                      << QStringList{"143f000008000102ffb5"};
        QTest::newRow("pt100-read 5") << plain << no << "nv27 pt100-read 5" << 2 << "pt100-read 的范围是1..4"
                                      << QStringList{} << QStringList{};
        QTest::newRow("pt100-set-offset -0.7") << plain << no << "nv27 pt100-set-offset 1 -0.7" << 0 << "设置成功!!!"
                                               << QStringList{"offset=-0.7"}
                                               << QStringList{"143f00000a00020087ff2d"};
        QTest::newRow("pt100-set-offset 5.1") << plain << no << "nv27 pt100-set-offset 1 5.1" << 2
                                              << "温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!" << QStringList{}
                                              << QStringList{};
        QTest::newRow("pt100-temps") << plain << no << "nv27 pt100-temps" << 0 << no
                                     << QStringList{"t1", "t2", "t3", "t4"} << QStringList{"143f0000070000ffb9"};
    }
    void nv27()
    {
        QFETCH(QString, device);
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, expect);
        QFETCH(QStringList, frames);

        auto sim = emptyBus();
        QString error;
        QVERIFY2(sim->ok() && addDevices(sim->bus, {device}, &error), qPrintable(error));
        if (!fault.isEmpty())
            QVERIFY2(addFaultSpec(sim->bus, fault, &error), qPrintable(error));
        const CtlRun r = runCtl(QStringList{"--json", "--port", sim->port()} + words(line));
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("message").toString(), message);
        const QJsonObject values = o.value("values").toObject();
        // "!key" must be absent, "key=value" must match as text, and a bare "key" must only be
        // present.
        for (const QString &e : expect) {
            if (e.startsWith('!'))
                QVERIFY2(!values.contains(e.mid(1)), qPrintable(e));
            else if (e.contains('='))
                QCOMPARE(e.section('=', 0, 0) + '=' + values.value(e.section('=', 0, 0)).toString(), e);
            else
                QVERIFY2(values.contains(e), qPrintable(e));
        }
        // Refused rows must send nothing. Other rows compare frames only when the row lists some.
        if (exitCode == 2)
            QCOMPARE(sim->bus.waitForFrames(1, 100), 0);
        else if (!frames.isEmpty())
            QCOMPARE(sim->framesHex(), frames);
    }

    // The VR90's verbs: each frame as it goes out, the controller's status, refusals
    // before the port opens (exit 2, nothing sent) and the log as rows.
    void vr90_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("frames");
        const QString plain = QStringLiteral("vr90:0:9600"), no;
        // One write frame for an accepted value; the next row's 26 is past the current limit 0..25
        // and is refused.
        QTest::newRow("set-upper current 5") << plain << no << "vr90 set-upper 4 5" << 0 << "设置成功!!!"
                                             << QStringList{"142f00000100020432ff97"};
        QTest::newRow("set-upper current 26") << plain << no << "vr90 set-upper 4 26" << 2
                                              << "空调电流设置值范围为0~25，请重新输入!!!" << QStringList{};
        // Item 9 has only an upper limit, so any set-lower on it is refused.
        QTest::newRow("set-lower 9") << plain << no << "vr90 set-lower 9 3" << 2 << "该项没有下限,只有上限!!!"
                                     << QStringList{};
        QTest::newRow("clear-runtime fan") << plain << no << "vr90 clear-runtime 2" << 0 << "清0成功!!!"
                                           << QStringList{"142f000003000102ffca"};
        QTest::newRow("set-changeover 100") << plain << no << "vr90 set-changeover 100" << 2
                                            << "set-changeover 的范围是1..99" << QStringList{};
        QTest::newRow("set-mode 2 AUTO 29") << plain << no << "vr90 set-mode 2 AUTO 29" << 0 << "设置成功!!!"
                                            << QStringList{"142f000008000202d0fef4"};
        QTest::newRow("set-control") << plain << no << "vr90 set-control 2 3 1" << 0 << "设置成功!!!"
                                     << QStringList{"142f0000090003020301ffbe"};
        QTest::newRow("set-location 1") << plain << no << "vr90 set-location 1" << 0 << "设置成功!!!"
                                        << QStringList{"142f00000a000101ffc4"};
        QTest::newRow("fan 3") << plain << no << "vr90 fan 3" << 0 << "控制成功!!!" << QStringList{"142f00000b000104ffc0"};
        // "refuse" in the device spec makes the controller decline the command: the frame goes out
        // and the result is exit 1 with the failure text.
        QTest::newRow("fan off, refused") << "vr90:0:9600:refuse" << no << "vr90 fan off" << 1 << "控制失败!!!"
                                          << QStringList{"142f00000b000100ffc4"};
        QTest::newRow("reset-alarms, wrong check") << plain << "vr90:0:wrongcheck" << "vr90 reset-alarms" << 1 << "检验错!"
                                                   << QStringList{"142f000021000100ffae"};
        // 250 + 7 passes 256, so the request is refused before the port opens.
        QTest::newRow("read-log past 255") << plain << no << "vr90 read-log 250 7" << 2
                                           << "日志编号加日志数量不能超过256，请重新输入!!!" << QStringList{};
    }
    void vr90()
    {
        QFETCH(QString, device);
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, frames);

        auto sim = emptyBus();
        QString error;
        QVERIFY2(sim->ok() && addDevices(sim->bus, {device}, &error), qPrintable(error));
        if (!fault.isEmpty())
            QVERIFY2(addFaultSpec(sim->bus, fault, &error), qPrintable(error));
        const CtlRun r = runCtl(QStringList{"--json", "--port", sim->port()} + words(line));
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("message").toString(), message);
        if (exitCode == 2)
            QCOMPARE(sim->bus.waitForFrames(1, 100), 0);
        else
            QCOMPARE(sim->framesHex(), frames);
    }

    void vr90ReadLog()
    {
        auto sim = emptyBus();
        QString error;
        // A controller whose log holds 19 entries.
        QVERIFY2(sim->ok() && addDevices(sim->bus, {"vr90:0:9600:log=19"}, &error), qPrintable(error));
        // Reads entries 18 and 19, one request each, as the two frames below show.
        const CtlRun r = runCtl({"--json", "--port", sim->port(), "vr90", "read-log", "18", "2"});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(describe(r)));
        const QJsonObject o = jsonLine(r.outLines().value(0));
        QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
        const QJsonArray rows = o.value("rows").toArray();
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value("number").toString(), QStringLiteral("18"));
        QCOMPARE(first.value("on").toString(), QStringLiteral("2026-3-3 11:6:6"));
        QCOMPARE(first.value("device").toString(), QStringLiteral("空调1"));
        QCOMPARE(first.value("off").toString(), QStringLiteral("2026-3-3 12:45:18"));
        // Entry 19 lies beyond a log of 19: no device.
        QCOMPARE(rows.at(1).toObject().value("device").toString(), QString());
        // Both requests were answered, so good=2 even though entry 19 holds no device.
        QCOMPARE(o.value("values").toObject().value("good").toString(), QStringLiteral("2"));
        QCOMPARE(sim->framesHex(), (QStringList{"142f000030000112ff8d", "142f000030000113ff8c"}));
    }

    // Two passes over three units, the middle one missing: values by address, the counts.
    void px12Multi()
    {
        auto sim = emptyBus();
        QString error;
        // Units at 60 and 62 only. A run from 60 over 3 addresses includes 61, which never
        // answers.
        QVERIFY2(sim->ok() && addDevices(sim->bus, {"px12:60:9600:capacity=80", "px12:62:9600:capacity=82"}, &error),
                 qPrintable(error));
        const CtlRun r = runCtl({"--json", "--port", sim->port(), "px12", "multi", "--start", "60", "--count", "3",
                                 "--period", "10", "--passes", "2"});
        // Two passes over 3 addresses make 6 polls: 4 good and 2 failed, and any failure gives
        // exit 1.
        QVERIFY2(r.finished && r.exitCode == 1, qPrintable(describe(r)));
        const QJsonObject v = jsonLine(r.outLines().value(0)).value("values").toObject();
        QCOMPARE(v.value("good").toString(), QStringLiteral("4"));
        QCOMPARE(v.value("failed").toString(), QStringLiteral("2"));
        QCOMPARE(v.value("capacity_60").toString(), QStringLiteral("80"));
        QCOMPARE(v.value("capacity_62").toString(), QStringLiteral("82"));
        // The silent unit's values are still present, as zeros in their usual formats.
        QCOMPARE(v.value("voltage_61").toString(), QStringLiteral("0.000"));
        QCOMPARE(v.value("temperature_61").toString(), QStringLiteral("0.0"));
        QVERIFY(v.value("voltage_62").toString().startsWith("13."));
        // Twelve frames over six polls, two per poll.
        QCOMPARE(sim->framesHex().size(), 12);
    }

    // The KX360's, KX315's and PX12's verbs as a script sees them: exit code, message, the whole
    // values object and the frames sent; refused input sends nothing.
    void sensorVerbs_data()
    {
        // Each row gives the device spec, an optional fault, the arguments, exit code, exact
        // message, the whole values object as compact JSON, and the frames sent.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("frames");
        const QString kx360 = "kx360:0:9600:state=2", kx315 = "kx315:1:9600", no;
        const QStringList none;
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // From the numbers set in sensorVerbs(): 231 → 23.1, 250 → 25.0 and 605 → 60.5, while
        // 0x8005 (32773) reads 3277.3 with no sign taken. "state=2" in the spec gives the state
        // text.
        row("kx360 read") << kx360 << no << QStringList{"kx360", "read"} << 0 << no
                          << R"({"current":"25.0","difference":"3277.3","humidity":"60.5","icon":"145",)"
                             R"("initial":"23.1","state":"温度超上限"})"
                          << QStringList{"00040000000531d8"};
        row("kx360 set-temp-offset 0.53") << kx360 << no << QStringList{"kx360", "set-temp-offset", "0.53"} << 0
                                          << "设置温度偏移量成功！" << "{}" << QStringList{"00070000003575cc"};
        row("kx360 set-temp-offset -0.05") << kx360 << no << QStringList{"kx360", "set-temp-offset", "-0.05"} << 0
                                           << "设置温度偏移量成功！" << "{}" << QStringList{"0007000000857478"};
        // 1.3 lies outside -1.2..1.2; the two rows above show 0.53 and -0.05 each sent as one
        // frame.
        row("kx360 set-temp-offset 1.3") << kx360 << no << QStringList{"kx360", "set-temp-offset", "1.3"} << 2
                                         << "温度偏移量范围是-1.2~1.2之间，请重新输入!!!" << "{}" << none;
        row("kx360 read-hum-offset") << kx360 << no << QStringList{"kx360", "read-hum-offset"} << 0 << no
                                     << R"({"offset":"0"})" << QStringList{"000800000001201a"};
        row("kx360 set-alarm") << kx360 << no << QStringList{"kx360", "set-alarm", "70", "10", "100", "0", "2.05"}
                               << 0 << "设置告警参数成功！" << "{}" << QStringList{"000b05460a6400143159"};
        // Equal limits are refused because the upper one must exceed the lower.
        row("kx360 set-alarm 50 50") << kx360 << no << QStringList{"kx360", "set-alarm", "50", "50", "90", "10", "2"}
                                     << 2 << "温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!" << "{}"
                                     << none;
        // 2.1 is refused with the rate text, where 2.05 in the set-alarm row is accepted.
        row("kx360 set-alarm rate 2.1") << kx360 << no
                                        << QStringList{"kx360", "set-alarm", "70", "10", "90", "10", "2.1"} << 2
                                        << "温升速率上下限的范围是0~20，请重新输入!!!" << "{}" << none;
        row("kx360 set-address 300") << kx360 << no << QStringList{"kx360", "set-address", "300"} << 2
                                     << "地址范围为0~255，请重新输入!!!" << "{}" << none;
        row("kx360 set-baud 2400") << kx360 << no << QStringList{"kx360", "set-baud", "2400"} << 0
                                   << "设置波特率成功!!!" << "{}" << QStringList{"0005000000010ddb"};
        row("kx360 read-alarm, bad check") << kx360 << "kx360:0:wrongcheck" << QStringList{"kx360", "read-alarm"}
                                           << 1 << "检验错!" << "{}" << QStringList{"000a00000003d81b"};
        // From setValues(65535, 655, 65436): read as 16-bit two's complement tenths, these give
        // -0.1, 65.5 and -1.0. This differs from the KX310's sign bit.
        row("kx315 read") << kx315 << no << QStringList{"--addr", "1", "kx315", "read"} << 0 << no
                          << R"({"dewpoint":"-1.0","humidity":"65.5","temperature":"-0.1"})"
                          << QStringList{"010400000003b00b"};
        // --at fixes the time so the frame is the same on every run; the time is echoed in values.
        row("kx315 sync-time --at") << kx315 << no
                                    << QStringList{"--addr", "1", "kx315", "sync-time", "--at", "2024-05-06 07:08:09"}
                                    << 0 << "同步时间成功" << R"({"time":"2024-05-06 07:08:09"})"
                                    << QStringList{"01109000000420240506070809000cb8"};
        // 1999 is before the accepted years 2000..2099.
        row("kx315 sync-time in 1999") << kx315 << no
                                       << QStringList{"--addr", "1", "kx315", "sync-time", "--at", "1999-12-31 23:59:59"}
                                       << 2 << "--at 的范围是2000..2099" << "{}" << none;
        row("kx315 clear-records") << kx315 << no << QStringList{"--addr", "1", "kx315", "clear-records"} << 0
                                   << "成功清除记录" << "{}" << QStringList{"010680060000400b"};
        row("kx315 set-address 256") << kx315 << no << QStringList{"--addr", "1", "kx315", "set-address", "256"} << 2
                                     << "地址范围为0~255,请正确输入!!!" << "{}" << none;
        // A "silence" fault makes the unit ignore the request; the one frame is logged and the
        // result is the read-failure text.
        row("kx315 read-clock, silent") << kx315 << "kx315:1:silence" << QStringList{"--addr", "1", "kx315", "read-clock"}
                                        << 1 << "读数据失败！" << "{}" << QStringList{"0103900000046909"};
        // The PX12: values that do not fit 16 bits are refused before the port opens.
        const QString px12 = "px12:1:9600:capacity=87";
        const QStringList at1{"--addr", "1", "px12"};
        row("px12 read-capacity") << px12 << no << at1 + QStringList{"read-capacity"} << 0 << no
                                  << R"({"capacity":"87"})" << QStringList{"142f010800ffc7"};
        row("px12 read-thresholds") << px12 << no << at1 + QStringList{"read-thresholds"} << 0 << no
                                    << R"({"full":"14400","stop":"10800"})" << QStringList{"142f010700ffc8"};
        // A good setting returns status 255 in values; the refused row below returns 0.
        row("px12 set-correction") << px12 << no << at1 + QStringList{"set-correction", "1234"} << 0
                                   << "设置校正值成功!!!" << R"({"status":"255"})" << QStringList{"142f01030204d2fef4"};
        // 65536 does not fit 16 bits and is refused before the port opens.
        row("px12 set-correction 65536") << px12 << no << at1 + QStringList{"set-correction", "65536"} << 2
                                         << "校正值范围是0~65535,请重新输入!!!" << "{}" << none;
        row("px12 set-thresholds, refused") << "px12:1:9600:refuse" << no
                                            << at1 + QStringList{"set-thresholds", "14400", "10800"} << 1
                                            << "设置FULL,STOP电压失败!!!" << R"({"status":"0"})"
                                            << QStringList{"142f01060438402a30fef3"};
        row("px12 set-baud 19200") << px12 << no << at1 + QStringList{"set-baud", "19200"} << 0 << "设置波特率成功!!!"
                                   << R"({"status":"255"})" << QStringList{"142f0105024b00ff7d"};
        row("px12 multi without --count") << px12 << no << QStringList{"px12", "multi", "--start", "1"} << 2
                                          << "multi 需要 --count" << "{}" << none;
        row("px12 multi 101") << px12 << no << QStringList{"px12", "multi", "--start", "1", "--count", "101"} << 2
                              << "--count 的范围是1..100" << "{}" << none;
    }
    void sensorVerbs()
    {
        QFETCH(QString, device);
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, values);
        QFETCH(QStringList, frames);
        auto sim = emptyBus();
        QString error;
        QVERIFY2(sim->ok() && addDevices(sim->bus, {device}, &error), qPrintable(error));
        // Each lookup finds a unit only when the row's spec made that model at that address, so
        // only the matching setter runs.
        if (auto *d = sim->bus.device<Kx360Device>("kx360", 0))
            d->setMeasurements(231, 250, 0x8005, 605);
        if (auto *d = sim->bus.device<Kx315Device>("kx315", 1))
            d->setValues(65535, 655, 65436);
        if (!fault.isEmpty())
            QVERIFY2(addFaultSpec(sim->bus, fault, &error), qPrintable(error));
        const CtlRun r = runCtl(QStringList{"--json", "--port", sim->port()} + args);
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(describe(r)));
        QCOMPARE(r.outLines().size(), 1);
        const QJsonObject o = jsonLine(r.outLines().first());
        QCOMPARE(o.value("message").toString(), message);
        // The whole values object is compared, so an extra or missing key fails; "{}" means empty.
        QCOMPARE(compact(o.value("values").toObject()), values);
        if (exitCode == 2)
            QCOMPARE(sim->bus.waitForFrames(1, 100), 0);
        else
            QCOMPARE(sim->framesHex(), frames);
    }

    // A log download in text mode: one line a row, then the summary; it fails (exit 1)
    // when a record did not come, with the rows before it.
    void kx315Download_data()
    {
        // Each row gives the download verb, the record the unit stays silent on (-1 for none), the
        // exit code and the exact stdout lines.
        QTest::addColumn<QString>("verb");
        QTest::addColumn<int>("silentRecord");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("records") << "read-records" << -1 << 0
                                 << QStringList{"index=0 time=2024-01-15 06:00:00 temperature= 1.5 humidity= 75.0",
                                                "index=1 time=2024-01-15 06:01:01 temperature= 1.8 humidity= 74.9",
                                                "index=2 time=2024-01-15 06:02:02 temperature= 2.0 humidity= 74.7",
                                                "count=3 reported=3 good=3 failed=0"};
        QTest::newRow("averages") << "read-averages" << -1 << 0
                                  << QStringList{"index=0 time=2024-01-15 06:00:00 temperature= 1.5 humidity= 75.0",
                                                 "index=1 time=2024-01-15 07:00:00 temperature= 1.8 humidity= 74.9",
                                                 "count=2 reported=2 good=2 failed=0"};
        // Record 1 goes unanswered. Row 0 is printed, then the failure line with good=1 failed=1,
        // and record 2 is never read.
        QTest::newRow("record 1 missing") << "read-records" << 1 << 1
                                          << QStringList{"index=0 time=2024-01-15 06:00:00 temperature= 1.5 humidity= 75.0",
                                                         "failed 读数据失败！ count=3 reported=3 good=1 failed=1"};
    }
    void kx315Download()
    {
        QFETCH(QString, verb);
        QFETCH(int, silentRecord);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        // The unit holds 3 records and 2 averages.
        SimFixture sim({{"kx315", 1, 9600, "records=3:averages=2"}});
        QVERIFY(sim.ok());
        sim.bus.device<Kx315Device>("kx315", 1)->setSilentRecord(silentRecord);
        const CtlRun r = runCtl({"--port", sim.port(), "--addr", "1", "kx315", verb});
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(describe(r)));
        QCOMPARE(r.outLines(), lines);
    }

    // A download interrupted by SIGINT or SIGTERM finishes the record on the line, prints
    // what it read (text: the rows as they came; JSON: one object with the rows and the
    // counts) and exits 1; no request goes out after it.
    void kx315DownloadInterrupted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("json");
        QTest::newRow("SIGINT, text") << SIGINT << false;
        QTest::newRow("SIGTERM, text") << SIGTERM << false;
        QTest::newRow("SIGINT, JSON") << SIGINT << true;
        QTest::newRow("SIGTERM, JSON") << SIGTERM << true;
    }
    void kx315DownloadInterrupted()
    {
        QFETCH(int, signal);
        QFETCH(bool, json);
        // 200 records, so the download is still running when the signal comes.
        SimFixture sim({{"kx315", 1, 9600, "records=200"}});
        QVERIFY(sim.ok());
        QProcess p;
        QStringList args{"--port", sim.port(), "--addr", "1", "kx315", "read-records"};
        if (json)
            args.prepend(QStringLiteral("--json"));
        p.start(ctlPath(), args);
        QVERIFY(p.waitForStarted());
        // The count and a few records have gone out.
        QCOMPARE(sim.bus.waitForFrames(6, 10000), 6);
        // In text mode a row must already be on stdout, which shows that rows are printed as they
        // arrive.
        if (!json)
            QVERIFY2(QTest::qWaitFor([&] { return p.canReadLine(); }, 2000), "rows come as they are read");
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const int frames = int(sim.bus.frameLog().size());
        // No frame follows within 300 ms of the exit.
        QCOMPARE(sim.bus.waitForFrames(frames + 1, 300), frames);
        // The first frame asked for the count; each later frame fetched one record, so frames - 1
        // records were read.
        const int records = frames - 1;  // every request sent was answered and shown

        const QStringList out = CtlRun::lines(p.readAllStandardOutput());
        // The summary keeps the reported count of 200, and good equals the records read.
        const QString counts = QStringLiteral("count=200 reported=200 good=%1 failed=0").arg(records);
        QList<QJsonObject> rows;
        if (json) {
            QCOMPARE(out.size(), 1);
            const QJsonObject o = jsonLine(out.first());
            QCOMPARE(o.value("status").toString(), QStringLiteral("failed"));
            QCOMPARE(o.value("message").toString(), QStringLiteral("已中断"));
            QCOMPARE(compact(o.value("values").toObject()),
                     QStringLiteral(R"({"count":"200","failed":"0","good":"%1","reported":"200"})").arg(records));
            for (const QJsonValue &v : o.value("rows").toArray())
                rows << v.toObject();
        } else {
            QCOMPARE(out.size(), records + 1);
            QCOMPARE(out.last(), QStringLiteral("failed 已中断 ") + counts);
            for (int i = 0; i < records; ++i) {
                QVERIFY2(out[i].startsWith(QStringLiteral("index=%1 time=").arg(i)), qPrintable(out[i]));
                // Text rows are turned into objects with just the index, so the shared checks
                // below apply to both modes.
                rows << QJsonObject{{"index", QString::number(i)}};
            }
        }
        QCOMPARE(rows.size(), records);
        for (int i = 0; i < records; ++i)
            QCOMPARE(rows[i].value("index").toString(), QString::number(i));
    }

    // A port name with a '/' is a path relative to the working folder; a bare name is
    // /dev/NAME when that exists, else ./NAME.
    void portNames_data()
    {
        // Port names as typed, each resolved from the working folder `here`.
        QTest::addColumn<QString>("name");
        // The bare name resolves to ./line, which requires that no /dev/line exists on the machine
        // running the test.
        QTest::newRow("bare name in this folder") << "line";
        QTest::newRow("./name") << "./line";
        QTest::newRow("dir/name") << "sub/line";
        // "../here/sub/line" leaves `here` and comes back into it, reaching the same link as
        // "sub/line".
        QTest::newRow("../dir/name") << "../here/sub/line";
    }
    void portNames()
    {
        QFETCH(QString, name);
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("here/sub")));
        const QString here = dir.path() + QStringLiteral("/here");
        // Two symbolic links point at the fixture's pseudo-terminal: here/line and here/sub/line.
        QVERIFY(QFile::link(sim.port(), here + QStringLiteral("/line")));
        QVERIFY(QFile::link(sim.port(), here + QStringLiteral("/sub/line")));
        QProcess p;
        p.setWorkingDirectory(here);
        p.start(ctlPath(), {"--json", "--port", name, "--addr", "1", "kx310", "read"});
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out));
        QCOMPARE(jsonLine(out.trimmed()).value("status").toString(), QStringLiteral("ok"));
        // Whichever name was used, the one request reached the KX310 at address 1.
        QCOMPARE(sim.framesHex(), QStringList{"01040000000271cb"});
    }
};

QTEST_MAIN(TestVlmctl)
#include "tst_vlmctl.moc"
