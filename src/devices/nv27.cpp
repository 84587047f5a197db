/*
 * Drives the NV27 temperature collector. Every operation builds a checksum frame with the model's
 * frame type through sumframe and sends it through `send`, which sets the reply length from the
 * number of data bytes expected. The collector side sets the channel count, registers probes (all
 * at once, the next one found, or one typed SN per channel), and reads SNs, the two switches, the
 * probe count and the temperatures. read() needs two exchanges because the probe count it reads
 * first sets the length of the temperature reply. The PT100 operations take a zero-based input
 * index, and makeModel turns the command line's 1-based IN into it and checks SN and offset text
 * before a port is opened.
 */
#include "devices/nv27.h"

#include "devices/modeltable.h"
#include "link/checks.h"
#include "link/checksumframe.h"
#include "link/exchange.h"
#include "link/numbers.h"

#include <algorithm>

namespace vlm::nv27 {

namespace {
// Gives this file tr() under the translation context "Nv27".
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Nv27)
};

// An SN is eight bytes, both in a reply's data and in the typed fields snRefusal takes.
constexpr int SnBytes = 8;
// How long each exchange waits: registering every probe and calibrating wait longer than the rest.
constexpr int WaitMs = 3000;
constexpr int RegisterAllWaitMs = 5000;
constexpr int CalibrateWaitMs = 6000;

// "检验错!" says the check was wrong and nothing else.
QString failureText(const Reply &r)
{
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

// One exchange whose reply carries `replyData` data bytes. The collector's reply is judged
// by its length and check alone: its header may be filled otherwise than ours, and is only
// noted then.
Reply send(ComPort &port, long long address, quint8 command, const QByteArray &data, int replyData, int waitMs)
{
    // No validator is passed, so a reply's length and sum check decide whether it is good.
    Request req{request(address, command, data), sumframe::frameLength(replyData), waitMs, Check::SumCheck};
    req.remark = sumframe::headerRemark(FrameType, address, command);
    return exchange(port, req);
}

// Only the low byte goes out. Callers check channels against 1..MaxChannels first.
QByteArray oneByte(long long v) { return QByteArray(1, char(v & 0xFF)); }

bool validChannel(long long c) { return c >= 1 && c <= MaxChannels; }
bool validInput(int i) { return i >= 0 && i < Pt100Inputs; }

// Upper case only. The command line's text is upper-cased by snFields before it gets here.
bool isHexDigit(QChar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Neither the dialog's four choices nor the command line's check let another through.
OpResult inputRefusal() { return OpResult::refused(Tr::tr("PT100输入的范围是1..4，步骤1..3")); }

QString sensorKey(const char *prefix, int i) { return QString::fromLatin1(prefix) + QString::number(i); }
}  // namespace

QByteArray request(long long address, quint8 command, const QByteArray &data)
{
    return sumframe::request(FrameType, address, command, data);
}

// 17 bytes plus two per probe: 0 probes give 17 bytes, and 255 probes give 527.
int temperaturesReplyLength(int probeCount) { return 17 + 2 * probeCount; }

// One decimal place from a word counted in tenths: a raw 0x00FB (251) shows as "25.1".
QString temperatureText(quint16 raw) { return QString::asprintf("%0.1f", signMagnitude(raw, 0.1)); }

// Each byte becomes two upper-case hex digits joined by "-", so 0x28 followed by 0xFF reads
// "28-FF-...".
QString snText(const QByteArray &sn)
{
    QStringList parts;
    for (char b : sn)
        parts << QString::asprintf("%02X", quint8(b));
    return parts.join('-');
}

// The first field must convert to 0x28. Each of the other seven must be empty or exactly two hex
// digits. With `sn` given, the eight bytes are stored there only when every field passes.
QString snRefusal(const QStringList &fields, QByteArray *sn)
{
    if (fields.size() != SnBytes)
        return Tr::tr("输入是00~FF之间的数，请重新输入!!!");
    if (HexPairToByte(fields[0]) != 0x28)
        return Tr::tr("第一个SN号必须输入28!!!");
    QByteArray bytes(1, char(0x28));
    for (int i = 1; i < SnBytes; ++i) {
        const QString &f = fields[i];
        // One digit would go out as FF, not as the value typed: only an empty field does.
        if (!std::all_of(f.begin(), f.end(), isHexDigit) || (!f.isEmpty() && f.size() != 2))
            return Tr::tr("输入是00~FF之间的数，请重新输入!!!");
        // An empty field passes the std::all_of test and goes out as 0xFF.
        bytes.append(char(f.isEmpty() ? 0xFF : HexPairToByte(f)));
    }
    if (sn)
        *sn = bytes;
    return {};
}

std::optional<quint8> offsetByte(const QString &typed)
{
    // The text is counted in tenths, and -50..50 is -5.0..+5.0. For example, "2.5" becomes 25,
    // sent as 0x19, and "-2.5" becomes 0x80 | 25 = 0x99.
    const ExactDecimal tenths = exactDecimal(typed, 1);
    if (!withinScaled(tenths, -50, 50))
        return std::nullopt;
    // A magnitude cut to zero is plus zero: "-0.05" must not go out as minus zero.
    return quint8((tenths.scaled < 0 ? 0x80 : 0x00) | std::abs(tenths.scaled));
}

QString offsetText(quint8 offset)
{
    // The byte's sign and magnitude as a word, so the one rule reads 0x80 as 0.0.
    return QString::asprintf("%0.1f", signMagnitude(quint16((offset & 0x80) << 8 | (offset & 0x7F)), 0.1));
}

// ---- the collector ----

OpResult setChannels(ComPort &port, long long address, long long count)
{
    if (!validChannel(count))
        return OpResult::refused(Tr::tr("通道数取值范围为1~64,请重新输入!!!"));
    const Reply r = send(port, address, SetChannels, oneByte(count), 1, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // The collector answers with the count it stored, in the first data byte.
    const int stored = sumframe::dataByte(r.bytes, 0);
    const Values v{{QStringLiteral("count"), QString::number(stored)}};
    // Another count stored than sent: the panel says nothing, the command line fails.
    if (stored != count)
        return {Status::Failed, {}, v, {}};
    return OpResult::good(Tr::tr("设置成功!!!"), v);
}

OpResult registerAll(ComPort &port, long long address)
{
    // The one data byte of the reply is how many probes were registered. Zero gets its own text.
    const Reply r = send(port, address, RegisterAll, {}, 1, RegisterAllWaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    const int n = sumframe::dataByte(r.bytes, 0);
    const Values v{{QStringLiteral("count"), QString::number(n)}};
    if (n == 0)
        return OpResult::good(Tr::tr("没有发现探头!!!"), v);
    // The translated format is converted to UTF-8 so that asprintf can fill in the count.
    return OpResult::good(QString::asprintf(Tr::tr("成功注册%d个探头!!!").toUtf8().constData(), n), v);
}

OpResult registerOne(ComPort &port, long long address, long long channel)
{
    if (!validChannel(channel))
        return OpResult::refused(Tr::tr("通道号取值范围为1~64,请重新输入!!!"));
    const Reply r = send(port, address, RegisterOne, oneByte(channel), SnBytes, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    const QString sn = snText(sumframe::data(r.bytes));
    Values v{{QStringLiteral("sn"), sn}};
    // Two SNs of all FF bytes or all 00 bytes are the collector's refusals, not probes. The SN is
    // still returned among the values.
    if (sn == QLatin1String("FF-FF-FF-FF-FF-FF-FF-FF"))
        return {Status::Failed, Tr::tr("SN号无效，注册失败!!!"), v, {}};
    if (sn == QLatin1String("00-00-00-00-00-00-00-00"))
        return {Status::Failed, Tr::tr("指定的通道号大于已经设定的最大通道数，注册失败!!!"), v, {}};
    // The next channel wraps: with MaxChannels at 64, channel 64 gives 1 and channel 5 gives 6.
    v.append({QStringLiteral("next"), QString::asprintf("%d", int(channel % MaxChannels + 1))});
    return OpResult::good(Tr::tr("           注册成功!\r\nSN号为:") + sn, v);
}

OpResult readSn(ComPort &port, long long address, long long channel)
{
    if (!validChannel(channel))
        return OpResult::refused(Tr::tr("通道号取值范围是1~64,请重新输入!!!"));
    const Reply r = send(port, address, ReadSn, oneByte(channel), SnBytes, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, {{QStringLiteral("sn"), snText(sumframe::data(r.bytes))}});
}

OpResult registerSn(ComPort &port, long long address, long long channel, const QStringList &fields)
{
    if (!validChannel(channel))
        return OpResult::refused(Tr::tr("通道号取值范围是1~64,请重新输入!!!"));
    QByteArray sn;
    const QString why = snRefusal(fields, &sn);
    if (!why.isEmpty())
        return OpResult::refused(why);
    // Nine data bytes go out: the channel, then the eight SN bytes.
    const Reply r = send(port, address, RegisterSn, oneByte(channel) + sn, 1, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    const int code = sumframe::dataByte(r.bytes, 0);
    const Values v{{QStringLiteral("code"), QString::number(code)}};
    // The one data byte of the reply is a result code: 0 set, 1 channel past the set count, 2 SN
    // invalid.
    switch (code) {
    case 0: return OpResult::good(Tr::tr("设置成功!!!"), v);
    case 1: return {Status::Failed, Tr::tr("指定的通道号大于已经设定的最大通道数,设置失败!!!"), v, {}};
    case 2: return {Status::Failed, Tr::tr("SN号无效，设置失败!!!"), v, {}};
    }
    // An answer the collector does not document: nothing to tell the user.
    return {Status::Failed, {}, v, {}};
}

OpResult readSwitches(ComPort &port, long long address)
{
    const Reply r = send(port, address, ReadSwitches, {}, 1, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // Bit 0 is switch 1 and bit 1 is switch 2: a value of 2 reads switch1 "0" and switch2 "1".
    const int bits = sumframe::dataByte(r.bytes, 0);
    if (bits > 3)  // not a state of two switches: the lamps keep theirs
        return {Status::Failed, {}, {{QStringLiteral("state"), QString::number(bits)}}, {}};
    const auto on = [bits](int bit) { return (bits >> bit & 1) ? QStringLiteral("1") : QStringLiteral("0"); };
    return OpResult::good({}, {{QStringLiteral("switch1"), on(0)}, {QStringLiteral("switch2"), on(1)}});
}

OpResult readProbeCount(ComPort &port, long long address)
{
    const Reply r = send(port, address, ReadProbeCount, {}, 1, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, {{QStringLiteral("count"), QString::number(sumframe::dataByte(r.bytes, 0))}});
}

OpResult readTemperatures(ComPort &port, long long address, int probeCount)
{
    // The count came from the device as one byte: 527 bytes at most.
    const int count = std::clamp(probeCount, 0, 255);
    // The frame overhead is taken from the full reply length to leave the number of data bytes,
    // four PT100 words and one word per probe.
    const Reply r = send(port, address, ReadTemperatures, {}, temperaturesReplyLength(count) - sumframe::LongOverhead,
                         WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    Values v{{QStringLiteral("count"), QString::number(count)}};
    // The four PT100 words fill data offsets 0 to 7, so probe k's word starts at 8 + 2(k - 1).
    for (int i = 0; i < Pt100Inputs; ++i)
        v.append({sensorKey("pt100_", i + 1), temperatureText(quint16(sumframe::dataWord(r.bytes, 2 * i)))});
    // The table has 64 probe places; probes beyond them are read and left out.
    for (int k = 1; k <= std::min(count, MaxChannels); ++k) {
        const int word = sumframe::dataWord(r.bytes, 8 + 2 * (k - 1));
        // A negative word means the data ended, and decoding stops there.
        if (word < 0)
            break;
        v.append({sensorKey("probe", k), temperatureText(quint16(word))});
    }
    return OpResult::good({}, v);
}

OpResult read(ComPort &port, long long address)
{
    // A failed count is returned as it is, and no temperature request is sent.
    const OpResult count = readProbeCount(port, address);
    if (!count.ok())
        return count;
    return readTemperatures(port, address, count.value(QStringLiteral("count")).toInt());
}

// ---- PT100 calibration ----

OpResult pt100Read(ComPort &port, long long address, int input)
{
    if (!validInput(input))
        return inputRefusal();
    // The reply's seven data bytes hold the zero byte at 0, the offset byte at 1, and the r1 and
    // r2 words at 3 and 5. Byte 2 is not read.
    const Reply r = send(port, address, Pt100Read, oneByte(input), 7, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, {{QStringLiteral("zero"), QString::asprintf("%d", sumframe::dataByte(r.bytes, 0))},
                               {QStringLiteral("offset"), offsetText(quint8(sumframe::dataByte(r.bytes, 1)))},
                               {QStringLiteral("r1"), QString::asprintf("%d", sumframe::dataWord(r.bytes, 3))},
                               {QStringLiteral("r2"), QString::asprintf("%d", sumframe::dataWord(r.bytes, 5))}});
}

OpResult pt100Calibrate(ComPort &port, long long address, int step, int input)
{
    // Steps run 1..3. Step 1's reply carries one data byte and steps 2 and 3 carry two, each with
    // a 6000 ms wait.
    if (!validInput(input) || step < 1 || step > 3)
        return inputRefusal();
    QByteArray data;
    data.append(char(step)).append(char(input));
    const Reply r = send(port, address, Pt100Calibrate, data, step == 1 ? 1 : 2, CalibrateWaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("校机成功!!!"));
}

OpResult pt100SetOffset(ComPort &port, long long address, int input, const QString &typed)
{
    if (!validInput(input))
        return inputRefusal();
    const std::optional<quint8> offset = offsetByte(typed);
    if (!offset)
        return OpResult::refused(Tr::tr("温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!"));
    QByteArray data;
    // The input index, then the offset byte. The reported offset is the one sent, not one read
    // back.
    data.append(char(input)).append(char(*offset));
    const Reply r = send(port, address, Pt100SetOffset, data, 1, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("设置成功!!!"), {{QStringLiteral("offset"), offsetText(*offset)}});
}

OpResult pt100Temperatures(ComPort &port, long long address)
{
    // Four PT100 words take 8 data bytes.
    const Reply r = send(port, address, Pt100Temperatures, {}, 8, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    Values v;
    for (int i = 0; i < Pt100Inputs; ++i)
        v.append({sensorKey("t", i + 1), temperatureText(quint16(sumframe::dataWord(r.bytes, 2 * i)))});
    return OpResult::good({}, v);
}

// ---- the command line ----

namespace {
// Names and summaries are Latin-1 literals.
VerbSpec verb(const char *name, const char *summary, QList<ArgSpec> args, VerbOp run, QStringList keys = {})
{
    VerbSpec v;
    v.name = QString::fromLatin1(name);
    v.summary = QString::fromLatin1(summary);
    v.args = std::move(args);
    v.run = std::move(run);
    v.keys = std::move(keys);
    return v;
}

ArgSpec channelArg() { return integerArg(QStringLiteral("CH"), 1, MaxChannels); }
ArgSpec inputArg() { return integerArg(QStringLiteral("IN"), 1, Pt100Inputs); }
// The command line's IN 1..4 becomes the zero-based index the PT100 operations take: IN 1 gives 0.
int inputIndex(const VerbCall &call) { return int(call.integer(QStringLiteral("IN"))) - 1; }

// "28-ff-..." as the panel's upper-case fields would hold it.
QStringList snFields(const QString &text) { return text.trimmed().toUpper().split('-'); }

QStringList numbered(const char *prefix, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << sensorKey(prefix, i);
    return out;
}

ModelEntry makeModel()
{
    // The keys list the count, pt100_1..pt100_4 and probe1 up to MaxChannels. The verb may repeat
    // with --watch.
    VerbSpec readVerb = verb("read", "Reads the probe count, then the PT100 and probe temperatures (probes 1..64).",
                             {}, [](ComPort &p, const VerbCall &c) { return nv27::read(p, c.address); },
                             QStringList{"count"} + numbered("pt100_", 1, 4) + numbered("probe", 1, MaxChannels));
    readVerb.watch = true;

    ArgSpec sn = textArg(QStringLiteral("SN"));
    // A wrong number of fields gets its own text. Otherwise snRefusal checks the fields without
    // storing the bytes.
    sn.check = [](const QString &text) {
        const QStringList fields = snFields(text);
        return fields.size() == SnBytes ? snRefusal(fields)
                                        : QStringLiteral("SN needs eight hex pairs joined by \"-\"");
    };
    ArgSpec offset = decimalArg(QStringLiteral("V"));
    // The same offsetByte rule as pt100SetOffset, so an out-of-range offset is refused before a
    // port opens.
    offset.check = [](const QString &text) {
        return offsetByte(text) ? QString() : Tr::tr("温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!");
    };

    ModelEntry m;
    m.word = QStringLiteral("nv27");
    m.title = QStringLiteral("NV27");
    m.rates = {1200, 2400, 4800, 9600, 19200};
    m.baud = 9600;
    m.address = 0;
    m.periodMs = 500;
    m.verbs = {
        readVerb,
        verb("set-channels", "Sets how many probe channels the collector uses.", {integerArg("N", 1, MaxChannels)},
             [](ComPort &p, const VerbCall &c) { return setChannels(p, c.address, c.integer("N")); }, {"count"}),
        verb("register-all", "Registers every probe found to the channels, automatically.", {},
             [](ComPort &p, const VerbCall &c) { return registerAll(p, c.address); }, {"count"}),
        verb("register", "Registers the next probe found to channel CH.", {channelArg()},
             [](ComPort &p, const VerbCall &c) { return registerOne(p, c.address, c.integer("CH")); },
             {"sn", "next"}),
        verb("read-sn", "Reads the SN registered to channel CH.", {channelArg()},
             [](ComPort &p, const VerbCall &c) { return readSn(p, c.address, c.integer("CH")); }, {"sn"}),
        verb("register-sn", "Registers the SN (eight hex pairs joined by \"-\", 28 first) to channel CH.",
             {channelArg(), sn},
             [](ComPort &p, const VerbCall &c) {
                 // The SN text is split again here, after the check has passed.
                 return registerSn(p, c.address, c.integer("CH"), snFields(c.text("SN")));
             },
             {"code"}),
        verb("switches", "Reads the two switch inputs: \"1\" closed, \"0\" open.", {},
             [](ComPort &p, const VerbCall &c) { return readSwitches(p, c.address); }, {"switch1", "switch2"}),
        verb("pt100-read", "Reads the calibration of PT100 input IN.", {inputArg()},
             [](ComPort &p, const VerbCall &c) { return pt100Read(p, c.address, inputIndex(c)); },
             {"zero", "offset", "r1", "r2"}),
        verb("pt100-set-offset", "Sets the temperature offset of PT100 input IN, -5.0..+5.0 degC.",
             {inputArg(), offset},
             [](ComPort &p, const VerbCall &c) { return pt100SetOffset(p, c.address, inputIndex(c), c.text("V")); },
             {"offset"}),
        verb("pt100-temps", "Reads the four PT100 temperatures.", {},
             [](ComPort &p, const VerbCall &c) { return pt100Temperatures(p, c.address); }, numbered("t", 1, 4)),
    };
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built once on first call. models() keeps its address.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::nv27
