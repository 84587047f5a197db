// Bus discovery on a simulated line holding several models at different addresses and
// rates: the window finds each of them at its own address and rate, and nothing else;
// a found row opens the model's panel with the link filled in; the stop; vlmctl scan.
#include "devices/busscan.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "panels/devicepanel.h"
#include "panels/tools/busscandlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "sim/demobus.h"
#include "support/scriptedpeer.h"
#include "support/simfixture.h"

#include <QListWidget>
#include <QProcess>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace vlm;

namespace {
constexpr int Port = 1000, Baud = 1001, Address = 1003;

// Devices of every model with a search, and one without (never listed), at addresses the
// scan's range 0..6 holds.
const std::initializer_list<SimFixture::Dev> kBus{
    {"kx360", 3, 4800}, {"em20", 1, 2400}, {"mz21", 6, 19200}, {"px12", 5, 9600}, {"mz44", 2, 1200},
    {"kx310", 4, 9600},
};
const QStringList kExpected{"em20 1 2400", "kx360 3 4800", "mz21 6 19200", "mz44 2 1200", "px12 5 9600"};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

std::unique_ptr<CBusScanDlg> openScan(const QString &port, int from, int to)
{
    auto dlg = std::make_unique<CBusScanDlg>(nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->show();
    dlg->findChild<QComboBox *>("port")->setEditText(port);
    dlg->findChild<QSpinBox *>("from")->setValue(from);
    dlg->findChild<QSpinBox *>("to")->setValue(to);
    // The simulated devices answer at once: little turnaround needed.
    dlg->findChild<QSpinBox *>("margin")->setValue(3);
    return dlg;
}
}  // namespace

class TestBusScan : public QObject
{
    Q_OBJECT
    PromptRecorder prompts;

private slots:
    void init() { prompts.messages.clear(); }

    void findsEveryModelAndOnlyThem()
    {
        SimFixture sim(kBus);
        QVERIFY(sim.ok());
        auto dlg = openScan(sim.port(), 0, 6);
        QTest::mouseClick(dlg->findChild<QPushButton *>("start"), Qt::LeftButton);
        QVERIFY(dlg->isScanning());
        QCOMPARE(dlg->findChild<QPushButton *>("start")->text(), QString("停止扫描"));
        QVERIFY(waitFor([&] { return !dlg->isScanning(); }, 60000));
        QStringList found;
        for (const busscan::Hit &h : dlg->hits())
            found << QString("%1 %2 %3").arg(h.word()).arg(h.address).arg(h.baud);
        QCOMPARE(sorted(found), kExpected);
        auto *table = dlg->findChild<QTableWidget *>("found");
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(dlg->findChild<QLabel *>("status")->text(), QString("扫描完成，找到 5 台设备"));
        QVERIFY(prompts.messages.isEmpty());

        // A found row opens its model's panel, the link filled in.
        const int row = int(std::find_if(dlg->hits().cbegin(), dlg->hits().cend(),
                                         [](const busscan::Hit &h) { return h.word() == "mz21"; })
                            - dlg->hits().cbegin());
        std::unique_ptr<QDialog> panel(dlg->openRow(row));
        QVERIFY(qobject_cast<DevicePanel *>(panel.get()));
        PanelDriver d(panel.get());
        QCOMPARE(d.find<QComboBox>(Port)->currentText(), sim.port());
        QCOMPARE(d.find<QComboBox>(Baud)->currentText(), QString("19200"));
        QCOMPARE(d.text(Address), QString("6"));
        QCOMPARE(static_cast<DevicePanel *>(panel.get())->portName(), sim.port());
    }

    void chosenModelsAndRatesOnly()
    {
        SimFixture sim(kBus);
        QVERIFY(sim.ok());
        auto dlg = openScan(sim.port(), 0, 4);
        auto *models = dlg->findChild<QListWidget *>("models");
        for (int i = 0; i < models->count(); ++i)
            models->item(i)->setCheckState(models->item(i)->data(Qt::UserRole) == "kx360" ? Qt::Checked : Qt::Unchecked);
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            box->setChecked(box->text() == "4800" || box->text() == "9600");
        QTest::mouseClick(dlg->findChild<QPushButton *>("start"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !dlg->isScanning(); }, 30000));
        QCOMPARE(dlg->hits().size(), 1);
        QCOMPARE(dlg->hits()[0].word(), QString("kx360"));
        QCOMPARE(dlg->hits()[0].address, 3);
        // Only the ticked rates went out.
        for (const sim::ReceivedFrame &f : sim.bus.frameLog())
            QVERIFY(f.baud == 4800 || f.baud == 9600);
    }

    void stopsAndRefuses()
    {
        SimFixture sim(kBus);
        QVERIFY(sim.ok());
        auto dlg = openScan(sim.port(), 0, 255);
        auto *start = dlg->findChild<QPushButton *>("start");
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::qWait(200);
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(!dlg->isScanning());
        QCOMPARE(start->text(), QString("开始扫描"));
        QVERIFY(dlg->findChild<QLabel *>("status")->text().startsWith("已停止扫描"));
        const qint64 frames = sim.bus.framesLogged();
        QTest::qWait(300);
        // At most the address already on the line finishes.
        QVERIFY(sim.bus.framesLogged() - frames <= 12);

        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            box->setChecked(false);
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(prompts.messages, QStringList{"请至少勾选一个波特率"});
        QVERIFY(!dlg->isScanning());
    }

    void waitFollowsLineTime_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("expected");
        // (8 + 7) characters of 10 bits, the silence, 20 ms margin.
        QTest::newRow("1200") << 1200 << 125 + 30 + 20;
        QTest::newRow("9600") << 9600 << 16 + 4 + 20;
        QTest::newRow("115200") << 115200 << 2 + 2 + 20;
    }
    void waitFollowsLineTime()
    {
        QFETCH(int, baud);
        QFETCH(int, expected);
        QCOMPARE(lineWaitMs(baud, 8, 7, 20), expected);
    }

    void commandLine()
    {
        SimFixture sim(kBus);
        QVERIFY(sim.ok());
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"), {"--port", sim.port(), "scan", "--models", "kx360,mz21", "--from",
                                                 "0", "--to", "6", "--margin", "3"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QString("model=kx360 address=3 baud=4800\nmodel=mz21 address=6 baud=19200\nscan done, 2 found found=2\n"));

        // --json: one object, the devices as its rows.
        p.start(qEnvironmentVariable("VLMCTL"), {"--json", "--port", sim.port(), "scan", "--models", "em20", "--rates",
                                                 "2400", "--to", "3", "--margin", "3"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                 QString(R"({"message":"scan done, 1 found","rows":[{"address":"1","baud":"2400","model":"em20"}],)"
                         R"("status":"ok","values":{"found":"1"}})"));

        const QList<QPair<QStringList, QString>> refused{
            {{"scan", "extra"}, "vlmctl: scan takes no arguments\n"},
            {{"scan", "--models", "kx310"}, "vlmctl: kx310 has no search to scan with\n"},
            {{"scan", "--models", "nope"}, "vlmctl: unknown model nope (see vlmctl models)\n"},
            {{"scan", "--from", "9", "--to", "3"}, "vlmctl: --from must not be above --to\n"},
            // The rates of the chosen models only.
            {{"scan", "--models", "kx360", "--rates", "1234"}, "vlmctl: --rates must be one of 1200, 2400, 4800, 9600, 19200\n"},
            {{"kx360", "read", "--from", "3"}, "vlmctl: --models, --from, --to and --margin are for scan only\n"},
        };
        for (const auto &[args, why] : refused) {
            p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--lang", "en", "--port", sim.port()} + args);
            QVERIFY(p.waitForFinished(10000));
            QCOMPARE(p.exitCode(), 2);
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()), why);
        }
        QVERIFY(sim.framesHex().size() > 0);
    }

    // Models whose probes a device answers alike make one row, told apart by a read only
    // one of them answers: the EM45B's version, the VR40's model text, the VR40NX's
    // measurements.
    void modelsAnsweringAlikeAreOneDevice()
    {
        SimFixture sim({{"em45b", 1, 9600}, {"em45", 2, 9600}, {"vr40", 3, 9600}, {"vr40n", 4, 9600}, {"vr40nx", 5, 9600}});
        QVERIFY(sim.ok());
        auto dlg = openScan(sim.port(), 0, 5);
        auto *models = dlg->findChild<QListWidget *>("models");
        const QStringList wanted{"em45b", "em45", "vr40", "vr40n", "vr40nx"};
        for (int i = 0; i < models->count(); ++i)
            models->item(i)->setCheckState(wanted.contains(models->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                         : Qt::Unchecked);
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            box->setChecked(box->text() == "9600");
        QTest::mouseClick(dlg->findChild<QPushButton *>("start"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !dlg->isScanning(); }, 30000));
        QStringList found;
        for (const busscan::Hit &h : dlg->hits())
            found << QString("%1 %2 %3").arg(h.word()).arg(h.address).arg(h.baud);
        QCOMPARE(found, (QStringList{"em45b 1 9600", "em45 2 9600", "vr40 3 9600", "vr40n 4 9600", "vr40nx 5 9600"}));
        QCOMPARE(dlg->findChild<QLabel *>("status")->text(), QString("扫描完成，找到 5 台设备"));
    }

    // A meter that answers the probe but garbles the version read: nothing tells the two
    // models apart, and the one row names both.
    void untoldModelsAreNamedTogether()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start());
        peer.answer(QByteArray::fromHex("0103002800010402"), QByteArray::fromHex("01030200017984"));  // probe
        peer.answer(QByteArray::fromHex("0103003000018405"), QByteArray::fromHex("0103020207f8e7"));  // bad CRC
        auto port = openPort(peer.portPath(), 9600);
        QVERIFY(port);
        const QList<const ModelEntry *> both{findModel("em45b"), findModel("em45")};
        const busscan::Hit hit{busscan::probeAddress(*port, both, 1, 20), 9600, 1};
        QCOMPARE(hit.word(), QString("em45b/em45"));
        QCOMPARE(hit.title(), QString("EM45B/EM45"));
        // Its version answered: the EM45B alone.
        peer.answer(QByteArray::fromHex("0103003000018405"), QByteArray::fromHex("0103020207f8e6"));
        QCOMPARE(busscan::probeAddress(*port, both, 1, 20), QList<const ModelEntry *>{findModel("em45b")});
    }

    // vlmctl scan on the demo bus lists each device once.
    void demoBusEachDeviceOnce()
    {
        auto bus = sim::startDemoBus();
        QVERIFY(bus);
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"),
                {"--port", bus->portPath(), "scan", "--rates", "2400,19200", "--from", "20", "--to", "24"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QString("model=em45b address=21 baud=2400\nmodel=em72 address=24 baud=2400\n"
                         "model=em45 address=22 baud=19200\nscan done, 3 found found=3\n"));
        p.start(qEnvironmentVariable("VLMCTL"),
                {"--port", bus->portPath(), "scan", "--rates", "9600", "--from", "41", "--to", "46"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QString("model=vr40 address=42 baud=9600\nmodel=vr40n address=46 baud=9600\n"
                         "scan done, 2 found found=2\n"));
    }
};

QTEST_MAIN(TestBusScan)
#include "tst_busscan.moc"
