#include "devices/meter.h"

#include "devices/modeltable.h"
#include "link/exchange.h"

#include <cmath>

namespace vlm::meter {

namespace {
QString tr(const char *s) { return QCoreApplication::translate("Meter", s); }
bool integral(const char *format) { return QByteArray(format).endsWith('d'); }
}  // namespace

Measure word(const QString &key, const QString &label, const QString &unit, int offset, double scale,
             const char *format, Sign sign)
{
    Measure m;
    m.key = key;
    m.label = label;
    m.unit = unit;
    m.offset = offset;
    m.scale = scale;
    m.format = format;
    m.sign = sign;
    return m;
}

Measure total(const QString &key, const QString &label, const QString &unit, const QList<int> &offsets)
{
    Measure m = word(key, label, unit, -1);
    m.sumOf = offsets;
    return m;
}

double measureValue(const Measure &m, const QByteArray &reply)
{
    if (!m.sumOf.isEmpty()) {
        double total = 0;
        for (int offset : m.sumOf)
            total += wordAt(reply, offset);
        return total * m.scale;
    }
    const quint16 raw = wordAt(reply, m.offset);
    if (m.sign == Sign::SignMagnitude)
        return signMagnitude(raw, m.scale);
    return raw * m.scale;
}

QString formatMeasure(const Measure &m, double value)
{
    if (integral(m.format))
        return QString::asprintf(m.format, int(std::lround(value)));
    return QString::asprintf(m.format, value);
}

Values decodeMeasures(const MeasureTable &table, const QByteArray &reply)
{
    Values out;
    for (const Measure &m : table)
        out.append({m.key, formatMeasure(m, measureValue(m, reply))});
    return out;
}

QString widestText(const Measure &m)
{
    const double largest = 65535.0 * m.scale * std::max<qsizetype>(1, m.sumOf.size());
    return (m.sign == Sign::SignMagnitude ? QStringLiteral("-") : QString()) + formatMeasure(m, largest);
}

QString accessCode() { return QStringLiteral("407215"); }

QString accessRefusal(const QString &typed) { return typed == accessCode() ? QString() : tr("密码错误!"); }

OptionSpec accessCodeOption()
{
    OptionSpec o;
    o.name = QStringLiteral("--code");
    o.value = textArg(QStringLiteral("CODE"));
    o.value.check = accessRefusal;
    o.required = true;
    return o;
}

bool validCt(long long value) { return value >= 5 && value <= 300 && value % 5 == 0; }

QString ctRefusal() { return tr("输入数据的范围是5~300之间的5的整数倍"); }

QString addressRefusal() { return tr("地址范围是0~255,请重新输入!!!"); }

QString failureText(const Reply &r) { return r.shortReply() ? tr("读数据失败！") : tr("检验错!"); }

Reply send(ComPort &port, const QByteArray &frame, int replyLength, int timeoutMs, int byteCount)
{
    return exchange(port, {frame, replyLength, timeoutMs, Check::Crc16,
                           modbusReply(quint8(frame[0]), quint8(frame[1]), byteCount)});
}

OpResult write(ComPort &port, const QByteArray &frame, const QString &good, int timeoutMs)
{
    const Reply r = send(port, frame, 7, timeoutMs);
    return r.good() ? OpResult::good(good) : OpResult::failed(failureText(r));
}

OpResult writeJudged(ComPort &port, const QByteArray &frame, const QString &good, const QString &bad, int timeoutMs)
{
    return send(port, frame, 7, timeoutMs).good() ? OpResult::good(good) : OpResult::failed(bad);
}

}  // namespace vlm::meter
