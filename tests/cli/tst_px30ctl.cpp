// The PX30's verbs as a script sees them: a group read from the simulated unit and saved,
// the saved file shown, written again and drawn without a port; refusals send nothing.
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// The defaults (exit -1, empty result) are what ctl() returns when the program does not finish in
// time.
struct Run
{
    int exitCode = -1;
    QJsonObject result;
};

// Runs VLMCTL with --json prepended, waits up to 20 s, and keeps only the first stdout line as an
// object.
Run ctl(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json"} + args);
    if (!p.waitForFinished(20000))
        return {};
    return {p.exitCode(), QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object()};
}

// A value from the result's "values" object as text; it is empty when the key is absent.
QString value(const Run &r, const char *key) { return r.result.value("values").toObject().value(key).toString(); }
}  // namespace

// `dir` lives as long as the test object, so every slot writes into the same temporary folder; the
// slots use different file names (g2 and g1).
class TestPx30Ctl : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void groupSavedShownAndDrawn()
    {
        // The unit answers at address 70, not the model's default 0, so each port command passes
        // --addr 70.
        SimFixture sim{{"px30", 70, 9600}};
        QVERIFY(sim.ok());
        const QString saved = dir.filePath("g2.bin");
        // --save is given "g2" but the file checked is g2.bin: read-group's save adds ".bin". The
        // show-file save below keeps its name exactly.
        const Run read = ctl({"--port", sim.port(), "--addr", "70", "px30", "read-group", "2", "--save", dir.filePath("g2")});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(value(read, "points"), QStringLiteral("5"));
        QCOMPARE(value(read, "date"), QStringLiteral("2026-03-14 23:59:30"));
        QVERIFY(QFile::exists(saved));

        // show-file works without a port; --point 5 picks the group's last point, since the read
        // reported 5 points.
        const Run show = ctl({"px30", "show-file", saved, "--point", "5", "--save", dir.filePath("copy")});
        QCOMPARE(show.exitCode, 0);
        QCOMPARE(value(show, "date"), QStringLiteral("2026-3-14"));
        QCOMPARE(value(show, "start"), QStringLiteral("2026-03-14 23:59:30"));
        QCOMPARE(value(show, "end"), QStringLiteral("2026-03-15 00:00:30"));
        // Only lower bounds are checked for v40 and total; the exact figures are left to the
        // simulator.
        QVERIFY(value(show, "v40").toDouble() > 10.0);
        QVERIFY(value(show, "total").toDouble() > 400.0);
        QFile a(saved), b(dir.filePath("copy"));  // exactly the name given
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // Beyond the last point: the panel's text.
        const Run beyond = ctl({"px30", "show-file", saved, "--point", "6"});
        QCOMPARE(beyond.exitCode, 1);
        QCOMPARE(beyond.result.value("message").toString(), QStringLiteral("错误点数"));

        // --hide 1-39 leaves only cell 40 drawn. A PNG over 1000 bytes is taken as a drawn chart.
        const Run png = ctl({"px30", "chart", saved, "--png", dir.filePath("g2.png"), "--hide", "1-39"});
        QCOMPARE(png.exitCode, 0);
        QVERIFY(QFile(dir.filePath("g2.png")).size() > 1000);
        const Run pdf = ctl({"px30", "chart", saved, "--pdf", dir.filePath("g2.pdf"), "--print-mode"});
        QCOMPARE(pdf.exitCode, 0);
        QFile f(dir.filePath("g2.pdf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("%PDF"));
    }

    // Every row runs with --lang en, so the English texts are compared. An exit of 2 marks refused
    // usage; 1 marks a failed action.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("/nonexistent/g.bin");
        // A show-file with --port is refused (exit 2) before the missing file is ever opened.
        QTest::newRow("show-file with a port") << QStringList{"--port", "/dev/null", "px30", "show-file", missing} << 2
                                               << "show-file works on files and takes no --port";
        QTest::newRow("chart without output") << QStringList{"px30", "chart", missing} << 2
                                              << "chart needs --png OUT or --pdf OUT";
        // 41 lies outside the cells 1..40, so the hide list is refused before the missing input is
        // looked at.
        QTest::newRow("chart, bad hide list") << QStringList{"px30", "chart", missing, "--png", "x.png", "--hide", "41"}
                                              << 2 << "--hide needs cells 1..40";
        QTest::newRow("missing file") << QStringList{"px30", "show-file", missing} << 1 << "Cannot open file!";
        // /dev/null stands in as the port: 1101 is refused before any port is opened.
        QTest::newRow("set-ad 1101") << QStringList{"--port", "/dev/null", "px30", "set-ad", "0", "1101"} << 2
                                     << "Invalid AD value: coefficient must be 900-1100!";  // the panel's text
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = ctl(QStringList{"--lang", "en"} + args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.result.value("message").toString(), message);
    }

    // Only a regular file is read or written: a FIFO given as the input is refused at once
    // (opening it would wait for a writer for ever), and a save aimed at a FIFO or a device
    // node fails with the save text and leaves it as it was.
    void filesThatAreNotFiles()
    {
        SimFixture sim{{"px30", 70, 9600}};
        QVERIFY(sim.ok());
        const QString saved = dir.filePath("g1.bin");
        // Saves a real group as g1.bin, the regular input for the save attempts below.
        QCOMPARE(ctl({"--port", sim.port(), "--addr", "70", "px30", "read-group", "1", "--save", saved}).exitCode, 0);
        const QString fifo = dir.filePath("fifo.bin");
        // A FIFO given as input must be refused at once.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString node = dir.filePath("null.bin");
        // Creating a character device node usually needs privileges. When it fails, only the FIFO
        // is used as a save target and the slot ends as skipped.
        const bool haveNode = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

        QElapsedTimer t;
        t.start();
        // The timer bounds the refusal: opening a FIFO with no writer would block, so a quick exit
        // 1 shows the input was refused up front.
        const Run in = ctl({"px30", "show-file", fifo});
        QCOMPARE(in.exitCode, 1);
        QCOMPARE(in.result.value("message").toString(), QStringLiteral("无法打开文件!"));
        QVERIFY2(t.elapsed() < 5000, "refused at once, not after a wait");

        QStringList targets{fifo};
        if (haveNode)
            targets << node;
        // Each target gets all three kinds of save: a copy from show-file, a PNG chart and a PDF
        // chart.
        for (const QString &target : targets) {
            for (const QStringList &args :
                 {QStringList{"px30", "show-file", saved, "--save", target}, QStringList{"px30", "chart", saved, "--png", target},
                  QStringList{"px30", "chart", saved, "--pdf", target}}) {
                const Run out = ctl(args);
                QVERIFY2(out.exitCode == 1, qPrintable(args.join(' ')));
                QCOMPARE(out.result.value("message").toString(), QStringLiteral("保存文件失败!"));
                struct stat st;
                // lstat looks at the path itself, so a FIFO or node replaced by a regular file, or
                // removed, would fail the check.
                QVERIFY(::lstat(QFile::encodeName(target).constData(), &st) == 0);
                QVERIFY2(target == fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode), qPrintable(target));
            }
        }
        // The skip comes last so that the FIFO checks still run and count before the slot is
        // marked skipped.
        if (!haveNode)
            QSKIP("no device node can be made here: the save onto one was not tried");
    }
};

QTEST_GUILESS_MAIN(TestPx30Ctl)
#include "tst_px30ctl.moc"
