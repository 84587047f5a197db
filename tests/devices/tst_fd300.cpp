// FD300 frames byte for byte, the log and clock decoders at their edges, the input
// checks, and the operations against the simulated monitor on a real pseudo-terminal:
// monitoring ticks, zero calibration, the settings read back, the log in one and two
// blocks.
#include "devices/fd300.h"
#include "link/comport.h"
#include "support/scriptedpeer.h"
#include "support/simfixture.h"

#include <QTest>

using namespace vlm;
using fd300::Channel;
using vlm::sim::FaultKind;
using vlm::sim::Fd300Device;

// Registers Values with Qt's meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(Values)

namespace {
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// Ten log-entry bytes: 2024-12-03 09:07, the two states, the position.
QByteArray entry(int stateB, int stateA, int position)
{
    QByteArray b = hex("202412030907");
    // The position goes high byte first: 1234 = 0x04D2 appends 0x04 then 0xD2, which the decoder
    // shows as 12.34.
    b.append(char(stateB)).append(char(stateA)).append(char(position >> 8)).append(char(position & 0xFF));
    return b;
}

// The texts of a log row as the list shows them.
QStringList rowTexts(const OpResult &r, int i)
{
    QStringList t;
    // Keeps only the text of each pair, in row order; an index past the last row yields an empty
    // list.
    for (const auto &kv : r.rows.value(i))
        t << kv.second;
    return t;
}

Fd300Device::Entry simEntry(int minute, int stateB, int stateA, quint16 position)
{
    // Every entry falls on the same day and hour; only the minute, the two states and the position
    // vary.
    return {QDateTime(QDate(2025, 1, 2), QTime(3, minute)), stateB, stateA, position};
}
}  // namespace

class TestFd300 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Address 1 unless given; used with another address only when the fixture holds more than one
    // monitor.
    Fd300Device *device(int address = 1) { return sim->bus.device<Fd300Device>("fd300", address); }

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("probe") << fd300::probeRequest(1) << hex("010380010001fc0a");
        // The address is cut to one byte: 300 & 0xFF = 44 = 0x2c.
        QTest::newRow("probe 300 goes out as 44") << fd300::probeRequest(300) << hex("2c0380010001fa77");
        QTest::newRow("set address 7") << fd300::setAddressRequest(1, 7) << hex("0106800100010007d5c5");
        QTest::newRow("set address 255") << fd300::setAddressRequest(1, 255) << hex("01068001000100ffd447");
        QTest::newRow("set baud 38400") << fd300::setBaudRequest(0, 38400) << hex("000680000001960007ab");
        QTest::newRow("set baud 9600") << fd300::setBaudRequest(0, 9600) << hex("0006800000012580733b");
        QTest::newRow("read resistivity A") << fd300::resistivityRequest(1, Channel::A) << hex("010360040001dbcb");
        QTest::newRow("read resistivity B") << fd300::resistivityRequest(1, Channel::B) << hex("0103600600017a0b");
        QTest::newRow("set resistivity A 100") << fd300::setResistivityRequest(1, Channel::A, 100)
                                               << hex("01066004000100644f8c");
        QTest::newRow("set resistivity B 255") << fd300::setResistivityRequest(1, Channel::B, 255)
                                               << hex("01066006000100ff77e7");
        QTest::newRow("read clock") << fd300::clockRequest(1) << hex("0103601000045bcc");
        QTest::newRow("set clock") << fd300::setClockRequest(1, {2024, 12, 13, 4, 52, 7})
                                   << hex("01106010000420241213045200077258");
        QTest::newRow("states") << fd300::statesRequest(1) << hex("01044002000185ca");
        QTest::newRow("position A") << fd300::positionRequest(1, Channel::A) << hex("010440030001d40a");
        QTest::newRow("position B") << fd300::positionRequest(1, Channel::B) << hex("01044004000165cb");
        QTest::newRow("zero A") << fd300::zeroCalRequest(1, Channel::A) << hex("010440080001a5c8");
        QTest::newRow("zero B") << fd300::zeroCalRequest(1, Channel::B) << hex("010440090001f408");
        QTest::newRow("log count") << fd300::logCountRequest(1) << hex("010340100001900f");
        QTest::newRow("clear log") << fd300::clearLogRequest(1) << hex("0106401000015c0f");
        // A block request's count of 25 entries; the second block at 272 asks for one entry at a
        // different start.
        QTest::newRow("first block of 25") << fd300::logBlockRequest(1, false, 25) << hex("01035000007d94eb");
        QTest::newRow("empty block") << fd300::logBlockRequest(1, false, 0) << hex("01035000000054ca");
        QTest::newRow("second block of 1") << fd300::logBlockRequest(1, true, 1) << hex("010350fa0005b4f8");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Compared as hex text so a failure prints the differing bytes.
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    void logEntry_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("row");
        // Position in hundredths, shown only for a leak: 1234 gives 12.34 and 5 gives 0.05; a line
        // break leaves it empty.
        QTest::newRow("B leak") << entry(1, 0, 1234) << QStringList{"7", "2024-12-3 9:7", "B", "漏水", "12.34"};
        QTest::newRow("B line break") << entry(2, 0, 1234) << QStringList{"7", "2024-12-3 9:7", "B", "断线", ""};
        QTest::newRow("A leak") << entry(0, 1, 5) << QStringList{"7", "2024-12-3 9:7", "A", "漏水", "0.05"};
        QTest::newRow("A line break") << entry(0, 2, 0) << QStringList{"7", "2024-12-3 9:7", "A", "断线", ""};
        // Both channels alarming: both shown, A first.
        QTest::newRow("both leak") << entry(1, 1, 65535)
                                   << QStringList{"7", "2024-12-3 9:7", "A/B", "漏水/漏水", "655.35"};
        // With both channels alarming, the kind of A comes first and then B's: A's break, then B's
        // leak.
        QTest::newRow("B leak, A break") << entry(1, 2, 99)
                                         << QStringList{"7", "2024-12-3 9:7", "A/B", "断线/漏水", "0.99"};
        QTest::newRow("both broken") << entry(2, 2, 99) << QStringList{"7", "2024-12-3 9:7", "A/B", "断线/断线", ""};
        // States 0, and unknown values such as 3 and 9, give an empty channel and kind; the number
        // and time still show.
        QTest::newRow("nothing set") << entry(0, 0, 0) << QStringList{"7", "2024-12-3 9:7", "", "", ""};
        QTest::newRow("unknown state") << entry(3, 9, 10) << QStringList{"7", "2024-12-3 9:7", "", "", ""};
    }
    void logEntry()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, row);
        // Three bytes of reply head before the entry.
        const Values v = fd300::decodeLogEntry(7, hex("010314") + bytes, 3);
        QStringList texts, keys;
        for (const auto &kv : v) {
            keys << kv.first;
            texts << kv.second;
        }
        // The keys always come in this order, even when channel, kind and position are empty; the
        // number is the index passed (7) and the time has no zero padding.
        QCOMPARE(keys, (QStringList{"number", "time", "channel", "kind", "position"}));
        QCOMPARE(texts, row);
    }

    void clockRefusal_data()
    {
        QTest::addColumn<QList<qlonglong>>("fields");
        QTest::addColumn<QString>("refusal");
        const QString year = "输入年份错误，请重新输入!!!";
        // Years 2010 through 9999 pass; 2009 and 10000 get the same year message.
        QTest::newRow("2010") << QList<qlonglong>{2010, 1, 1, 0, 0, 0} << "";
        QTest::newRow("2009") << QList<qlonglong>{2009, 1, 1, 0, 0, 0} << year;
        QTest::newRow("9999") << QList<qlonglong>{9999, 12, 31, 23, 59, 59} << "";
        QTest::newRow("10000 like 2009") << QList<qlonglong>{10000, 1, 1, 0, 0, 0} << year;
        // Month 0 and day 0 pass, since the lower bounds are 0.
        QTest::newRow("month and day 0") << QList<qlonglong>{2024, 0, 0, 0, 0, 0} << "";
        // The day is checked against 0..31 alone, whatever the month.
        QTest::newRow("31 February") << QList<qlonglong>{2023, 2, 31, 0, 0, 0} << "";
        QTest::newRow("month 13") << QList<qlonglong>{2024, 13, 1, 0, 0, 0} << "输入月份错误，请重新输入!!!";
        QTest::newRow("month -1") << QList<qlonglong>{2024, -1, 1, 0, 0, 0} << "输入月份错误，请重新输入!!!";
        QTest::newRow("day 32") << QList<qlonglong>{2024, 1, 32, 0, 0, 0} << "输入日期错误，请重新输入!!!";
        QTest::newRow("hour 24") << QList<qlonglong>{2024, 1, 1, 24, 0, 0} << "输入小时错误，请重新输入!!!";
        QTest::newRow("minute 60") << QList<qlonglong>{2024, 1, 1, 0, 60, 0} << "输入分钟错误，请重新输入!!!";
        QTest::newRow("second 60") << QList<qlonglong>{2024, 1, 1, 0, 0, 60} << "输入秒错误，请重新输入!!!";
        // The year is checked first: year 2000 with second 60 reports only the year.
        QTest::newRow("year before second") << QList<qlonglong>{2000, 1, 1, 0, 0, 60} << year;
    }
    void clockRefusal()
    {
        QFETCH(QList<qlonglong>, fields);
        QFETCH(QString, refusal);
        QCOMPARE(fd300::clockRefusal({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}), refusal);
    }

    void resistivityInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("a");
        QTest::addColumn<qlonglong>("b");
        // The leading integer is taken: "12.7" gives 12, leading blanks are skipped, text gives 0
        // and "-3" stays negative; both channels parse alike.
        QTest::newRow("plain") << "100" << 100LL << 100LL;
        QTest::newRow("decimal cut") << "12.7" << 12LL << 12LL;
        QTest::newRow("blanks") << "  255" << 255LL << 255LL;
        QTest::newRow("text") << "abc" << 0LL << 0LL;
        QTest::newRow("negative") << "-3" << -3LL << -3LL;
        QTest::newRow("300") << "300" << 300LL << 300LL;
    }
    void resistivityInput()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, a);
        QFETCH(qlonglong, b);
        QCOMPARE(fd300::typedResistivity(Channel::A, text), a);
        QCOMPARE(fd300::typedResistivity(Channel::B, text), b);
        // Range is judged on the parsed value, 0 to 255; -3 and 300 fall outside.
        const bool inRange = a >= 0 && a <= 255;
        QCOMPARE(fd300::resistivityRefusal(a).isEmpty(), inRange);
        if (!inRange)
            QCOMPARE(fd300::resistivityRefusal(a), QString("电阻率范围是0~255,请重新输入!!!"));
    }

    void logBlocks()
    {
        // A count of 0 still gives one empty block; otherwise the blocks hold at most 25 entries
        // each and there are at most two.
        QCOMPARE(fd300::logBlocks(0), QList<int>{0});
        QCOMPARE(fd300::logBlocks(25), QList<int>{25});
        QCOMPARE(fd300::logBlocks(26), (QList<int>{25, 1}));
        QCOMPARE(fd300::logBlocks(40), (QList<int>{25, 15}));
        // More reported than two blocks reach: the 40 that can be read.
        QCOMPARE(fd300::logBlocks(41), (QList<int>{25, 15}));
        // Any count past 40, even 65535, still reads only the first 40, and only such counts get
        // the warning.
        QCOMPARE(fd300::logBlocks(65535), (QList<int>{25, 15}));
        QCOMPARE(fd300::logBeyondReach(40), QString());
        QCOMPARE(fd300::logBeyondReach(41), QString("设备报告41条日志，只能读取前40条"));
        // 500 ms and the reply's own line time: 255 bytes take 1062.5 ms at 2400 baud.
        QCOMPARE(fd300::logBlockWaitMs(25, 2400), 1563);
        // Each wait is the ceiling of 500 ms plus the reply time, with 10·n+5 bytes at 10 bits
        // each: 2550 bits at 4800 baud take 531.25 ms, giving 1032.
        QCOMPARE(fd300::logBlockWaitMs(25, 4800), 1032);
        QCOMPARE(fd300::logBlockWaitMs(25, 38400), 567);
        // An empty block's reply is 5 bytes: 50 bits at 9600 baud take about 5.2 ms, which rounds
        // up to 506.
        QCOMPARE(fd300::logBlockWaitMs(0, 9600), 506);
    }

    // ---- against the simulated monitor ----

    void init()
    {
        // One FD300 at address 1 and 9600 baud, created with the "quiet" option.
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"fd300", 1, 9600, "quiet"}});
        QVERIFY(sim->ok());
    }
    void cleanup() { sim.reset(); }

    void status_data()
    {
        QTest::addColumn<int>("stateA");
        QTest::addColumn<int>("stateB");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("frames");
        const QString states = "01044002000185ca", posA = "010440030001d40a", posB = "01044004000165cb";
        // Values come as state_b, position_b, state_a, position_a; a position is asked for only
        // when its channel's state is 1.
        QTest::newRow("normal") << 0 << 0 << "state_b=0 position_b= state_a=0 position_a=" << QStringList{states};
        QTest::newRow("A leaks") << 1 << 0 << "state_b=0 position_b= state_a=1 position_a=12.34"
                                 << QStringList{states, posA};
        QTest::newRow("B leaks") << 0 << 1 << "state_b=1 position_b=3.56 state_a=0 position_a="
                                 << QStringList{states, posB};
        // With both channels leaking, B's position is asked for before A's.
        QTest::newRow("both leak, B first") << 1 << 1 << "state_b=1 position_b=3.56 state_a=1 position_a=12.34"
                                            << QStringList{states, posB, posA};
        QTest::newRow("line breaks") << 2 << 2 << "state_b=2 position_b= state_a=2 position_a=" << QStringList{states};
        // An unknown state 7 on A leaves out the position_a key altogether, while state 2 keeps it
        // empty.
        QTest::newRow("state 7: no position") << 7 << 0 << "state_b=0 position_b= state_a=7" << QStringList{states};
    }
    void status()
    {
        QFETCH(int, stateA);
        QFETCH(int, stateB);
        QFETCH(QString, values);
        QFETCH(QStringList, frames);
        // A's state, B's state, then A's and B's positions: 1234 shows as 12.34 and 356 as 3.56.
        device()->setStates(stateA, stateB, 1234, 356);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readStatus(*port, 1);
        QVERIFY(r.ok());
        QStringList pairs;
        for (const auto &kv : r.values)
            pairs << kv.first + '=' + kv.second;
        QCOMPARE(pairs.join(' '), values);
        QCOMPARE(sim->framesHex(), frames);
    }

    // A status that does not come changes nothing and reads no position.
    void statusFailure()
    {
        device()->setStates(1, 1, 1, 1);
        // The wrong check lands on the state reply, the only frame sent.
        device()->addFault({FaultKind::WrongCheck});
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readStatus(*port, 1);
        QVERIFY(!r.ok());
        QVERIFY(r.values.isEmpty());
        QCOMPARE(sim->framesHex().size(), 1);
    }

    // A leak whose position does not come: its state stands, no position, the tick failed.
    void positionFailure()
    {
        device()->setStates(1, 1, 1234, 356);
        // The monitor stays silent for register 0x4004; the result shows B's position missing
        // while A's is still read afterwards.
        device()->setSilentRegister(0x4004);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readStatus(*port, 1);
        QCOMPARE(r.status, Status::Failed);
        QStringList pairs;
        for (const auto &kv : r.values)
            pairs << kv.first + '=' + kv.second;
        // B's position key is absent rather than empty, and the result is Failed even though A's
        // values came back.
        QCOMPARE(pairs.join(' '), QString("state_b=1 state_a=1 position_a=12.34"));
    }

    void zeroCalibration()
    {
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        QCOMPARE(fd300::zeroCalibrate(*port, 1, Channel::A).message, QString("校准成功!"));
        // A line that leaks cannot be zeroed: the monitor answers 0, 0.
        device()->setStates(0, 1, 0, 500);
        const OpResult b = fd300::zeroCalibrate(*port, 1, Channel::B);
        QCOMPARE(b.message, QString("校准失败!"));
        QVERIFY(!b.ok());
        QCOMPARE(sim->framesHex(), (QStringList{"010440080001a5c8", "010440090001f408"}));
        // Each channel counts one zero calibration, the failed one on B included.
        QCOMPARE(device()->zeroCalibrations(0), 1);
        QCOMPARE(device()->zeroCalibrations(1), 1);
        // Address 256 is refused before sending, so the frame count stays at 2.
        QCOMPARE(fd300::zeroCalibrate(*port, 256, Channel::A).message, QString("地址范围是0~255,请重新输入!!!"));
        QCOMPARE(sim->framesHex().size(), 2);
    }

    void settingsReadBack()
    {
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        QCOMPARE(fd300::setResistivity(*port, 1, Channel::B, 77).message, QString("设置B感应线电阻率成功!!!"));
        // Index 0 is channel A and index 1 is channel B in the simulated monitor.
        QCOMPARE(device()->resistivity(1), 77);
        QCOMPARE(fd300::readResistivity(*port, 1, Channel::B).value("resistivity"), QString("77"));
        // Refused before anything goes out: a byte cannot carry 300.
        QCOMPARE(fd300::setResistivity(*port, 1, Channel::A, 300).message, QString("电阻率范围是0~255,请重新输入!!!"));
        QCOMPARE(fd300::setResistivity(*port, 1, Channel::A, -1).status, Status::Refused);
        QCOMPARE(sim->framesHex().size(), 2);
        // Both refused writes sent nothing, so A keeps its default of 30.
        QCOMPARE(device()->resistivity(0), 30);

        QCOMPARE(fd300::setClock(*port, 1, {2031, 7, 8, 9, 10, 11}).message, QString("设置时间成功!!!"));
        const OpResult c = fd300::readClock(*port, 1);
        QStringList fields;
        for (const auto &kv : c.values)
            fields << kv.first + '=' + kv.second;
        QCOMPARE(fields.mid(0, 5), (QStringList{"year=2031", "month=7", "day=8", "hour=9", "minute=10"}));
        // The clock runs between the set and the read, so the second may be 11 or 12.
        QVERIFY(c.value("second").toInt() >= 11 && c.value("second").toInt() <= 12);
        // Month 0 passes the panel's check; this monitor will not take it.
        QCOMPARE(fd300::setClock(*port, 1, {2031, 0, 8, 9, 10, 11}).message, QString("设置时间失败!!!"));
        QCOMPARE(fd300::setClock(*port, 1, {10000, 1, 1, 0, 0, 0}).message, QString("输入年份错误，请重新输入!!!"));
        // Five frames: the B write, its read, the two clock sets that went out and the clock read;
        // year 10000 was refused locally.
        QCOMPARE(sim->framesHex().size(), 5);
    }

    // A new rate is taken at once but used only after a power cycle.
    void baudAfterPowerCycle()
    {
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        QCOMPARE(fd300::setBaud(*port, 1, 4800).message, QString("设置波特率成功，重新上电生效!!!"));
        // The new rate is only pending, and probing at 9600 still works.
        QCOMPARE(device()->pendingBaud(), 4800);
        QVERIFY(fd300::probe(*port, 1));
        device()->powerCycle();
        QCOMPARE(device()->baud(), 4800);
        QCOMPARE(device()->pendingBaud(), 0);
        // After the power cycle the monitor answers only at 4800, so the port must switch too.
        QVERIFY(!fd300::probe(*port, 1));
        QVERIFY(port->setBaud(4800));
        QVERIFY(fd300::probe(*port, 1));
    }

    void clearLog()
    {
        device()->fillLog(5);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        // Five entries are counted, then clearing brings the count to zero.
        QCOMPARE(fd300::readLogCount(*port, 1).value("count"), QString("5"));
        QCOMPARE(fd300::clearLog(*port, 1).message, QString("清除日志成功!!!"));
        QCOMPARE(fd300::readLogCount(*port, 1).value("count"), QString("0"));
    }

    void logInBlocks_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("reported");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");
        const QString count = "010340100001900f";
        // Even an empty log sends the count request and then one empty block request.
        QTest::newRow("empty: an empty block still asked") << 0 << -1 << QStringList{count, "01035000000054ca"} << 0 << "";
        QTest::newRow("25 in one block") << 25 << -1 << QStringList{count, "01035000007d94eb"} << 25 << "";
        QTest::newRow("26 in two") << 26 << -1 << QStringList{count, "01035000007d94eb", "010350fa0005b4f8"} << 26 << "";
        // 40 entries are there but 41 are reported; the second block asks for 15, not 16.
        QTest::newRow("41 reported: the first 40, and it says so")
            << 40 << 41 << QStringList{count, "01035000007d94eb", "010350fa004b34cc"} << 40
            << "设备报告41条日志，只能读取前40条";
    }
    void logInBlocks()
    {
        QFETCH(int, entries);
        QFETCH(int, reported);
        QFETCH(QStringList, frames);
        QFETCH(int, rows);
        QFETCH(QString, message);
        device()->fillLog(entries);
        device()->setReportedCount(reported);
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readLog(*port, 1);
        // Success exactly when no warning is expected; reading 40 of 41 counts as failure.
        QCOMPARE(r.ok(), message.isEmpty());
        QCOMPARE(r.message, message);
        QCOMPARE(r.rows.size(), rows);
        QCOMPARE(sim->framesHex(), frames);
        if (rows > 25) {
            // Numbering carries on across blocks, so the first row of the second block is 25.
            QCOMPARE(r.rows[25].value(0).second, QString("25"));
            const auto log = sim->bus.frameLog();
            // log[1] and log[2] are the two block requests after the count request; they must be
            // at least 300 ms apart.
            QVERIFY2(log[2].msSinceStart - log[1].msSinceStart >= 300, "the pause between the blocks");
        }
    }

    // Its 10-byte writes are whole frames on a bus shared with 8-byte Modbus devices.
    void writesBesideOtherDevices()
    {
        // A KX310 at address 1 shares the line with an FD300 at address 2, so the writes must
        // reach only the monitor.
        SimFixture shared({{"kx310", 1, 9600}, {"fd300", 2, 9600, "quiet"}});
        QVERIFY(shared.ok());
        auto port = OpenComPort(shared.port(), 9600);
        QVERIFY(port);
        QCOMPARE(fd300::setResistivity(*port, 2, Channel::A, 99).message, QString("设置A感应线电阻率成功!!!"));
        QCOMPARE(shared.bus.device<Fd300Device>("fd300", 2)->resistivity(0), 99);
        QCOMPARE(fd300::clearLog(*port, 2).message, QString("清除日志成功!!!"));
        QCOMPARE(fd300::setClock(*port, 2, {2030, 1, 1, 0, 0, 0}).message, QString("设置时间成功!!!"));
        // Each of the three operations sent exactly one frame.
        QCOMPARE(shared.framesHex().size(), 3);
    }

    void logRows()
    {
        // The entries are numbered from 0 as read; 77 hundredths shows as 0.77, and the break
        // entry shows no position.
        device()->setLog({simEntry(4, 1, 0, 1234), simEntry(5, 2, 0, 0), simEntry(6, 1, 1, 77)});
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readLog(*port, 1);
        QCOMPARE(r.rows.size(), 3);
        const auto texts = [&](int i) { return rowTexts(r, i); };
        QCOMPARE(texts(0), (QStringList{"0", "2025-1-2 3:4", "B", "漏水", "12.34"}));
        QCOMPARE(texts(1), (QStringList{"1", "2025-1-2 3:5", "B", "断线", ""}));
        QCOMPARE(texts(2), (QStringList{"2", "2025-1-2 3:6", "A/B", "漏水/漏水", "0.77"}));
    }

    // Scripted episodes are logged as they begin.
    void episodesAreLogged()
    {
        device()->setScript({{0.2, 3.0, 0, 1, 250}, {0.3, 0.1, 1, 2, 0}}, 10.0);
        // Waits past both scripted starts before checking the states and reading the log.
        QTest::qWait(600);
        QCOMPARE(device()->states(), (QPair<int, int>{1, 0}));
        auto port = OpenComPort(sim->port(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readLog(*port, 1);
        QCOMPARE(r.rows.size(), 2);
        QCOMPARE(r.rows[0].value(2).second, QString("A"));
        // The first episode's 250 shows as 2.50.
        QCOMPARE(r.rows[0].value(4).second, QString("2.50"));
        // At the second start A still leaks: the entry carries both, and shows both.
        QCOMPARE(r.rows[1].value(2).second, QString("A/B"));
    }

    // A monitor written from the log's layout alone: 41 entries reported, the two blocks
    // carry entries 0..39; entry 3 has both channels alarming (B leak, A break).
    void logOf41FromTheLayout()
    {
        // The log's entries as its layout gives them: BCD year, month, day, hour, minute,
        // the states of B and A, the position in hundredths of a metre.
        const auto entry = [](int i) {
            QByteArray e = QByteArray::fromHex("2024010210");
            // BCD minute: for i = 39 this appends 0x39, which shows as minute 39.
            e.append(char((i / 10) << 4 | (i % 10)));  // minute i, BCD
            // Odd i gives a B leak and even i an A leak; i == 3 gives a B leak and an A break.
            const int b = i == 3 ? 1 : i % 2 ? 1 : 0, a = i == 3 ? 2 : i % 2 ? 0 : 1;
            // The position is 0x01 high and i low, so 256 + i hundredths: 2.56 for entry 0 and
            // 2.95 for entry 39.
            e.append(char(b)).append(char(a)).append(char(0x01)).append(char(i));
            return e;
        };
        // The CRC of the Modbus standard, low byte first.
        const auto withCrc = [](QByteArray f) {
            // Reflected CRC with polynomial 0xA001, starting from 0xFFFF.
            quint16 c = 0xFFFF;
            for (char ch : f) {
                c ^= quint8(ch);
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            }
            return f.append(char(c & 0xFF)).append(char(c >> 8));
        };
        const auto block = [&](int from, int n) {
            QByteArray f = QByteArray::fromHex("0103");
            // The reply's byte count is 10 per entry: 250 for 25 entries still fits in one byte.
            f.append(char(10 * n));
            for (int i = from; i < from + n; ++i)
                f.append(entry(i));
            return withCrc(f);
        };
        ScriptedPeer peer;
        QVERIFY(peer.start());
        // The count reply carries 0x0029 as its one register.
        peer.answer(hex("010340100001900f"), withCrc(hex("0103020029")));  // 41
        peer.answer(hex("01035000007d94eb"), block(0, 25));
        // The second block request asks for 15 entries, the rest of the 40 that can be read.
        peer.answer(hex("010350fa004b34cc"), block(25, 15));
        auto port = OpenComPort(peer.portPath(), 9600);
        QVERIFY(port);
        const OpResult r = fd300::readLog(*port, 1);
        // Failed even though all 40 rows decoded, because 41 were reported; the count value keeps
        // 41.
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, QString("设备报告41条日志，只能读取前40条"));
        QCOMPARE(r.value("count"), QString("41"));
        QCOMPARE(r.rows.size(), 40);
        const auto texts = [&](int i) { return rowTexts(r, i); };
        QCOMPARE(texts(0), (QStringList{"0", "2024-1-2 10:0", "A", "漏水", "2.56"}));
        QCOMPARE(texts(1), (QStringList{"1", "2024-1-2 10:1", "B", "漏水", "2.57"}));
        // Entry 3 lists A's break before B's leak, and its position of 259 hundredths shows as
        // 2.59.
        QCOMPARE(texts(3), (QStringList{"3", "2024-1-2 10:3", "A/B", "断线/漏水", "2.59"}));
        QCOMPARE(texts(39), (QStringList{"39", "2024-1-2 10:39", "B", "漏水", "2.95"}));
    }
};

QTEST_GUILESS_MAIN(TestFd300)
#include "tst_fd300.moc"
