#pragma once
#include "link/exchange.h"

#include <QByteArray>

// The devices' own checksum frame, in its long form
//   0x14, type, 0x00, address, command, length (16 bits, high byte first), data, check
// and the short form of the battery monitor
//   0x14, 0x2F, address, command, count (one byte), data, check.
// The check is CalcSumCheck over every byte after the start byte, high byte first.
namespace vlm::sumframe {

constexpr quint8 Start = 0x14;
constexpr int LongOverhead = 9;   // header 7, check 2
constexpr int ShortOverhead = 7;  // header 5, check 2
constexpr int MaxLongData = 0xFFFF;
constexpr int MaxShortData = 0xFF;

// A long-form request to the address's low byte. Data beyond MaxLongData is not sent.
QByteArray request(quint8 type, long long address, quint8 command, const QByteArray &data = {});
// The length of a long-form frame carrying `dataLength` bytes.
constexpr int frameLength(int dataLength) { return LongOverhead + dataLength; }

// A long-form reply to `command` from the address's low byte: start and type bytes,
// address, command, and a length field that fits the reply's own length.
ReplyMatch replyTo(quint8 type, long long address, quint8 command);
// For a device whose reply header is not examined: what the traffic monitor says of a
// header other than replyTo's ("header ..., expected ..."), empty for the usual one.
std::function<QString(const QByteArray &reply)> headerRemark(quint8 type, long long address, quint8 command);
// The same for a short-form reply (shortReplyTo's).
std::function<QString(const QByteArray &reply)> shortHeaderRemark(long long address, quint8 command);

// The data of a long-form frame (bytes 7 to the check); empty when the frame is too short.
QByteArray data(const QByteArray &frame);
// The data byte at `index` (0 = the first one after the length), or -1 outside the frame.
int dataByte(const QByteArray &frame, int index);
// The 16-bit word at data `index`, high byte first, or -1 outside the frame.
int dataWord(const QByteArray &frame, int index);

// The short form (0x14 0x2F) to the address's low byte. Data beyond MaxShortData is not sent.
QByteArray shortRequest(long long address, quint8 command, const QByteArray &data = {});
// A short-form reply: start, 0x2F, address, command, and a count that fits the length.
ReplyMatch shortReplyTo(long long address, quint8 command);

}  // namespace vlm::sumframe
