// The PX30's verbs as a script sees them: a group read from the simulated unit and saved,
// the saved file shown, written again and drawn without a port; refusals send nothing.
#include "support/simfixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Run
{
    int exitCode = -1;
    QJsonObject result;
};

Run ctl(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--json"} + args);
    if (!p.waitForFinished(20000))
        return {};
    return {p.exitCode(), QJsonDocument::fromJson(p.readAllStandardOutput().split('\n').first()).object()};
}

QString value(const Run &r, const char *key) { return r.result.value("values").toObject().value(key).toString(); }
}  // namespace

class TestPx30Ctl : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void groupSavedShownAndDrawn()
    {
        SimFixture sim{{"px30", 70, 9600}};
        QVERIFY(sim.ok());
        const QString saved = dir.filePath("g2.bin");
        const Run read = ctl({"--port", sim.port(), "--addr", "70", "px30", "read-group", "2", "--save", dir.filePath("g2")});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(value(read, "points"), QStringLiteral("5"));
        QCOMPARE(value(read, "date"), QStringLiteral("2026-03-14 23:59:30"));
        QVERIFY(QFile::exists(saved));

        const Run show = ctl({"px30", "show-file", saved, "--point", "5", "--save", dir.filePath("copy")});
        QCOMPARE(show.exitCode, 0);
        QCOMPARE(value(show, "date"), QStringLiteral("2026-3-14"));
        QCOMPARE(value(show, "start"), QStringLiteral("2026-03-14 23:59:30"));
        QCOMPARE(value(show, "end"), QStringLiteral("2026-03-15 00:00:30"));
        QVERIFY(value(show, "v40").toDouble() > 10.0);
        QVERIFY(value(show, "total").toDouble() > 400.0);
        QFile a(saved), b(dir.filePath("copy"));  // exactly the name given
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // Beyond the last point: the panel's text.
        const Run beyond = ctl({"px30", "show-file", saved, "--point", "6"});
        QCOMPARE(beyond.exitCode, 1);
        QCOMPARE(beyond.result.value("message").toString(), QStringLiteral("错误点数"));

        const Run png = ctl({"px30", "chart", saved, "--png", dir.filePath("g2.png"), "--hide", "1-39"});
        QCOMPARE(png.exitCode, 0);
        QVERIFY(QFile(dir.filePath("g2.png")).size() > 1000);
        const Run pdf = ctl({"px30", "chart", saved, "--pdf", dir.filePath("g2.pdf"), "--print-mode"});
        QCOMPARE(pdf.exitCode, 0);
        QFile f(dir.filePath("g2.pdf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("%PDF"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("/nonexistent/g.bin");
        QTest::newRow("show-file with a port") << QStringList{"--port", "/dev/null", "px30", "show-file", missing} << 2
                                               << "show-file works on files and takes no --port";
        QTest::newRow("chart without output") << QStringList{"px30", "chart", missing} << 2
                                              << "chart needs --png OUT or --pdf OUT";
        QTest::newRow("chart, bad hide list") << QStringList{"px30", "chart", missing, "--png", "x.png", "--hide", "41"}
                                              << 2 << "--hide needs cells 1..40";
        QTest::newRow("missing file") << QStringList{"px30", "show-file", missing} << 1 << "无法打开文件!";
        QTest::newRow("set-ad 1101") << QStringList{"--port", "/dev/null", "px30", "set-ad", "0", "1101"} << 2
                                     << "set-ad V must be 900..1100";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = ctl(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.result.value("message").toString(), message);
    }
};

QTEST_GUILESS_MAIN(TestPx30Ctl)
#include "tst_px30ctl.moc"
