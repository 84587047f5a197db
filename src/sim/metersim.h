#pragma once
#include "sim/simdevice.h"

#include <QMap>

namespace vlm::sim {

// Where a meter keeps its settings; -1 where the model has no such register.
struct MeterMap
{
    int measureCount = 0;   // function 04 from register 0
    int addressReg = -1;    // function 06; function 03 of one word is the search's probe
    int baudReg = -1;
    int ctReg = -1;
    int clearCyclesReg = -1;
    int clearEnergyReg = -1;
    int passwordReg = -1;
    int lockReg = -1;       // 0 locks, 1 unlocks
    int calibrateReg = -1;  // function 0x41 with 0xAA55
};

// A meter of Modbus registers: 8-byte requests (function 03, 04, 06 and the calibration
// function 0x41), 7-byte write acknowledgements (address, function, 2, the word written).
// It keeps its CT ratio, energy cycle values, version, password, lock state and energies
// that grow with time; the energy counters wrap above 65535 and each wrap raises the
// cycle value. The models differ in their register map and their measurements.
class MeterSimDevice : public ModbusSimDevice
{
public:
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // The measurement words of the next read.
    QList<quint16> measurements() const;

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
    MeterSimDevice(const QString &model, int address, int baud, const MeterMap &map);

    // Under m_mutex: the measurement words of a moving meter.
    virtual QList<quint16> movingLocked() const = 0;
    // Under m_mutex: a function-03 read other than the probe; nullopt: no answer.
    virtual std::optional<QList<quint16>> holdingLocked(int address, int reg, int count) const = 0;
    virtual void clearEnergyLocked();
    virtual void clearCyclesLocked();
    // Three phases as the three-phase meters lay them out: per phase voltage, current,
    // (a spare word for B and C), power factor, active and reactive power; the spare of B
    // carries the frequency's twin and that of C `cSpare`; then the two energies.
    QList<quint16> threePhaseLocked(quint16 cSpare) const;
    // 16-bit register of a value, clamped.
    static quint16 reg16(double v);
    double wave(double periodS) const;  // -1..1, each meter at its own phase

    const MeterMap m_map;
    const double m_phase;

    // Under m_mutex: the energies grown to now.
    virtual void growLocked();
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

private:
    QList<quint16> movingLocked() const override;
    std::optional<QList<quint16>> holdingLocked(int address, int reg, int count) const override;
};

// EM45 and EM45B three-phase meters: twenty measurement registers, settings from 0x0028.
// The EM45B clears its energy at 0x0032 and answers its version at 0x0030; the EM45
// clears at 0x0030 and keeps its password at 0x0032.
class Em45Device : public MeterSimDevice
{
public:
    Em45Device(int address, int baud, bool b);

private:
    QList<quint16> movingLocked() const override;
    std::optional<QList<quint16>> holdingLocked(int address, int reg, int count) const override;
    const bool m_b;
};

// EM72 three-phase meter: twenty-one measurement registers (the last its temperature in
// sign and magnitude, 0.01 degrees), settings from 0x002A; a read of three words at 0x002E
// gives CT ratio, cycle values and version.
class Em72Device : public MeterSimDevice
{
public:
    Em72Device(int address, int baud);

private:
    QList<quint16> movingLocked() const override;
    std::optional<QList<quint16>> holdingLocked(int address, int reg, int count) const override;
};

// EM60 eight-channel meter: eight currents, the input voltage and eight energies from
// 0x0000, settings from 0x0022, a cycle byte per channel in 0x0026..0x0029. Each channel's
// energy register (0.1 kWh) wraps and raises that channel's cycle value.
class Em60Device : public MeterSimDevice
{
public:
    Em60Device(int address, int baud);
    QList<int> channelCycles() const;
    void setChannelCycles(const QList<int> &cycles);
    QList<qint64> channelEnergies() const;  // 0.1 kWh

private:
    QList<quint16> movingLocked() const override;
    std::optional<QList<quint16>> holdingLocked(int address, int reg, int count) const override;
    void growLocked() override;
    void clearEnergyLocked() override;
    void clearCyclesLocked() override;

    double m_channels[8] = {};
    int m_channelCycles[8] = {};
};

}  // namespace vlm::sim
