// The frame checks and the hex-pair conversion, against bytes written out by hand.
#include "link/checks.h"

#include <QTest>

// Each row pairs raw bytes with the exact value CalcCrc16 must return; the column is int, so the
// 16-bit result is widened before comparing.
class TestChecks : public QObject
{
    Q_OBJECT
private slots:
    void crc16_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("read holding 1") << QByteArray::fromHex("010300000001") << 0x840A;
        QTest::newRow("kx310 read at 1") << QByteArray::fromHex("010400000002") << 0x71CB;
        // Zero bytes still give 0xFFFF, not 0.
        QTest::newRow("empty") << QByteArray() << 0xFFFF;
    }
    void crc16()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        QCOMPARE(int(CalcCrc16(bytes)), expected);
    }

    void crcGoesOutLowByteFirst()
    {
        QByteArray f = QByteArray::fromHex("010300000001");
        // appendCrc16 adds two bytes after the payload: for 0x840A, 0x84 and then 0x0A, giving
        // eight bytes in all.
        vlm::appendCrc16(f);
        QCOMPARE(f, QByteArray::fromHex("010300000001840A"));
        QVERIFY(vlm::crc16Matches(f));
        // Changing only the last check byte, 0x0A to 0x0B, is enough for crc16Matches to fail.
        f[7] = char(0x0B);
        QVERIFY(!vlm::crc16Matches(f));
    }

    void sumCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        // Byte 0 never enters the sum: 'b' + 'c' is 0x62 + 0x63 = 0xC5, whose 16-bit complement is
        // 0xFF3A. The next row changes only the first byte and expects the same value.
        QTest::newRow("abc skips a") << QByteArray("abc") << 0xFF3A;
        QTest::newRow("other start byte") << QByteArray("zbc") << 0xFF3A;
        // With nothing after the start byte the sum is 0, so the complement is 0xFFFF.
        QTest::newRow("start byte only") << QByteArray("\x14", 1) << 0xFFFF;
        // 0x14 2F 00 01 ...: sum of the rest 0x30, complement 0xFFCF
        QTest::newRow("frame head") << QByteArray::fromHex("142f0001") << 0xFFCF;
    }
    void sumCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        QCOMPARE(int(CalcSumCheck(bytes)), expected);
    }

    void sumCheckWrapsAt16Bits()
    {
        // 300 bytes of 0xFF after the start byte: 300 * 255 = 76500 = 0x12AD4 -> 0x2AD4, ~ = 0xD52B
        QByteArray b(301, char(0xFF));
        QCOMPARE(int(CalcSumCheck(b)), 0xD52B);
        // Two bytes are appended, high byte 0xD5 before low byte 0x2B, at indexes 301 and 302 of
        // the now 303-byte array.
        vlm::appendSumCheck(b);
        QCOMPARE(quint8(b[301]), quint8(0xD5));
        QCOMPARE(quint8(b[302]), quint8(0x2B));
        QVERIFY(vlm::sumCheckMatches(b));
    }

    void hexPair_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // Only exactly two characters from 0-9 and upper-case A-F are read. Every other input,
        // including lower case, a blank or the wrong length, yields -1.
        QTest::newRow("7F") << "7F" << 127;
        QTest::newRow("00") << "00" << 0;
        QTest::newRow("FF") << "FF" << 255;
        QTest::newRow("lower case") << "7f" << -1;
        QTest::newRow("one char") << "7" << -1;
        QTest::newRow("three chars") << "0A0" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("G") << "0G" << -1;
        QTest::newRow("space") << " 1" << -1;
    }
    void hexPair()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(HexPairToByte(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
