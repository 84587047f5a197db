#pragma once
#include "sim/sumframesim.h"

#include <QDateTime>
#include <array>

namespace vlm::sim {

// PX30 battery test unit: a clock, 50 AD coefficients, live values that move, and
// recorded curve groups, each handed out in chunks of 900 bytes: a repeated 0x08 request
// gets the next chunk, a shorter chunk ends the group (an empty one when the group is a
// whole number of chunks), and the next request starts it again. Its groups at start:
// 60 points from 08:00:00, 5 points across midnight, 127 points (exactly 12 chunks) and
// 255 points; a fifth group is being recorded.
class Px30Device : public SumFrameSimDevice
{
public:
    Px30Device(int address, int baud);

    static constexpr int kChunk = 900;

    // A group's bytes: N, BCD date, N points from `first` every `stepSeconds`, cells
    // swinging around `volts`.
    static QByteArray makeGroup(const QDateTime &first, int points, int stepSeconds, double volts = 12.6);

    void setGroups(const QList<QByteArray> &groups, int recording = 0);
    int groupCount() const;
    int coefficient(int channel) const;
    QDateTime clock() const;
    // Every chunk full, for ever: a unit gone wrong.
    void setEndless(bool endless);
    // The live reply cut to, or padded after its check to, `bytes` (109 as made).
    void setLiveLength(int bytes);
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // Requests of 0x08 seen since the device was made.
    int chunkRequests() const;

    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;

private:
    QByteArray liveData() const;

    std::array<int, 50> m_coefficients{};
    qint64 m_clockOffsetSecs = 0;
    QList<QByteArray> m_groups;
    int m_recording = 1;
    int m_cursorGroup = -1;
    int m_cursor = 0;
    int m_chunkRequests = 0;
    bool m_endless = false;
    int m_liveLength = 109;
};

}  // namespace vlm::sim
