#pragma once
#include "devices/opresult.h"
#include "devices/px30file.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// PX30 battery test unit: checksum frames of type 0x2E. Live values of 40 cells, the
// total voltage, a current, three temperatures and two analog inputs; AD coefficients;
// its clock; recorded curve groups, read in chunks of 900 bytes. Only the live reply's
// check is judged; the other replies by their length (and byte 7 where it says done).
namespace vlm::px30 {

constexpr quint8 FrameType = 0x2E;

enum Command : quint8 {
    Live = 0x00,
    SetAd = 0x02,
    ReadAd = 0x03,
    SetClock = 0x04,
    QueryGroups = 0x07,
    ReadGroup = 0x08,
    GroupDate = 0x09,
    ClearGroups = 0x0B,
};

constexpr int ChunkSize = 900;    // a full chunk; a shorter one ends the group
constexpr int LiveLength = 109;
constexpr int LiveMost = 200;     // more queued than this is no live reply
constexpr int Channels = 50;      // AD channels 0..49
constexpr int AdLeast = 900, AdMost = 1100;
constexpr int LiveRows = 47;

QByteArray request(long long address, quint8 command, const QByteArray &data = {});
// The 7 BCD bytes of a time: century, year in century, month, day, hour, minute, second.
QByteArray clockData(const QDateTime &time);

// List 1's row labels (47) and list 2's (41).
QStringList liveLabels();
QStringList pointLabels();
// The value keys of the live values, in list 1's order: v1..v40, total, current, t1..t3, a1, a2.
QStringList liveKeys();
// A live reply's values as the list shows them; Vr and Ir the ranges typed.
Values decodeLive(const QByteArray &reply, long long vr, long long ir);

QString addressRefusal(long long address);
QString channelRefusal(long long channel);
QString adRefusal(long long value);

OpResult setClock(ComPort &port, long long address, const QDateTime &time);
// "共%d条曲线,%d条在画"; values total, recording and completed (total - recording).
OpResult queryGroups(ComPort &port, long long address);
OpResult clearGroups(ComPort &port, long long address);
OpResult readAd(ComPort &port, long long address, long long channel);
OpResult setAd(ComPort &port, long long address, long long channel, long long value);
OpResult acquire(ComPort &port, long long address, long long vr, long long ir);
// The date of group g, "%Y-%m-%d %H:%M:%S", in value "date".
OpResult groupDate(ComPort &port, long long address, long long group);

// The bytes of one group as its chunks arrive. Each chunk is one 0x08 exchange (the same
// request each time); the unit answers the next chunk. A chunk that would pass the group
// buffer's limit ends the read, so a unit that never stops sending full chunks cannot
// fill memory or hold the line for ever.
class GroupTransfer
{
public:
    enum class State { Reading, Done, Failed };
    // One chunk: good while more follow or the last one came, failed with "读数据失败"
    // (short header or chunk) or an empty text (too long a chunk, the limit passed).
    OpResult next(ComPort &port, long long address, long long group);
    State state() const { return m_state; }
    const QByteArray &bytes() const { return m_bytes; }
    // Bytes the group will have, from its point count; 0 before the first chunk.
    int expected() const;

private:
    QByteArray m_bytes;
    State m_state = State::Reading;
};

// The whole read of group g as the panel does it: query, check the number, the chunks,
// the conversion, the date. Values points and date; the group bytes in `group`. Stopped
// through `job` between chunks, it fails with the value bytes (read so far).
OpResult readGroup(ComPort &port, long long address, long long group, QByteArray *bytes, const JobControl &job = {});

// Texts of the group read's refusals.
QString stopAcquisitionText();  // "请先停止连续采集"

// The command line's "px30".
const ModelEntry &model();

}  // namespace vlm::px30
