#pragma once
#include "sim/simdevice.h"

#include <QDateTime>

namespace vlm::sim {

// KX315 temperature, humidity and dew-point sensor: Modbus RTU with a clock (set with a
// function 0x10 write that has no byte-count byte) and two logs, measurement records to
// the second and hourly averages. Values are two's complement and cross zero.
class Kx315Device : public ModbusSimDevice
{
public:
    Kx315Device(int address, int baud);

    // One log entry; an average's minutes and seconds are not kept.
    struct Record
    {
        QDateTime time;
        quint16 temperature = 0;  // raw: two's complement, 0.1 degC
        quint16 humidity = 0;     // raw: 0.1 %RH
    };
    enum class Log {
        Records,
        Averages
    };

    // Input registers 0..2 fixed (raw) until setMoving().
    void setValues(quint16 temperature, quint16 humidity, quint16 dewPoint);
    void setMoving();
    QList<quint16> values() const;

    void setLog(Log log, const QList<Record> &records);
    // `count` made-up entries: a minute (records) or an hour (averages) apart, temperatures
    // crossing zero.
    void fillLog(Log log, int count);
    QList<Record> log(Log log) const;
    // The count the sensor reports for a log; -1 reports its true size.
    void setReportedCount(Log log, int count);
    // Leaves the request for entry `index` of either log unanswered; -1 for none.
    void setSilentRecord(int index);

    // Locked: register writes are refused (exception 04) and the clock keeps its time.
    void setLocked(bool locked);

    QDateTime clock() const;
    void setClock(const QDateTime &time);

    int frameLength(const uchar *data, int size) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // "records=N", "averages=N": logs of N made-up entries.
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

private:
    QList<quint16> valuesLocked() const;
    QList<Record> &logLocked(Log log) { return log == Log::Records ? m_records : m_averages; }

    bool m_fixed = false;
    QList<quint16> m_fixedValues;
    QList<Record> m_records;
    QList<Record> m_averages;
    int m_reported[2] = {-1, -1};
    int m_silentRecord = -1;
    bool m_locked = false;
    qint64 m_clockOffsetSecs = 0;
    const double m_phase;
};

}  // namespace vlm::sim
