// The VR90 controller's frames byte for byte, its value and log decoders at their edges,
// and every operation against the simulator on a real pseudo-terminal: what goes out,
// what the controller keeps, and each text of success, refusal and failure.
#include "devices/vr90.h"
#include "link/checks.h"
#include "link/checksumframe.h"
#include "link/comport.h"
#include "sim/vr90sim.h"
#include "support/simfixture.h"
#include "support/tablepeer.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <limits>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Vr90Device;

namespace {
using Op = std::function<OpResult(ComPort &)>;

// The operations the tables name, each at address 0.
Op operation(const QString &name)
{
    // Built once on first call. The keys must match the op column of settings_data word for word,
    // because that column's text is the lookup key.
    static const QMap<QString, Op> ops{
        {"upper current 5", [](ComPort &p) { return vr90::setLimit(p, 0, true, 4, 5); }},
        {"upper current 25", [](ComPort &p) { return vr90::setLimit(p, 0, true, 4, 25); }},
        {"upper fan difference 255", [](ComPort &p) { return vr90::setLimit(p, 0, true, 9, 255); }},
        {"lower dual cooling 18", [](ComPort &p) { return vr90::setLimit(p, 0, false, 0, 18); }},
        {"clear fan run time", [](ComPort &p) { return vr90::clearRuntime(p, 0, 2); }},
        {"changeover 1", [](ComPort &p) { return vr90::setChangeover(p, 0, 1); }},
        {"changeover 99", [](ComPort &p) { return vr90::setChangeover(p, 0, 99); }},
        {"AC1 cool 16", [](ComPort &p) { return vr90::setMode(p, 0, 1, 0, 0); }},
        {"AC2 auto 29", [](ComPort &p) { return vr90::setMode(p, 0, 2, 3, 13); }},
        {"fan serial on", [](ComPort &p) { return vr90::setControl(p, 0, 2, 3, 1); }},
        {"local", [](ComPort &p) { return vr90::setLocation(p, 0, 1); }},
        {"fan 3 on", [](ComPort &p) { return vr90::setFan(p, 0, 2); }},
        {"fans off", [](ComPort &p) { return vr90::setFan(p, 0, 5); }},
        {"reset alarms", [](ComPort &p) { return vr90::resetAlarms(p, 0); }},
    };
    // A name missing from the map yields an empty std::function, and calling that throws
    // std::bad_function_call instead of failing a comparison.
    return ops.value(name);
}

// Wraps thirteen data bytes, given as hex, in a log reply: the seven-byte header, the data, then
// two check bytes. That makes 22 bytes, the size logEntry compares with LogReplyLength.
QByteArray logReply(const char *data)
{
    QByteArray f = QByteArray::fromHex("142f000030000d") + QByteArray::fromHex(data);
    // The sum check covers header and data together, and it is appended high byte first.
    const quint16 c = CalcSumCheck(f);
    return f.append(char(c >> 8)).append(char(c & 0xFF));
}
}  // namespace

// Each x_data slot feeds rows to the slot of the same name, which QTest runs once per row. Every
// slot that talks to the line builds its own SimFixture, so no simulator state carries from one
// row to the next.
class TestVr90 : public QObject
{
    Q_OBJECT

private slots:
    // The one example the controller's documents give, and the low byte of the address.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("frame");
        // QByteArray(1, '\0') is the single zero data byte that both the reset and the read of log
        // 0 send.
        QTest::newRow("reset alarms") << vr90::request(0, 0x21, QByteArray(1, '\0'))
                                      << QByteArray::fromHex("142f000021000100ffae");
        // 300 is 0x12C, and only its low byte 0x2C lands in the frame. Above 255, request() folds
        // addresses onto lower ones, so the operations refuse such addresses before building a
        // frame (see refusals).
        QTest::newRow("log 0 at address 300") << vr90::request(300, 0x30, QByteArray(1, '\0'))
                                              << QByteArray::fromHex("142f002c30000100ff73");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, frame);
        QCOMPARE(request, frame);
    }

    void limitByte_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<int>("byte");  // -1: refused
        // Channel 4 counts in tenths: 5 becomes 50, that is 0x32, and 25 becomes 250, the largest
        // value a byte holds.
        QTest::newRow("current 5 is 50 tenths") << 4 << 5LL << 0x32;
        QTest::newRow("current 25 is 250 tenths") << 4 << 25LL << 250;
        // 26 would give 260, which a byte keeps as 260 - 256 = 4, so limitByte returns nothing.
        QTest::newRow("current 26 would wrap to 4") << 4 << 26LL << -1;
        // The largest qlonglong is refused too, so scaling by ten cannot wrap around into a value
        // that passes.
        QTest::newRow("current, saturated typing") << 4 << std::numeric_limits<qlonglong>::max() << -1;
        // Other channels, such as 5, take the value unscaled: 255 passes, and 256 would wrap to 0.
        QTest::newRow("voltage 255") << 5 << 255LL << 255;
        QTest::newRow("voltage 256 would wrap to 0") << 5 << 256LL << -1;
        // A negative value is refused while zero passes, so the accepted range starts at 0.
        QTest::newRow("negative") << 0 << -1LL << -1;
        QTest::newRow("zero") << 9 << 0LL << 0;
    }
    void limitByte()
    {
        QFETCH(int, channel);
        QFETCH(qlonglong, value);
        QFETCH(int, byte);
        const auto b = vr90::limitByte(channel, value);
        // An empty result becomes -1, so refused rows compare against the table's -1.
        QCOMPARE(b ? int(*b) : -1, byte);
    }

    void fanMask_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("mask");
        // Entries 0 to 4 each set one bit, 1 << entry: 0 gives 0x01, 2 gives 0x04 and 4 gives
        // 0x10. Entry 5 turns every fan off with mask 0.
        QTest::newRow("风扇1开") << 0 << 0x01;
        QTest::newRow("风扇3开") << 2 << 0x04;
        QTest::newRow("风扇5开") << 4 << 0x10;
        QTest::newRow("风扇关") << 5 << 0x00;
    }
    void fanMask()
    {
        QFETCH(int, entry);
        QFETCH(int, mask);
        QCOMPARE(int(vr90::fanMask(entry)), mask);
    }

    void logEntry_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("row");
        // Each byte prints in decimal, with the year counted from 2000: the on time 1a 03 01 00 00
        // 07 reads 2026-3-1 0:0:7, and 0x2d is minute 45. The last data byte, 0 here, picks the
        // device name. The first column is the 7 passed to decodeLogEntry, not a byte of the
        // reply.
        QTest::newRow("air conditioner 1")
            << logReply("1a03010000071a0301002d0000") << QStringList{"7", "2026-3-1 0:0:7", "空调1", "2026-3-1 0:45:0"};
        // No field is range-checked: 0x63, 0x12, 0x31 and 0xff come out as year 2099, month 18,
        // day 49 and second 255. Device byte 2 has a name of its own.
        QTest::newRow("fan") << logReply("0001010000006312311717ff02")
                             << QStringList{"7", "2000-1-1 0:0:0", "风机", "2099-18-49 23:23:255"};
        // Device byte 3 has no name, so the device column is empty while both times still decode.
        QTest::newRow("device 3: no name") << logReply("1a03010000071a0301002d0003")
                                           << QStringList{"7", "2026-3-1 0:0:7", "", "2026-3-1 0:45:0"};
    }
    void logEntry()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, row);
        // Guards logReply itself, since a data string of the wrong length would test the decoder
        // on a frame it never receives.
        QCOMPARE(reply.size(), vr90::LogReplyLength);
        QStringList got;
        // The decoder yields key and value pairs in column order. Only the values are compared
        // here; the keys are checked in logEntryFromAPeer and readLog.
        for (const auto &kv : vr90::decodeLogEntry(7, reply))
            got << kv.second;
        QCOMPARE(got, row);
    }

    // Each setting as it goes out, what the controller then holds, and the text shown.
    void settings_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("refused");  // the text when the controller answers status 1
        // The frame column is the whole request as the simulator recorded it. The bytes just
        // before the check carry the arguments, 04 then 32 for current 5, matching limitByte.
        QTest::newRow("upper current 5") << "upper current 5" << "142f00000100020432ff97" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("upper current 25") << "upper current 25" << "142f000001000204fafecf" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("upper fan difference 255")
            << "upper fan difference 255" << "142f000001000209fffec5" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("lower dual cooling 18")
            << "lower dual cooling 18" << "142f00000200020012ffba" << "设置成功!!!" << "设置失败!!!";
        // Clearing, fan control and alarm reset each have their own pair of texts, apart from the
        // plain settings.
        QTest::newRow("clear fan run time") << "clear fan run time" << "142f000003000102ffca" << "清0成功!!!" << "清0失败!!!";
        QTest::newRow("changeover 1") << "changeover 1" << "142f000004000101ffca" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("changeover 99") << "changeover 99" << "142f000004000163ff68" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("AC1 cool 16") << "AC1 cool 16" << "142f00000500020100ffc8" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("AC2 auto 29") << "AC2 auto 29" << "142f000008000202d0fef4" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("fan serial on") << "fan serial on" << "142f0000090003020301ffbe" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("local") << "local" << "142f00000a000101ffc4" << "设置成功!!!" << "设置失败!!!";
        QTest::newRow("fan 3 on") << "fan 3 on" << "142f00000b000104ffc0" << "控制成功!!!" << "控制失败!!!";
        QTest::newRow("fans off") << "fans off" << "142f00000b000100ffc4" << "控制成功!!!" << "控制失败!!!";
        QTest::newRow("reset alarms") << "reset alarms" << "142f000021000100ffae" << "复位成功!!!" << "复位失败!!!";
    }
    void settings()
    {
        QFETCH(QString, op);
        QFETCH(QString, frame);
        QFETCH(QString, ok);
        QFETCH(QString, refused);
        // A fresh simulated bus with one controller at address 0 and 9600 baud. The port opened
        // next is the other end of its pseudo-terminal.
        SimFixture sim({{"vr90", 0, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr90Device>("vr90", 0);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // The same lambda runs twice, accepted now and refused below, so both messages answer the
        // same request.
        const OpResult r = operation(op)(*port);
        QCOMPARE(r.message, ok);
        QVERIFY(r.ok());
        // Exactly one frame went out for the accepted call. The record is read before the refused
        // call adds a second frame.
        QCOMPARE(sim.framesHex(), QStringList{frame});

        // From here the simulator answers with status 1 in a well-formed reply, so the outcome is
        // Failed with the refusal text rather than a read or check failure.
        dev->setRefusing(true);
        const OpResult no = operation(op)(*port);
        QCOMPARE(no.message, refused);
        QCOMPARE(no.status, Status::Failed);
        // The reply's status byte is passed on in the result's values as text.
        QCOMPARE(no.value("status"), QString("1"));
    }

    // What the controller holds after the settings: the value bytes arrived whole.
    void controllerState()
    {
        // Address 5 instead of 0, so every operation is also exercised with a nonzero address.
        SimFixture sim({{"vr90", 5, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr90Device>("vr90", 5);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QVERIFY(vr90::setLimit(*port, 5, true, 4, 25).ok());
        // 25 goes out as 250 tenths, and the controller stores that byte, not 25.
        QCOMPARE(dev->upper(4), 250);
        QVERIFY(vr90::setLimit(*port, 5, false, 8, 21).ok());
        // Channel 8 is not scaled: 21 is stored as 21.
        QCOMPARE(dev->lower(8), 21);
        QVERIFY(vr90::setMode(*port, 5, 2, 1, 13).ok());
        QCOMPARE(dev->mode(2), 1);
        // Offset 13 is held as 29 degrees, the same pairing the settings table uses for AC2 auto
        // 29.
        QCOMPARE(dev->temperature(2), 29);
        QVERIFY(vr90::setControl(*port, 5, 1, 2, 1).ok());
        QCOMPARE(dev->control(1).method, 2);
        QCOMPARE(dev->control(1).on, 1);
        QVERIFY(vr90::clearRuntime(*port, 5, 0).ok());
        QCOMPARE(dev->runtimeHours(0), 0);
        QVERIFY(vr90::setFan(*port, 5, 4).ok());
        QCOMPARE(dev->fanMask(), 0x10);
        // Alarms are up before the reset, so the reset's effect shows as the change to false.
        QVERIFY(dev->alarmsRaised());
        QVERIFY(vr90::resetAlarms(*port, 5).ok());
        QVERIFY(!dev->alarmsRaised());
    }

    // The simulated controller answers a value it cannot take with status 1, as the
    // panel never sends one: raw requests straight onto the line.
    void simulatorStatus_data()
    {
        // The data bytes go out exactly as given, which lets values reach the simulator that no
        // panel operation would send.
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");
        QTest::newRow("upper of channel 10") << 0x01 << QByteArray::fromHex("0a05") << 1;
        QTest::newRow("lower of channel 9") << 0x02 << QByteArray::fromHex("0903") << 1;
        // Channel 9 takes no lower limit while channel 8 does. Before sending, refusals enforces
        // the same line with its own text.
        QTest::newRow("lower of channel 8") << 0x02 << QByteArray::fromHex("0803") << 0;
        QTest::newRow("run time of device 3") << 0x03 << QByteArray::fromHex("03") << 1;
        QTest::newRow("changeover 0") << 0x04 << QByteArray::fromHex("00") << 1;
        QTest::newRow("changeover 100") << 0x04 << QByteArray::fromHex("64") << 1;
        QTest::newRow("air conditioner 3") << 0x05 << QByteArray::fromHex("0300") << 1;
        // 0xe0 is 14 in the high half of the byte, one step past the 0xd0 sent for 29 in the
        // settings table.
        QTest::newRow("30 degC") << 0x06 << QByteArray::fromHex("01e0") << 1;
        QTest::newRow("method 4") << 0x09 << QByteArray::fromHex("000400") << 1;
        QTest::newRow("location 2") << 0x0A << QByteArray::fromHex("02") << 1;
        // 0x03 sets two bits, and 0x20 in the next row is a sixth bit beyond the five fans; both
        // are refused.
        QTest::newRow("two fans") << 0x0B << QByteArray::fromHex("03") << 1;
        QTest::newRow("fan 6") << 0x0B << QByteArray::fromHex("20") << 1;
        // Reset accepts only the zero data byte.
        QTest::newRow("reset with 1") << 0x21 << QByteArray::fromHex("01") << 1;
    }
    void simulatorStatus()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        SimFixture sim({{"vr90", 0, 9600}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // A raw exchange outside the vr90 operations. It waits up to 500 for SettingReplyLength
        // bytes under the sum check, so the status byte is read without any operation's
        // interpretation.
        const Reply r = exchange(*port, {vr90::request(0, quint8(command), data), vr90::SettingReplyLength, 500,
                                         Check::SumCheck, sumframe::replyTo(vr90::FrameType, 0, quint8(command))});
        QVERIFY(r.good());
        // Data byte 0 of the reply is the status: 0 when taken, 1 when refused.
        QCOMPARE(sumframe::dataByte(r.bytes, 0), status);
    }

    // Input that cannot go out is refused with its text, and nothing is sent.
    void refusals_data()
    {
        // "which" indexes the ops list in refusals, so the rows and that list must stay in the
        // same order.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        // Channel 9 has only an upper limit, so asking for its lower limit is refused whatever the
        // value.
        QTest::newRow("lower of the fan-on difference") << 0 << "该项没有下限,只有上限!!!";
        QTest::newRow("changeover 0") << 1 << "时间范围为1~99小时，请重新输入!!!";
        QTest::newRow("changeover 100") << 2 << "时间范围为1~99小时，请重新输入!!!";
        QTest::newRow("current 26") << 3 << "空调电流设置值范围为0~25，请重新输入!!!";
        QTest::newRow("value 256") << 4 << "设置值范围为0~255，请重新输入!!!";
        QTest::newRow("address 256") << 5 << "地址范围为0~255,请正确输入!!!";
        // Start 250 with count 7 covers entries 250 to 256, and 256 lies past 255.
        QTest::newRow("log past 255") << 6 << "日志编号加日志数量不能超过256，请重新输入!!!";
        QTest::newRow("log number 256") << 7 << "日志编号范围为0~255，请重新输入!!!";
    }
    void refusals()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        SimFixture sim({{"vr90", 0, 9600}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const QList<Op> ops{
            [](ComPort &p) { return vr90::setLimit(p, 0, false, 9, 3); },
            [](ComPort &p) { return vr90::setChangeover(p, 0, 0); },
            [](ComPort &p) { return vr90::setChangeover(p, 0, 100); },
            [](ComPort &p) { return vr90::setLimit(p, 0, true, 4, 26); },
            [](ComPort &p) { return vr90::setLimit(p, 0, true, 5, 256); },
            [](ComPort &p) { return vr90::resetAlarms(p, 256); },
            [](ComPort &p) { return vr90::readLog(p, 0, 250, 7); },
            [](ComPort &p) { return vr90::readLog(p, 0, 256, 1); },
        };
        // ops.at asserts on an index outside the list.
        const OpResult r = ops.at(which)(*port);
        QCOMPARE(r.status, Status::Refused);
        QCOMPARE(r.message, text);
        // The short wait lets any bytes that did go out reach the simulator before its record is
        // read. Without it, an empty record would prove nothing.
        QTest::qWait(50);
        QVERIFY(sim.framesHex().isEmpty());
    }

    // A reply that is short, too long or spoilt is never taken; only a wrong check is
    // called one. Header bytes are the controller's to fill: a reply with a good check
    // whatever its address, command or length field holds is taken.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");  // empty: taken
        // Silence, a short reply and surplus bytes share one read-failure text. Only a wrong check
        // gets its own.
        QTest::newRow("silence") << int(FaultKind::Silence) << "读数据失败！";
        QTest::newRow("short") << int(FaultKind::ShortReply) << "读数据失败！";
        QTest::newRow("wrong check, status 0") << int(FaultKind::WrongCheck) << "检验错!";
        QTest::newRow("surplus bytes") << int(FaultKind::ExtraBytes) << "读数据失败！";
        QTest::newRow("another address, good check") << int(FaultKind::OtherAddress) << "";
        QTest::newRow("another command, good check") << int(FaultKind::OtherFunction) << "";
        QTest::newRow("another length field, good check") << int(FaultKind::BadCount) << "";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        SimFixture sim({{"vr90", 0, 9600}});
        QVERIFY(sim.ok());
        // The fault is added before any request, and both calls below are judged against it.
        sim.bus.addFault("vr90", 0, {FaultKind(fault)});
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // A setting and a log read both run, so each fault is seen through the short setting reply
        // and the longer log reply.
        const OpResult set = vr90::setChangeover(*port, 0, 12);
        const OpResult entry = vr90::readLogEntry(*port, 0, 3);
        if (text.isEmpty()) {
            QCOMPARE(set.message, QString("设置成功!!!"));
            QVERIFY(entry.ok());
            // A taken entry has a non-empty on-time column.
            QVERIFY(!entry.rows.value(0).value(1).second.isEmpty());
            return;
        }
        QCOMPARE(set.status, Status::Failed);
        QCOMPARE(set.message, text);
        QCOMPARE(entry.status, Status::Failed);
        QCOMPARE(entry.message, text);
        // The row keeps its number alone.
        QCOMPARE(entry.rows.size(), 1);
        // On failure the number column still holds the requested 3, while the on-time and device
        // columns stay empty.
        QCOMPARE(entry.rows[0].value(0).second, QString("3"));
        QVERIFY(entry.rows[0].value(1).second.isEmpty());
        QVERIFY(entry.rows[0].value(2).second.isEmpty());
    }

    // Replies written from the controller's documents alone, through a peer on a real
    // pseudo-terminal: bytes 0..6 are not examined (an unusual header is noted in the
    // traffic monitor), the length, the check and the status byte decide.
    void repliesFromAPeer_data()
    {
        // The space in each reply's hex only separates header from status for the reader, because
        // QByteArray::fromHex skips characters that are not hex digits.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        QTest::newRow("the usual header") << QByteArray::fromHex("142f0000040001 00ffcb") << "设置成功!!!" << "";
        // With all seven header bytes set to ff, the reply is still taken on its check. The note
        // gives the header received and the one expected.
        QTest::newRow("a header of ones") << QByteArray::fromHex("ffffffffffffff 00fa05") << "设置成功!!!"
                                          << "数据头 ff ff ff ff ff ff ff，应为 14 2f 00 00 04 00 01";
        QTest::newRow("refused") << QByteArray::fromHex("142f0000040001 01ffca") << "设置失败!!!" << "";
        // Only the last byte differs from the usual-header row, so the bad check alone makes it a
        // check failure.
        QTest::newRow("wrong check") << QByteArray::fromHex("142f0000040001 00ffcc") << "检验错!" << "";
        // One byte past the expected length is a read failure, not a check failure.
        QTest::newRow("11 bytes") << QByteArray::fromHex("142f0000040001 00ffcb00") << "读数据失败！" << "";
    }
    void repliesFromAPeer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, note);
        // runOnPeer answers with the given reply and returns whether the port opened, the requests
        // received, the result and the monitor log.
        const PeerRun run = runOnPeer({reply}, [](ComPort &p) { return vr90::setChangeover(p, 0, 12); });
        QVERIFY(run.opened);
        QCOMPARE(run.result.message, message);
        // Every row sends the same request, with changeover 12 as 0x0c in the data.
        QCOMPARE(run.requests, QList<QByteArray>{QByteArray::fromHex("142f00000400010cffbf")});
        // One log entry for the single exchange, with an empty note when the header is the usual
        // one.
        QCOMPARE(run.log.size(), 1);
        QCOMPARE(run.log[0].note, note);
    }

    // A log entry from another address and command with a good check is the entry.
    void logEntryFromAPeer()
    {
        // The header names another address and command, yet the check is good. The times decode as
        // 2026-3-1 8:30:0 and 9:45:0, and device byte 2 gives the fan name.
        const PeerRun run = runOnPeer({QByteArray::fromHex("142f000731000d 1a0301081e00 1a0301092d00 02fef1")},
                                      [](ComPort &p) { return vr90::readLogEntry(p, 0, 4); });
        QVERIFY(run.opened);
        const OpResult &r = run.result;
        QVERIFY2(r.ok(), qPrintable(r.message));
        // The number column is the 4 asked for, not a field of the reply.
        QCOMPARE(r.rows.value(0), (Values{{"number", "4"}, {"on", "2026-3-1 8:30:0"}, {"device", "风机"}, {"off", "2026-3-1 9:45:0"}}));
    }

    // The battery monitor's short frame also starts 0x14 0x2F: at address 0 the simulated
    // controller must not take it for one of its own.
    void shortFormIsNotOurs_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no data") << QByteArray();
        QTest::newRow("one zero byte") << QByteArray(1, '\0');
        QTest::newRow("two bytes") << QByteArray::fromHex("0001");
    }
    void shortFormIsNotOurs()
    {
        QFETCH(QByteArray, data);
        // A device made on its own, with no bus or port, so frameLength can be asked of raw bytes.
        const auto dev = sim::createDevice("vr90", 0, 9600);
        QVERIFY(dev);
        const QByteArray shortFrame = sumframe::shortRequest(0, 0x01, data);
        // A result of zero or below means the bytes are not a frame of this device.
        QVERIFY(dev->frameLength(reinterpret_cast<const uchar *>(shortFrame.constData()), int(shortFrame.size())) <= 0);
        const QByteArray ours = vr90::request(0, 0x01, data);
        // The full-form request with the same data is recognised whole: its frame length equals
        // its size.
        QCOMPARE(dev->frameLength(reinterpret_cast<const uchar *>(ours.constData()), int(ours.size())), int(ours.size()));
    }

    // The log at the controller's pace, one entry a second, the last beyond its log.
    void readLog()
    {
        // "log=2" gives the simulated controller a log of two entries.
        SimFixture sim({{"vr90", 0, 9600, "log=2"}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr90Device>("vr90", 0);
        Vr90Device::LogEntry e;
        // Year from 2000, then month, day, hour, minute and second, which prints as 2026-12-31
        // 23:59:58.
        e.on = {26, 12, 31, 23, 59, 58};
        e.off = {27, 1, 1, 0, 0, 5};
        e.device = 1;
        // Both log entries become copies of e.
        dev->setLog({e, e});
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QElapsedTimer clock;
        clock.start();
        // Start 1 with count 2 asks for entries 1 and 2 of a log numbered from 0, so entry 1 is
        // the second copy of e and entry 2 lies beyond it.
        const OpResult r = vr90::readLog(*port, 0, 1, 2);
        // Both reads wait LogPauseMs, so two entries take at least two pauses.
        QVERIFY(clock.elapsed() >= 2 * vr90::LogPauseMs);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.rows.size(), 2);
        QCOMPARE(r.rows[0], (Values{{"number", "1"}, {"on", "2026-12-31 23:59:58"}, {"device", "空调2"}, {"off", "2027-1-1 0:0:5"}}));
        // Entry 2 lies beyond a log of two: empty times and no device.
        QCOMPARE(r.rows[1], (Values{{"number", "2"}, {"on", "2000-0-0 0:0:0"}, {"device", ""}, {"off", "2000-0-0 0:0:0"}}));
        // The entry beyond the log counts as good, because it came back in a valid reply.
        QCOMPARE(r.value("good"), QString("2"));
        QCOMPARE(r.value("failed"), QString("0"));
        // One request per entry, with the entry number as the data byte, 01 and then 02.
        QCOMPARE(sim.framesHex(), (QStringList{"142f000030000101ff9e", "142f000030000102ff9d"}));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, giving the serial port and qWait their event
// loop.
QTEST_GUILESS_MAIN(TestVr90)
#include "tst_vr90.moc"
