// Request frames and reply decoders of the KX310, MZ21 and MZ44, byte for byte, and the
// rules a reply must meet to answer its request.
#include "devices/kx310.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "link/exchange.h"

#include <QTest>

using namespace vlm;

// None of these tests opens a port: each compares built bytes, decoded text or a predicate's
// answer directly.
class TestFrames : public QObject
{
    Q_OBJECT
private slots:
    void kx310Request_data()
    {
        QTest::addColumn<int>("variant");
        // Addresses are qlonglong so that values past one byte, such as 300, can be passed in.
        QTest::addColumn<qlonglong>("address");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("plain at 1") << 0 << 1LL << QByteArray::fromHex("01040000000271cb");
        // 300 & 0xFF is 44, which is 0x2C, so only the low byte of the address goes out, as the
        // frame's leading byte shows.
        QTest::newRow("300 goes out as 44") << 0 << 300LL << QByteArray::fromHex("2c040000000277b6");
        QTest::newRow("v63 at 0") << 1 << 0LL << QByteArray::fromHex("000400000003b1da");
        QTest::newRow("v63 at 1") << 1 << 1LL << QByteArray::fromHex("010400000003b00b");
    }
    void kx310Request()
    {
        QFETCH(int, variant);
        QFETCH(qlonglong, address);
        QFETCH(QByteArray, frame);
        // The int column is cast to kx310::Variant, so the row values follow that enum's order.
        QCOMPARE(kx310::readRequest(kx310::Variant(variant), address), frame);
    }

    void kx310Decode_data()
    {
        QTest::addColumn<quint16>("temperature");
        QTest::addColumn<quint16>("humidity");
        QTest::addColumn<QString>("tText");
        QTest::addColumn<QString>("hText");
        // Temperature is sign and magnitude in tenths. Bit 15 is the sign and the low 15 bits the
        // size, so 0x8005 is -0.5 and 0xFFFF is -3276.7, not the -0.1 that two's complement would
        // give. 0x8000 shows as 0.0 with no minus. Humidity is unsigned tenths, so 0xFFFF gives
        // 6553.5.
        QTest::newRow("-0.5") << quint16(0x8005) << quint16(0x0258) << "-0.5" << "60.0";
        QTest::newRow("0.5") << quint16(0x0005) << quint16(0) << "0.5" << "0.0";
        QTest::newRow("negative zero") << quint16(0x8000) << quint16(1000) << "0.0" << "100.0";
        QTest::newRow("largest") << quint16(0x7FFF) << quint16(0xFFFF) << "3276.7" << "6553.5";
        QTest::newRow("most negative") << quint16(0xFFFF) << quint16(1) << "-3276.7" << "0.1";
    }
    void kx310Decode()
    {
        QFETCH(quint16, temperature);
        QFETCH(quint16, humidity);
        QFETCH(QString, tText);
        QFETCH(QString, hText);
        QByteArray reply = QByteArray::fromHex("010404");
        // The words go in high byte first, after the three header bytes.
        reply.append(char(temperature >> 8)).append(char(temperature & 0xFF));
        reply.append(char(humidity >> 8)).append(char(humidity & 0xFF));
        reply.append("\0\0", 2);  // the check was verified by the exchange
        // format turns the decoded values into name and text pairs; a Plain reply must yield
        // exactly two.
        const Values v = kx310::format(kx310::decode(kx310::Variant::Plain, reply));
        QCOMPARE(v.size(), 2);
        QCOMPARE(v[0].second, tText);
        QCOMPARE(v[1].second, hText);
    }

    void dewPoint_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("dew");
        // Adjacent string literals join before fromHex sees them, so where a hex string is split
        // does not matter.
        QTest::newRow("-1.00") << QByteArray::fromHex("010406800502588064" "5313") << "-1.00";
        QTest::newRow("12.34") << QByteArray::fromHex("010406000502580" "4d20000") << "12.34";
        QTest::newRow("-0.00 reads 0.00") << QByteArray::fromHex("0104060005025880000000") << "0.00";
    }
    void dewPoint()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, dew);
        // The OpResult is built by hand only to look values up by name. The humidity check shows
        // that the V63 dew word does not shift the words before it.
        const OpResult r{Status::Ok, {}, kx310::format(kx310::decode(kx310::Variant::V63, reply))};
        QCOMPARE(r.value("humidity"), QString("60.0"));
        QCOMPARE(r.value("dewpoint"), dew);
    }

    void mz21Requests()
    {
        // One address, 255, runs through each builder, so the frames differ only in what each
        // request adds; 9600 and 19200 appear in them as 0x2580 and 0x4B00.
        QCOMPARE(mz21::readRequest(255), QByteArray::fromHex("ff0400020002c5d5"));
        QCOMPARE(mz21::writeEnableRequest(255), QByteArray::fromHex("ff056d2c727b61f2"));
        QCOMPARE(mz21::writeAddressRequest(255, 7), QByteArray::fromHex("ff030000000711d6"));
        QCOMPARE(mz21::writeBaudRequest(255, 9600), QByteArray::fromHex("ff03000125801ae4"));
        QCOMPARE(mz21::writeBaudRequest(0, 19200), QByteArray::fromHex("000300014b00232b"));
    }

    void mz21Lamps_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("lit");  // one character per lamp B1..B6 L0..L7
        QTest::newRow("B1-B6") << QByteArray::fromHex("0004023f009500") << "11111100000000";
        // With only bits 6 and 7 of byte 3 set, no lamp is lit, so those two bits map to no lamp.
        QTest::newRow("bits 6,7 of byte 3 hidden") << QByteArray::fromHex("000402c0000000") << "00000000000000";
        QTest::newRow("L0 and L7") << QByteArray::fromHex("00040200810000") << "00000010000001";
    }
    void mz21Lamps()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, lit);
        // decodeInputs gives one bool per lamp. Turning them into a string checks both count and
        // order in one compare and prints a readable mismatch.
        const QList<bool> lamps = mz21::decodeInputs(reply);
        QString got;
        for (bool b : lamps)
            got += b ? '1' : '0';
        QCOMPARE(got, lit);
    }

    void mz44Requests()
    {
        // The address goes out as two upper-case hex digits: 10 as 0A, 26 as 1A and 255 as FF.
        QCOMPARE(mz44::readRequest(10), QByteArray("$0A6\r"));
        QCOMPARE(mz44::readRequest(255), QByteArray("$FF6\r"));
        QCOMPARE(mz44::readRequest(26), QByteArray("$1A6\r"));
        QCOMPARE(mz44::setAddressRequest(1, 26), QByteArray("%011A400600\r"));
        QCOMPARE(mz44::setBaudRequest(10, 115200), QByteArray("%000A400A00\r"));
        // The size check pins the frame at 12 bytes, the trailing carriage return included.
        QCOMPARE(mz44::setBaudRequest(10, 115200).size(), 12);
        QCOMPARE(mz44::setBaudRequest(0, 1200), QByteArray("%0000400300\r"));
        // For 14400 the builder returns an empty array rather than a frame.
        QCOMPARE(mz44::setBaudRequest(0, 14400), QByteArray());
    }

    void mz44Replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("word");
        QTest::newRow("8001") << QByteArray("!800100\r") << true << 0x8001;
        QTest::newRow("FFFF") << QByteArray("!FFFF00\r") << true << 0xFFFF;
        // Rows marked invalid but given a word show that inputWord still reads the four digits
        // after the first character when the frame around them is rejected. A word of -1 marks
        // rows whose digits give no word to compare.
        QTest::newRow("no final CR") << QByteArray("!8001000") << false << 0x8001;
        QTest::newRow("no bang") << QByteArray("?800100\r") << false << 0x8001;
        QTest::newRow("not 00") << QByteArray("!800101\r") << false << 0x8001;
        QTest::newRow("short") << QByteArray("!8001\r") << false << -1;
        // Lower-case hex digits are accepted and read as 0xA5F0.
        QTest::newRow("lower-case hex") << QByteArray("!a5f000\r") << true << 0xA5F0;
        QTest::newRow("not hex") << QByteArray("!zzzz00\r") << false << -1;
        QTest::newRow("one digit not hex") << QByteArray("!80G100\r") << false << -1;
    }
    void mz44Replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QFETCH(int, word);
        QCOMPARE(mz44::readReplyValid(reply), valid);
        if (word >= 0)
            QCOMPARE(int(mz44::inputWord(reply)), word);
    }

    // Which replies with a good check still answer the request: address, function code
    // and, for register reads, the byte count.
    void replyMatch_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("registers");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("matches");
        const QByteArray kxRead = QByteArray::fromHex("01040000000271cb");
        QTest::newRow("its answer") << kxRead << 2 << QByteArray::fromHex("01040400fa0190") << true;
        QTest::newRow("another address") << kxRead << 2 << QByteArray::fromHex("02040400fa0190") << false;
        QTest::newRow("another function") << kxRead << 2 << QByteArray::fromHex("01030400fa0190") << false;
        // The exception row sets the high bit of the function code, 0x84, and this must not pass
        // as a read reply.
        QTest::newRow("exception code") << kxRead << 2 << QByteArray::fromHex("01840400fa0190") << false;
        // The byte count must equal twice the registers asked for, 4 here, so a reply claiming 6
        // is refused.
        QTest::newRow("lying count") << kxRead << 2 << QByteArray::fromHex("01040600fa0190") << false;
        // The request is built with 300 and the reply carries 0x2C, so matching is done on the
        // address byte sent, not on the number asked for.
        QTest::newRow("address 300 as 44") << kx310::readRequest(kx310::Variant::Plain, 300) << 2
                                           << QByteArray::fromHex("2c040400fa0190") << true;
    }
    void replyMatch()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, registers);
        QFETCH(QByteArray, reply);
        QFETCH(bool, matches);
        // modbusReadReply builds a predicate from the request and the register count, which is
        // then applied to the reply.
        QCOMPARE(modbusReadReply(request, registers)(reply), matches);
    }

    void silence_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("us");
        // The expected gaps are 35 bit times, rounded: 35/1200 s is 29166.7 µs, giving 29167, and
        // 35/9600 s gives 3646. Above 19200 baud the gap is held at 1750 µs.
        QTest::newRow("1200") << 1200 << 29167;
        QTest::newRow("9600") << 9600 << 3646;
        QTest::newRow("19200") << 19200 << 1823;
        QTest::newRow("38400 fixed") << 38400 << 1750;
        QTest::newRow("115200 fixed") << 115200 << 1750;
    }
    void silence()
    {
        QFETCH(int, baud);
        QFETCH(int, us);
        QCOMPARE(silenceUs(baud), us);
    }

    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("value");
        // decimalValue skips leading spaces, takes a sign, stops at the first non-digit and gives
        // 0 when no digit leads. Overflow saturates at 2147483647, the largest int.
        QTest::newRow("plain") << "255" << 255LL;
        QTest::newRow("blank") << "" << 0LL;
        QTest::newRow("letters") << "abc" << 0LL;
        QTest::newRow("trailing junk") << "12ab" << 12LL;
        QTest::newRow("leading space and sign") << "  -7" << -7LL;
        QTest::newRow("huge saturates") << "99999999999999999999" << 2147483647LL;
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        QCOMPARE(decimalValue(text), value);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication and runs each private slot, with its
// _data table first.
QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
