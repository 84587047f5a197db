/*
 * Reads typed decimals into exact scaled integers and converts packed BCD; withinScaled checks a
 * parsed value against bounds given in the same units.
 */
#include "link/numbers.h"

#include <limits>

namespace vlm {

ExactDecimal exactDecimal(const QString &text, int places)
{
    ExactDecimal d;
    int i = 0;
    const int n = int(text.size());
    while (i < n
           && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v'
               || text[i] == '\f'))
        ++i;
    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        minus = text[i++] == '-';
    // Digits stop accumulating once the value exceeds the int maximum, so the long long cannot
    // overflow; the result is clamped to that maximum after parsing.
    constexpr long long cap = std::numeric_limits<int>::max();
    long long value = 0;
    bool nonZero = false;
    const auto isDigit = [&](int k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    const auto add = [&](int digit) {
        if (value <= cap)
            value = value * 10 + digit;
    };
    for (; isDigit(i); ++i) {
        nonZero = nonZero || text[i] != '0';
        add(text[i].unicode() - '0');
    }
    int fraction = 0;
    if (i < n && text[i] == '.') {
        for (++i; isDigit(i); ++i) {
            const int digit = text[i].unicode() - '0';
            nonZero = nonZero || digit != 0;
            if (fraction < places) {
                add(digit);
                ++fraction;
            } else if (digit != 0) {
                // Extra digits are dropped toward zero; only non-zero ones mark the value as cut,
                // so "1.200" at two places stays exact.
                d.cut = true;
            }
        }
    }
    // Pads missing fraction digits: "1.2" at two places gives 1, then 12, then 120.
    for (; fraction < places; ++fraction)
        add(0);
    value = std::min(value, cap);
    // "-0" reads as not negative, but "-0.001" at two places reports negative with scaled 0, since
    // a non-zero digit was seen.
    d.negative = minus && nonZero;
    d.scaled = minus ? -value : value;
    return d;
}

bool withinScaled(const ExactDecimal &d, long long min, long long max)
{
    if (d.scaled < min || d.scaled > max)
        return false;
    // On a bound with digits cut off: the typed value lies beyond it.
    if (d.cut && ((d.negative && d.scaled == min) || (!d.negative && d.scaled == max)))
        return false;
    return true;
}

quint8 toBcd(int value)
{
    // Adding 100 before the second modulo maps negative input into 0..99: -3 gives 97, then 0x97.
    const int v = ((value % 100) + 100) % 100;
    return quint8((v / 10) << 4 | (v % 10));
}

int fromBcd(quint8 bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

bool isBcd(quint8 bcd) { return (bcd >> 4) <= 9 && (bcd & 0x0F) <= 9; }

}  // namespace vlm
