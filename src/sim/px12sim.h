#pragma once
#include "sim/sumframesim.h"

namespace vlm::sim {

// PX12 battery monitor on one battery: a voltage near 13 V and a temperature that drift,
// the remaining capacity, its correction value and its FULL and STOP voltages. Short
// checksum frames of type 0x2F; each command takes only its own data length (so a VR90
// frame on the same line is never taken for one). Settings are answered with 0xFF.
class Px12Device : public SumFrameSimDevice
{
public:
    Px12Device(int address, int baud);

    // Holds the battery words (mV, sign and magnitude in 0.1 degC) until setMoving().
    void setFixed(quint16 millivolts, quint16 temperatureWord);
    void setMoving();
    void setCapacity(int percent);
    int capacity() const;
    int correction() const;
    int full() const;
    int stop() const;
    // Answers every setting with status 0x00 (a unit that will not be set), or not.
    void setRefusing(bool refusing);
    // Leaves the capacity read (0x08) unanswered while it answers the rest, or not.
    void setCapacitySilent(bool silent);

    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;

private:
    QByteArray batteryWords(int self) const;  // under m_mutex

    bool m_fixed = false;
    quint16 m_millivolts = 0;
    quint16 m_temperatureWord = 0;
    int m_capacity = 0;
    int m_correction = 1000;
    int m_full = 14400;
    int m_stop = 10800;
    bool m_refusing = false;
    bool m_capacitySilent = false;
};

}  // namespace vlm::sim
