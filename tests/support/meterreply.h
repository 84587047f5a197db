#pragma once
#include "link/checks.h"

#include <QByteArray>
#include <QList>

// A meter's function-04 reply of `count` words from `address`: `words` first, zeros after,
// with its CRC.
inline QByteArray wordsReply(int address, int count, const QList<quint16> &words)
{
    QByteArray r;
    r.append(char(address)).append(char(0x04)).append(char(2 * count));
    for (int i = 0; i < count; ++i) {
        const quint16 w = words.value(i);
        r.append(char(w >> 8)).append(char(w & 0xFF));
    }
    vlm::appendCrc16(r);
    return r;
}
