#pragma once
#include <QByteArray>
#include <initializer_list>

namespace vlm {

// A request of the Modbus form: address (its low byte), function, a 16-bit register and a
// 16-bit value or count, high bytes first, then the CRC.
QByteArray modbusRequest(long long address, int function, int reg, int value);

// Any frame of the Modbus family from its bytes before the CRC (each taken as its low
// byte), with the CRC appended.
QByteArray crcFrame(std::initializer_list<int> bytes);

}  // namespace vlm
