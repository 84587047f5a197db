#pragma once
#include <QString>

// Numbers as they are typed and as they go on the wire: exact decimals and packed BCD.
namespace vlm {

// A typed decimal taken exactly, in units of 10^-places: "0.53" is 53 hundredths, never
// 52 as a float would have it. Read as the C library reads numbers (leading blanks, a
// sign, digits, a point, digits; the rest ignored, no digits at all reads 0); digits
// beyond `places` are cut toward zero.
struct ExactDecimal
{
    long long scaled = 0;   // the value in units, cut toward zero; saturates
    bool negative = false;  // the value is below zero, even when `scaled` was cut to 0
    bool cut = false;       // non-zero digits beyond `places` were dropped
};
ExactDecimal exactDecimal(const QString &text, int places);

// True when the typed value lies within [min, max] given in units of 10^-places (a value
// cut down onto a bound from beyond it is outside: 1.201 exceeds 1.20).
bool withinScaled(const ExactDecimal &d, long long min, long long max);

// Packed BCD of 0..99 (45 -> 0x45); the low two decimal digits of larger values.
quint8 toBcd(int value);
// 0x45 -> 45. Nibbles above 9 are taken at face value (0x1A -> 20).
int fromBcd(quint8 bcd);
// True when both nibbles are decimal digits.
bool isBcd(quint8 bcd);

}  // namespace vlm
