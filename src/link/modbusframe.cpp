/*
 * Builds Modbus-style frames: modbusRequest splits register and value high byte first, and
 * crcFrame masks each byte and appends the CRC.
 */
#include "link/modbusframe.h"

#include "link/checks.h"

namespace vlm {

QByteArray modbusRequest(long long address, int function, int reg, int value)
{
    return crcFrame({int(address & 0xFF), function, reg >> 8, reg, value >> 8, value});
}

QByteArray crcFrame(std::initializer_list<int> bytes)
{
    QByteArray f;
    f.reserve(int(bytes.size()) + 2);
    for (int b : bytes)
        f.append(char(b & 0xFF));
    appendCrc16(f);
    return f;
}

}  // namespace vlm
