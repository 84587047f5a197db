// KX315 frames byte for byte and its value, clock and record decoders at their edges.
#include "devices/kx315.h"

#include <QTest>

using namespace vlm;
using kx315::Log;

// Only frame builders and decoders are called here; no port is opened.
class TestKx315 : public QObject
{
    Q_OBJECT
private slots:
    // The frames are built in the data rows themselves, so requests only compares. The 0 and 999
    // rows of each log pin the first and a far record index.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("read") << kx315::readRequest(1) << QByteArray::fromHex("010400000003b00b");
        QTest::newRow("read at 255") << kx315::readRequest(255) << QByteArray::fromHex("ff0400000003a5d5");
        QTest::newRow("set address 7") << kx315::setAddressRequest(1, 7) << QByteArray::fromHex("010680000007e1c8");
        // The second argument is a baud code, not a rate; the row name ties code 2 to 9600.
        QTest::newRow("set baud 9600") << kx315::setBaudRequest(1, 2) << QByteArray::fromHex("010680010002700b");
        QTest::newRow("record count") << kx315::countRequest(1, Log::Records) << QByteArray::fromHex("0103800600014dcb");
        QTest::newRow("average count") << kx315::countRequest(1, Log::Averages)
                                       << QByteArray::fromHex("0103800700011c0b");
        QTest::newRow("clear records") << kx315::clearRequest(1, Log::Records) << QByteArray::fromHex("010680060000400b");
        QTest::newRow("clear averages") << kx315::clearRequest(1, Log::Averages)
                                        << QByteArray::fromHex("01068007000011cb");
        QTest::newRow("read clock") << kx315::clockRequest(1) << QByteArray::fromHex("0103900000046909");
        // A whole QDateTime goes in, and the row pins all 16 bytes it yields.
        QTest::newRow("sync, 16 bytes") << kx315::syncRequest(1, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))
                                        << QByteArray::fromHex("01109000000420240506070809000cb8");
        QTest::newRow("record 0") << kx315::recordRequest(1, Log::Records, 0) << QByteArray::fromHex("0103200000058e09");
        QTest::newRow("record 999") << kx315::recordRequest(1, Log::Records, 999)
                                    << QByteArray::fromHex("0103338300057b65");
        QTest::newRow("average 0") << kx315::recordRequest(1, Log::Averages, 0) << QByteArray::fromHex("0103500000045509");
        QTest::newRow("average 999") << kx315::recordRequest(1, Log::Averages, 999)
                                     << QByteArray::fromHex("01035f9c00049633");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Comparing hex texts makes a failure print readable bytes.
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    // Two's complement with the sign in bit 15 for every value.
    void values_data()
    {
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("humidity");
        QTest::addColumn<int>("dew");
        QTest::addColumn<QString>("tText");
        QTest::addColumn<QString>("hText");
        QTest::addColumn<QString>("dText");
        // Temperature and dew point are read signed, so 8000 is below 0x8000 and positive, 65535
        // is -1 and 0x8000 is -32768. Temperature shows tenths. Dew point holds hundredths shown
        // to one place, so 8000 is 80.0, 65436 (-100) is -1.0, and 0x7FFF is 327.67, shown as
        // 327.7.
        QTest::newRow("7999") << 7999 << 600 << 0 << "799.9" << "60.0" << "0.0";
        QTest::newRow("8000 is positive") << 8000 << 600 << 8000 << "800.0" << "60.0" << "80.0";
        QTest::newRow("65535 is -0.1") << 65535 << 0 << 65436 << "-0.1" << "0.0" << "-1.0";
        QTest::newRow("0x7FFF") << 0x7FFF << 1000 << 0x7FFF << "3276.7" << "100.0" << "327.7";
        QTest::newRow("0x8000") << 0x8000 << 65535 << 0x8000 << "-3276.8" << "6553.5" << "-327.7";
        QTest::newRow("zero") << 0 << 0 << 0 << "0.0" << "0.0" << "0.0";
    }
    void values()
    {
        QFETCH(int, temperature);
        QFETCH(int, humidity);
        QFETCH(int, dew);
        QFETCH(QString, tText);
        QFETCH(QString, hText);
        QFETCH(QString, dText);
        QByteArray reply = QByteArray::fromHex("010406");
        // Three big-endian words follow the header, then two zero bytes stand in the check's
        // place.
        for (int w : {temperature, humidity, dew})
            reply.append(char(w >> 8)).append(char(w & 0xFF));
        reply.append(QByteArray(2, 0));
        // decodeValues returns the name and text pairs directly, with no separate format step.
        const OpResult r{Status::Ok, {}, kx315::decodeValues(reply)};
        QCOMPARE(r.value("temperature"), tText);
        QCOMPARE(r.value("humidity"), hText);
        QCOMPARE(r.value("dewpoint"), dText);
    }

    void records_data()
    {
        QTest::addColumn<int>("log");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("humidity");
        // Non-negative readings carry a leading space, as in " 25.0", where a negative one carries
        // its minus, as in "-2.0". The hex is split so that each word stands apart: 0x00FA is 250
        // tenths and 0xFFEC is -20.
        QTest::newRow("record") << int(Log::Records) << QByteArray::fromHex("01030a240506070809" "00fa" "0258" "0000")
                                << "2024-05-06 07:08:09" << " 25.0" << " 60.0";
        QTest::newRow("record below zero") << int(Log::Records)
                                           << QByteArray::fromHex("01030a991231235959" "ffec" "03e8" "0000")
                                           << "2099-12-31 23:59:59" << "-2.0" << " 100.0";
        // An average holds no minute or second.
        QTest::newRow("average") << int(Log::Averages) << QByteArray::fromHex("01030800010100" "fff6" "0001" "0000")
                                 << "2000-01-01 00:00:00" << "-1.0" << " 0.1";
    }
    void records()
    {
        QFETCH(int, log);
        QFETCH(QByteArray, reply);
        QFETCH(QString, time);
        QFETCH(QString, temperature);
        QFETCH(QString, humidity);
        // The 0 passed in is the record index, and it comes back as the first pair.
        const Values row = kx315::decodeRecord(Log(log), 0, reply);
        // There are four pairs: index, time, temperature and humidity, in that order.
        QCOMPARE(row.size(), 4);
        QCOMPARE(row[0], qMakePair(QString("index"), QString("0")));
        QCOMPARE(row[1].second, time);
        QCOMPARE(row[2].second, temperature);
        QCOMPARE(row[3].second, humidity);
    }

    // bcdTime is passed 4 and 6, matching the six BCD bytes from byte 4 that the note inside
    // describes.
    void clock()
    {
        // Byte 3 is the century; bytes 4 to 9 the BCD year to second; byte 10 ignored.
        QCOMPARE(kx315::bcdTime(QByteArray::fromHex("0103082024050607080955"), 4, 6), QString("2024-05-06 07:08:09"));
    }

    void addresses_data()
    {
        QTest::addColumn<qlonglong>("address");
        QTest::addColumn<bool>("refused");
        // 0 and 255 are the inclusive bounds; one step past either side is refused.
        QTest::newRow("0") << 0LL << false;
        QTest::newRow("255") << 255LL << false;
        QTest::newRow("256") << 256LL << true;
        QTest::newRow("-1") << -1LL << true;
    }
    void addresses()
    {
        QFETCH(qlonglong, address);
        QFETCH(bool, refused);
        // Accepted addresses give an empty string, and refused ones give the same text whichever
        // bound they break.
        QCOMPARE(kx315::addressRefusal(address), refused ? QString("地址范围请输入0-255") : QString());
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestKx315)
#include "tst_kx315.moc"
