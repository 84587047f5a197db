#pragma once
#include "sim/sumframesim.h"

#include <array>

namespace vlm::sim {

// NV27 multi-probe temperature collector: a channel count, 64 SN slots, probes on its
// one-wire bus (SN first byte 0x28, last byte their CRC-8), temperatures that swing across
// zero, two switch inputs and the calibration of its four PT100 inputs. Automatic
// registrations search the one-wire bus and take about two seconds.
class Nv27Device : public SumFrameSimDevice
{
public:
    Nv27Device(int address, int baud);

    struct Pt100Calibration
    {
        quint8 zero = 0;    // circuit zero reading
        quint8 offset = 0;  // sign in bit 7, tenths below it
        quint16 r1 = 0;     // reference resistor readings
        quint16 r2 = 0;
    };

    // The SN of probe `index` on the bus of a collector at `address`: valid, 0x28 first.
    static QByteArray probeSn(int address, int index);
    // Dallas/Maxim CRC-8 over `bytes`.
    static quint8 crc8(const QByteArray &bytes);

    int channelCount() const;
    void setChannelCount(int count);
    // The collector stores at most this many channels (and echoes what it stored).
    void setMaxChannels(int count);
    // Probes on the one-wire bus; registered slots stay as they are.
    void setAttachedProbes(int count);
    QByteArray slotSn(int channel) const;  // FF..FF when empty
    void setSlotSn(int channel, const QByteArray &sn);
    // Reports this many probes in its count and temperature replies, whatever its channels
    // (a faulty collector); -1 for the channel count.
    void setReportedProbes(int count);
    // Fixed switch byte (bit 0 switch 1, bit 1 switch 2; other values too); -1 for moving.
    void setSwitches(int bits);
    // Fixed raw temperatures: PT100 1..4, then channels 1.. (missing ones read 0).
    void setFixedTemperatures(const QList<quint16> &pt100, const QList<quint16> &probes);
    void setMoving();
    Pt100Calibration calibration(int input) const;
    void setCalibration(int input, const Pt100Calibration &c);
    // How long an automatic registration or a calibration takes.
    void setWorkMs(int ms);

    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;

private:
    int reportedLocked() const;
    quint16 pt100RawLocked(int input) const;
    quint16 channelRawLocked(int channel) const;
    int attachedIndexLocked(const QByteArray &sn) const;

    int m_channels = 8;
    int m_maxChannels = 64;
    int m_reported = -1;
    int m_switches = -1;
    int m_workMs = 2000;
    QList<QByteArray> m_attached;  // SNs on the one-wire bus
    std::array<QByteArray, 64> m_slots;
    std::array<Pt100Calibration, 4> m_calibration;
    bool m_fixed = false;
    QList<quint16> m_fixedPt100;
    QList<quint16> m_fixedProbes;
};

}  // namespace vlm::sim
