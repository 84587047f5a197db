// KX360 frames byte for byte, its offset and limit encodings, and its reply decoders.
#include "devices/kx360.h"
#include "link/exchange.h"

#include <QTest>

using namespace vlm;

// No port is opened here. Offsets and limits are checked through their encoders, refusal texts and
// decoders.
class TestKx360 : public QObject
{
    Q_OBJECT
private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("probe 0") << kx360::probeRequest(0) << QByteArray::fromHex("000100000001fc1b");
        QTest::newRow("probe 5") << kx360::probeRequest(5) << QByteArray::fromHex("050100000001fc4e");
        QTest::newRow("set address 7") << kx360::request(0, kx360::SetAddress, 7)
                                       << QByteArray::fromHex("0002000000073819");
        QTest::newRow("read measurements") << kx360::request(0, kx360::ReadMeasurements, 5)
                                           << QByteArray::fromHex("00040000000531d8");
        // SetBaud takes a code, 4 here, which the row name ties to 19200.
        QTest::newRow("set baud 19200") << kx360::request(0, kx360::SetBaud, 4) << QByteArray::fromHex("000500000004cdd8");
        QTest::newRow("read temp offset") << kx360::request(0, kx360::ReadTempOffset, 1)
                                          << QByteArray::fromHex("00060000000149db");
        QTest::newRow("read hum offset") << kx360::request(0, kx360::ReadHumOffset, 1)
                                         << QByteArray::fromHex("000800000001201a");
        // humOffsetByte(-5) gives 0xB2, which is 0x80 for the sign plus 50 for the size, and that
        // byte is what goes out.
        QTest::newRow("write hum offset -5") << kx360::request(0, kx360::WriteHumOffset, kx360::humOffsetByte(-5))
                                             << QByteArray::fromHex("0009000000b25c6f");
        QTest::newRow("read alarm") << kx360::request(0, kx360::ReadAlarm, 3) << QByteArray::fromHex("000a00000003d81b");
        // The test masks 300 down to 44 itself before building the probe.
        QTest::newRow("address 300 reads at 44") << kx360::probeRequest(300 & 0xFF)
                                                 << QByteArray::fromHex("2c0100000001fbb7");
        // Rate 2.05 goes out as 20, in byte 7.
        QTest::newRow("write alarm") << kx360::alarmRequest(0, {70, 10, 100, 0, "2.05"})
                                     << QByteArray::fromHex("000b05460a6400143159");
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    // What a typed temperature offset sends, or that it is refused.
    void tempOffset_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("byte");  // -1: refused
        QTest::addColumn<QByteArray>("frame");
        // The byte is 0x80 for a minus plus the size in hundredths, cut and not rounded: -0.05 is
        // 128+5 = 133, -1.2 is 128+120 = 248, and 0.539 gives 53.
        QTest::newRow("0.53") << "0.53" << 53 << QByteArray::fromHex("00070000003575cc");
        QTest::newRow("-0.05") << "-0.05" << 133 << QByteArray::fromHex("0007000000857478");
        QTest::newRow("1.2") << "1.2" << 120 << QByteArray::fromHex("000700000078b5f9");
        QTest::newRow("-1.2") << "-1.2" << 248 << QByteArray::fromHex("0007000000f8b459");
        QTest::newRow("-0.5") << "-0.5" << 178 << QByteArray();
        QTest::newRow("0.29") << "0.29" << 29 << QByteArray();
        QTest::newRow("extra digits cut") << "0.539" << 53 << QByteArray();
        // -0.001 keeps the sign bit over a zero size, giving 128, while text that is no number
        // gives 0 and is not refused.
        QTest::newRow("below a hundredth, negative") << "-0.001" << 128 << QByteArray();
        QTest::newRow("not a number") << "abc" << 0 << QByteArray();
        // The range is -1.2 to 1.2 inclusive, so 1.201 and -1.21 are refused.
        QTest::newRow("1.3") << "1.3" << -1 << QByteArray();
        QTest::newRow("just above 1.2") << "1.201" << -1 << QByteArray();
        QTest::newRow("-1.21") << "-1.21" << -1 << QByteArray();
    }
    void tempOffset()
    {
        QFETCH(QString, typed);
        QFETCH(int, byte);
        QFETCH(QByteArray, frame);
        const QString why = kx360::tempOffsetRefusal(typed);
        // A negative byte marks a refused row; the test stops there because no byte is defined.
        if (byte < 0) {
            QCOMPARE(why, QString("温度偏移量范围是-1.2~1.2之间，请重新输入!!!"));
            return;
        }
        QVERIFY(why.isEmpty());
        QCOMPARE(int(kx360::tempOffsetByte(typed)), byte);
        // Rows with an empty frame check only the encoded byte.
        if (!frame.isEmpty())
            QCOMPARE(kx360::request(0, kx360::WriteTempOffset, byte).toHex(), frame.toHex());
    }

    void tempOffsetShown_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        // The hundredths are shown with one decimal: 53 is 0.53, shown as 0.5; 178 is 128+50,
        // shown as -0.5.
        QTest::newRow("53") << 53 << "0.5";
        QTest::newRow("178 is -0.5") << 178 << "-0.5";
        QTest::newRow("248 is -1.2") << 248 << "-1.2";
        QTest::newRow("128 is zero") << 128 << "0.0";  // printf's -0.0 does not show
    }
    void tempOffsetShown()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(kx360::tempOffsetText(quint8(byte)), text);
    }

    void humOffset_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        // The size is in tenths and is shown as a whole number with the fraction dropped: 0x37 is
        // 55, shown as 5; 0x85 is the sign plus 5, shown as 0 with no minus.
        QTest::newRow("0x85 shows 0") << 0x85 << "0";
        QTest::newRow("0xB2 shows -5") << 0xB2 << "-5";
        QTest::newRow("0x37 shows 5") << 0x37 << "5";
        QTest::newRow("0x78 shows 12") << 0x78 << "12";
    }
    void humOffset()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(kx360::humOffsetText(quint8(byte)), text);
    }

    void humOffsetWritten()
    {
        // Writing works the other way: the size times ten, with 0x80 added below zero. So 12 is
        // 120, -12 is 248, and 0 carries no sign bit.
        QCOMPARE(int(kx360::humOffsetByte(12)), 120);
        QCOMPARE(int(kx360::humOffsetByte(-12)), 248);
        QCOMPARE(int(kx360::humOffsetByte(0)), 0);
        // Both ends, 12 and -12, are accepted, and one past either is refused with the same text.
        QVERIFY(kx360::humOffsetRefusal(12).isEmpty());
        QVERIFY(kx360::humOffsetRefusal(-12).isEmpty());
        QCOMPARE(kx360::humOffsetRefusal(13), QString("湿度偏移量范围是-12~12之间，请重新输入!!!"));
        QCOMPARE(kx360::humOffsetRefusal(-13), QString("湿度偏移量范围是-12~12之间，请重新输入!!!"));
    }

    // The checks in their order: each refusal's text, or none.
    void alarmChecks_data()
    {
        QTest::addColumn<qlonglong>("tu");
        QTest::addColumn<qlonglong>("tl");
        QTest::addColumn<qlonglong>("hu");
        QTest::addColumn<qlonglong>("hl");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("refusal");
        const QString temp = "温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!";
        const QString hum = "湿度上下限范围是0~120，湿度上限必须大于温度下限，请重新输入!!!";
        const QString rate = "温升速率上下限的范围是0~20，请重新输入!!!";
        // The checks run temperature, then humidity, then rate, and the first failure's text is
        // returned. The "temperature first" row breaks all three and still gets the temperature
        // text.
        QTest::newRow("fine") << 70LL << 10LL << 90LL << 10LL << "2.0" << "";
        // Humidity limits of 100 and 0 pass, while an upper limit of 101 is refused.
        QTest::newRow("humidity 100 and 0") << 70LL << 10LL << 100LL << 0LL << "2.0" << "";
        // The rate is cut to tenths before its 0 to 20 check. 2.05 becomes 20 and passes, while
        // 2.1 is 21 and fails; -0.05 cuts to 0 and passes, while -0.1 is -1 and fails.
        QTest::newRow("rate 2.05 is 20") << 70LL << 10LL << 90LL << 10LL << "2.05" << "";
        QTest::newRow("rate -0.05 is 0") << 70LL << 10LL << 90LL << 10LL << "-0.05" << "";
        // Each upper limit must be strictly above its lower one, so equal limits are refused.
        QTest::newRow("temperature 50 and 50") << 50LL << 50LL << 90LL << 10LL << "2.0" << temp;
        QTest::newRow("temperature upper 121") << 121LL << 10LL << 90LL << 10LL << "2.0" << temp;
        QTest::newRow("temperature lower -1") << 70LL << -1LL << 90LL << 10LL << "2.0" << temp;
        QTest::newRow("temperature first") << 50LL << 60LL << 101LL << 10LL << "9" << temp;
        QTest::newRow("humidity upper 101") << 70LL << 10LL << 101LL << 10LL << "2.0" << hum;
        QTest::newRow("humidity lower above upper") << 70LL << 10LL << 50LL << 60LL << "2.0" << hum;
        QTest::newRow("humidity equal") << 70LL << 10LL << 50LL << 50LL << "2.0" << hum;
        QTest::newRow("rate 2.1") << 70LL << 10LL << 90LL << 10LL << "2.1" << rate;
        QTest::newRow("rate -0.1") << 70LL << 10LL << 90LL << 10LL << "-0.1" << rate;
    }
    void alarmChecks()
    {
        QFETCH(qlonglong, tu);
        QFETCH(qlonglong, tl);
        QFETCH(qlonglong, hu);
        QFETCH(qlonglong, hl);
        QFETCH(QString, rate);
        QFETCH(QString, refusal);
        // The braced fields run temperature upper and lower, humidity upper and lower, then the
        // rate text; alarmRequest takes the same order.
        QCOMPARE(kx360::alarmRefusal({tu, tl, hu, hl, rate}), refusal);
    }

    // Reply 0x0A: limits in bytes 3 to 6, byte 7 unused, the rate in byte 8.
    void alarmDecoded()
    {
        // Byte 8 holds 0x14, 20 tenths, shown as 2.0; the limits come back as whole numbers.
        const OpResult r{Status::Ok, {}, kx360::decodeAlarm(QByteArray::fromHex("000a06460a5a0a63140000"))};
        QCOMPARE(r.value("temp_upper"), QString("70"));
        QCOMPARE(r.value("temp_lower"), QString("10"));
        QCOMPARE(r.value("hum_upper"), QString("90"));
        QCOMPARE(r.value("hum_lower"), QString("10"));
        QCOMPARE(r.value("rate"), QString("2.0"));
    }

    void measurements_data()
    {
        QTest::addColumn<QByteArray>("registers");  // the ten data bytes
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("difference");
        // The five words are state, initial temperature, a third value not checked here, the
        // difference and humidity, in tenths where shown. 0x00FA is 25.0, 0x0258 is 60.0, and a
        // difference of 0x8005 reads as 32773, shown as 3277.3.
        QTest::newRow("normal") << QByteArray::fromHex("000000fa00fb00010258") << "正常" << 143 << "0.1";
        QTest::newRow("rate") << QByteArray::fromHex("000100fa00fb00150258") << "温升速率超限" << 146 << "2.1";
        QTest::newRow("upper") << QByteArray::fromHex("000200fa02ee00000258") << "温度超上限" << 145 << "0.0";
        QTest::newRow("fire") << QByteArray::fromHex("000300fa02ee00640258") << "火灾" << 147 << "10.0";
        // Only the low byte of the state word picks the text and icon: 0 is normal with 143, 1
        // rate with 146, 2 upper with 145, 3 fire with 147, and anything else unknown with 144.
        QTest::newRow("4 is unknown") << QByteArray::fromHex("000400fa00fb00000258") << "未知状态" << 144 << "0.0";
        QTest::newRow("high byte ignored") << QByteArray::fromHex("ff0000fa00fb00000258") << "正常" << 143 << "0.0";
        // Unsigned as the device's registers are read: a negative difference shows large.
        QTest::newRow("difference 0x8005") << QByteArray::fromHex("000000fa00fb80050258") << "正常" << 143 << "3277.3";
    }
    void measurements()
    {
        QFETCH(QByteArray, registers);
        QFETCH(QString, state);
        QFETCH(int, icon);
        QFETCH(QString, difference);
        // The three header bytes come first, then the ten data bytes, then two zero bytes where
        // the check sits.
        const QByteArray reply = QByteArray::fromHex("00040a") + registers + QByteArray(2, 0);
        const OpResult r{Status::Ok, {}, kx360::format(kx360::decodeMeasurements(reply))};
        QCOMPARE(r.value("state"), state);
        QCOMPARE(r.value("icon"), QString::number(icon));
        QCOMPARE(r.value("initial"), QString("25.0"));
        QCOMPARE(r.value("difference"), difference);
        QCOMPARE(r.value("humidity"), QString("60.0"));
    }
};

// QTEST_GUILESS_MAIN runs every private slot under a QCoreApplication.
QTEST_GUILESS_MAIN(TestKx360)
#include "tst_kx360.moc"
