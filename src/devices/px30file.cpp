/*
 * Turns PX30 group bytes (a point count, a BCD date, then points of a BCD time and 41 big-endian
 * words) into curve sets of seconds and volts, and reads and writes the length-prefixed file form
 * of a group. groupFault is the gate: convertGroup and readBinFile refuse whatever it refuses, so
 * the code after it may index all n points without further bounds checks. Times sit on a UTC frame
 * only to count seconds.
 */
#include "devices/px30file.h"

#include "devices/safefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace vlm::px30 {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Px30)
};

quint8 at(const QByteArray &b, qsizetype i) { return quint8(b[i]); }

// Seconds of the day of a point's BCD time.
int timeOfDay(const QByteArray &g, qsizetype at0)
{
    // Hour, minute and second bytes, e.g. 0x23 0x59 0x30 gives 23*3600 + 59*60 + 30 = 86370.
    return bcd(at(g, at0)) * 3600 + bcd(at(g, at0 + 1)) * 60 + bcd(at(g, at0 + 2));
}

// The century byte times 100 plus the year byte, both BCD.
int groupYear(const QByteArray &g) { return bcd(at(g, 1)) * 100 + bcd(at(g, 2)); }
}  // namespace

// High nibble tens, low nibble units: 0x59 gives 5*10 + 9 = 59.
int bcd(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }

qint64 secondsOf(int year, int month, int day, int hour, int minute, int second)
{
    const QDate d(year, month, day);
    // An impossible date gives 0, the epoch's start, rather than failing.
    if (!d.isValid())
        return 0;
    // UTC only as a frame: the recorded time is shown as it was recorded, in any zone.
    return QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + hour * 3600LL + minute * 60LL + second;
}

QString dateTimeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString timeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}

// A single byte, so a group holds at most 255 points.
int pointCount(const QByteArray &group) { return group.isEmpty() ? -1 : at(group, 0); }

QString groupDateText(const QByteArray &g)
{
    if (g.size() < GroupHeader)
        return {};
    return QString::asprintf("%d-%d-%d", groupYear(g), bcd(at(g, 3)), bcd(at(g, 4)));
}

QString proposedName(const QByteArray &g)
{
    if (g.size() < GroupHeader)
        return {};
    // A group without points has no first time: midnight.
    const bool point = g.size() >= GroupHeader + 3 && at(g, 0) > 0;
    // The first point's time sits right after the header, read only when its three bytes are there
    // and the count is above zero.
    const int h = point ? bcd(at(g, 5)) : 0, m = point ? bcd(at(g, 6)) : 0, s = point ? bcd(at(g, 7)) : 0;
    return QString::asprintf("%d-%d-%d_%d-%d-%d", groupYear(g), bcd(at(g, 3)), bcd(at(g, 4)), h, m, s);
}

QString groupFault(const QByteArray &g)
{
    if (g.size() < GroupHeader)
        return Tr::tr("数据头不完整");
    const int n = at(g, 0);
    // 255 points need 5 + 85*255 = 21680 bytes; bytes beyond the points are accepted.
    if (g.size() < GroupHeader + qsizetype(PointSize) * n)
        return Tr::tr("数据点不足：数据头为%1点，只有%2点").arg(n).arg((g.size() - GroupHeader) / PointSize);
    // QDate rejects a month of 13 or day 31 of a short month.
    if (!QDate(groupYear(g), bcd(at(g, 3)), bcd(at(g, 4))).isValid())
        return Tr::tr("日期不是有效的BCD日期：%1").arg(QString::fromLatin1(g.mid(1, 4).toHex(' ')));
    return {};
}

std::optional<CurveSet> convertGroup(const QByteArray &g)
{
    if (!groupFault(g).isEmpty())
        return std::nullopt;
    const int n = at(g, 0);
    const QDate date(groupYear(g), bcd(at(g, 3)), bcd(at(g, 4)));
    const qint64 day0 = secondsOf(date.year(), date.month(), date.day(), 0, 0, 0);

    CurveSet set;
    set.curves.resize(Words);
    for (Curve &c : set.curves) {
        c.times.reserve(n);
        c.values.reserve(n);
    }
    // With zero points, start and end stay at midnight and all 41 curves stay empty, yet the set
    // counts as loaded.
    set.start = set.end = day0;
    int days = 0, previous = -1;
    for (int k = 0; k < n; ++k) {
        const qsizetype p = GroupHeader + qsizetype(PointSize) * k;
        const int t = timeOfDay(g, p);
        // Any step back in time counts as a new day: 23:59:50 then 00:00:10 gives day0 + 86400 +
        // 10.
        if (previous >= 0 && t < previous)
            ++days;  // past midnight
        previous = t;
        const qint64 when = day0 + t + 86400LL * days;
        if (k == 0)
            set.start = when;
        set.end = when;
        for (int j = 0; j < Words; ++j) {
            const int w = at(g, p + 3 + 2 * j) << 8 | at(g, p + 4 + 2 * j);
            set.curves[j].times.append(when);
            // A cell count of 16384 gives 16384*17/32768 = 8.5 V; the total voltage's word uses
            // 600 V full scale.
            set.curves[j].values.append(float(j < Cells ? w * 17.0 / 32768.0 : w * 600.0 / 32768.0));
        }
    }
    set.loaded = true;
    return set;
}

QStringList pointTexts(const CurveSet &set, long long p)
{
    // Every curve holds the same number of points, so the first curve's count bounds them all.
    if (p < 1 || p > set.points())
        return {};
    QStringList out;
    for (const Curve &c : set.curves)
        out << QString::asprintf("%.03f", double(c.values[p - 1]));
    return out;
}

QString pointRefusal(const CurveSet &set, long long p)
{
    // Beyond the end is checked first: on an empty set, p = 1 gets "错误点数" and p = 0 gets "错误值".
    if (p > set.points())
        return Tr::tr("错误点数");
    if (p < 1)
        return Tr::tr("错误值");
    return {};
}

FileRead readBinFile(const QString &path)
{
    QFile f(path);
    if (!mayReadFile(path) || !f.open(QIODevice::ReadOnly))
        return {{}, openFailedText()};
    // "读曲线数据错误" as ever, and what is wrong after it.
    const auto refused = [](const QString &why) { return FileRead{{}, groupErrorText() + Tr::tr("：") + why}; };
    const QByteArray head = f.read(4);
    if (head.size() < 4)
        return refused(Tr::tr("文件头不完整（%1字节）").arg(head.size()));
    const quint32 length = quint32(at(head, 0)) | quint32(at(head, 1)) << 8 | quint32(at(head, 2)) << 16
        | quint32(at(head, 3)) << 24;
    // The limit is checked before the file size, so a huge length is refused without reading.
    if (length > quint32(GroupLimit))
        return refused(Tr::tr("长度%1超过%2字节").arg(length).arg(GroupLimit));
    if (qint64(length) > f.size() - 4)
        return refused(Tr::tr("长度%1超出文件（其后只有%2字节）").arg(length).arg(f.size() - 4));
    const QByteArray group = f.read(length);
    // A short read is a read failure when the file reports an error, else the file ended early.
    if (group.size() != qsizetype(length)) {
        if (f.error() != QFile::NoError)
            return {{}, openFailedText()};
        return refused(Tr::tr("长度%1超出文件（其后只有%2字节）").arg(length).arg(group.size()));
    }
    if (const QString why = groupFault(group); !why.isEmpty())
        return refused(why);
    return {group, {}};
}

QByteArray binBytes(const QByteArray &group)
{
    // The length goes out little-endian, the order readBinFile expects; no limit is checked here.
    const quint32 n = quint32(group.size());
    QByteArray out;
    out.reserve(4 + group.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    out.append(group);
    return out;
}

QString writeBinFile(const QString &path, const QByteArray &group)
{
    return saveFileBytes(path, binBytes(group)) ? QString() : saveFailedText();
}

QString groupErrorText() { return Tr::tr("读曲线数据错误"); }
QString openFailedText() { return Tr::tr("无法打开文件!"); }
QString saveFailedText() { return Tr::tr("保存文件失败!"); }

}  // namespace vlm::px30
