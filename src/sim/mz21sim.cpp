/*
 * Simulates a Modbus-framed switch-input collector. answer() takes 8-byte frames and returns one
 * of three things: the two input bytes, a write-enable acknowledgement, or the result of an
 * address or baud-rate write. The inputs are either fixed (setInputs() or the "inputs=" option) or
 * move as a Gray-code count over secondsAlive(). All state is read and changed under m_mutex. A
 * write is honoured only in the frame right after the enable frame, and the new value is returned
 * as the reply's deferred action instead of being set at once.
 */
#include "sim/mz21sim.h"

#include <cmath>

namespace vlm::sim {

// The phase shifts each device's count by 37 steps per address byte, so neighbours on one bus show
// different inputs.
Mz21Device::Mz21Device(int address, int baud)
    : ModbusSimDevice(QStringLiteral("mz21"), address, baud), m_phase(37 * (address & 0xFF))
{
}

void Mz21Device::setInputs(quint8 byte3, quint8 byte4)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_byte3 = byte3;
    m_byte4 = byte4;
}

void Mz21Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

QPair<quint8, quint8> Mz21Device::inputs() const
{
    std::lock_guard lock(m_mutex);
    return inputsLocked();
}

bool Mz21Device::isWriteArmed() const { return guarded(m_armed); }

bool Mz21Device::isSupportedBaud(int baud)
{
    return baud == 2400 || baud == 4800 || baud == 9600 || baud == 19200;
}

QPair<quint8, quint8> Mz21Device::inputsLocked() const
{
    if (m_fixed)
        return {m_byte3, m_byte4};
    // A Gray-code count over the 14 inputs: one input changes every two seconds.
    const long long step = std::llround(std::floor(secondsAlive() / 2.0)) + m_phase;
    const unsigned gray = unsigned(step ^ (step >> 1)) & 0x3FFF;
    return {quint8(gray & 0x3F), quint8(gray >> 6)};
}

std::optional<SimReply> Mz21Device::answer(const QByteArray &frame, int lineBaud)
{
    Q_UNUSED(lineBaud);
    if (frame.size() != 8)
        return std::nullopt;
    const uchar *f = reinterpret_cast<const uchar *>(frame.constData());
    const int addr = f[0];
    std::lock_guard lock(m_mutex);
    // The enable covers exactly the frame that follows it.
    const bool armed = m_armed;
    // Cleared before any branch, so any 8-byte frame that reaches answer() uses up the enable,
    // whatever its kind.
    m_armed = false;

    if (f[1] == 0x04 && f[2] == 0x00 && f[3] == 0x02 && f[4] == 0x00 && f[5] == 0x02) {
        const auto in = inputsLocked();
        return SimReply{proto::modbusFrame({addr, 0x04, 0x02, in.first, in.second}), {}};
    }
    // Input registers it does not hold: the Modbus exception "illegal data address".
    if (f[1] == 0x04)
        return SimReply{proto::modbusFrame({addr, 0x84, 0x02}), {}};
    if (f[1] == 0x05 && f[2] == 0x6D && f[3] == 0x2C && f[4] == 0x72 && f[5] == 0x7B) {
        m_armed = true;
        return SimReply{proto::modbusFrame({addr, 0x05, 0x02, 0x00, 0x01}), {}};
    }
    if (f[1] == 0x03 && f[2] == 0x00 && (f[3] == 0x00 || f[3] == 0x01)) {
        const QByteArray refused = proto::modbusFrame({addr, 0x83, 0x01});
        // Both writes are refused unless the frame just before this one was the enable frame.
        if (!armed)
            return SimReply{refused, {}};
        if (f[3] == 0x00) {
            if (f[4] != 0x00)  // an address is one byte
                return SimReply{refused, {}};
            const int newAddress = f[5];
            return SimReply{proto::modbusFrame({addr, 0x03, 0x00, newAddress}),
                            [this, newAddress] { setAddress(newAddress); }};
        }
        // Example: bytes 0x25 0x80 give 9600, which is accepted and echoed; 1200 is refused.
        const int newBaud = f[4] << 8 | f[5];
        if (!isSupportedBaud(newBaud))
            return SimReply{refused, {}};
        return SimReply{proto::modbusFrame({addr, 0x03, 0x01, f[4], f[5]}),
                        [this, newBaud] { setBaud(newBaud); }};
    }
    return std::nullopt;
}

bool Mz21Device::applyOption(const QString &word, QString *error)
{
    if (!word.startsWith(QLatin1String("inputs=")))
        return refuseOption(word, error);
    // Bits 6 and 7 of byte 3 carry no input, but a test may want to see them ignored.
    const std::optional<quint16> w = proto::hexWord(word.mid(7));
    if (!w) {
        if (error)
            *error = QStringLiteral("inputs must be a hex word 0000 to FFFF");
        return false;
    }
    setInputs(quint8(*w >> 8), quint8(*w & 0xFF));
    return true;
}

QStringList Mz21Device::optionWords() const { return {QStringLiteral("inputs=HEX")}; }

}  // namespace vlm::sim
