// The traffic monitor driven from a panel on the simulated line: each exchange appears
// with its exact bytes and verdict; filter, pause, clear and save; nothing kept while the
// monitor is closed; a line polled without pause leaves the window responsive.
#include "link/checks.h"
#include "link/trafficlog.h"
#include "panels/temperature/kx360dlg.h"
#include "panels/tools/trafficmonitor.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Kx360Device;
using D = CKx360Dlg;

namespace {
constexpr int Address = 1003, Period = 1006, Good = 1007, Failed = 1008;

std::unique_ptr<CTrafficMonitorDlg> openMonitor()
{
    auto m = std::make_unique<CTrafficMonitorDlg>(nullptr);
    m->setAttribute(Qt::WA_DeleteOnClose, false);
    m->show();
    return m;
}

// The monitor's lines once `n` have come in.
QStringList linesAfter(CTrafficMonitorDlg &m, int n)
{
    waitFor([&] {
        m.takeNew();
        return m.entriesKept() >= n;
    }, 3000);
    return m.shownLines();
}
}  // namespace

class TestTrafficMonitor : public QObject
{
    Q_OBJECT
    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

private slots:
    void init()
    {
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"kx360", 1, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    void cleanup() { sim.reset(); }

    // A panel's read of the temperature offset, as a person clicks it, with the device
    // answering well, not at all, with a spoiled check and cut short. The window shows the
    // verdict in the interface's language (each padded to the longest with ideographic
    // spaces); a saved file has the fixed word.
    void exchangeShowsBytesAndVerdict_data()
    {
        QTest::addColumn<int>("fault");  // -1: none
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("shown");
        QTest::newRow("good") << -1 << "good" << "成功　　";
        QTest::newRow("silent") << int(FaultKind::Silence) << "silent" << "无应答　";
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << "wrong check" << "检验错　";
        QTest::newRow("short") << int(FaultKind::ShortReply) << "short" << "应答不全";
        QTest::newRow("other address") << int(FaultKind::OtherAddress) << "wrong reply" << "应答不符";
    }
    void exchangeShowsBytesAndVerdict()
    {
        QFETCH(int, fault);
        QFETCH(QString, verdict);
        QFETCH(QString, shown);
        if (fault >= 0)
            sim->bus.device<Kx360Device>("kx360", 1)->addFault({FaultKind(fault)});
        auto monitor = openMonitor();
        auto panel = openPanel<CKx360Dlg>(sim->port());
        PanelDriver d(panel.get());
        d.type(Address, "1");
        QVERIFY(d.clickAndSettle(D::ReadTempOffset));
        const QStringList lines = linesAfter(*monitor, 1);
        QCOMPARE(lines.size(), 1);
        const QStringList sent = sim->framesHex();
        QCOMPARE(sent.size(), 1);
        // The offset read as the sensor takes it: function 06 to address 1.
        const QString request = "01 06 00 00 00 01 48 0a";
        QCOMPARE(QString(sent[0]), QString(request).remove(' '));
        QVERIFY2(lines[0].contains(QString("  %1  9600  %2  > %3  < ").arg(sim->port(), shown, request)),
                 qPrintable(lines[0]));
        const QString saved = monitor->savedLines().value(0);
        QVERIFY2(saved.contains(QString("  %1  9600  %2  > %3  < ").arg(sim->port(), verdict.leftJustified(11), request)),
                 qPrintable(saved));
        QCOMPARE(saved.mid(saved.indexOf(" > ")), lines[0].mid(lines[0].indexOf(" > ")));
        if (verdict == "good")
            QVERIFY2(lines[0].endsWith("< 01 06 02 00 00 b8 88"), qPrintable(lines[0]));
        if (verdict == "silent")
            QVERIFY(lines[0].endsWith("< -"));
    }

    void filterPauseClearSave()
    {
        auto monitor = openMonitor();
        auto panel = openPanel<CKx360Dlg>(sim->port());
        PanelDriver d(panel.get());
        d.type(Address, "1");
        QVERIFY(d.clickAndSettle(D::ReadTempOffset));
        QCOMPARE(linesAfter(*monitor, 1).size(), 1);

        // Another port: its exchanges are filtered out of the view but kept.
        trafficlog::record("/dev/ttyOther", 2400, QByteArray::fromHex("0203"), {}, Verdict::Silent);
        QCOMPARE(linesAfter(*monitor, 2).size(), 2);
        auto *filter = monitor->findChild<QComboBox *>("portFilter");
        QCOMPARE(filter->count(), 3);
        filter->setCurrentIndex(filter->findData(sim->port()));
        QCOMPARE(monitor->shownLines().size(), 1);
        filter->setCurrentIndex(filter->findData("/dev/ttyOther"));
        QCOMPARE(monitor->shownLines(), QStringList{monitor->shownLines()[0]});
        QVERIFY(monitor->shownLines()[0].contains("/dev/ttyOther  2400  无应答　  > 02 03  < -"));
        filter->setCurrentIndex(0);
        QCOMPARE(monitor->shownLines().size(), 2);

        // Paused: nothing new shows; resumed: it all comes in.
        QTest::mouseClick(monitor->findChild<QPushButton *>("pause"), Qt::LeftButton);
        QCOMPARE(monitor->findChild<QPushButton *>("pause")->text(), QString("继续"));
        QVERIFY(d.clickAndSettle(D::ReadTempOffset));
        monitor->takeNew();
        QCOMPARE(monitor->shownLines().size(), 2);
        QTest::mouseClick(monitor->findChild<QPushButton *>("pause"), Qt::LeftButton);
        QCOMPARE(monitor->shownLines().size(), 3);

        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.txt");
        prompts.saveAnswer = path;
        QTest::mouseClick(monitor->findChild<QPushButton *>("save"), Qt::LeftButton);
        QCOMPARE(prompts.proposedNames.last(), QString("traffic.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // What is shown, with the fixed words.
        const QStringList saved = monitor->savedLines();
        QCOMPARE(saved.size(), 3);
        QCOMPARE(QString::fromUtf8(f.readAll()), saved.join('\n') + '\n');
        QCOMPARE(saved.filter("  good         > ").size(), 2);
        QCOMPARE(saved.filter("  silent       > 02 03  < -").size(), 1);
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join(";")));
        // A folder that is not there: said, not a crash.
        QVERIFY(!monitor->saveTo(dir.filePath("no/such/dir/t.txt")).isEmpty());

        QTest::mouseClick(monitor->findChild<QPushButton *>("clear"), Qt::LeftButton);
        QCOMPARE(monitor->shownLines(), QStringList());
        QCOMPARE(monitor->entriesKept(), 0);
    }

    void closedMonitorKeepsNothing()
    {
        QVERIFY(!trafficlog::listening());
        trafficlog::record("/dev/x", 9600, "a", "b", Verdict::Good);
        QVERIFY(trafficlog::since(0, 10).isEmpty());
        {
            auto monitor = openMonitor();
            QVERIFY(trafficlog::listening());
        }
        QVERIFY(!trafficlog::listening());
    }

    // A store that no reader empties keeps only the newest entries and says how many the
    // reader missed.
    void logIsBounded()
    {
        trafficlog::listen();
        const qint64 start = trafficlog::lastSerial();
        for (int i = 0; i < trafficlog::kCapacity + 10; ++i)
            trafficlog::record("/dev/x", 9600, "a", "b", Verdict::Good);
        qint64 missed = 0;
        const QList<TrafficEntry> got = trafficlog::since(start, 5, &missed);
        QCOMPARE(missed, qint64(10));
        QCOMPARE(got.size(), 5);
        QCOMPARE(got[0].serial, start + 11);
        trafficlog::unlisten();
    }

    // Polling at period 0 with the monitor open: the window takes the flood in batches and
    // the event loop never stalls for long.
    void floodKeepsWindowResponsive()
    {
        auto monitor = openMonitor();
        auto panel = openPanel<CKx360Dlg>(sim->port());
        PanelDriver d(panel.get());
        d.type(Address, "1");
        d.type(Period, "0");
        qint64 worst = 0;
        QElapsedTimer beat;
        QTimer heartbeat;
        heartbeat.setInterval(5);
        connect(&heartbeat, &QTimer::timeout, [&] {
            worst = std::max(worst, beat.restart());
        });
        beat.start();
        heartbeat.start();
        d.click(D::PollButton);
        QVERIFY(waitFor([&] { return d.text(Good).toInt() + d.text(Failed).toInt() >= 1000; }, 20000));
        d.click(D::PollButton);
        heartbeat.stop();
        QVERIFY(waitFor([&] { return monitor->entriesKept() >= 1000; }, 3000));
        QVERIFY(monitor->shownLines().size() <= CTrafficMonitorDlg::kKept);
        // Generous: the machine's own scheduler stalls add to it.
        QVERIFY2(worst < 200, qPrintable(QString("longest stall %1 ms").arg(worst)));
    }
};

QTEST_MAIN(TestTrafficMonitor)
#include "tst_trafficmonitor.moc"
