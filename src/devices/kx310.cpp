#include "devices/kx310.h"

#include "link/checks.h"
#include "link/exchange.h"

namespace vlm::kx310 {

int registerCount(Variant v) { return v == Variant::V63 ? 3 : 2; }

int replyLength(Variant v) { return 5 + 2 * registerCount(v); }

QByteArray readRequest(Variant v, long long address)
{
    QByteArray f;
    f.append(char(address & 0xFF));
    f.append(char(0x04));
    f.append(char(0x00));
    f.append(char(0x00));
    f.append(char(0x00));
    f.append(char(registerCount(v)));
    appendCrc16(f);
    return f;
}

Reading decode(Variant v, const QByteArray &reply)
{
    Reading r;
    r.temperature = signMagnitude(wordAt(reply, 3), 0.1);
    r.humidity = wordAt(reply, 5) * 0.1;
    if (v == Variant::V63)
        r.dewPoint = signMagnitude(wordAt(reply, 7), 0.01);
    return r;
}

Values format(const Reading &r)
{
    Values v{{QStringLiteral("temperature"), QString::asprintf("%0.1f", r.temperature)},
             {QStringLiteral("humidity"), QString::asprintf("%0.1f", r.humidity)}};
    if (r.dewPoint)
        v.append({QStringLiteral("dewpoint"), QString::asprintf("%0.2f", *r.dewPoint)});
    return v;
}

OpResult read(ComPort &port, Variant v, long long address)
{
    const Reply reply = exchange(port, {readRequest(v, address), replyLength(v), 500, Check::Crc16, true});
    if (!reply.good())
        return OpResult::failed();
    return OpResult::good({}, format(decode(v, reply.bytes)));
}

}  // namespace vlm::kx310
