#pragma once
#include "sim/simdevice.h"

#include <QMap>

namespace vlm::sim {

// A meter of Modbus registers: 8-byte requests (function 03, 04, 06 and the calibration
// function 0x41), 7-byte write acknowledgements (address, function, 2, the word written).
// It keeps its CT ratio, energy cycle values, version, password, lock state and energies
// that grow with time; the energy counters wrap above 65535 and each wrap raises the
// cycle value. The models differ in their register map.
class MeterSimDevice : public ModbusSimDevice
{
public:
    int ctRatio() const;
    void setCtRatio(int ct);
    QPair<int, int> cycles() const;  // active, reactive
    void setCycles(int active, int reactive);
    // Total energies (kWh, kvarh); the registers carry them modulo 65536.
    QPair<qint64, qint64> energies() const;
    void setEnergies(qint64 active, qint64 reactive);
    void setVersion(int major, int minor);
    int password() const;
    void setPassword(int password);
    bool locked() const;
    void setLocked(bool locked);
    int calibrations() const;  // how many calibrations were asked
    void setCalibrationDelayMs(int ms);
    // Measurement registers fixed to `words` (missing ones read 0) until setMoving().
    void setMeasurements(const QList<quint16> &words);
    void setMoving();

    // "locked", "caldelay=MS".
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    MeterSimDevice(const QString &model, int address, int baud);

    // Under m_mutex: the energies grown to now.
    void growLocked();
    // An acknowledgement of a write of `value` with `function`.
    static SimReply ack(int address, int function, int value, std::function<void()> after = {});
    // The measurement words as the next read carries them (fixed or moving), under m_mutex.
    QList<quint16> measurementsLocked(const std::function<QList<quint16>()> &moving) const;

    int m_ct = 5;
    int m_activeCycle = 0;
    int m_reactiveCycle = 0;
    double m_active = 0;  // kWh, grows
    double m_reactive = 0;
    double m_grownAt = 0;  // seconds alive when last grown
    int m_major = 1;
    int m_minor = 0;
    int m_password = 0;
    bool m_locked = false;
    int m_calibrations = 0;
    int m_calibrationDelayMs = 0;
    bool m_fixed = false;
    QList<quint16> m_fixedWords;
};

// EM20 single-phase meter: eleven measurement registers from 0x0000, settings from 0x0016.
class Em20Device : public MeterSimDevice
{
public:
    Em20Device(int address, int baud);
    // The eleven measurement words of the next read.
    QList<quint16> measurements() const;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;

private:
    QList<quint16> movingLocked() const;
    const double m_phase;
};

}  // namespace vlm::sim
