#pragma once
#include "sim/simdevice.h"

#include <QDateTime>

namespace vlm::sim {

// FD300 water-leak monitor: two sensing lines (A, B), each normal (0), leaking (1, with
// the leak's distance in centimetres) or broken (2). Scripted episodes come and go on a
// cycle and each one's start is written to the alarm log (40 entries at most; a full log
// takes no more). A running BCD clock, two resistivities, zero calibration (refused on a
// line that is not normal), and a new baud rate that only takes effect at the next power
// cycle. Requests: 8 bytes (functions 03, 04 and the clear-log 06), 10 bytes (06 with a
// count of 1 and the word), 16 bytes (the clock write, 0x10 without a byte count);
// writes are answered by 7 bytes whose bytes 3 and 4 are 0 on success.
class Fd300Device : public ModbusSimDevice
{
public:
    Fd300Device(int address, int baud);

    static constexpr int kLogCapacity = 40;
    static constexpr int kZeroCalWorkMs = 300;

    struct Entry
    {
        QDateTime time;  // to the minute
        int stateB = 0;
        int stateA = 0;
        quint16 position = 0;  // centimetres
    };
    // A channel (0 = A, 1 = B) in `state` from `startS` for `lengthS` seconds of each cycle.
    struct Episode
    {
        double startS = 0;
        double lengthS = 0;
        int channel = 0;
        int state = 1;
        quint16 position = 0;
    };

    // Fixed states (raw bytes, so that values outside 0..2 can be sent) and positions
    // until setScript().
    void setStates(int stateA, int stateB, quint16 positionA = 0, quint16 positionB = 0);
    // Episodes on a cycle of `cycleS` seconds, counted from now; an empty list keeps
    // both lines normal.
    void setScript(const QList<Episode> &episodes, double cycleS);
    static QList<Episode> defaultScript();
    static constexpr double kDefaultCycleS = 90;
    // The states now: A, B.
    QPair<int, int> states() const;

    void setLog(const QList<Entry> &entries);
    // `count` made-up entries (at most 40) a little over half an hour apart: leaks and
    // line breaks on either channel, some on both.
    void fillLog(int count);
    QList<Entry> log() const;
    // The count the device reports; -1 reports its true size.
    void setReportedCount(int count);
    // Leaves log reads that start at entry `index` or later unanswered; -1 for none.
    void setSilentLogFrom(int index);
    // Leaves reads of this register unanswered (a leak position); -1 for none.
    void setSilentRegister(int reg);
    // Answers every write with its refusal (bytes 3 and 4 not 0) and changes nothing.
    void setRefuseWrites(bool refuse);

    QDateTime clock() const;
    void setClock(const QDateTime &time);
    int resistivity(int channel) const;  // 0 = A, 1 = B
    void setResistivity(int channel, int value);
    int zeroCalibrations(int channel) const;
    // The rate the device takes at its next power cycle; 0 when none is waiting.
    int pendingBaud() const;
    void powerCycle() override;

    int frameLength(const uchar *data, int size) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // "log=N" (0..40 made-up entries), "report=N" (the count it reports), "quiet" (no
    // episodes: both lines normal), "refuse" (refuses every write).
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

private:
    // Under m_mutex: logs the episodes that began since the last look.
    void advanceLocked();
    QPair<int, int> statesLocked(double at) const;
    quint16 positionLocked(int channel, double at) const;
    QDateTime clockLocked() const;
    std::optional<SimReply> read(int addr, int reg, int count);
    std::optional<SimReply> readInput(int addr, int reg, int count);
    std::optional<SimReply> writeWord(int addr, int reg, int word);
    std::optional<SimReply> writeClock(int addr, const QByteArray &frame);

    bool m_fixed = false;
    int m_fixedStates[2] = {0, 0};
    quint16 m_fixedPositions[2] = {0, 0};
    QList<Episode> m_script;
    double m_cycleS = kDefaultCycleS;
    double m_scriptStart = 0;  // seconds alive when the script began
    double m_lookedAt = 0;     // seconds alive of the last look
    QList<Entry> m_log;
    int m_reported = -1;
    int m_silentLogFrom = -1;
    int m_silentRegister = -1;
    bool m_refuseWrites = false;
    qint64 m_clockOffsetMs = 0;
    int m_resistivity[2] = {30, 30};
    int m_zeroCals[2] = {0, 0};
    int m_pendingBaud = 0;
};

}  // namespace vlm::sim
