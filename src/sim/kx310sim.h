#pragma once
#include "sim/simdevice.h"

namespace vlm::sim {

// KX310 temperature and humidity sensor: Modbus input registers 0 (temperature,
// sign-magnitude 0.1 degC) and 1 (humidity, 0.1 %RH), read with function 04.
class Kx310Device : public ModbusSimDevice
{
public:
    Kx310Device(int address, int baud);

    // Stops the drift: the registers hold these raw values until moving() is called.
    void setFixed(quint16 tempRaw, quint16 humRaw);
    void setMoving();
    // Answers with this address byte instead of its own (the CRC stays good); -1 for its own.
    void setReplyAddress(int address);

    // Register contents as the next reply would carry them.
    QList<quint16> registers() const;
    // Leaves unanswered the reads of fewer registers than this (the demo bus puts a V63.1
    // beside a plain KX310 at one address; each answers only its own panel's read).
    void setMinimumRead(int registers);

    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;

protected:
    Kx310Device(const QString &model, int address, int baud, int registerCount);
    // Registers under m_mutex.
    virtual QList<quint16> registersLocked() const;
    void movingValues(double *temperature, double *humidity) const;

    bool m_fixed = false;
    quint16 m_tempRaw = 0;
    quint16 m_humRaw = 0;
    bool m_dewFixed = false;  // V63.1 only
    quint16 m_dewRaw = 0;

private:
    const int m_registerCount;
    int m_replyAddress = -1;
    int m_minimumRead = 1;
    double m_phase = 0;
};

// KX310 with firmware V63.1: register 2 adds the dew point (sign-magnitude, 0.01 degC).
// It answers reads of two registers as well as of three.
class Kx310V63Device : public Kx310Device
{
public:
    Kx310V63Device(int address, int baud);

    using Kx310Device::setFixed;
    void setFixed(quint16 tempRaw, quint16 humRaw, quint16 dewRaw);

    // Magnus formula over water; degC from degC and %RH.
    static double dewPoint(double temperature, double humidity);

protected:
    QList<quint16> registersLocked() const override;
};

}  // namespace vlm::sim
