#pragma once
#include "sim/simdevice.h"

namespace vlm::sim {

// MZ21 switch-input collector: 14 inputs read as two bytes, address and baud rate
// written after a write-enable frame, all in 8-byte Modbus-framed requests.
class Mz21Device : public ModbusSimDevice
{
public:
    Mz21Device(int address, int baud);

    // Fixes the two input bytes (reply bytes 3 and 4) until setMoving() is called.
    void setInputs(quint8 byte3, quint8 byte4);
    void setMoving();
    // The input bytes the next read would return.
    QPair<quint8, quint8> inputs() const;
    // True after a write-enable frame until the next frame addressed to the device.
    bool isWriteArmed() const;

    static bool isSupportedBaud(int baud);

    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // "inputs=HEX": the two input bytes fixed, reply byte 3 (B1..B6 in bits 0..5) high,
    // byte 4 (L0..L7) low, as the reply shows them.
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

private:
    QPair<quint8, quint8> inputsLocked() const;

    bool m_fixed = false;
    quint8 m_byte3 = 0;
    quint8 m_byte4 = 0;
    bool m_armed = false;
    const int m_phase;
};

}  // namespace vlm::sim
