#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A PX30 curve group as the unit sends it and as a ".bin" file keeps it:
//   N (points), BCD century, year, month, day, then N points of 85 bytes:
//   BCD hour, minute, second and 41 big-endian words (40 cells, the total voltage).
// The file is a 4-byte little-endian length, then the group bytes exactly as received
// (bytes after the points included). Times are the recorded wall-clock times taken as
// they stand, without a time zone, in 64-bit seconds.
namespace vlm::px30 {

constexpr int GroupLimit = 50000;  // the group buffer; nothing longer is read or opened
constexpr int GroupHeader = 5;
constexpr int PointSize = 85;
constexpr int Cells = 40;
constexpr int Words = 41;  // the cells and the total voltage

struct Curve
{
    QList<qint64> times;  // seconds, naive wall-clock time
    QList<float> values;  // volts
};

struct CurveSet
{
    QList<Curve> curves;  // 41 once loaded: cells 1..40, then the total voltage
    qint64 start = 0;
    qint64 end = 0;
    bool loaded = false;
    int points() const { return curves.isEmpty() ? 0 : int(curves.first().times.size()); }
};

int bcd(quint8 b);
// Naive wall-clock time <-> seconds; "%Y-%m-%d %H:%M:%S" and "%H:%M:%S" texts.
qint64 secondsOf(int year, int month, int day, int hour, int minute, int second);
QString dateTimeText(qint64 seconds);
QString timeText(qint64 seconds);

// Point count of a group buffer, or -1 when it has no header.
int pointCount(const QByteArray &group);
// The group's date "%d-%d-%d" and the save dialog's proposed name "%d-%d-%d_%d-%d-%d".
QString groupDateText(const QByteArray &group);
QString proposedName(const QByteArray &group);

// Why a group cannot be drawn (its header cut short, fewer bytes than its points need, a
// date that is no date), or empty.
QString groupFault(const QByteArray &group);
// The curve set of a group; nothing when groupFault() finds a fault.
std::optional<CurveSet> convertGroup(const QByteArray &group);
// Values of point p (1-based) of the 41 curves in "%.03f"; empty when p is out of range.
QStringList pointTexts(const CurveSet &set, long long p);
// Why point p cannot be shown: "错误点数" beyond the last point, "错误值" below 1; or empty.
QString pointRefusal(const CurveSet &set, long long p);

struct FileRead
{
    QByteArray group;  // the L bytes after the length, surplus included
    QString error;     // empty when good
    bool ok() const { return error.isEmpty(); }
};
// Reads and checks a data file: a length above the limit or beyond the file, a header
// that is cut short, points missing or a date that is no date are refused with
// "读曲线数据错误" and the reason after it.
FileRead readBinFile(const QString &path);
// The file bytes of a group.
QByteArray binBytes(const QByteArray &group);
// Writes `path` whole or not at all; the failure text, or empty.
QString writeBinFile(const QString &path, const QByteArray &group);

QString groupErrorText();      // "读曲线数据错误"
QString openFailedText();      // the file cannot be read at all
QString saveFailedText();

}  // namespace vlm::px30
