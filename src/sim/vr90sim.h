#pragma once
#include "sim/sumframesim.h"

#include <array>

namespace vlm::sim {

// VR90 air-conditioner controller: limits on ten channels, run-time counters, the
// changeover time, mode and set temperature of two air conditioners, control methods and
// switches, control location, the fans, alarms and a log of switchings. A value it cannot
// take is answered with status 1 and leaves its setting as it was.
class Vr90Device : public SumFrameSimDevice
{
public:
    Vr90Device(int address, int baud);

    struct LogEntry
    {
        std::array<quint8, 6> on{};   // year - 2000, month, day, hour, minute, second
        std::array<quint8, 6> off{};
        quint8 device = 0;  // 0, 1 air conditioners, 2 fan
    };
    struct Control
    {
        int method = 0;
        int on = 0;
    };

    static constexpr int kDefaultLog = 20;

    int upper(int channel) const;  // the raw value byte
    int lower(int channel) const;
    int runtimeHours(int device) const;
    int changeover() const;
    int mode(int ac) const;         // command - 0x05 of the last mode set, ac 1..2
    int temperature(int ac) const;  // degC
    Control control(int device) const;
    int location() const;
    int fanMask() const;
    bool alarmsRaised() const;
    int logSize() const;
    void setLog(const QList<LogEntry> &entries);
    void fillLog(int count);
    // Answers every setting with status 1 (a controller that will not be set), or not.
    void setRefusing(bool refusing);

    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;

private:
    std::array<int, 10> m_upper{};
    std::array<int, 10> m_lower{};
    std::array<int, 3> m_runtime{};
    int m_changeover = 2;
    std::array<int, 2> m_mode{};
    std::array<int, 2> m_temperature{};
    std::array<Control, 3> m_control{};
    int m_location = 0;
    int m_fan = 0;
    bool m_alarms = true;
    bool m_refusing = false;
    QList<LogEntry> m_log;
};

}  // namespace vlm::sim
