// Typed decimals taken exactly, and packed BCD, at their edges.
#include "link/numbers.h"

#include <QTest>

using namespace vlm;

// ExactDecimal holds the value scaled by 10^places as an integer truncated toward zero. It also
// carries a sign flag and a cut flag that is set when nonzero digits were dropped.
class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    void exact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("places");
        QTest::addColumn<qlonglong>("scaled");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("cut");
        // Digits are taken from the text as written, so 0.53 at two places is exactly 53.
        QTest::newRow("0.53 is 53, not 52") << "0.53" << 2 << 53LL << false << false;
        QTest::newRow("-0.53") << "-0.53" << 2 << -53LL << true << false;
        QTest::newRow("0.29 is 29, not 28") << "0.29" << 2 << 29LL << false << false;
        QTest::newRow("1.2") << "1.2" << 2 << 120LL << false << false;
        QTest::newRow("-0.05") << "-0.05" << 2 << -5LL << true << false;
        QTest::newRow("digits beyond cut toward zero") << "-1.239" << 2 << -123LL << true << true;
        // 2.05 at one place keeps 20 and drops the 5, so cut is set. 2.000 drops only zeros and is
        // not cut.
        QTest::newRow("2.05 in tenths") << "2.05" << 1 << 20LL << false << true;
        QTest::newRow("trailing zeros are not cut") << "2.000" << 1 << 20LL << false << false;
        // -0.001 at two places scales to 0 yet keeps negative set, so a value just below zero is
        // told apart from zero. -0.00 has no nonzero digit and is not negative.
        QTest::newRow("negative below one unit") << "-0.001" << 2 << 0LL << true << true;
        QTest::newRow("minus zero is zero") << "-0.00" << 2 << 0LL << false << false;
        QTest::newRow("point first") << ".5" << 1 << 5LL << false << false;
        QTest::newRow("point last") << "3." << 1 << 30LL << false << false;
        QTest::newRow("plus sign, blanks") << "  +1.5" << 2 << 150LL << false << false;
        QTest::newRow("rest ignored") << "1.5abc" << 1 << 15LL << false << false;
        QTest::newRow("no digits") << "abc" << 2 << 0LL << false << false;
        QTest::newRow("empty") << "" << 2 << 0LL << false << false;
        QTest::newRow("whole number") << "12" << 0 << 12LL << false << false;
        // Magnitudes past 2147483647 stop there, and the negative side stops at -2147483647. The
        // .5 fits in two places, so cut stays false.
        QTest::newRow("huge saturates") << "99999999999999999999.5" << 2 << 2147483647LL << false << false;
        QTest::newRow("huge negative") << "-99999999999999999999" << 1 << -2147483647LL << true << false;
    }
    void exact()
    {
        QFETCH(QString, text);
        QFETCH(int, places);
        QFETCH(qlonglong, scaled);
        QFETCH(bool, negative);
        QFETCH(bool, cut);
        const ExactDecimal d = exactDecimal(text, places);
        QCOMPARE(d.scaled, scaled);
        QCOMPARE(d.negative, negative);
        QCOMPARE(d.cut, cut);
    }

    // A range in hundredths: a value cut down onto a bound from beyond it stays outside.
    void within_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inside");
        QTest::newRow("upper bound") << "1.2" << true;
        QTest::newRow("lower bound") << "-1.20" << true;
        // 1.201 scales to 120, equal to the bound, but with cut set it counts as beyond 120. 1.199
        // scales to 119 and stays inside.
        QTest::newRow("just above") << "1.201" << false;
        QTest::newRow("just below") << "-1.2001" << false;
        QTest::newRow("far above") << "1.3" << false;
        QTest::newRow("inside, cut") << "1.199" << true;
        // -0.001 gives 0 with negative and cut set; 0 lies well within -120 to 120, so it is
        // inside.
        QTest::newRow("tiny negative") << "-0.001" << true;
    }
    void within()
    {
        QFETCH(QString, text);
        QFETCH(bool, inside);
        QCOMPARE(withinScaled(exactDecimal(text, 2), -120, 120), inside);
    }

    void bcd()
    {
        QCOMPARE(int(toBcd(0)), 0x00);
        QCOMPARE(int(toBcd(9)), 0x09);
        QCOMPARE(int(toBcd(24)), 0x24);
        QCOMPARE(int(toBcd(99)), 0x99);
        // toBcd keeps only the last two decimal digits: 2024 becomes 24, packed as 0x24.
        QCOMPARE(int(toBcd(2024)), 0x24);
        QCOMPARE(fromBcd(0x59), 59);
        QCOMPARE(fromBcd(0x00), 0);
        // fromBcd does not reject a nibble above 9: 0x1A gives 1*10 + 10 = 20, and isBcd is what
        // tells such a byte apart.
        QCOMPARE(fromBcd(0x1A), 20);
        QVERIFY(isBcd(0x99));
        QVERIFY(!isBcd(0x1A));
        // isBcd fails when either the high or the low nibble is above 9.
        QVERIFY(!isBcd(0xA1));
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
