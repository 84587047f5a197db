#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// The two frame checks and the hex-pair conversion shared by every device protocol
// and by the simulator.

// Modbus RTU CRC-16 packed so that the byte sent first is the high byte of the result.
uint16_t CalcCrc16(const uint8_t *bytes, int length);
uint16_t CalcCrc16(const QByteArray &bytes);

// Complement of the 16-bit sum of bytes 1..length-1 (the start byte is not covered).
uint16_t CalcSumCheck(const uint8_t *bytes, int length);
uint16_t CalcSumCheck(const QByteArray &bytes);

// Two characters 0-9/A-F to 0..255; anything else (lower case, wrong length) gives -1.
int HexPairToByte(const QString &text);

namespace vlm {
// Appends CalcCrc16 of the frame, first byte to go out first.
void appendCrc16(QByteArray &frame);
// True when the last two bytes carry the CRC of the bytes before them.
bool crc16Matches(const QByteArray &frame);
void appendSumCheck(QByteArray &frame);
bool sumCheckMatches(const QByteArray &frame);
// "0A" style: two upper-case hex digits.
QByteArray hexByte(int value);
}
