// The PX30 unit's frames byte for byte, the live decoder, and its operations against the
// simulated unit on a real pseudo-terminal: live replies of every length, the chunked
// group read (127 points end with an empty chunk), and a unit whose chunks never end.
#include "devices/px30.h"
#include "link/checks.h"
#include "link/comport.h"
#include "sim/px30sim.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Px30Device;

// Each test function gets a fresh simulated PX30 at address 5 and a port opened on it at 9600.
// Both are built in init and torn down in cleanup.
class TestPx30 : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    std::unique_ptr<ComPort> port;
    // Looks up the simulated unit by kind and address. It is usable only between init and cleanup,
    // while sim exists.
    Px30Device *unit() { return sim->bus.device<Px30Device>("px30", 5); }

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("bytes");
        const QDateTime t(QDate(2021, 6, 15), QTime(13, 5, 9));
        QTest::newRow("clock 2021-06-15 13:05:09") << px30::request(1, px30::SetClock, px30::clockData(t))
                                                   << QByteArray::fromHex("142e000104000720210615130509ff48");
        QTest::newRow("query groups") << px30::request(0, px30::QueryGroups) << QByteArray::fromHex("142e0000070000ffca");
        // The group number goes as the payload bytes 03 00 after the header for unit 5.
        QTest::newRow("group 3 of unit 5") << px30::request(5, px30::ReadGroup, QByteArray::fromHex("0300"))
                                           << QByteArray::fromHex("142e00050800020300ffbf");
        // The payload is the channel followed by the coefficient, high byte first: 49 is 0x31 and
        // 1100 is 0x044C.
        QTest::newRow("AD 49 = 1100") << px30::request(0, px30::SetAd, QByteArray::fromHex("31044c"))
                                      << QByteArray::fromHex("142e000002000331044cff4b");
        QTest::newRow("live") << px30::request(0, px30::Live) << QByteArray::fromHex("142e0000000000ffd1");
        // Unit 70 appears as 0x46.
        QTest::newRow("clear, unit 70") << px30::request(70, px30::ClearGroups) << QByteArray::fromHex("142e00460b0000ff80");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, bytes);
        // Comparing the hex texts makes a mismatch print as readable hex digits.
        QCOMPARE(frame.toHex(), bytes.toHex());
    }

    void liveDecoding()
    {
        // A zero-filled live reply of 109 bytes, the shortest length acquire accepts. Two-byte
        // words are written high byte first at odd offsets from 7.
        QByteArray r(109, '\0');
        const auto word = [&r](int at, int w) {
            r[at] = char(w >> 8);
            r[at + 1] = char(w & 0xFF);
        };
        word(7, 0x8000);    // a cell at full scale: Vr
        word(85, 0x4000);   // cell 40 at half
        word(87, 0x4000);   // total: 300 V
        word(89, 0x0000);   // current: -Ir / 2
        word(91, 0x3333);   // 25 degC
        word(93, 0x0000);   // -25 degC
        word(97, 0x8000);   // analog: 5 V
        // The cell range is 17, so 0x8000 at full scale gives 17.000 and 0x4000 gives half of
        // that, 8.500. With a current range of 200, a zero current word reads -200/2 = -100.00.
        const Values v = px30::decodeLive(r, 17, 200);
        // A linear lookup by key that returns an empty text when the key is absent. A missing key
        // therefore fails the comparison.
        const auto value = [&v](const char *k) {
            for (const auto &kv : v)
                if (kv.first == QLatin1String(k))
                    return kv.second;
            return QString();
        };
        // 47 keys in all. The cells run from v1 at offset 7 to v40 at offset 85, two bytes apart.
        QCOMPARE(v.size(), 47);
        QCOMPARE(value("v1"), QStringLiteral("17.000"));
        QCOMPARE(value("v40"), QStringLiteral("8.500"));
        QCOMPARE(value("total"), QStringLiteral("300.00"));
        QCOMPARE(value("current"), QStringLiteral("-100.00"));
        QCOMPARE(value("t1"), QStringLiteral("25.0"));
        QCOMPARE(value("t2"), QStringLiteral("-25.0"));
        QCOMPARE(value("a1"), QStringLiteral("5.000"));
        // Real arithmetic: a range of 5 gives thousandths, not whole volts.
        QCOMPARE(px30::decodeLive(r, 5, 200).first().second, QStringLiteral("5.000"));
        // Index 39 is cell 40 at half scale, so a range of 3 gives 1.500.
        QCOMPARE(px30::decodeLive(r, 3, 200)[39].second, QStringLiteral("1.500"));
    }

    // QtTest calls init before every test function and each data row, so faults and settings never
    // carry over between tests.
    void init()
    {
        sim = std::make_unique<SimFixture>(std::initializer_list<SimFixture::Dev>{{"px30", 5, 9600}});
        QVERIFY(sim->ok());
        port = openPort(sim->port(), 9600);
        QVERIFY(port);
    }
    void cleanup()
    {
        // The port is released before the fixture, so it closes while the pseudo-terminal it
        // opened still exists.
        port.reset();
        sim.reset();
    }

    void liveReplyLengths_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("good");
        // Any length from 109 to 200 is accepted, and 108 or 201 fails with the
        // communication-failure text. The 120-byte row keeps its check at offset 107, where the
        // 109-byte reply has it.
        QTest::newRow("109") << 109 << true;
        QTest::newRow("120, check at 107") << 120 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("108") << 108 << false;
        QTest::newRow("201") << 201 << false;
    }
    void liveReplyLengths()
    {
        QFETCH(int, length);
        QFETCH(bool, good);
        unit()->setLiveLength(length);
        const OpResult r = px30::acquire(*port, 5, 17, 200);
        QCOMPARE(r.ok(), good);
        QCOMPARE(r.message, good ? QString() : QStringLiteral("通讯失败!"));
        if (good)
            QVERIFY(r.value("v1").toDouble() > 12.0);
    }

    void liveFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("silence") << int(FaultKind::Silence);
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck);
        QTest::newRow("another unit") << int(FaultKind::OtherAddress);
    }
    void liveFailures()
    {
        QFETCH(int, fault);
        sim->bus.addFault("px30", 5, {FaultKind(fault)});
        // A silent unit, a spoiled check and another unit's reply all give the same live-read
        // text.
        QCOMPARE(px30::acquire(*port, 5, 17, 200).message, QStringLiteral("通讯失败!"));
    }

    void settingsAndTheirTexts()
    {
        // 900, the lowest accepted coefficient, must be stored by the unit and read back by
        // readAd.
        QCOMPARE(px30::setAd(*port, 5, 49, 900).message, QStringLiteral("设置成功!"));
        QCOMPARE(unit()->coefficient(49), 900);
        const OpResult read = px30::readAd(*port, 5, 49);
        QCOMPARE(read.value("value"), QStringLiteral("900"));
        // The range is 900 to 1100 inclusive: 899 gets the range text and 1101 is Refused.
        QCOMPARE(px30::setAd(*port, 5, 0, 899).message, QStringLiteral("AD值无效,系数值范围为900～1100!"));
        QCOMPARE(px30::setAd(*port, 5, 0, 1101).status, Status::Refused);
        // Channels 0 to 49 are valid; 50 and -1 both get the channel text.
        QCOMPARE(px30::readAd(*port, 5, 50).message, QStringLiteral("通道号无效!"));
        QCOMPARE(px30::readAd(*port, 5, -1).message, QStringLiteral("通道号无效!"));
        QCOMPARE(px30::queryGroups(*port, 300).status, Status::Refused);  // never sent as unit 44

        const QDateTime t(QDate(2030, 1, 2), QTime(3, 4, 5));
        // The success text echoes the time sent, and the unit's clock must land within two seconds
        // of it.
        QCOMPARE(px30::setClock(*port, 5, t).message, QStringLiteral("设置系统时间成功:2030-01-02 03:04:05"));
        QVERIFY(qAbs(unit()->clock().secsTo(t)) <= 2);

        const OpResult q = px30::queryGroups(*port, 5);
        // Of five groups, one is still being drawn, which leaves four completed.
        QCOMPARE(q.message, QStringLiteral("共5条曲线,1条在画"));
        QCOMPARE(q.value("completed"), QStringLiteral("4"));
        QCOMPARE(px30::clearGroups(*port, 5).message, QStringLiteral("清除成功!"));
        QCOMPARE(px30::queryGroups(*port, 5).message, QStringLiteral("共0条曲线,0条在画"));

        // Another unit's replies: each failure at once, without waiting out a time-out.
        sim->bus.addFault("px30", 5, {FaultKind::OtherAddress});
        QCOMPARE(px30::setClock(*port, 5, t).message, QStringLiteral("设置系统时间失败"));
        QCOMPARE(px30::clearGroups(*port, 5).message, QStringLiteral("清除失败!"));
        QCOMPARE(px30::readAd(*port, 5, 1).message, QStringLiteral("读取失败!"));
        QCOMPARE(px30::setAd(*port, 5, 1, 1000).message, QStringLiteral("设置失败!"));
        QCOMPARE(px30::queryGroups(*port, 5).message, QStringLiteral("通讯失败!"));
    }

    void repliesAreNotCheckedButMustBeOurs()
    {
        // The unit's replies other than live values are judged by length: a spoiled check
        // passes (the traffic log says so), another unit's reply does not.
        sim->bus.addFault("px30", 5, {FaultKind::WrongCheck});
        // Despite the spoiled check, readAd at channel 0 returns the unit's 1000. clearFaults then
        // removes that fault before the address fault is added.
        QCOMPARE(px30::readAd(*port, 5, 0).value("value"), QStringLiteral("1000"));
        sim->bus.clearFaults();
        sim->bus.addFault("px30", 5, {FaultKind::OtherAddress});
        QCOMPARE(px30::readAd(*port, 5, 0).message, QStringLiteral("读取失败!"));
    }

    void groupOf127PointsEndsWithAnEmptyChunk()
    {
        QByteArray bytes;
        const OpResult r = px30::readGroup(*port, 5, 3, &bytes);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.value("points"), QStringLiteral("127"));
        QCOMPARE(r.value("date"), QStringLiteral("2026-03-15 09:00:00"));
        // 127 points of 85 bytes plus 5 more make 10800 bytes, exactly twelve 900-byte chunks. The
        // transfer therefore ends only with a thirteenth, empty chunk.
        QCOMPARE(bytes.size(), 5 + 85 * 127);
        QCOMPARE(bytes.size(), 12 * 900);
        QCOMPARE(unit()->chunkRequests(), 13);  // twelve full chunks and the empty one
        // Each chunk request is the same frame.
        QCOMPARE(sim->framesHex().count(QStringLiteral("142e00050800020300ffbf")), 13);
    }

    void groupReadRefusals_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("message");
        // Group 0 and group 5, the one still being recorded, give the same no-data text. Group 2
        // gives an empty message.
        QTest::newRow("0") << 0 << QStringLiteral("无该条曲线数据");
        QTest::newRow("the one being recorded") << 5 << QStringLiteral("无该条曲线数据");
        QTest::newRow("midnight group") << 2 << QString();
    }
    void groupReadRefusals()
    {
        QFETCH(int, group);
        QFETCH(QString, message);
        // A null byte buffer is accepted when only the message is checked.
        QCOMPARE(px30::readGroup(*port, 5, group, nullptr).message, message);
    }

    void noGroups()
    {
        unit()->setGroups({}, 0);
        // With no groups at all, the text differs from the one for a single group without data.
        QCOMPARE(px30::readGroup(*port, 5, 1, nullptr).message, QStringLiteral("无曲线数据"));
    }

    void endlessChunksStopAtTheBufferLimit()
    {
        unit()->setEndless(true);
        px30::GroupTransfer t;
        int chunks = 0;
        // Each next() fetches one chunk. The 100-call cap only guards the loop in case the
        // transfer never leaves Reading.
        while (t.state() == px30::GroupTransfer::State::Reading && chunks < 100) {
            t.next(*port, 5, 1);
            ++chunks;
        }
        QCOMPARE(t.state(), px30::GroupTransfer::State::Failed);
        // 55 chunks of 900 bytes make 49,500 bytes, and a 56th would bring the total to 50,400,
        // past 50,000. So the 56th call fails with the 55 chunks kept, 56 calls in all.
        QCOMPARE(t.bytes().size(), 55 * 900);  // the 56th would pass 50,000 bytes
        QCOMPARE(chunks, 56);
    }

    void silentUnitFailsTheChunk()
    {
        sim->bus.addFault("px30", 5, {FaultKind::Silence});
        px30::GroupTransfer t;
        QElapsedTimer clock;
        clock.start();
        // A single silent chunk fails the transfer at once, with the read-failure text.
        QCOMPARE(t.next(*port, 5, 1).message, QStringLiteral("读数据失败"));
        QCOMPARE(t.state(), px30::GroupTransfer::State::Failed);
        // The 2.5 s bound limits how long a silent unit can hold up the call.
        QVERIFY(clock.elapsed() < 2500);
    }
};

QTEST_GUILESS_MAIN(TestPx30)
#include "tst_px30.moc"
