// The VR40 family's frames byte for byte (both 0x7E layouts, the checksum frame), the
// unstuffing and the decoders at their edges, the code-memory file and the write decision,
// and the operations against the simulator on a real pseudo-terminal.
#include "devices/vr40.h"
#include "devices/vr40frames.h"
#include "devices/vr40n.h"
#include "devices/vr40nx.h"
#include "link/comport.h"
#include "link/trafficlog.h"
#include "sim/vr40sim.h"
#include "support/simfixture.h"
#include "support/tablepeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vlm;
using vlm::sim::FaultKind;
using vlm::sim::Vr40Device;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so the spaces some rows put
// between fields never reach the bytes.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// A backup file as a controller of `version` with `blocks` blocks a group would give.
QByteArray backupFile(const QByteArray &version, const QByteArray &model, int w, int blocks)
{
    // Builds Groups × blocks blocks of the version's block size, every byte 0x5A. W goes in the
    // first two bytes, lowest first (513 gives 01 02), and fileBytes puts the version and model
    // header in front.
    const int b = vr40::blockSize(version);
    QByteArray data(qsizetype(vr40::Groups) * blocks * b, '\x5A');
    // With zero blocks the data is empty and has no two bytes to hold W; the E = 0 rows rely on
    // this guard.
    if (data.size() >= 2) {
        data[0] = char(w & 0xFF);
        data[1] = char(w >> 8);
    }
    return vr40::fileBytes(version, model, data);
}

// Counts logged frames whose hex starts with prefix. request() frames begin 14 3E, two address
// bytes and the command, so 143e000107 counts command 7 to address 1 and 143e007e08 counts command
// 8 to address 126.
int framesWithCommand(const SimFixture &sim, const char *prefix)
{
    int n = 0;
    for (const QString &f : sim.framesHex())
        n += f.startsWith(QLatin1String(prefix)) ? 1 : 0;
    return n;
}
}  // namespace

class TestVr40 : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("bytes");
        using namespace vr40family;
        // remoteFrame gives 7E, the address in two bytes, the learn flag, the code and a check. In
        // these rows the check is their sum mod 256: 01 + 00 + 08 = 09, and 01 + 01 + 00 = 02 when
        // learning.
        QTest::newRow("VR40 send cool 16 at 1") << remoteFrame(1, false, codeNumber(true, 0, 0)) << hex("7e000100080009");
        QTest::newRow("VR40 learn off at 1") << remoteFrame(1, true, codeNumber(false, 5, 2)) << hex("7e000101000002");
        // 300 is 0x12C, yet the frame carries 00 2C. Its check is 2C + 00 + EB = 0x117, kept as
        // 17.
        QTest::newRow("VR40 send auto 30 at 300") << remoteFrame(300, false, codeNumber(true, 14, 3))
                                                  << hex("7e002c00eb0017");
        // acFrame has the same layout with two bytes after the flag: 01 + 00 + 21 + FF = 0x121
        // gives check 21.
        QTest::newRow("VR40NX pulse 255 AC2 at 1") << acFrame(1, 0, 0x21, 255) << hex("7e00010021ff21");
        QTest::newRow("VR40NX level on AC1 at 5") << acFrame(5, 0, 0x10, 1) << hex("7e000500100116");
        // Here the check comes to 01 + 01 + 01 + 7B = 7E and goes out as a plain 7E byte, not
        // stuffed.
        QTest::newRow("VR40N learn AC2 auto 30 at 1") << acFrame(1, 1, 1, codeNumber(true, 7, 3)) << hex("7e000101017b7e");
        // request() frames are 14 3E, the address in two bytes, the command, the data length in
        // two bytes, the data and two check bytes; these two rows differ only in address and data.
        QTest::newRow("VR40N auto-start AC2 at 1") << request(1, 0x05, hex("0001")) << hex("143e0001050002 0001ffb8");
        QTest::newRow("VR40N auto-start both at 2") << request(2, 0x05, hex("0101")) << hex("143e0002050002 0101ffb6");
        // There are no fixed bytes for this row, so frames() checks its shape instead.
        QTest::newRow("VR40 block read 60/3") << request(7, 0x07, hex("3c03")) << QByteArray();
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, bytes);
        // A request with 2 data bytes is 9 + 2 = 11 bytes. Only its first seven bytes, fixed by
        // address 7, command 7 and length 2, are compared.
        if (bytes.isEmpty()) {  // the checksum frame's shape: 9 + n bytes, the check over 1..6+n
            QCOMPARE(frame.size(), 11);
            QCOMPARE(frame.left(7), hex("143e0007070002"));
            return;
        }
        QCOMPARE(frame.toHex(), bytes.toHex());
    }

    void codeNumbers()
    {
        using vr40family::codeNumber;
        // The VR40 and VR40NX reach auto 30 degC with temperature indices 14 and 7, giving 0xEB
        // and 0x7B. Switched off, the code is 0 whatever the indices.
        QCOMPARE(codeNumber(true, 0, 0), quint8(0x08));   // cool, first temperature
        QCOMPARE(codeNumber(true, 14, 3), quint8(0xEB));  // auto 30 degC on the VR40
        QCOMPARE(codeNumber(true, 7, 3), quint8(0x7B));   // auto 30 degC on the VR40NX
        QCOMPARE(codeNumber(false, 14, 3), quint8(0x00));
        // replyCheck(1) is (0 + 1 − 100) mod 256 = 157 = 0x9D, the last byte that every good reply
        // to address 1 below ends with.
        QCOMPARE(vr40family::replyCheck(1), quint8(0x9D));
    }

    void unstuff_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("unstuffed");
        // 7D 5E stands for 7E and 7D 5D for 7D; empty input gives empty output.
        QTest::newRow("7E inside") << hex("7e057d5e07") << hex("7e057e07");
        QTest::newRow("7D inside") << hex("7e007d5d19") << hex("7e007d19");
        QTest::newRow("nothing stuffed") << hex("7e000101009d") << hex("7e000101009d");
        // A trailing 7D with nothing after it is dropped, not kept.
        QTest::newRow("7D last") << hex("7e00017d") << hex("7e0001");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void unstuff()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, unstuffed);
        QCOMPARE(vr40family::unstuff(received).toHex(), unstuffed.toHex());
    }

    // Replies written from the rule alone: good when the last byte, unstuffed, is
    // (D1 + D2 - 100) mod 256, whatever the length (up to the 20 bytes read) and the rest.
    void codeReplies_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("learn");
        QTest::addColumn<QString>("message");
        // D1 and D2 are the reply's bytes 1 and 2, and only the last byte is checked, so 4, 6, 9
        // and 20-byte replies from address 1 all pass with 9D.
        QTest::newRow("4 bytes") << hex("7e00019d") << false << "发码成功!!!";
        QTest::newRow("6 bytes") << hex("7e000100089d") << false << "发码成功!!!";
        QTest::newRow("9 bytes") << hex("7e0001000800 00009d") << false << "发码成功!!!";
        QTest::newRow("20 bytes") << hex("7e0001") + QByteArray(16, '\0') + hex("9d") << false << "发码成功!!!";
        QTest::newRow("4 bytes, learning") << hex("7e00019d") << true << "开始学习!!!";
        // Unstuffed this is 7E 05 7E 1F: D1 = 05, D2 = 7E, and 5 + 126 − 100 = 31 = 0x1F.
        QTest::newRow("example, its good check") << hex("7e057d5e1f") << false << "发码成功!!!";
        // A wrong check names D1, D2 and the check they call for, in hex without leading zeros,
        // before 检验错!.
        QTest::newRow("example, wrong check") << hex("7e057d5e07") << false << "5 7E 1F 检验错!";
        // Address 126 is 00 7E, stuffed as 7D 5E; its check is 126 − 100 = 26 = 0x1A.
        QTest::newRow("good learn at 126, stuffed") << hex("7e007d5e01001a") << true << "开始学习!!!";
        // 225 − 100 = 125 = 0x7D, so the check itself arrives stuffed as 7D 5D.
        QTest::newRow("good at 225, check stuffed") << hex("7e00e100007d5d") << false << "发码成功!!!";
        // The check is worked from the reply's own D1 and D2, since judgeCodeReply is not told
        // which address was asked.
        QTest::newRow("from address 2") << hex("7e00029e") << false << "发码成功!!!";
        // Two replies back to back are judged as one, by the final byte.
        QTest::newRow("two replies run together") << hex("7e000100089d7e000100089d") << false << "发码成功!!!";
        QTest::newRow("4 bytes, wrong check") << hex("7e00019e") << false << "0 1 9D 检验错!";
        // Three bytes leave no byte after D1 and D2 to serve as the check, so the reply is
        // unreadable rather than wrong.
        QTest::newRow("three bytes: no check of its own") << hex("7e6405") << false << "读数据错误！";
        QTest::newRow("not 7E first") << hex("00000100089d") << false << "读数据错误！";
        QTest::newRow("nothing") << QByteArray() << false << "读数据错误！";
        // 7E 7D 5E unstuffs to two bytes, too short even though three arrived.
        QTest::newRow("two bytes after unstuffing") << hex("7e7d5e") << false << "读数据错误！";
        QTest::newRow("one byte") << hex("7e") << false << "读数据错误！";
    }
    void codeReplies()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, learn);
        QFETCH(QString, message);
        QCOMPARE(vr40::judgeCodeReply(received, learn).message, message);
    }

    // The same replies through a peer on a real pseudo-terminal, with what the traffic
    // monitor says of each: a good reply of another layout is noted, not refused.
    void codeRepliesFromAPeer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        // The monitor notes a good reply whose layout differs from the six-byte echo of the
        // request; the echo and the failed replies carry no note.
        QTest::newRow("4 bytes") << hex("7e00019d") << "发码成功!!!" << "格式 7e 00 01 9d，应为 7e 00 01 00 08 9d";
        QTest::newRow("9 bytes") << hex("7e000100080000009d") << "发码成功!!!"
                                 << "格式 7e 00 01 00 08 00 00 00 9d，应为 7e 00 01 00 08 9d";
        QTest::newRow("6 bytes echoing the code") << hex("7e000100089d") << "发码成功!!!" << "";
        QTest::newRow("wrong check") << hex("7e00019c") << "0 1 9D 检验错!" << "";
        QTest::newRow("silence") << QByteArray() << "读数据错误！" << "";
    }
    void codeRepliesFromAPeer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, note);
        // The peer answers the single request with reply, and sendCode must send exactly the frame
        // of the first frames_data row.
        const PeerRun run =
            runOnPeer({reply}, [](ComPort &p) { return vr40::sendCode(p, 1, false, vr40family::codeNumber(true, 0, 0)); });
        QVERIFY(run.opened);
        QCOMPARE(run.result.message, message);
        QCOMPARE(run.requests, QList<QByteArray>{hex("7e000100080009")});
        QCOMPARE(run.log.size(), 1);
        QCOMPARE(run.log[0].received, reply);
        // The verdict is Good for a passing reply, Silent when nothing came back, and WrongCheck
        // otherwise; these rows give no other verdict.
        QCOMPARE(run.log[0].verdict,
                 run.result.ok() ? Verdict::Good : reply.isEmpty() ? Verdict::Silent : Verdict::WrongCheck);
        QCOMPARE(run.log[0].note, note);
    }

    // The two-air-conditioner members judge byte 8 alone: a reply of another layout with a
    // good byte 8 is good; the rest is only noted.
    void acRepliesFromAPeer_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        // Nine-byte replies are judged by byte 8, 9D for address 1. Bytes 0..5 that differ from
        // the request are only noted, and bytes 6 and 7 appear in no note.
        QTest::newRow("VR40NX, zeros and a good byte 8") << "vr40nx" << hex("00000000000000009d") << "发码成功!!!"
                                                         << "第0..5字节 00 00 00 00 00 00，与请求不同";
        QTest::newRow("VR40NX, another code echoed") << "vr40nx" << hex("7e00010000 0900009d") << "发码成功!!!"
                                                     << "第0..5字节 7e 00 01 00 00 09，与请求不同";
        QTest::newRow("VR40NX, the request echoed") << "vr40nx" << hex("7e0001000008 00009d") << "发码成功!!!" << "";
        // A wrong byte 8 gives 检验错! without the D1 and D2 prefix of the VR40's code reply.
        QTest::newRow("VR40NX, byte 8 wrong") << "vr40nx" << hex("7e0001000008 00009e") << "检验错!" << "";
        // Eight bytes have no byte 8, so the read fails instead.
        QTest::newRow("VR40NX, 8 bytes") << "vr40nx" << hex("7e000100000800 00") << "读数据失败！" << "";
        QTest::newRow("VR40N, ones and a good byte 8") << "vr40n" << hex("ffffffffffffffff9d") << "发码成功!!!"
                                                       << "第0..5字节 ff ff ff ff ff ff，与请求不同";
    }
    void acRepliesFromAPeer()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, note);
        // Both models' sendCode take address, learn flag, air conditioner number and code, and
        // send the same frame for these arguments.
        const auto send = model == "vr40nx" ? vr40nx::sendCode : vr40n::sendCode;
        const PeerRun run = runOnPeer({reply}, [send](ComPort &p) { return send(p, 1, false, 0, 0x08); });
        QVERIFY(run.opened);
        QCOMPARE(run.result.message, message);
        // 01 + 00 + 00 + 08 = 09.
        QCOMPARE(run.requests, QList<QByteArray>{hex("7e000100000809")});
        QCOMPARE(run.log.size(), 1);
        QCOMPARE(run.log[0].note, note);
    }

    // Command replies are judged by their length and check; the header bytes may hold
    // anything (noted in the monitor), and only a wrong check is called "检验错!".
    void commandRepliesFromAPeer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("temperature");  // empty: the read fails with `message`
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        // Eleven bytes: a seven-byte header, the data word 01 90 and two check bytes. 0x0190 reads
        // as 25.00.
        QTest::newRow("the usual header") << hex("143e000100000201 90ff2d") << "25.00" << "" << "";
        QTest::newRow("another address, command and length") << hex("143e000205000001 90ff29") << "25.00" << ""
                                                             << "数据头 14 3e 00 02 05 00 00，应为 14 3e 00 01 00 00 02";
        QTest::newRow("a header of zeros") << hex("0000000000000001 90ff6e") << "25.00" << ""
                                           << "数据头 00 00 00 00 00 00 00，应为 14 3e 00 01 00 00 02";
        QTest::newRow("wrong check") << hex("143e000100000201 90ff2e") << "" << "检验错!" << "";
        // One byte short and one byte past the end both fail as a wrong length, not as a wrong
        // check.
        QTest::newRow("one byte short") << hex("143e000100000201 90ff") << "" << "读数据失败！" << "";
        QTest::newRow("bytes past its end") << hex("143e000100000201 90ff2d00") << "" << "读数据失败！" << "";
    }
    void commandRepliesFromAPeer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, temperature);
        QFETCH(QString, message);
        QFETCH(QString, note);
        const PeerRun run = runOnPeer({reply}, [](ComPort &p) { return vr40::read(p, 1); });
        QVERIFY(run.opened);
        QCOMPARE(run.result.value("temperature"), temperature);
        QCOMPARE(run.result.message, message);
        // The read request carries no data; its header is what the notes above say the reply
        // should have.
        QCOMPARE(run.requests, QList<QByteArray>{hex("143e0001000000ffc0")});
        QCOMPARE(run.log.size(), 1);
        QCOMPARE(run.log[0].note, note);
    }

    // The other members share the exchange: a reply of theirs with another header counts.
    void otherHeadersOfTheFamily()
    {
        // The second reply's header is all zeros, and readState of the VR40N still takes its data
        // word 01 39, state 0x39, heat 26 degC on AC2.
        TablePeer peer({hex("143e000103000201 39ff81"), hex("0000000000000001 39ffc5"),
                        hex("143e000904000456 332e30fec9")});
        QVERIFY(peer.ok());
        auto port = OpenComPort(peer.port(), 9600);
        QVERIFY(port);
        QCOMPARE(vr40nx::readState(*port, 1, 0).value("state"), QString("空调2状态：制热26℃"));
        QCOMPARE(vr40n::readState(*port, 1, 0).value("state"), QString("空调2状态：制热26℃"));
        QCOMPARE(vr40n::readVersion(*port, 1).value("version"), QString("V3.0"));
    }

    void temperature_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        // The word is sign and magnitude in sixteenths of a degree: 0x0190 = 400 and 400 / 16 =
        // 25.00. 0x8010 has the sign bit and 16 / 16 = 1, so it reads −1.00.
        QTest::newRow("0x0190") << 0x0190 << "25.00";
        QTest::newRow("0x8010") << 0x8010 << "-1.00";
        // The sign bit with magnitude 0 is plain 0.00, not −0.00.
        QTest::newRow("0x8000 is zero") << 0x8000 << "0.00";
        // 1 / 16 = 0.0625, printed with two places as 0.06.
        QTest::newRow("0x8001") << 0x8001 << "-0.06";
        QTest::newRow("0x0001") << 0x0001 << "0.06";
        // 32767 / 16 = 2047.9375, the largest magnitude, so 0x7FFF and 0xFFFF are the two ends of
        // the range.
        QTest::newRow("0x7FFF") << 0x7FFF << "2047.94";
        QTest::newRow("0xFFFF") << 0xFFFF << "-2047.94";
    }
    void temperature()
    {
        QFETCH(int, word);
        QFETCH(QString, text);
        QCOMPARE(vr40family::temperatureText(quint16(word)), text);
    }

    void stateText_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");  // empty: the text stays
        QTest::newRow("0x28 cool 25") << 0 << 0x28 << "空调1状态：制冷25℃";
        // stateText gives no text for 0x20, and value_or turns that into the empty expected
        // string.
        QTest::newRow("0x20 mode 0 without flag") << 0 << 0x20 << "";
        QTest::newRow("0x00 off") << 0 << 0x00 << "空调1状态：关机";
        QTest::newRow("0x39 heat 26 on AC2") << 1 << 0x39 << "空调2状态：制热26℃";
        QTest::newRow("0x7B auto 30") << 0 << 0x7B << "空调1状态：自动30℃";
        QTest::newRow("0x02 dry 23") << 0 << 0x02 << "空调1状态：抽湿23℃";
    }
    void stateText()
    {
        QFETCH(int, number);
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(vr40family::stateText(number, state).value_or(QString()), text);
    }

    void blocks_data()
    {
        QTest::addColumn<int>("e");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("k");
        // Each row fits k = ceil(4 × E / block size). 4 × 100 / 128 = 3.125 gives 4, 4 × 513 / 256
        // = 8.02 gives 9, and 4 × 64 / 256 = 1 exactly stays 1.
        QTest::newRow("E 100 on V2.2") << 100 << 128 << 4;
        QTest::newRow("E 513 on V2.1") << 513 << 256 << 9;
        QTest::newRow("E 32 on V2.2") << 32 << 128 << 1;
        QTest::newRow("E 64 on V2.1, whole") << 64 << 256 << 1;
        QTest::newRow("E 0") << 0 << 128 << 0;
        // 4 × 65535 / 128 = 2047.97, so the largest word needs 2048 blocks, far past the most a
        // group holds.
        QTest::newRow("E 65535") << 65535 << 128 << 2048;
    }
    void blocks()
    {
        QFETCH(int, e);
        QFETCH(int, blockSize);
        QFETCH(int, k);
        QCOMPARE(vr40::blocksPerGroup(e, blockSize), k);
        // 20 blocks of 128 and 10 of 256 are both 2560 bytes a group.
        QCOMPARE(vr40::maxBlocksPerGroup(128), 20);
        QCOMPARE(vr40::maxBlocksPerGroup(256), 10);
    }

    // The file check: a genuine backup of either version passes; anything that could put
    // the groups in the wrong place is refused with its reason.
    void parseFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("V2.2, 4 blocks") << backupFile("V2.2", "VR40-A", 100, 4) << "";
        QTest::newRow("V2.1, 9 blocks") << backupFile("V2.1", "VR40-A", 513, 9) << "";
        QTest::newRow("V2.2, 20 blocks, the buffer's most") << backupFile("V2.2", "VR40-A", 640, 20) << "";
        // With no blocks the file is its header alone and is accepted.
        QTest::newRow("header only (E = 0)") << backupFile("V2.2", "VR40-A", 0, 0) << "";
        QTest::newRow("truncated by one byte") << backupFile("V2.2", "VR40-A", 100, 4).chopped(1)
                                               << "文件长度与其版本不符，文件可能已损坏!";
        // Three 128-byte blocks a group make 384 bytes, no whole number of V2.1's 256-byte blocks,
        // so relabelling the version breaks the length rule.
        QTest::newRow("V2.1 cut to a V2.2 length") << backupFile("V2.2", "VR40-A", 100, 3).replace(0, 4, "V2.1")
                                                   << "文件长度与其版本不符，文件可能已损坏!";
        // Eight bytes are fewer than the header.
        QTest::newRow("shorter than its header") << QByteArray("V2.2VR40") << "文件不完整，不是控制器的备份文件!";
        // 160001 bytes are refused for their size; the version text, xxxx here, is never reported.
        QTest::newRow("longer than the buffer") << QByteArray(160001, 'x') << "文件过大，不是控制器的备份文件!";
        // replace(0, 4, …) overwrites the version text at the file's start.
        QTest::newRow("unknown version") << backupFile("V2.2", "VR40-A", 100, 4).replace(0, 4, "V9.9")
                                         << "文件的版本未知，不能写入控制器!";
    }
    void parseFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QCOMPARE(vr40::parseFile(file).refusal, refusal);
    }

    // The write decision, row by row.
    void writePlan_data()
    {
        QTest::addColumn<QByteArray>("fileVersion");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("blocks");  // of the file, in its own block size
        QTest::addColumn<QByteArray>("controllerVersion");
        QTest::addColumn<QByteArray>("controllerModel");
        QTest::addColumn<int>("blockSize");  // 0: nothing is written
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("popup");
        // same is the model backupFile writes into every file, and other makes the controller a
        // different model.
        const QByteArray same("VR40-A"), other("VR40-B");
        // Every row that writes nothing expects block size, block count and popup all 0.
        QTest::newRow("other model") << QByteArray("V2.2") << 100 << 4 << QByteArray("V2.2") << other << 0 << 0 << 0;
        QTest::newRow("same version, W 100") << QByteArray("V2.2") << 100 << 4 << QByteArray("V2.2") << same << 128 << 4
                                             << 207;
        QTest::newRow("same version, W 513") << QByteArray("V2.1") << 513 << 9 << QByteArray("V2.1") << same << 256 << 9
                                             << 208;
        // Every backup of a controller goes back into a controller of its version, whatever
        // its W: in the blocks it was read in.
        QTest::newRow("same version, W 64") << QByteArray("V2.2") << 64 << 2 << QByteArray("V2.2") << same << 128 << 2
                                            << 207;
        QTest::newRow("same version, W 32") << QByteArray("V2.2") << 32 << 1 << QByteArray("V2.2") << same << 128 << 1
                                            << 207;
        QTest::newRow("same version, W 513 on V2.2") << QByteArray("V2.2") << 513 << 17 << QByteArray("V2.2") << same
                                                     << 128 << 17 << 207;
        // When the versions match, a file goes back in its own block size whatever its W.
        QTest::newRow("same version, W 100 on V2.1") << QByteArray("V2.1") << 100 << 2 << QByteArray("V2.1") << same
                                                     << 256 << 2 << 208;
        QTest::newRow("same version, W 0, no blocks") << QByteArray("V2.2") << 0 << 0 << QByteArray("V2.2") << same
                                                      << 0 << 0 << 0;
        // Across versions with W below 250 the group bytes are re-cut: 2 blocks of 256 become 4 of
        // 128, and 4 of 128 become 2 of 256. A group stays 512 bytes either way.
        QTest::newRow("differ, W < 250, to V2.2") << QByteArray("V2.1") << 100 << 2 << QByteArray("V2.2") << same << 128
                                                  << 4 << 207;
        QTest::newRow("differ, W < 250, to V2.1") << QByteArray("V2.2") << 100 << 4 << QByteArray("V2.1") << same << 256
                                                  << 2 << 210;
        // One 128-byte block a group fills no 256-byte block: nothing to write, not "done".
        QTest::newRow("differ, W < 250, to V2.1, one block") << QByteArray("V2.2") << 100 << 1 << QByteArray("V2.1")
                                                             << same << 0 << 0 << 0;
        QTest::newRow("differ, a file without blocks") << QByteArray("V2.1") << 100 << 0 << QByteArray("V2.2") << same
                                                       << 0 << 0 << 0;
        // With W above 250, a V2.1 file into V2.2 turns 9 blocks of 256 into 18 of 128.
        QTest::newRow("differ, W > 250: V2.1 file to V2.2") << QByteArray("V2.1") << 513 << 9 << QByteArray("V2.2")
                                                            << same << 128 << 18 << 209;
        // A W of exactly 250 falls under neither the below-250 nor the above-250 row, and nothing
        // is written.
        QTest::newRow("differ, W 250") << QByteArray("V2.1") << 250 << 4 << QByteArray("V2.2") << same << 0 << 0 << 0;
        // A V3.0 controller gets nothing, even with W below 250.
        QTest::newRow("differ, W < 250, controller V3.0") << QByteArray("V2.2") << 100 << 4 << QByteArray("V3.0")
                                                          << same << 0 << 0 << 0;
    }
    void writePlan()
    {
        QFETCH(QByteArray, fileVersion);
        QFETCH(int, w);
        QFETCH(int, blocks);
        QFETCH(QByteArray, controllerVersion);
        QFETCH(QByteArray, controllerModel);
        QFETCH(int, blockSize);
        QFETCH(int, k);
        QFETCH(int, popup);
        const vr40::CodeFile file = vr40::parseFile(backupFile(fileVersion, "VR40-A", w, blocks));
        QVERIFY2(file.refusal.isEmpty(), qPrintable(file.refusal));
        // The controller's model is padded with NUL bytes to nine bytes.
        const vr40::WritePlan plan =
            vr40::writePlan(file, {controllerModel.leftJustified(9, '\0'), controllerVersion});
        QCOMPARE(plan.blockSize, blockSize);
        QCOMPARE(plan.blocks, k);
        QCOMPARE(plan.popup, popup);
        // What goes out is the whole file.
        if (plan.go())
            QCOMPARE(qsizetype(vr40::Groups) * plan.blocks * plan.blockSize, file.bytes.size() - vr40::HeaderBytes);
    }

    // ---- against the simulator ----

    // Replies whose address, code or check byte is 0x7D or 0x7E arrive stuffed.
    void stuffedReplies_data()
    {
        QTest::addColumn<int>("address");
        // 1 is the plain case. 125 and 126 put 7D and 7E in the address, and 225 and 226 give
        // checks 225 − 100 = 0x7D and 226 − 100 = 0x7E.
        for (int a : {1, 125, 126, 225, 226})
            QTest::newRow(qPrintable(QString::number(a))) << a;
    }
    void stuffedReplies()
    {
        QFETCH(int, address);
        SimFixture sim({{"vr40", address, 9600}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // The controller answers in each of its layouts in turn.
        QCOMPARE(vr40::sendCode(*port, address, false, 0xEB).message, QString("发码成功!!!"));
        // Code 0x7D puts a byte that needs stuffing in the reply's code field.
        QCOMPARE(vr40::sendCode(*port, address, false, 0x7D).message, QString("发码成功!!!"));
        QCOMPARE(vr40::sendCode(*port, address, true, 0x00).message, QString("开始学习!!!"));
        auto *dev = sim.bus.device<Vr40Device>("vr40", address);
        // The learn call sent code 0, and the device kept both the code and the learn flag.
        QCOMPARE(dev->lastCode(), 0);
        QVERIFY(dev->lastLearn());
    }

    void vr40Operations()
    {
        SimFixture sim({{"vr40", 3, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr40Device>("vr40", 3);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // The simulator holds the reading so the read's text is known: −1.0 gives −1.00.
        dev->holdTemperature(-1.0);
        QCOMPARE(vr40::read(*port, 3).value("temperature"), QString("-1.00"));
        QVERIFY(vr40::probe(*port, 3));
        // Nothing answers at address 4, so the probe fails.
        QVERIFY(!vr40::probe(*port, 4));
        QCOMPARE(vr40::setAutoStart(*port, 3, true).value("state"), QString("开"));
        QVERIFY(dev->autoStart());
        const OpResult info = vr40::readInfo(*port, 3, 10);
        QCOMPARE(vr40::infoText(info.value("model"), info.value("version")), QString("型号:VR40-A 版本:V2.2"));
        // 256 is outside 0..255 and is refused with its message.
        QCOMPARE(vr40::setAddress(*port, 3, 256).message, QString("地址范围是0~255，请重新输入!!!"));
        sim.bus.clearLog();
        QCOMPARE(vr40::setAddress(*port, 3, 7).message, QString("地址设置成功!!!"));
        // After clearLog the one frame logged is the set-address request: command 2 to address 3
        // with data 00 07.
        QCOMPARE(sim.framesHex(), QStringList{"143e00030200020007ffb3"});
        // The new address is waited for, up to 1000 ms, before the device is addressed as 7.
        QVERIFY(QTest::qWaitFor([&] { return dev->address() == 7; }, 1000));

        // With every check wrong, each operation words the failure its own way; readInfo reports
        // both its version and its model read.
        sim.bus.addFault("vr40", 7, {FaultKind::WrongCheck});
        QCOMPARE(vr40::read(*port, 7).message, QString("检验错!"));
        QCOMPARE(vr40::setAutoStart(*port, 7, false).message, QString("校验码出错!"));
        QCOMPARE(vr40::readInfo(*port, 7, 0).message, QString("读取版本号出错!\n读取型号出错!"));
        sim.bus.clearFaults();
        // Bytes past the reply's end count as a reply of the wrong length.
        sim.bus.addFault("vr40", 7, {FaultKind::ExtraBytes});
        // Trailing bytes make replies the wrong length: the rate fails as a read failure and the
        // auto-start as a failed setting.
        QCOMPARE(vr40::setBaud(*port, 7, 19200).message, QString("读数据失败！"));
        QCOMPARE(vr40::setAutoStart(*port, 7, false).message, QString("设置操作失败!"));
        sim.bus.clearFaults();
        sim.bus.addFault("vr40", 7, {FaultKind::Silence});
        // With no reply at all, the code send fails as unreadable.
        QCOMPARE(vr40::sendCode(*port, 7, false, 8).message, QString("读数据错误！"));
    }

    // Every backup, whatever its word E, restored into the controller that has forgotten its
    // codes gives its memory back byte for byte.
    void backupThenRestore_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("blocks");
        // Block counts are 4 × E over the block size, rounded up: 4 × 513 / 128 = 16.03 gives 17,
        // and 4 × 64 / 256 = 1.
        QTest::newRow("V2.2, E 100") << "e=100" << 4;
        QTest::newRow("V2.2, E 32") << "e=32" << 1;
        QTest::newRow("V2.2, E 513") << "e=513" << 17;
        QTest::newRow("V2.1, E 64") << "version=V2.1:e=64" << 1;
        QTest::newRow("V2.1, E 100") << "version=V2.1:e=100" << 2;
        QTest::newRow("V2.1, E 513") << "version=V2.1:e=513" << 9;
    }
    void backupThenRestore()
    {
        QFETCH(QString, options);
        QFETCH(int, blocks);
        const QByteArray opts = options.toLatin1();
        // Address 126 is 0x7E, the byte code replies stuff.
        SimFixture sim({{"vr40", 126, 9600, opts.constData()}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr40Device>("vr40", 126);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const QByteArray before = dev->memory();
        QByteArray file;
        QList<int> steps;
        // The save callback stores the file and returns an empty string to report success, and the
        // progress callback records each step number.
        const OpResult b = vr40::backup(
            *port, 126, [&file](const QByteArray &f) { file = f; return QString(); },
            [&steps](int step, int) { steps.append(step); }, 0);
        QVERIFY2(b.ok(), qPrintable(b.message));
        QCOMPARE(b.value("blocks"), QString::number(blocks));
        // The file is a 13-byte header, then 61 groups of blocks, and after the header it equals
        // the device's memory.
        QCOMPARE(file.size(), 13 + 61 * blocks * dev->blockSize());
        QCOMPARE(file.mid(13), before);
        // There are 1 + 61 × blocks steps, 245 for E 100's 4 blocks, and the last step number is
        // that total.
        QCOMPARE(steps.size(), 1 + 61 * blocks);
        QCOMPARE(steps.last(), 1 + 61 * blocks);

        // fillMemory(0) zeroes the codes, so only the restore can bring them back.
        dev->fillMemory(0);  // the codes forgotten
        QVERIFY(dev->memory() != before);
        sim.bus.clearLog();
        const OpResult r = vr40::restore(*port, 126, file, {}, 0);
        QCOMPARE(r.message, QString("下载完成!"));
        // One command-8 frame goes to address 126 per block: 61 × blocks.
        QCOMPARE(framesWithCommand(sim, "143e007e08"), 61 * blocks);
        QCOMPARE(dev->memory(), before);
    }

    void backupFailures()
    {
        // E 5000 needs 4 × 5000 / 128 = 156.25, so 157 blocks a group, beyond the 20 a group
        // holds.
        SimFixture sim({{"vr40", 1, 9600, "e=5000"}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<Vr40Device>("vr40", 1);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        bool saved = false;
        const auto save = [&saved](const QByteArray &) { saved = true; return QString(); };
        // More blocks than the buffer holds: stop after the first, save nothing.
        OpResult r = vr40::backup(*port, 1, save, {}, 0);
        QCOMPARE(r.message, QString("读取出错!"));
        QVERIFY(!saved);
        // Exactly one block read, command 7 to address 1, goes out before the stop.
        QCOMPARE(framesWithCommand(sim, "143e000107"), 1);

        // E = 0: no codes to copy, and a header alone would restore nothing.
        dev->fillMemory(0);
        // The zeroed memory reads as E = 0; the backup still reads once, then fails with status
        // Failed and saves nothing.
        sim.bus.clearLog();
        r = vr40::backup(*port, 1, save, {}, 0);
        QCOMPARE(r.message, QString("读取出错!"));
        QCOMPARE(r.status, Status::Failed);
        QVERIFY(!saved);
        QCOMPARE(framesWithCommand(sim, "143e000107"), 1);

        // An identity that does not come: nothing is read.
        sim.bus.clearLog();
        // A short reply to the identity question stops the backup before any block read.
        sim.bus.addFault("vr40", 1, {FaultKind::ShortReply});
        r = vr40::backup(*port, 1, save, {}, 0);
        QCOMPARE(r.message, QString("读取出错!"));
        QCOMPARE(framesWithCommand(sim, "143e000107"), 0);
        sim.bus.clearFaults();

        // A save that fails is told.
        dev->fillMemory(32);
        // The save callback's message becomes the result's.
        r = vr40::backup(*port, 1, [](const QByteArray &) { return QString("保存文件失败!"); }, {}, 0);
        QCOMPARE(r.message, QString("保存文件失败!"));
        QCOMPARE(r.status, Status::Failed);
    }

    // A write that breaks off says how much of the controller's memory is new.
    void restoreInterrupted()
    {
        SimFixture sim({{"vr40", 1, 9600}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        // V2.2 with 4 blocks a group gives 61 × 4 = 244 blocks to write.
        const QByteArray file = backupFile("V2.2", "VR40-A", 100, 4);
        const OpResult r = vr40::restore(
            *port, 1, file,
            [&sim](int step, int) {
                // The fault added here spoils the next write's reply, so 11 command-8 frames go
                // out and the message counts 10 of 244 blocks written.
                if (step == 11)  // ten blocks written
                    sim.bus.addFault("vr40", 1, {FaultKind::WrongCheck});
            },
            0);
        QCOMPARE(r.status, Status::Failed);
        QCOMPARE(r.message, QString("读取出错!\n已写入10/244块"));
        QCOMPARE(framesWithCommand(sim, "143e000108"), 11);
    }

    void restoreRefusals()
    {
        SimFixture sim({{"vr40", 1, 9600, "model=VR40-B"}});
        QVERIFY(sim.ok());
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        const QByteArray good = backupFile("V2.2", "VR40-A", 100, 4);
        // Broken files: refused before anything goes out.
        for (const QByteArray &bad : {good.chopped(100), good.left(10), good + QByteArray(160000, '\0')}) {
            // A file cut short, a file of only 10 bytes and one 160000 bytes too long are each
            // refused with nothing sent.
            const OpResult r = vr40::restore(*port, 1, bad, {}, 0);
            QCOMPARE(r.status, Status::Refused);
            QVERIFY(sim.framesHex().isEmpty());
        }
        // A controller of another model: asked who it is, then left alone.
        OpResult r = vr40::restore(*port, 1, good, {}, 0);
        // The model mismatch is a refusal, not a failure.
        QCOMPARE(r.status, Status::Refused);
        QCOMPARE(r.message, QString("文件的型号与控制器不符，未写入!"));
        QCOMPARE(framesWithCommand(sim, "143e000108"), 0);
        // The two frames logged are the identity questions, and no write follows.
        QCOMPARE(sim.framesHex().size(), 2);
        // A V2.2 file into a controller of an unknown version, and a file of W 250.
        auto *dev = sim.bus.device<Vr40Device>("vr40", 1);
        dev->setModelText("VR40-A");
        dev->setVersion("V3.0");
        // V3.0 is no known version, so restore and backup both refuse it.
        r = vr40::restore(*port, 1, good, {}, 0);
        QCOMPARE(r.message, QString("控制器的版本未知!"));
        QCOMPARE(vr40::backup(*port, 1, [](const QByteArray &) { return QString(); }, {}, 0).message,
                 QString("控制器的版本未知!"));
        dev->setVersion("V2.2");
        // A W of 250 fits no plan, as in writePlan's rows, and nothing is written.
        r = vr40::restore(*port, 1, backupFile("V2.1", "VR40-A", 250, 4), {}, 0);
        QCOMPARE(r.message, QString("文件与此控制器不符，未写入!"));
        QCOMPARE(framesWithCommand(sim, "143e000108"), 0);
    }

    // A backup's target is looked at before anything is read.
    void saveTarget()
    {
        QTemporaryDir dir;
        // The check leaves no file behind: the folder stays empty.
        QCOMPARE(vr40::saveTargetRefusal(dir.filePath("codes.bin")), QString());
        QVERIFY(!QFile::exists(dir.filePath("codes.bin")));
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        // A missing folder, a folder itself and an empty path are all refused with the
        // save-failure text.
        QCOMPARE(vr40::saveTargetRefusal(dir.filePath("no-such-folder/codes.bin")), QString("保存文件失败!"));
        QCOMPARE(vr40::saveTargetRefusal(dir.path()), QString("保存文件失败!"));
        QCOMPARE(vr40::saveTargetRefusal(QString()), QString("保存文件失败!"));
    }

    void vr40nxOperations()
    {
        SimFixture sim({{"vr40nx", 225, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<vlm::sim::Vr40nxDevice>("vr40nx", 225);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QVERIFY(vr40nx::probe(*port, 225));
        dev->holdTemperature(25.0);
        dev->setState(1, 0);
        const OpResult m = vr40nx::read(*port, 225);
        QCOMPARE(m.value("temperature"), QString("25.00"));
        QCOMPARE(m.value("current2"), QString("0.000"));
        // After code 0x39 goes to AC2 (number 1), readState reads it back as heat 26 degC.
        QCOMPARE(vr40nx::sendCode(*port, 225, false, 1, 0x39).message, QString("发码成功!!!"));
        QCOMPARE(vr40nx::readState(*port, 225, 1).value("state"), QString("空调2状态：制热26℃"));
        QCOMPARE(vr40nx::sendCode(*port, 225, true, 0, 0x08).message, QString("开始学习!!!"));
        sim.bus.clearLog();
        QCOMPARE(vr40nx::pulse(*port, 225, 1, 255).message, QString("脉冲控制成功!!!"));
        // Address 225 is 00 E1, and the check E1 + 00 + 21 + FF = 0x201 is kept as 01.
        QCOMPARE(sim.framesHex(), QStringList{"7e00e10021ff01"});
        QCOMPARE(dev->lastPulse(1), 255);
        // 256 is refused because pulse lengths run 0–255.
        QCOMPARE(vr40nx::pulse(*port, 225, 1, 256).message, QString("请写入0-255之间的整数!!!"));
        QCOMPARE(vr40nx::level(*port, 225, 0, true).message, QString("电平控制成功!!!"));
        QCOMPARE(dev->level(0), 1);
        dev->setRelays(1, 0);
        QCOMPARE(vr40nx::readRelays(*port, 225).value("relays"), QString("1闭合 2断开"));
        QCOMPARE(vr40nx::readVersion(*port, 225).value("version"), QString("V3.0"));
        const OpResult a = vr40nx::setAddress(*port, 225, 7);
        QCOMPARE(a.message, QString("地址设置成功!!!"));
        // next_address is the set address plus one, 8.
        QCOMPARE(a.value("next_address"), QString("8"));
        QVERIFY(QTest::qWaitFor([&] { return dev->address() == 7; }, 1000));
        sim.bus.addFault("vr40nx", 7, {FaultKind::WrongCheck});
        QCOMPARE(vr40nx::level(*port, 7, 0, false).message, QString("检验错!"));
        QCOMPARE(vr40nx::readRelays(*port, 7).message, QString("检验错!"));
        sim.bus.clearFaults();
        // Extra bytes after a code reply fail it as the wrong length.
        sim.bus.addFault("vr40nx", 7, {FaultKind::ExtraBytes});
        QCOMPARE(vr40nx::sendCode(*port, 7, false, 0, 0).message, QString("读数据失败！"));
    }

    void vr40nOperations()
    {
        SimFixture sim({{"vr40n", 226, 9600}});
        QVERIFY(sim.ok());
        auto *dev = sim.bus.device<vlm::sim::Vr40nDevice>("vr40n", 226);
        auto port = OpenComPort(sim.port(), 9600);
        QVERIFY(port);
        QCOMPARE(vr40n::sendCode(*port, 226, false, 1, 0x7B).message, QString("发码成功!!!"));
        QCOMPARE(vr40n::readState(*port, 226, 1).value("state"), QString("空调2状态：自动30℃"));
        QCOMPARE(vr40n::setAutoStart(*port, 226, false, true).message, QString("操作成功!"));
        // setAutoStart takes a flag for each air conditioner, so false, true leaves AC1 off and
        // AC2 on.
        QCOMPARE(dev->autoStart(), (std::array<int, 2>{0, 1}));
        // Rate 0 is refused, not tried and failed.
        QCOMPARE(vr40n::setBaud(*port, 226, 0).status, Status::Refused);
        QCOMPARE(vr40n::readVersion(*port, 226).value("version"), QString("V1.6"));
        // Any 11 bytes are taken for a done auto-start; a wrong check on the rate is a failure.
        sim.bus.addFault("vr40n", 226, {FaultKind::WrongCheck});
        QCOMPARE(vr40n::setAutoStart(*port, 226, true, true).message, QString("操作成功!"));
        // Under the same fault the rate setting and the version read fail, each with its own
        // message.
        QCOMPARE(vr40n::setBaud(*port, 226, 9600).message, QString("设置操作失败!"));
        QCOMPARE(vr40n::readVersion(*port, 226).message, QString("检验错!"));
        sim.bus.clearFaults();
        sim.bus.addFault("vr40n", 226, {FaultKind::ExtraBytes});
        // Trailing bytes do fail the auto-start, just as they fail the read.
        QCOMPARE(vr40n::setAutoStart(*port, 226, true, true).message, QString("操作失败!"));
        QCOMPARE(vr40n::read(*port, 226).message, QString("读数据失败！"));
    }
};

QTEST_GUILESS_MAIN(TestVr40)
#include "tst_vr40.moc"
