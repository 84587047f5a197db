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

#include <QStyle>
#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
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

        // In the order found; a click on a header sorts, numbers as numbers.
        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
        QStringList addresses;
        for (int row = 0; row < table->rowCount(); ++row)
            addresses << table->item(row, 1)->text();
        QCOMPARE(addresses, (QStringList{"1", "2", "3", "5", "6"}));
        QCOMPARE(table->item(0, 0)->text(), QString("EM20"));
        // A double click on a sorted row opens the panel of that row's device.
        QDialog *kx360 = nullptr;
        connect(dlg.get(), &CBusScanDlg::panelOpened, this, [&kx360](QDialog *panel) { kx360 = panel; });
        const QRect cell = table->visualItemRect(table->item(2, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(kx360);
        QCOMPARE(PanelDriver(kx360).text(Address), QString("3"));
        delete kx360;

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

    // At 1x on a 1366x768 screen: every model in sight, no column of the table cut off;
    // "全部型号" ticks and clears them all and shows a partial choice.
    void windowShowsEverything()
    {
        auto dlg = std::make_unique<CBusScanDlg>(nullptr);
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->show();
        QVERIFY(dlg->width() <= 1366 && dlg->height() <= 740);
        auto *models = dlg->findChild<QListWidget *>("models");
        QCOMPARE(models->count(), int(busscan::scannableModels().size()));
        for (int i = 0; i < models->count(); ++i)
            QVERIFY(models->viewport()->rect().contains(models->visualItemRect(models->item(i))));
        QVERIFY(models->findItems("EM45B/EM45 (EM45B)", Qt::MatchExactly).size() == 1);
        auto *table = dlg->findChild<QTableWidget *>("found");
        int columns = 0;
        for (int c = 0; c < table->columnCount(); ++c)
            columns += table->horizontalHeader()->sectionSize(c);
        QVERIFY(columns <= table->viewport()->width());
        QVERIFY(table->horizontalHeader()->sectionSize(0) >= table->fontMetrics().horizontalAdvance("未识别的Modbus设备"));

        auto *all = dlg->findChild<QCheckBox *>("allModels");
        const QPoint box(all->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2, all->height() / 2);
        QTest::mouseClick(all, Qt::LeftButton, {}, box);
        for (int i = 0; i < models->count(); ++i)
            QCOMPARE(models->item(i)->checkState(), Qt::Unchecked);
        QTest::mouseClick(all, Qt::LeftButton, {}, box);
        for (int i = 0; i < models->count(); ++i)
            QCOMPARE(models->item(i)->checkState(), Qt::Checked);
        models->item(2)->setCheckState(Qt::Unchecked);
        QCOMPARE(all->checkState(), Qt::PartiallyChecked);
        // The slow devices' note.
        QVERIFY(dlg->findChild<QLabel *>("slowNote")->text().contains("应答慢于余量的设备扫描不到"));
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
        // 9600 first; the probes done and the time left while it runs.
        const QString status = dlg->findChild<QLabel *>("status")->text();
        QVERIFY2(QRegularExpression("^正在扫描：波特率9600 地址\\d+，已探测\\d+/\\d+次，剩余约(\\d+分)?\\d+秒$")
                     .match(status)
                     .hasMatch(),
                 qPrintable(status));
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
        // 19200 before 4800: the common rates first.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QString("model=mz21 address=6 baud=19200\nmodel=kx360 address=3 baud=4800\nscan done, 2 found found=2\n"));
        // Progress with the family probes done and the time left; the last step owes nothing.
        const QStringList progress = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        // 7 addresses at 5 rates, one Modbus probe each.
        QCOMPARE(progress.size(), 35);
        QCOMPARE(progress.first().section(',', 0, 1), QString("scan 9600 baud address 0, probes 1/35"));
        QVERIFY(progress.first().contains(QRegularExpression(", time left \\d+:\\d\\d$")));
        QCOMPARE(progress.last(), QString("scan 1200 baud address 6, probes 35/35, time left 0:00"));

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
                 QString("model=em45 address=22 baud=19200\nmodel=em45b address=21 baud=2400\n"
                         "model=em72 address=24 baud=2400\nscan done, 3 found found=3\n"));
    }

    // Every device of the demo bus, each once, in three runs over the ranges its rates use:
    // the KX315 (no search of its own) as an unknown Modbus device; the KX310 pair, the
    // NV27, the VR90 and the PX30 (no search, other frames) not at all.
    void demoBusEveryDeviceOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("rows");
        QTest::newRow("9600, 19200") << QStringList{"--rates", "9600,19200", "--from", "0", "--to", "70"}
                                     << "model=modbus address=1 baud=9600\nmodel=vr40 address=42 baud=9600\n"
                                        "model=vr40n address=46 baud=9600\nmodel=px12 address=60 baud=9600\n"
                                        "model=px12 address=61 baud=9600\nmodel=px12 address=62 baud=9600\n"
                                        "model=px12 address=64 baud=9600\nmodel=px12 address=65 baud=9600\n"
                                        "model=mz44 address=12 baud=19200\nmodel=em45 address=22 baud=19200\n"
                                        "model=fd300 address=33 baud=19200\nscan done, 11 found found=11\n";
        QTest::newRow("4800, 2400") << QStringList{"--rates", "2400,4800", "--from", "3", "--to", "24"}
                                    << "model=mz21 address=7 baud=4800\nmodel=em20 address=9 baud=4800\n"
                                       "model=em60 address=23 baud=4800\nmodel=kx360 address=3 baud=2400\n"
                                       "model=em45b address=21 baud=2400\nmodel=em72 address=24 baud=2400\n"
                                       "scan done, 6 found found=6\n";
        QTest::newRow("1200") << QStringList{"--rates", "1200", "--from", "40", "--to", "47"}
                              << "model=vr40nx address=44 baud=1200\nscan done, 1 found found=1\n";
    }
    void demoBusEveryDeviceOnce()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, rows);
        auto bus = sim::startDemoBus();
        QVERIFY(bus);
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"), QStringList{"--port", bus->portPath(), "scan"} + args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), rows);
        QCOMPARE(p.exitCode(), 0);
    }

    // A silent line hears the family probes alone, each a read: one Modbus read of input
    // registers, the 0x3E and short 0x2F checksum reads, the ASCII read; never a 0x7E
    // frame (codes, pulses and levels for air conditioners) and never a write.
    void silentLineHearsOnlyFamilyReads()
    {
        // A device of each family far from the probed addresses: the simulator knows every
        // frame it hears.
        SimFixture sim({{"em20", 200, 9600}, {"vr40", 200, 9600}, {"px12", 201, 9600}, {"mz44", 202, 9600}});
        QVERIFY(sim.ok());
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"),
                {"--port", sim.port(), "scan", "--rates", "9600,1200", "--from", "5", "--to", "6", "--margin", "5"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QStringList heard;
        for (const sim::ReceivedFrame &f : sim.bus.frameLog())
            heard << QString("%1 %2").arg(f.baud).arg(QString::fromLatin1(f.bytes.toHex()));
        // Family by family at each address, 9600 before 1200 (the PX12 has no 1200).
        const QStringList expected{
            "9600 050400000005318d", "9600 143e0005000000ffbc", "9600 142f050000ffcb", "9600 243035360d",
            "9600 06040000000531be", "9600 143e0006000000ffbb", "9600 142f060000ffca", "9600 243036360d",
            "1200 050400000005318d", "1200 143e0005000000ffbc", "1200 243035360d",
            "1200 06040000000531be", "1200 143e0006000000ffbb", "1200 243036360d",
        };
        QCOMPARE(heard.join('\n'), expected.join('\n'));
        for (const sim::ReceivedFrame &f : sim.bus.frameLog()) {
            QVERIFY(quint8(f.bytes[0]) != 0x7E);
            if (quint8(f.bytes[0]) != 0x14 && f.bytes[0] != '$')
                QCOMPARE(int(f.bytes[1]), 0x04);  // Modbus: a read of input registers
        }
    }

    // A Modbus device that answers the family read but none of the models' probes is a
    // row of its own; the replies are written from the Modbus rule, not the simulator.
    void unknownModbusDevice_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("word");
        QTest::newRow("data") << QByteArray::fromHex("02040a000100020003000400053f2c") << "modbus";
        QTest::newRow("exception") << QByteArray::fromHex("02840232c1") << "modbus";
        QTest::newRow("bad CRC") << QByteArray::fromHex("02840232c2") << "";
        QTest::newRow("other address") << QByteArray::fromHex("0304") << "";
    }
    void unknownModbusDevice()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, word);
        ScriptedPeer peer;
        QVERIFY(peer.start());
        peer.answer(QByteArray::fromHex("020400000005303a"), reply);  // the family read at address 2
        auto port = openPort(peer.portPath(), 9600);
        QVERIFY(port);
        const QList<busscan::Hit> hits = busscan::probeStep(*port, busscan::scannableModels(), 2, 20);
        QCOMPARE(hits.isEmpty() ? QString() : hits[0].word(), word);
        if (word.isEmpty())
            return;
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].title(), QString("未识别的Modbus设备"));
        // The models' own probes went out in between, and the family read twice.
        QCOMPARE(peer.heard().count(QByteArray::fromHex("020400000005303a")), 2);
        QVERIFY(peer.heard().size() > 2);
        port.reset();

        // The command line names it "modbus"; the window lists it and has no panel for it.
        QProcess p;
        p.start(qEnvironmentVariable("VLMCTL"), {"--port", peer.portPath(), "scan", "--rates", "9600", "--from", "2",
                                                 "--to", "2"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QString("model=modbus address=2 baud=9600\nscan done, 1 found found=1\n"));
        auto dlg = openScan(peer.portPath(), 2, 2);
        dlg->findChild<QSpinBox *>("margin")->setValue(20);  // a peer of our own is slower than the simulator
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            if (box->objectName().startsWith("rate"))
                box->setChecked(box->text() == "9600");
        QTest::mouseClick(dlg->findChild<QPushButton *>("start"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !dlg->isScanning(); }, 30000));
        auto *table = dlg->findChild<QTableWidget *>("found");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QString("未识别的Modbus设备"));
        QVERIFY(!dlg->openRow(0));
        QCOMPARE(prompts.messages, QStringList{"未识别的设备没有对应的面板"});
    }
};

QTEST_MAIN(TestBusScan)
#include "tst_busscan.moc"
