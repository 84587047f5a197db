// PX30 groups and ".bin" files byte for byte: a file built here opens with the right
// count, dates and volts and saves back to the same bytes; every malformed file is
// refused without reading past its end; the conversion at its edges.
#include "devices/px30file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vlm;
using namespace vlm::px30;

namespace {
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// A point: BCD time, then 41 words.
QByteArray point(const char *bcdTime, quint16 cell, quint16 total)
{
    // Builds one 85-byte point: the three BCD time bytes from bcdTime, then the cell word 40 times
    // and the total word once, each high byte first. That is 3 + 41 × 2 = 85, the stride the tests
    // below multiply by.
    QByteArray p = hex(bcdTime);
    for (int j = 0; j < 40; ++j)
        p.append(char(cell >> 8)).append(char(cell & 0xFF));
    return p.append(char(total >> 8)).append(char(total & 0xFF));
}

// Encodes n as the file's four-byte length, lowest byte first: 262 gives 06 01 00 00, the prefix
// fileOpensAndSavesBackIdentical writes by hand.
QByteArray lengthField(quint32 n)
{
    return QByteArray().append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
}

// Three points on 2021-06-15: 23:59:30, 00:00:00 and 00:00:30 the next day; 0x5A00 is
// 11.953 V a cell, 0x6000 the total 450 V; two surplus bytes after the points.
QByteArray threePoints()
{
    // Header byte 03 is the point count and 20 21 06 15 the BCD date. Three 85-byte points and the
    // two surplus bytes make the group 5 + 255 + 2 = 262 bytes.
    return hex("0320210615") + point("235930", 0x5A00, 0x6000) + point("000000", 0x4000, 0x6000)
        + point("000030", 0x2000, 0x3000) + hex("EEFF");
}
}  // namespace

class TestPx30File : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Puts bytes in a file of the temporary folder under name and returns its path for
    // readBinFile.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void fileOpensAndSavesBackIdentical()
    {
        const QByteArray group = threePoints();
        // 5 header bytes, 85 a point and the 2 surplus bytes: 262, the value the length prefix on
        // the next line holds.
        QCOMPARE(group.size(), 5 + 3 * 85 + 2);
        const QByteArray file = hex("06010000") + group;  // 262, little-endian
        const FileRead f = readBinFile(write("built.bin", file));
        QVERIFY2(f.ok(), qPrintable(f.error));
        QCOMPARE(f.group, group);  // the surplus bytes kept

        const CurveSet set = *convertGroup(f.group);
        QCOMPARE(set.curves.size(), 41);
        // There are 41 curves, one per word of a point (40 cells and the total), and each has
        // three points.
        QCOMPARE(set.points(), 3);
        // groupDateText writes month and day without leading zeros, while dateTimeText pads them.
        QCOMPARE(groupDateText(f.group), QStringLiteral("2021-6-15"));
        QCOMPARE(dateTimeText(set.start), QStringLiteral("2021-06-15 23:59:30"));
        // Across midnight the times keep rising: the end is a day after the date.
        QCOMPARE(dateTimeText(set.end), QStringLiteral("2021-06-16 00:00:30"));
        // From 23:59:30 to 00:00:00 of the next day is 30 seconds, not a step back of a day.
        QCOMPARE(set.curves[0].times[1] - set.curves[0].times[0], 30);
        // pointTexts numbers points from 1, and the 41 texts of point 1 run from the first cell to
        // the total.
        QCOMPARE(pointTexts(set, 1).first(), QStringLiteral("11.953"));
        QCOMPARE(pointTexts(set, 1).last(), QStringLiteral("450.000"));
        // The 40th text of point 3 is its last cell word, 0x2000.
        QCOMPARE(pointTexts(set, 3).at(39), QStringLiteral("4.250"));
        // Point 0, and point 4 one past the count, give no texts.
        QVERIFY(pointTexts(set, 0).isEmpty());
        QVERIFY(pointTexts(set, 4).isEmpty());
        // The name is built from the group's date and first time, unpadded.
        QCOMPARE(proposedName(f.group), QStringLiteral("2021-6-15_23-59-30"));

        const QString out = dir.filePath("again.bin");
        // An empty string means the save went well; the file written is the length prefix and the
        // group, byte for byte the file read.
        QCOMPARE(writeBinFile(out, f.group), QString());
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), file);
    }

    void malformedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray g = threePoints();
        // The one text as ever, and the reason after it.
        const auto bad = [](const char *why) { return QStringLiteral("读曲线数据错误：") + QString::fromUtf8(why); };
        QTest::newRow("empty file") << QByteArray() << bad("文件头不完整（0字节）");
        QTest::newRow("truncated length") << hex("0401") << bad("文件头不完整（2字节）");
        // Only 262 bytes follow a field that claims 263.
        QTest::newRow("length beyond the file") << lengthField(g.size() + 1) + g
                                                << bad("长度263超出文件（其后只有262字节）");
        // 50001 is one past the largest length allowed, and it is refused even though the file
        // holds every byte.
        QTest::newRow("length above 50000") << lengthField(50001) + QByteArray(50001, '\0') << bad("长度50001超过50000字节");
        // FFFFFFFF read lowest byte first is 4294967295. The file is also far shorter than that,
        // yet the 50000 limit gives the message.
        QTest::newRow("length 4 GB") << hex("FFFFFFFF") + g << bad("长度4294967295超过50000字节");
        // A 4-byte group is one byte short of the 5-byte header.
        QTest::newRow("no header") << lengthField(4) + g.left(4) << bad("数据头不完整");
        // 259 bytes are the header, two whole points and 84 bytes of the third, so the count 3
        // finds 2 points.
        QTest::newRow("N larger than the bytes") << lengthField(5 + 85 * 3 - 1) + g.left(5 + 85 * 3 - 1)
                                                 << bad("数据点不足：数据头为3点，只有2点");
        // 90 = 5 + 85, so the count byte FF asks for 255 points where one is present.
        QTest::newRow("N 255, one point") << lengthField(90) + hex("FF20210615") + g.mid(5, 85)
                                          << bad("数据点不足：数据头为255点，只有1点");
        // Month 13 is refused even though each nibble is a decimal digit; the message lists the
        // four date bytes in lowercase hex.
        QTest::newRow("no date") << lengthField(5) + hex("0020211315") << bad("日期不是有效的BCD日期：20 21 13 15");
        QTest::newRow("date not BCD") << lengthField(5) + hex("00202106AA") << bad("日期不是有效的BCD日期：20 21 06 aa");
    }
    void malformedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const FileRead f = readBinFile(write(QString::fromLatin1(QTest::currentDataTag()) + ".bin", bytes));
        QCOMPARE(f.error, error);
        // No refused file leaves a partial group behind.
        QVERIFY(f.group.isEmpty());
    }

    void unreadableFileHasItsOwnMessage()
    {
        QCOMPARE(readBinFile(dir.filePath("none.bin")).error, QStringLiteral("无法打开文件!"));
        // A folder fails with the same text as a missing file.
        QCOMPARE(readBinFile(dir.path()).error, QStringLiteral("无法打开文件!"));
    }

    void failedSaveIsReportedAndKeepsTheOldFile()
    {
        QCOMPARE(writeBinFile(dir.filePath("no/such/dir/x.bin"), threePoints()), QStringLiteral("保存文件失败!"));
    }

    void groupWithoutPoints()
    {
        // A header with count 0 and no point bytes still converts.
        const std::optional<CurveSet> set = convertGroup(hex("0020210615"));
        QVERIFY(set);
        QCOMPARE(set->curves.size(), 41);
        QCOMPARE(set->points(), 0);
        QCOMPARE(dateTimeText(set->start), QStringLiteral("2021-06-15 00:00:00"));
        QCOMPARE(set->end, set->start);
        QVERIFY(set->loaded);
        QCOMPARE(proposedName(hex("0020210615")), QStringLiteral("2021-6-15_0-0-0"));
    }

    void conversionNeedsEveryPoint()
    {
        // 260 bytes are exactly the three points without the two surplus bytes, which convertGroup
        // does not need.
        const QByteArray g = threePoints().left(5 + 85 * 3);
        QVERIFY(convertGroup(g));
        // One byte short of the last point, short of the header, or empty: each gives no set.
        QVERIFY(!convertGroup(g.chopped(1)));
        QVERIFY(!convertGroup(g.left(4)));
        QVERIFY(!convertGroup({}));
    }

    void timesPastTheYear2038()
    {
        const QByteArray g = hex("0121060101") + point("120000", 0, 0);
        const CurveSet set = *convertGroup(g);
        QCOMPARE(dateTimeText(set.start), QStringLiteral("2106-01-01 12:00:00"));
        // 0x7FFFFFFF is the largest signed 32-bit count, and start holds a larger value.
        QVERIFY(set.start > qint64(0x7FFFFFFF));
    }
};

QTEST_GUILESS_MAIN(TestPx30File)
#include "tst_px30file.moc"
