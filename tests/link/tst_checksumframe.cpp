// The checksum frame, long and short form: requests byte for byte, and which
// replies with a good check answer the request.
#include "link/checks.h"
#include "link/checksumframe.h"

#include <QTest>

using namespace vlm;

// Requests are the start byte 0x14, a type, a byte sent as 00, one address byte, the command, a
// two-byte data length, the data and a two-byte sum check. The short form has type 0x2F and a
// one-byte count.
class TestChecksumFrame : public QObject
{
    Q_OBJECT
private slots:
    void longRequest_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qlonglong>("address");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("frame");
        // Worked check for this row: 3F+00+00+0C+00+00 = 0x4B, and its complement 0xFFB4 ends the
        // frame. The start byte is not summed.
        QTest::newRow("no data") << 0x3F << 0LL << 0x0C << QByteArray() << QByteArray::fromHex("143f00000c0000ffb4");
        QTest::newRow("one byte") << 0x3F << 1LL << 0x01 << QByteArray::fromHex("08")
                                  << QByteArray::fromHex("143f000101000108ffb5");
        QTest::newRow("nine bytes, 18 in all")
            << 0x3F << 7LL << 0x04 << QByteArray::fromHex("052801020304050607")
            << QByteArray::fromHex("143f0007040009052801020304050607ff63");
        // Only the low byte of the address is sent: 300 is 0x12C, so 0x2C goes out, and the check
        // is ~(3F+2C+0B) = 0xFF89.
        QTest::newRow("address 300 goes out as 44") << 0x3F << 300LL << 0x0B << QByteArray()
                                                    << QByteArray::fromHex("143f002c0b0000ff89");
        // 3E+FF = 0x13D, and the complement 0xFEC2 shows the sum is kept to 16 bits, not 8.
        QTest::newRow("address 255, type 3E") << 0x3E << 255LL << 0x00 << QByteArray()
                                              << QByteArray::fromHex("143e00ff000000fec2");
        QTest::newRow("type 2E, three bytes") << 0x2E << 2LL << 0x10 << QByteArray::fromHex("010203")
                                              << QByteArray::fromHex("142e0002100003010203ffb6");
    }
    void longRequest()
    {
        QFETCH(int, type);
        QFETCH(qlonglong, address);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, frame);
        QCOMPARE(sumframe::request(quint8(type), address, quint8(command), data), frame);
    }

    // The length field's high byte is used, and the check covers every byte but the start.
    void longDataLengthAboveOneByte()
    {
        QByteArray data;
        for (int i = 0; i < 300; ++i)
            data.append(char(i));
        const QByteArray f = sumframe::request(0x2F, 1, 0x01, data);
        // Seven header bytes, 300 data bytes and two check bytes make 309. The length field reads
        // 01 2C, which is 300 with the high byte first.
        QCOMPARE(f.size(), 309);
        QCOMPARE(f.left(7), QByteArray::fromHex("142f000101012c"));
        QVERIFY(sumCheckMatches(f));
        // sumframe::data has to use both length bytes to return all 300 bytes, not just 0x2C of
        // them.
        QCOMPARE(sumframe::data(f), data);
    }

    void shortRequest_data()
    {
        QTest::addColumn<qlonglong>("address");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("frame");
        // 19200 baud as the rate itself.
        QTest::newRow("set rate 19200") << 1LL << 0x05 << QByteArray::fromHex("4b00")
                                        << QByteArray::fromHex("142f0105024b00ff7d");
        QTest::newRow("no data") << 0LL << 0x00 << QByteArray() << QByteArray::fromHex("142f000000ffd0");
    }
    void shortRequest()
    {
        QFETCH(qlonglong, address);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, frame);
        QCOMPARE(sumframe::shortRequest(address, quint8(command), data), frame);
    }

    // Replies with a good check to a request of type 3F, address 5, command 0B.
    void longReplyMatch_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("matches");
        // Builds a reply from hex and appends a correct sum check, so each failing row below fails
        // on a header or length field, not on the check.
        const auto reply = [](const char *hex) {
            QByteArray f = QByteArray::fromHex(hex);
            appendSumCheck(f);
            return f;
        };
        QTest::newRow("the answer") << reply("143f00050b000100") << true;
        QTest::newRow("no data") << reply("143f00050b0000") << true;
        // Byte 2 of a reply may hold anything; the rows below show start byte, type, address,
        // command and length are each compared.
        QTest::newRow("byte 2 not looked at") << reply("143f01050b000100") << true;
        QTest::newRow("another start byte") << reply("153f00050b000100") << false;
        QTest::newRow("another type") << reply("143e00050b000100") << false;
        QTest::newRow("another address") << reply("143f00060b000100") << false;
        QTest::newRow("another command") << reply("143f00050c000100") << false;
        QTest::newRow("length says more") << reply("143f00050b000200") << false;
        // The length field must equal the data actually present: here it says 0 while two bytes
        // follow the header.
        QTest::newRow("length says less") << reply("143f00050b00000000") << false;
        QTest::newRow("length high byte") << reply("143f00050b010100") << false;
        // Six bytes fall short of the seven-byte header and carry no check; the matcher must
        // reject them without reading past the end.
        QTest::newRow("shorter than a header") << QByteArray::fromHex("143f00050b00") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void longReplyMatch()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, matches);
        QCOMPARE(sumframe::replyTo(0x3F, 5, 0x0B)(reply), matches);
    }

    void replyMatchTakesTheAddressLowByte()
    {
        QByteArray f = QByteArray::fromHex("143f002c0b0000");
        appendSumCheck(f);
        // A request to address 300 accepts a reply whose address byte is 0x2C, since only that low
        // byte was sent; address 45 (0x2D) does not match.
        QVERIFY(sumframe::replyTo(0x3F, 300, 0x0B)(f));
        QVERIFY(!sumframe::replyTo(0x3F, 45, 0x0B)(f));
    }

    void shortReplyMatch_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("matches");
        // These rows are written out whole, with no appendSumCheck: 0x14, type 0x2F, address,
        // command, a count of data bytes, the data and two more bytes.
        QTest::newRow("the answer") << QByteArray::fromHex("142f010001ff0000") << true;
        QTest::newRow("another address") << QByteArray::fromHex("142f020001ff0000") << false;
        QTest::newRow("another command") << QByteArray::fromHex("142f010101ff0000") << false;
        QTest::newRow("count says more") << QByteArray::fromHex("142f010002ff0000") << false;
        QTest::newRow("long form") << QByteArray::fromHex("143f010001ff0000") << false;
        // Six bytes cannot hold the header, one data byte and two trailing bytes, so the reply is
        // refused.
        QTest::newRow("too short") << QByteArray::fromHex("142f0100ff00") << false;
    }
    void shortReplyMatch()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, matches);
        QCOMPARE(sumframe::shortReplyTo(1, 0x00)(reply), matches);
    }

    // Data accessors never read outside the frame or into its check.
    void dataAccessors()
    {
        // Length 0003 puts the data 80 FA 07 at offsets 7 to 9, with the check following at 10 and
        // 11.
        QByteArray f = QByteArray::fromHex("143f00050b000380fa07");
        appendSumCheck(f);
        QCOMPARE(sumframe::data(f), QByteArray::fromHex("80fa07"));
        QCOMPARE(sumframe::dataByte(f, 0), 0x80);
        QCOMPARE(sumframe::dataByte(f, 2), 0x07);
        QCOMPARE(sumframe::dataByte(f, 3), -1);  // the check
        QCOMPARE(sumframe::dataByte(f, -1), -1);
        // dataWord reads two data bytes, high byte first: 80 FA gives 0x80FA. At index 2 the
        // second byte would fall on the check, so it returns -1.
        QCOMPARE(sumframe::dataWord(f, 0), 0x80FA);
        QCOMPARE(sumframe::dataWord(f, 1), 0xFA07);
        QCOMPARE(sumframe::dataWord(f, 2), -1);
        // A frame cut off before its length field yields empty data, not a read beyond its end.
        QCOMPARE(sumframe::data(QByteArray::fromHex("143f00")), QByteArray());
        QCOMPARE(sumframe::dataByte(QByteArray(), 0), -1);
    }
};

QTEST_GUILESS_MAIN(TestChecksumFrame)
#include "tst_checksumframe.moc"
