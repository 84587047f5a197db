// The KX315 panel driven as a person would, against the simulated sensor on a real
// pseudo-terminal: reads, settings, the clock, and log downloads with their pace, their
// stop and their failures.
#include "link/comport.h"
#include "panels/temperature/kx315dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/reporttable.h"

#include <QHeaderView>
#include <QTest>
#include <memory>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Kx315Device;
using D = CKx315Dlg;
using SimLog = Kx315Device::Log;

namespace {
// The ten buttons that start work; tests check that while one operation runs only its own button
// stays enabled, and that all of them come back when it ends.
const QList<int> kOperations{D::SyncTime,   D::ReadOnce,   D::Poll,         D::SetAddress,    D::SetBaud,
                             D::ReadRecords, D::ClearRecords, D::ReadClock, D::ReadAverages, D::ClearAverages};

// Reads a counter field as a number; non-numeric text counts as 0.
int count(const PanelDriver &d, int id) { return d.text(id).toInt(); }

// The frames the bus took, with the time each arrived.
QList<std::pair<qint64, QString>> timedFrames(const sim::SimBus &bus)
{
    // Each logged frame as lowercase hex, paired with its arrival time in ms since the simulator
    // started; downloadPace measures the gaps between neighbours.
    QList<std::pair<qint64, QString>> out;
    for (const auto &f : bus.frameLog())
        out.append({f.msSinceStart, QString::fromLatin1(f.bytes.toHex())});
    return out;
}
}  // namespace

// Every test gets a simulator holding one sensor from init(). Panels come from open(), and results
// are read from the fields, the report list, the frame log and the message boxes the
// PromptRecorder catches.
class TestKx315Panel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    PromptRecorder prompts;

    // The sensor is looked up by address on each call, so after SetAddress moves it the test asks
    // for device(7).
    Kx315Device *device(int address = 1) { return sim->bus.device<Kx315Device>("kx315", address); }
    // One line of the report list as its cell texts.
    static QStringList row(const CKx315Dlg &p, int r) { return p.list()->rowTexts(r); }
    // A panel on the simulator's port, typed into its own port list.
    std::unique_ptr<CKx315Dlg> open()
    {
        auto p = std::make_unique<CKx315Dlg>(nullptr);
        // With WA_DeleteOnClose off, closing the window in closingEndsTheDownload leaves the
        // object for the unique_ptr to delete.
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->show();
        PanelDriver(p.get()).find<QComboBox>(D::Port)->setEditText(sim->port());
        return p;
    }

private slots:
    void init()
    {
        // Address 1 at 9600 baud matches the panel's default fields, so tests that type nothing
        // still reach the sensor.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"kx315", 1, 9600}});
        QVERIFY(sim->ok());
        prompts.messages.clear();
    }
    // Dropping the simulator gives the next test a new port, a new sensor and an empty frame log.
    void cleanup() { sim.reset(); }

    void initialState()
    {
        // Neither shown nor driven, so every field holds its default.
        CKx315Dlg p(nullptr);
        PanelDriver d(&p);
        QCOMPARE(p.windowTitle(), QString("KX315"));
        QCOMPARE(d.find<QComboBox>(D::Baud)->count(), 3);
        QCOMPARE(d.text(D::Baud), QString("9600"));
        QCOMPARE(d.text(D::NewBaud), QString("9600"));
        QCOMPARE(d.text(D::Address), QString("1"));
        QCOMPARE(d.text(D::NewAddress), QString("1"));
        for (int id : {D::Temperature, D::Humidity, D::DewPoint, D::Good, D::Failed, D::RecordCount, D::AverageCount})
            QCOMPARE(d.text(id), QString("0"));
        QCOMPARE(d.text(D::Period), QString("500"));
        QCOMPARE(d.text(D::Poll), QString("连续采集"));
        QCOMPARE(d.text(D::ReadOnce), QString("单次采集"));
        QCOMPARE(d.text(D::SyncTime), QString("同步时间"));
        QCOMPARE(d.text(D::ReadRecords), QString("读取记录"));
        QCOMPARE(d.text(D::ReadAverages), QString("读平均值"));
        QCOMPARE(d.text(D::ClearRecords), QString("清除记录"));
        QCOMPARE(d.text(D::ClearAverages), QString("清除平均值"));
        QCOMPARE(d.text(D::ReadClock), QString("读取时钟"));
        QCOMPARE(d.text(D::Clock), QString());
        auto *list = d.find<ReportTable>(D::List);
        QStringList captions;
        for (int c = 0; c < list->columnCount(); ++c)
            captions << list->horizontalHeaderItem(c)->text();
        // The captions keep a leading space, exactly as the panel sets them.
        QCOMPARE(captions, (QStringList{" 序号", " 时间", " 温度值", " 湿度值"}));
        QCOMPARE(list->rowCount(), 0);
    }

    // Values crossing zero, and the sign in bit 15 of each of them.
    void readOnce_data()
    {
        // Raw register values set on the sensor, and the texts the panel must show for them.
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("humidity");
        QTest::addColumn<int>("dew");
        QTest::addColumn<QString>("tText");
        QTest::addColumn<QString>("hText");
        QTest::addColumn<QString>("dText");
        // 65535 showing as -0.1 and 65436 as -1.0 means a value with bit 15 set is read as a
        // negative two's-complement count: -1 tenth and -100 hundredths. Temperature and humidity
        // are in tenths, the dew point in hundredths shown to one place (8000 gives 80.0).
        QTest::newRow("below zero") << 65535 << 655 << 65436 << "-0.1" << "65.5" << "-1.0";
        QTest::newRow("above zero") << 1 << 1000 << 100 << "0.1" << "100.0" << "1.0";
        QTest::newRow("7999 and a dew point of 80") << 7999 << 0 << 8000 << "799.9" << "0.0" << "80.0";
        QTest::newRow("8000") << 8000 << 0 << 0 << "800.0" << "0.0" << "0.0";
    }
    void readOnce()
    {
        QFETCH(int, temperature);
        QFETCH(int, humidity);
        QFETCH(int, dew);
        QFETCH(QString, tText);
        QFETCH(QString, hText);
        QFETCH(QString, dText);
        device()->setValues(quint16(temperature), quint16(humidity), quint16(dew));
        auto p = open();
        PanelDriver d(p.get());
        // A single read sends exactly one request, and it leaves Good at 0.
        QVERIFY(d.clickAndSettle(D::ReadOnce));
        QCOMPARE(d.text(D::Temperature), tText);
        QCOMPARE(d.text(D::Humidity), hText);
        QCOMPARE(d.text(D::DewPoint), dText);
        QCOMPARE(sim->framesHex(), QStringList{"010400000003b00b"});
        QCOMPARE(d.text(D::Good), QString("0"));
        QVERIFY(prompts.messages.isEmpty());
    }

    void continuousReading()
    {
        // Below-zero values, so the dew field shows -1.0 before the fault.
        device()->setValues(65535, 655, 65436);
        auto p = open();
        PanelDriver d(p.get());
        // 200 ms is the shortest period the panel accepts.
        d.type(D::Period, "200");
        d.click(D::Poll);
        QVERIFY(waitFor([&] { return count(d, D::Good) >= 2; }, 3000));
        QCOMPARE(d.text(D::Poll), QString("停止采集"));
        // While polling, only Poll stays enabled, now carrying its stop label.
        for (int id : kOperations)
            QCOMPARE(d.enabled(id), id == D::Poll);
        QCOMPARE(d.text(D::DewPoint), QString("-1.0"));
        // A sensor that stops answering: stars in the fields and failures counted.
        device()->addFault({FaultKind::Silence});
        QVERIFY(waitFor([&] { return count(d, D::Failed) >= 1; }, 3000));
        // A failed poll replaces the readings with stars instead of keeping the last ones.
        QCOMPARE(d.text(D::Temperature), QString("****"));
        QCOMPARE(d.text(D::Humidity), QString("****"));
        QCOMPARE(d.text(D::DewPoint), QString("****"));
        // Once the fault is cleared, polling recovers by itself without a restart.
        device()->clearFaults();
        QVERIFY(waitFor([&] { return d.text(D::Temperature) == "-0.1"; }, 3000));
        d.click(D::Poll);
        QCOMPARE(d.text(D::Poll), QString("连续采集"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        QVERIFY(prompts.messages.isEmpty());
    }

    // A period below 200 ms is refused and the panel stays idle with the port let go.
    void shortPeriodRefused()
    {
        auto p = open();
        PanelDriver d(p.get());
        d.type(D::Period, "150");
        // 150 is below the 200 ms floor: the click only gives the message, and the label never
        // turns to its stop text.
        QCOMPARE(prompts.clickForMessage(d, D::Poll), QString("采集周期应大于200ms"));
        QCOMPARE(d.text(D::Poll), QString("连续采集"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        // The port must be released and no frame may reach the log, so the refusal comes before
        // any request.
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
        QTest::qWait(300);
        QVERIFY(sim->bus.frameLog().isEmpty());
        // The same panel then polls normally at 200 ms, so the refusal left nothing behind.
        d.type(D::Period, "200");
        d.click(D::Poll);
        QVERIFY(waitFor([&] { return count(d, D::Good) >= 1; }, 3000));
        d.click(D::Poll);
    }

    void settings()
    {
        auto p = open();
        PanelDriver d(p.get());
        // After SetAddress the sensor answers at 7 and the panel copies 7 into its working Address
        // field, so the following operations reach the moved sensor.
        d.type(D::NewAddress, "7");
        QCOMPARE(prompts.clickForMessage(d, D::SetAddress), QString("地址设置成功"));
        QCOMPARE(d.text(D::Address), QString("7"));
        QVERIFY(device(7));
        // SetBaud goes to address 7 at 9600; the panel then switches its Baud field to 4800, and
        // the final read works only if both ends agree.
        d.pick(D::NewBaud, "4800");
        QCOMPARE(prompts.clickForMessage(d, D::SetBaud), QString("波特率设置成功"));
        QCOMPARE(d.text(D::Baud), QString("4800"));
        QCOMPARE(device(7)->baud(), 4800);
        QVERIFY(d.clickAndSettle(D::ReadOnce));
        QCOMPARE(prompts.messages.size(), 1);
    }

    void clock()
    {
        auto p = open();
        PanelDriver d(p.get());
        // The last seconds digit is left open in the check below, so a few seconds passing between
        // setting and reading still match.
        device()->setClock(QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6)));
        QVERIFY(d.clickAndSettle(D::ReadClock));
        QVERIFY(d.text(D::Clock).startsWith("2023-02-03 04:05:0"));
        // SyncTime writes the computer's time: the sensor's clock must end within 2 s of now, in a
        // 16-byte frame with a fixed 7-byte head.
        QCOMPARE(prompts.clickForMessage(d, D::SyncTime), QString("同步时间成功"));
        QVERIFY(qAbs(device()->clock().secsTo(QDateTime::currentDateTime())) <= 2);
        const QByteArray sync = sim->bus.frameLog().last().bytes;
        QCOMPARE(sync.size(), 16);
        QCOMPARE(sync.left(7).toHex(), QByteArray("01109000000420"));
    }

    void clearing()
    {
        // Both logs are filled so the test can show that each clear leaves the other log alone.
        device()->fillLog(SimLog::Records, 4);
        device()->fillLog(SimLog::Averages, 4);
        auto p = open();
        PanelDriver d(p.get());
        // No question first: the logs go at once.
        QCOMPARE(prompts.clickForMessage(d, D::ClearRecords), QString("成功清除记录"));
        QVERIFY(device()->log(SimLog::Records).isEmpty());
        QCOMPARE(device()->log(SimLog::Averages).size(), 4);
        QCOMPARE(prompts.clickForMessage(d, D::ClearAverages), QString("成功清除平均值记录"));
        QVERIFY(device()->log(SimLog::Averages).isEmpty());
    }

    // Each one-shot operation's failure texts.
    void failures_data()
    {
        QTest::addColumn<int>("button");
        // -1 is not a FaultKind; failures() turns it into setLocked(true).
        QTest::addColumn<int>("fault");  // -1: the sensor refuses writes
        QTest::addColumn<QString>("message");
        // The same five faults for each simple one-shot: a bad check gives its own text, and every
        // other fault gives the general read failure.
        for (int b : {int(D::ReadOnce), int(D::SetBaud), int(D::ClearRecords), int(D::ClearAverages), int(D::ReadClock)}) {
            const QByteArray name = QByteArray::number(b);
            QTest::newRow(name + " silent") << b << int(FaultKind::Silence) << "读数据失败！";
            QTest::newRow(name + " short") << b << int(FaultKind::ShortReply) << "读数据失败！";
            QTest::newRow(name + " extra") << b << int(FaultKind::ExtraBytes) << "读数据失败！";
            QTest::newRow(name + " bad check") << b << int(FaultKind::WrongCheck) << "校验错误";
            QTest::newRow(name + " other address") << b << int(FaultKind::OtherAddress) << "读数据失败！";
        }
        // SetAddress reports a bad check or a reply from another address as an address failure,
        // while silence and a refused write give the read failure.
        QTest::newRow("set address silent") << int(D::SetAddress) << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("set address bad check") << int(D::SetAddress) << int(FaultKind::WrongCheck) << "设置地址失败";
        QTest::newRow("set address other address") << int(D::SetAddress) << int(FaultKind::OtherAddress)
                                                   << "设置地址失败";
        QTest::newRow("set address refused") << int(D::SetAddress) << -1 << "读数据失败！";
        // SyncTime and the two downloads use another set of texts, with a trailing '!' on the
        // check error; a refused sync has a text of its own.
        QTest::newRow("sync silent") << int(D::SyncTime) << int(FaultKind::Silence) << "接收到的数据个数错误!";
        QTest::newRow("sync extra") << int(D::SyncTime) << int(FaultKind::ExtraBytes) << "接收到的数据个数错误!";
        QTest::newRow("sync bad check") << int(D::SyncTime) << int(FaultKind::WrongCheck) << "校验错误!";
        QTest::newRow("sync refused") << int(D::SyncTime) << -1 << "同步失败!";
        for (int b : {int(D::ReadRecords), int(D::ReadAverages)}) {
            const QByteArray name = QByteArray::number(b);
            QTest::newRow(name + " silent") << b << int(FaultKind::Silence) << "接收到的数据个数错误!";
            QTest::newRow(name + " bad check") << b << int(FaultKind::WrongCheck) << "校验错误!";
            QTest::newRow(name + " bad count") << b << int(FaultKind::BadCount) << "接收到的数据个数错误!";
        }
    }
    void failures()
    {
        QFETCH(int, button);
        QFETCH(int, fault);
        QFETCH(QString, message);
        // One fault per test, set before the panel exists, so the very first request meets it.
        if (fault < 0)
            device()->setLocked(true);
        else
            device()->addFault({FaultKind(fault)});
        auto p = open();
        PanelDriver d(p.get());
        // A new address of 9 and a baud of 2400 are typed so that a failing SetAddress or SetBaud
        // would show if it still copied them: Address and Baud must stay 1 and 9600.
        d.type(D::NewAddress, "9");
        d.pick(D::NewBaud, "2400");
        QCOMPARE(prompts.clickForMessage(d, button), message);
        QVERIFY(waitFor([&] { return d.enabled(button); }, 2000));
        // Exactly one message, the failure, with no success box after it.
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(d.text(D::Address), QString("1"));
        QCOMPARE(d.text(D::Baud), QString("9600"));
        // Temperature stays at its initial 0, so a failed read leaves the field untouched.
        QCOMPARE(d.text(D::Temperature), QString("0"));
        // The download buttons must be back on their idle labels; for the other buttons this
        // comparison holds by itself.
        QCOMPARE(d.text(button), button == D::ReadAverages ? QString("读平均值")
                                 : button == D::ReadRecords ? QString("读取记录")
                                                            : d.text(button));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
    }

    // Addresses a byte cannot carry, and a missing port: refused, nothing sent.
    void refusals_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        // Operations on the working address refuse -1 and 256 with one text; SetAddress checks the
        // new address with a different text.
        const QString address = "地址范围请输入0-255";
        for (int b : {int(D::ReadOnce), int(D::ReadClock), int(D::SyncTime), int(D::ClearRecords), int(D::SetBaud),
                      int(D::ReadRecords), int(D::ReadAverages), int(D::Poll)}) {
            QTest::newRow(QByteArray::number(b) + " at 256") << int(D::Address) << "256" << b << address;
            QTest::newRow(QByteArray::number(b) + " at -1") << int(D::Address) << "-1" << b << address;
        }
        QTest::newRow("new address 256") << int(D::NewAddress) << "256" << int(D::SetAddress)
                                         << "地址范围为0~255,请正确输入!!!";
        QTest::newRow("new address -1") << int(D::NewAddress) << "-1" << int(D::SetAddress)
                                        << "地址范围为0~255,请正确输入!!!";
        // '-gone' is appended to the simulator's port, giving a name no device has, so opening the
        // port fails.
        for (int b : {int(D::ReadOnce), int(D::Poll), int(D::ReadRecords)})
            QTest::newRow(QByteArray::number(b) + " no port") << int(D::Port) << "-gone" << b << "打开串口失败!";
    }
    void refusals()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, message);
        auto p = open();
        PanelDriver d(p.get());
        if (field == D::Port)
            d.find<QComboBox>(D::Port)->setEditText(sim->port() + typed);
        else
            d.type(field, typed);
        QCOMPARE(prompts.clickForMessage(d, button), message);
        // ReadOnce enabled again marks the panel idle; the extra 50 ms gives any stray request
        // time to reach the log, which must stay empty.
        QVERIFY(waitFor([&] { return d.enabled(D::ReadOnce); }, 2000));
        QTest::qWait(50);
        QVERIFY(sim->bus.frameLog().isEmpty());
        // A refusal must not leave Poll or ReadRecords on its stop label.
        QCOMPARE(d.text(D::Poll), QString("连续采集"));
        QCOMPARE(d.text(D::ReadRecords), QString("读取记录"));
    }

    // Both logs downloaded: the count, the rows as they come, the counts; at the end the
    // buttons come back by themselves and the panel says how it went.
    void download_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("countField");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("countFrame");
        QTest::addColumn<QStringList>("lastRow");
        // Each row gives the button, the field holding the log's count, the idle label, the count
        // request expected first, and the fifth row as the list must show it.
        QTest::newRow("records") << int(D::ReadRecords) << int(D::RecordCount) << "读取记录" << "0103800600014dcb"
                                 << QStringList{"4", "2024-01-15 06:04:04", " 2.5", " 73.7"};
        QTest::newRow("averages") << int(D::ReadAverages) << int(D::AverageCount) << "读平均值" << "0103800700011c0b"
                                  << QStringList{"4", "2024-01-15 10:00:00", " 2.5", " 73.7"};
    }
    void download()
    {
        QFETCH(int, button);
        QFETCH(int, countField);
        QFETCH(QString, idle);
        QFETCH(QString, countFrame);
        QFETCH(QStringList, lastRow);
        // Both logs are filled so the download has to take the right one.
        device()->fillLog(SimLog::Records, 5);
        device()->fillLog(SimLog::Averages, 5);
        // A record sitting below zero, as the sensor keeps it.
        QList<Kx315Device::Record> log = device()->log(button == D::ReadRecords ? SimLog::Records : SimLog::Averages);
        // 0xFFEC is -20 tenths in two's complement, so row 1 must show -2.0.
        log[1].temperature = 0xFFEC;
        device()->setLog(button == D::ReadRecords ? SimLog::Records : SimLog::Averages, log);
        auto p = open();
        PanelDriver d(p.get());
        d.click(button);
        // The count arrives first, and the button turns to its stop label while rows are still
        // coming.
        QVERIFY(waitFor([&] { return d.text(button) == "停止读取"; }, 3000));
        QCOMPARE(d.text(countField), QString("5"));
        for (int id : kOperations)
            QCOMPARE(d.enabled(id), id == button);
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 5; }, 5000));
        // Rows are numbered from 0.
        QCOMPARE(row(*p, 0).first(), QString("0"));
        QCOMPARE(row(*p, 1).at(2), QString("-2.0"));
        QCOMPARE(row(*p, 4), lastRow);
        // Each downloaded row counts as one good read.
        QCOMPARE(d.text(D::Good), QString("5"));
        QCOMPARE(d.text(D::Failed), QString("0"));
        QCOMPARE(sim->framesHex().first(), countFrame);
        // Six frames: the count request and one request per record.
        QCOMPARE(sim->framesHex().size(), 6);
        // Finished by itself.
        QVERIFY(waitFor([&] { return d.text(button) == idle; }, 2000));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        QCOMPARE(d.text(D::DownloadState), QString("已读取5/5条"));
        QCOMPARE(p->list()->rowCount(), 5);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The sensor's pace: a second after the count, then 50 ms (records) or 100 ms
    // (averages) of quiet before each request.
    void downloadPace_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("records") << int(D::ReadRecords) << 50;
        QTest::newRow("averages") << int(D::ReadAverages) << 100;
    }
    void downloadPace()
    {
        QFETCH(int, button);
        QFETCH(int, pauseMs);
        device()->fillLog(SimLog::Records, 4);
        device()->fillLog(SimLog::Averages, 4);
        auto p = open();
        PanelDriver d(p.get());
        d.click(button);
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 4; }, 5000));
        const auto frames = timedFrames(sim->bus);
        QCOMPARE(frames.size(), 5);
        // The first record request waits the second plus the usual pause after the count.
        QVERIFY2(frames[1].first - frames[0].first >= 1000 + pauseMs, "a second's pause after the count");
        for (int i = 2; i < frames.size(); ++i) {
            const qint64 gap = frames[i].first - frames[i - 1].first;
            // Each later gap must be at least the pause and less than 150 ms beyond it, so the
            // requests are neither early nor much delayed.
            QVERIFY2(gap >= pauseMs && gap < pauseMs + 150, qPrintable(QString("gap %1 ms").arg(gap)));
        }
    }

    // A record that does not come ends the download and is counted as failed.
    void failedRecordIsCounted()
    {
        device()->fillLog(SimLog::Records, 5);
        // Record 2 gets no answer.
        device()->setSilentRecord(2);
        auto p = open();
        PanelDriver d(p.get());
        d.click(D::ReadRecords);
        QVERIFY(waitFor([&] { return count(d, D::Failed) == 1; }, 5000));
        // Records 0 and 1 arrived, record 2 failed and the download stopped there; RecordCount
        // still shows the 5 the sensor reported.
        QCOMPARE(d.text(D::Good), QString("2"));
        QCOMPARE(d.text(D::RecordCount), QString("5"));
        QCOMPARE(p->list()->rowCount(), 2);
        // 200 ms more to make sure no request for record 3 follows.
        QTest::qWait(200);
        QCOMPARE(sim->framesHex().size(), 4);  // the count and records 0, 1, 2
        QCOMPARE(d.text(D::ReadRecords), QString("读取记录"));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        QCOMPARE(d.text(D::DownloadState), QString("已读取2/5条，失败1条"));
        QVERIFY(prompts.messages.isEmpty());
    }

    // A sensor claiming 1500 records: 1000 are asked for. Stopped half-way, the rows so
    // far stay and nothing more goes out.
    void stopHalfWay()
    {
        device()->fillLog(SimLog::Records, 30);
        // The log holds 30 entries, but the count reply says 1500; the panel caps the download at
        // 1000 and shows that number.
        device()->setReportedCount(SimLog::Records, 1500);
        auto p = open();
        PanelDriver d(p.get());
        d.click(D::ReadRecords);
        QVERIFY(waitFor([&] { return d.text(D::RecordCount) == "1000"; }, 3000));
        QVERIFY(waitFor([&] { return p->list()->rowCount() >= 3; }, 5000));
        // A second click on the running button stops the download.
        d.click(D::ReadRecords);
        const int rows = p->list()->rowCount();
        QCOMPARE(d.text(D::ReadRecords), QString("读取记录"));
        QCOMPARE(d.text(D::DownloadState), QString("已读取%1/1000条").arg(rows));
        for (int id : kOperations)
            QVERIFY(d.enabled(id));
        const int frames = int(sim->bus.framesLogged());
        QTest::qWait(300);
        // A request sent just before the stop may still be logged, but nothing may come after it.
        QVERIFY(sim->bus.framesLogged() <= frames + 1);  // at most the one already on its way
        QCOMPARE(p->list()->rowCount(), rows);
        QCOMPARE(d.text(D::Good), QString::number(rows));
        // The last row is numbered rows − 1, so no row was skipped or doubled.
        QCOMPARE(row(*p, rows - 1).first(), QString::number(rows - 1));
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
    }

    void closingEndsTheDownload()
    {
        device()->fillLog(SimLog::Records, 30);
        auto p = open();
        PanelDriver d(p.get());
        d.click(D::ReadRecords);
        QVERIFY(waitFor([&] { return p->list()->rowCount() >= 2; }, 5000));
        // Closing the window, not the button, must end the download.
        p->close();
        // The 100 ms lets a request already on its way land before the count is taken; after that,
        // 300 ms must add nothing.
        QTest::qWait(100);
        const int frames = int(sim->bus.framesLogged());
        QTest::qWait(300);
        QCOMPARE(int(sim->bus.framesLogged()), frames);
        QVERIFY(waitFor([&] { return !portHeldHere(sim->port()); }, 2000));
    }

    // The adapter goes away during a download: the download ends with a failure counted
    // and its rows kept; once the adapter is back, the next download works.
    void unpluggedDuringDownload()
    {
        device()->fillLog(SimLog::Records, 20);
        auto p = open();
        PanelDriver d(p.get());
        d.click(D::ReadRecords);
        QVERIFY(waitFor([&] { return p->list()->rowCount() >= 2; }, 5000));
        // Stopping the bus acts as the adapter going away in the middle of the download.
        sim->bus.stop();
        // Exactly one failure is counted, the download ends by itself, and the rows so far match
        // Good.
        QVERIFY(waitFor([&] { return count(d, D::Failed) == 1; }, 3000));
        const int rows = p->list()->rowCount();
        QVERIFY(rows < 20);
        QCOMPARE(d.text(D::Good), QString::number(rows));
        QCOMPARE(d.text(D::ReadRecords), QString("读取记录"));  // ended by itself
        QCOMPARE(d.text(D::DownloadState), QString("已读取%1/20条，失败1条").arg(rows));
        // The bus comes back on the same port.
        QVERIFY(sim->bus.start());
        QTest::qWait(1100);  // a gone port is tried again at a calm pace
        d.click(D::ReadRecords);
        // The new download reads all 20, and its Failed counter starts again from 0.
        QVERIFY(waitFor([&] { return p->list()->rowCount() == 20; }, 8000));
        QCOMPARE(d.text(D::Failed), QString("0"));
        QVERIFY(prompts.messages.isEmpty());
    }

    // Another window reads continuously on the same line while a log comes down: both
    // go on, the reads in the download's pauses.
    void anotherWindowReadsMeanwhile()
    {
        device()->fillLog(SimLog::Records, 12);
        // Two panels on the same port and the same sensor.
        auto loader = open();
        auto reader = open();
        PanelDriver dl(loader.get()), dr(reader.get());
        // The reader polls every 200 ms while the loader downloads 12 records.
        dr.type(D::Period, "200");
        dr.click(D::Poll);
        dl.click(D::ReadRecords);
        QVERIFY(waitFor([&] { return loader->list()->rowCount() == 12; }, 8000));
        // At least five good polls during the download and no failure on either side, so the two
        // panels share the line.
        QVERIFY(count(dr, D::Good) >= 5);
        QCOMPARE(dr.text(D::Failed), QString("0"));
        QCOMPARE(dl.text(D::Failed), QString("0"));
        dr.click(D::Poll);
    }
};

QTEST_MAIN(TestKx315Panel)
#include "tst_kx315panel.moc"
