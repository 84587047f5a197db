/*
 * Builds KX310 read requests, decodes the replies into temperature, humidity and, for the V63
 * variant, the dew point, and provides the command-line models. read sends a function-04 request
 * sized by registerCount and waits 500 ms for a reply of replyLength bytes with a CRC16. decode
 * then turns the reply into a Reading, and format turns that into keyed text. model keeps one
 * static entry per variant, each with a single watchable "read" verb.
 */
#include "devices/kx310.h"

#include "link/checks.h"
#include "link/exchange.h"
#include "devices/modeltable.h"

namespace vlm::kx310 {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Kx310)
};
}  // namespace

int registerCount(Variant v) { return v == Variant::V63 ? 3 : 2; }

// Address, function and byte count (3) plus the two CRC bytes (2), then 2 bytes per register: 9
// bytes for the plain variant, 11 for V63.
int replyLength(Variant v) { return 5 + 2 * registerCount(v); }

QByteArray readRequest(Variant v, long long address)
{
    QByteArray f;
    f.append(char(address & 0xFF));
    f.append(char(0x04));
    // Start register 0 as two bytes, then the register count as a 16-bit quantity whose high byte
    // is always 0.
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
    // Words start at byte 3, just after the byte count: temperature in tenths through
    // signMagnitude, humidity as unsigned tenths at byte 5, and the V63 dew point in hundredths at
    // byte 7.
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
    // The dew point key is added only when decode filled it, so the plain variant yields exactly
    // the two keys its verb declares.
    if (r.dewPoint)
        v.append({QStringLiteral("dewpoint"), QString::asprintf("%0.2f", *r.dewPoint)});
    return v;
}

OpResult read(ComPort &port, Variant v, long long address)
{
    const QByteArray request = readRequest(v, address);
    const Reply reply =
        exchange(port, {request, replyLength(v), 500, Check::Crc16, modbusReadReply(request, registerCount(v))});
    // The panel only counts a failure; a script is told why.
    if (!reply.good())
        return OpResult::failed(reply.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！"));
    return OpResult::good({}, format(decode(v, reply.bytes)));
}

namespace {
ModelEntry makeModel(Variant v)
{
    VerbSpec read;
    read.name = QStringLiteral("read");
    read.summary = QStringLiteral("Reads temperature and humidity%1.")
                       .arg(v == Variant::V63 ? QStringLiteral(" and the dew point") : QString());
    // The variant is captured by value, so each model's verb keeps its own register count and
    // reply length.
    read.run = [v](ComPort &port, const VerbCall &call) { return kx310::read(port, v, call.address); };
    read.watch = true;
    read.keys = QStringList{"temperature", "humidity"};
    if (v == Variant::V63)
        read.keys << QStringLiteral("dewpoint");

    ModelEntry m;
    m.word = v == Variant::V63 ? QStringLiteral("kx310v63") : QStringLiteral("kx310");
    m.title = v == Variant::V63 ? QStringLiteral("KX310(V63.1)") : QStringLiteral("KX310");
    m.rates = {1200, 2400, 4800, 9600, 19200};
    m.baud = 9600;
    m.address = 0;
    m.periodMs = 500;
    m.verbs = {read};
    return m;
}
}  // namespace

const ModelEntry &model(Variant v)
{
    // Both entries are built once, on the first call, so the returned reference stays valid for
    // the program's life.
    static const ModelEntry plain = makeModel(Variant::Plain);
    static const ModelEntry v63 = makeModel(Variant::V63);
    return v == Variant::V63 ? v63 : plain;
}

}  // namespace vlm::kx310
