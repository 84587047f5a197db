#pragma once
#include "sim/simdevice.h"

namespace vlm::sim {

// KX360 fire-alarm sensor: command codes 0x01 to 0x0B in Modbus framing (the alarm write
// is 10 bytes). It keeps its two offsets and its alarm limits, applies the offsets to what
// it measures, and derives its alarm state from the limits unless a state is forced.
class Kx360Device : public ModbusSimDevice
{
public:
    Kx360Device(int address, int baud);

    struct Alarm
    {
        quint8 tempUpper = 60;  // degC
        quint8 tempLower = 0;
        quint8 humUpper = 90;  // %RH
        quint8 humLower = 10;
        quint8 rate = 20;  // tenths of a degC per minute
    };
    void setAlarm(const Alarm &alarm);
    Alarm alarm() const;
    // The offset bytes as written: sign-and-magnitude hundredths (temperature), tenths (humidity).
    void setOffsets(quint8 temperature, quint8 humidity);
    quint8 tempOffset() const;
    quint8 humOffset() const;

    // Registers 1..4 fixed (initial, current, difference, humidity, 0.1 units, unsigned; the
    // offsets are not applied) until setMoving(). Moving, the difference is the rise of the
    // last minute, 0 while the temperature falls: the register has no sign.
    void setMeasurements(quint16 initial, quint16 current, quint16 difference, quint16 humidity);
    void setMoving();
    // Where the moving temperature stands in its five-minute swing, in seconds from now.
    void setSwingAt(double seconds);
    // The state byte forced to `state` (any 0..255); -1 derives it from the limits again.
    void forceState(int state);
    // Locked: every write is answered with what the device keeps, and nothing changes.
    void setLocked(bool locked);
    // Registers 0..4 as the next reply would carry them.
    QList<quint16> registers() const;

    // 0 normal, 1 rise rate exceeded, 2 above the upper limit, 3 fire (both).
    static int derivedState(double current, double difference, const Alarm &alarm);
    static int rateIndex(int baud);  // -1 for a rate it does not have

    int frameLength(const uchar *data, int size) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // "state=N": the state byte forced.
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

private:
    QList<quint16> registersLocked() const;
    double movingTemperature(double secondsAgo) const;

    Alarm m_alarm;
    quint8 m_tempOffset = 0;
    quint8 m_humOffset = 0;
    bool m_fixed = false;
    QList<quint16> m_fixedRegs;
    int m_forcedState = -1;
    bool m_locked = false;
    double m_initial = 0;
    double m_phase;
};

}  // namespace vlm::sim
