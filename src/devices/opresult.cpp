/*
 * Shared helpers declared alongside OpResult: decimal parsing in the C library's manner with
 * saturation, decoding of sign-and-magnitude words, the pause of JobControl that a stop request
 * can cut short, and the translated message for a stopped job.
 */
#include "devices/opresult.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace vlm {

long long decimalValue(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'
                     || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    constexpr long long cap = std::numeric_limits<int>::max();
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // The value saturates at the int maximum, not the long long one, and the remaining digits
        // are skipped. So "99999999999" gives 2147483647, or its negation after a leading minus.
        if (value > cap) {
            value = cap;
            while (i < n && text[i] >= '0' && text[i] <= '9')
                ++i;
            break;
        }
    }
    return negative ? -value : value;
}

double signMagnitude(quint16 raw, double unit)
{
    // Negate the integer magnitude: 0x8000 must read 0.0, not -0.0.
    return raw < 0x8000 ? raw * unit : double(-int(raw - 0x8000)) * unit;
}

bool JobControl::pause(int ms) const
{
    QElapsedTimer t;
    t.start();
    // left is recomputed from the timer after each slice, so oversleeping never lengthens the
    // total. An ms of zero or less sleeps not at all and only reports whether a stop was already
    // asked for.
    for (qint64 left = ms; left > 0; left = ms - t.elapsed()) {
        if (stopped())
            return false;
        // Short slices: an interrupted download should not sit out a long pause.
        QThread::msleep(ulong(std::min<qint64>(left, 20)));
    }
    return !stopped();
}

QString stoppedMessage() { return QCoreApplication::translate("Jobs", "已中断"); }

}  // namespace vlm
