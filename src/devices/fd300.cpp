/*
 * Drives the FD300 leak monitor over Modbus with its own exchanges rather than the meter::
 * helpers. Request builders make the frames, and readWords and write send them through exchange
 * with the expected reply length, a CRC16 check and a matcher for the echoed address and function.
 * judgedWrite and failure turn each Reply into an OpResult with the message pair chosen for that
 * operation. The refusal functions check addresses, resistivity and clock fields before anything
 * is sent, and the command-line verbs reuse them as argument checks. readLog reads the entry count
 * and then up to two blocks, pausing between them, and decodes each entry's BCD time and channel
 * states.
 */
#include "devices/fd300.h"

#include "devices/modeltable.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "link/modbusframe.h"
#include "link/numbers.h"

#include <QThread>

namespace vlm::fd300 {

namespace {
// Translation context Fd300. The QT_TRANSLATE_NOOP texts below use the same context, so Tr::tr
// finds them.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Fd300)
};

// What an operation tells the user when its reply was wrong in its check, and when it was
// missing, short, or not the answer (extra bytes, another device's or request's answer).
struct FailureTexts
{
    const char *noAnswer;  // missing, short, or not the answer
    const char *wrongCheck;
};
// Used by setAddress and setBaud. The other sets differ only in their text, and each operation
// picks its own set.
constexpr FailureTexts kSettingTexts{QT_TRANSLATE_NOOP("Fd300", "读数据失败！"),  // address, rate
                                     QT_TRANSLATE_NOOP("Fd300", "检验错!")};
constexpr FailureTexts kResistivityATexts{QT_TRANSLATE_NOOP("Fd300", "读数据错误"),
                                          QT_TRANSLATE_NOOP("Fd300", "校验出错!!")};
constexpr FailureTexts kReadTexts{QT_TRANSLATE_NOOP("Fd300", "读数据错误"),  // B, clock, log
                                  QT_TRANSLATE_NOOP("Fd300", "校验出错!!!")};
constexpr FailureTexts kSetResistivityTexts{QT_TRANSLATE_NOOP("Fd300", "读数据失败!"),
                                            QT_TRANSLATE_NOOP("Fd300", "检验错!")};

// Only a WrongCheck outcome selects wrongCheck. Every other failed outcome, short replies
// included, gets noAnswer.
OpResult failure(const Reply &r, const FailureTexts &t)
{
    return OpResult::failed(Tr::tr(r.outcome == Outcome::WrongCheck ? t.wrongCheck : t.noAnswer));
}

// A read reply is address, function, count, 2 × words data bytes and two CRC bytes, so 4 words
// means 13 bytes. The matcher built from the request rejects another device's or another request's
// answer.
Reply readWords(ComPort &port, const QByteArray &request, int words, int timeoutMs = kReplyMs)
{
    return exchange(port, {request, 5 + 2 * words, timeoutMs, Check::Crc16, modbusReadReply(request, words)});
}

// A write answered by 7 bytes from the address written to, for the function used.
Reply write(ComPort &port, const QByteArray &request)
{
    // Request bytes 0 and 1 are the address and function that the acknowledgement must echo.
    return exchange(port, {request, 7, kReplyMs, Check::Crc16, modbusReply(quint8(request[0]), quint8(request[1]))});
}

// Bytes 3 and 4 of a good acknowledgement are both 0 when the device took the write.
OpResult judgedWrite(ComPort &port, const QByteArray &request, const FailureTexts &texts, const QString &good,
                     const QString &refused)
{
    // A bad exchange is reported with the operation's texts before the acknowledgement bytes are
    // looked at.
    const Reply r = write(port, request);
    if (!r.good())
        return failure(r, texts);
    if (r.bytes[3] != 0 || r.bytes[4] != 0)
        return OpResult::failed(refused);
    return OpResult::good(good);
}

// Function 06 of this device: count 1, then the word.
QByteArray wordWrite(long long address, int reg, int word)
{
    // Eight bytes before the CRC, while the acknowledgement that write() waits for is 7 bytes in
    // all. Only the low byte of the address is sent.
    return crcFrame({int(address & 0xFF), 0x06, reg >> 8, reg, 0x00, 0x01, word >> 8, word});
}

// Any channel other than A maps to B's register.
int resistivityRegister(Channel ch) { return ch == Channel::A ? ResistivityA : ResistivityB; }

QString number(long long v) { return QString::asprintf("%lld", v); }
}  // namespace

const QList<int> &rates()
{
    // The only rates setBaud accepts. The list's order is the order in which they are offered.
    static const QList<int> r{2400, 4800, 9600, 19200, 38400};
    return r;
}

QByteArray probeRequest(long long address) { return modbusRequest(address, 0x03, Address, 1); }

// The mask only matters for direct callers, because setAddress refuses anything outside 0–255
// first.
QByteArray setAddressRequest(long long address, int newAddress) { return wordWrite(address, Address, newAddress & 0xFF); }

// The rate goes out as the word itself: 9600 is 0x2580, so the bytes are 0x25 and 0x80. 38400
// still fits in 16 bits.
QByteArray setBaudRequest(long long address, int baud) { return wordWrite(address, Baud, baud); }

QByteArray resistivityRequest(long long address, Channel ch)
{
    return modbusRequest(address, 0x03, resistivityRegister(ch), 1);
}

QByteArray setResistivityRequest(long long address, Channel ch, int value)
{
    return wordWrite(address, resistivityRegister(ch), value & 0xFF);
}

QByteArray clockRequest(long long address) { return modbusRequest(address, 0x03, Clock, 4); }

QByteArray setClockRequest(long long address, const ClockFields &c)
{
    // The year splits into its hundreds and its last two digits, one BCD byte each. A zero byte
    // sits before the seconds, which matches the byte readClock skips.
    return crcFrame({int(address & 0xFF), 0x10, Clock >> 8, Clock & 0xFF, 0x00, 0x04, toBcd(int(c.year / 100)),
                     toBcd(int(c.year % 100)), toBcd(int(c.month)), toBcd(int(c.day)), toBcd(int(c.hour)),
                     toBcd(int(c.minute)), 0x00, toBcd(int(c.second))});
}

QByteArray statesRequest(long long address) { return modbusRequest(address, 0x04, States, 1); }

QByteArray positionRequest(long long address, Channel ch)
{
    // States, positions and zero calibration use function 04. Settings, the clock and the log use
    // 03.
    return modbusRequest(address, 0x04, ch == Channel::A ? PositionA : PositionB, 1);
}

QByteArray zeroCalRequest(long long address, Channel ch)
{
    return modbusRequest(address, 0x04, ch == Channel::A ? ZeroA : ZeroB, 1);
}

QByteArray logCountRequest(long long address) { return modbusRequest(address, 0x03, LogCount, 1); }

QByteArray clearLogRequest(long long address) { return modbusRequest(address, 0x06, LogCount, 1); }

QByteArray logBlockRequest(long long address, bool second, int entries)
{
    return modbusRequest(address, 0x03, second ? LogSecondBlock : LogFirstBlock, 5 * entries);
}

// The bytes for the entries plus five for the address, function, count and CRC. It matches
// readWords' 5 + 2 × (5 × entries) only when an entry is ten bytes.
int logBlockReplyLength(int entries) { return kEntryBytes * entries + 5; }

int logBlockWaitMs(int entries, int baud)
{
    const long long bits = 10LL * logBlockReplyLength(entries);
    // Adds the time to send the reply at 10 bits per byte, rounded up to whole milliseconds. For
    // example, 4050 bits at 9600 baud take 421.875 ms, and (4050000 + 9599) / 9600 gives 422. A
    // baud rate of zero or less adds nothing.
    return kReplyMs + int(baud > 0 ? (bits * 1000 + baud - 1) / baud : 0);
}

QString addressRefusal(long long address)
{
    // An empty string means accepted. Any value from 0 to 255 passes.
    return address < 0 || address > 255 ? Tr::tr("地址范围是0~255,请重新输入!!!") : QString();
}

QString resistivityRefusal(long long value)
{
    // The register takes one byte: 300 would be set as 44.
    return value < 0 || value > 255 ? Tr::tr("电阻率范围是0~255,请重新输入!!!") : QString();
}

QString clockRefusal(const ClockFields &c)
{
    struct Rule
    {
        // One field's value, its inclusive range and the untranslated text for refusing it.
        long long value, min, max;
        const char *refusal;
    };
    // In this order; four BCD digits carry the year.
    const Rule rules[] = {{c.year, 2010, 9999, QT_TRANSLATE_NOOP("Fd300", "输入年份错误，请重新输入!!!")},
                          {c.month, 0, 12, QT_TRANSLATE_NOOP("Fd300", "输入月份错误，请重新输入!!!")},
                          {c.day, 0, 31, QT_TRANSLATE_NOOP("Fd300", "输入日期错误，请重新输入!!!")},
                          {c.hour, 0, 23, QT_TRANSLATE_NOOP("Fd300", "输入小时错误，请重新输入!!!")},
                          {c.minute, 0, 59, QT_TRANSLATE_NOOP("Fd300", "输入分钟错误，请重新输入!!!")},
                          {c.second, 0, 59, QT_TRANSLATE_NOOP("Fd300", "输入秒错误，请重新输入!!!")}};
    // The first field out of range is the only one reported, so a bad year hides a bad month.
    for (const Rule &r : rules)
        if (r.value < r.min || r.value > r.max)
            return Tr::tr(r.refusal);
    return {};
}

long long typedResistivity(Channel ch, const QString &text)
{
    // Channel A text goes through decimalValue, and B text through exactDecimal with no decimal
    // places.
    if (ch == Channel::A)
        return decimalValue(text);
    return exactDecimal(text, 0).scaled;
}

QString positionText(quint16 centimetres)
{
    // The word counts hundredths. For example, 1234 gives "12.34" and 5 gives "0.05".
    return QString::asprintf("%d.%02d", centimetres / 100, centimetres % 100);
}

Values decodeLogEntry(int number, const QByteArray &bytes, int at)
{
    // Offsets within one entry: 0–1 the year's two BCD bytes, 2–5 month, day, hour and minute, 6
    // channel B's state, 7 channel A's state, and 8–9 the position word.
    const auto b = [&](int i) { return quint8(bytes[at + i]); };
    const int year = fromBcd(b(0)) * 100 + fromBcd(b(1));
    // The indices 2, 3 and 4 used below depend on the order of this row.
    Values row{{QStringLiteral("number"), QString::asprintf("%d", number)},
               {QStringLiteral("time"), QString::asprintf("%d-%d-%d %d:%d", year, fromBcd(b(2)), fromBcd(b(3)),
                                                          fromBcd(b(4)), fromBcd(b(5)))},
               {QStringLiteral("channel"), QString()},
               {QStringLiteral("kind"), QString()},
               {QStringLiteral("position"), QString()}};
    // Channel A first, then B: an entry with both alarming shows both, not A alone.
    QStringList channels, kinds;
    bool leak = false;
    // States other than Leak and LineBreak add nothing, so an entry where neither channel is in
    // alarm keeps channel and kind empty.
    for (const auto &[state, name] : {std::pair{b(7), QStringLiteral("A")}, std::pair{b(6), QStringLiteral("B")}}) {
        if (state != Leak && state != LineBreak)
            continue;
        channels << name;
        kinds << (state == Leak ? Tr::tr("漏水") : Tr::tr("断线"));
        leak = leak || state == Leak;
    }
    // For example, A in leak and B with a broken line gives channel "A/B", the two kind texts
    // joined by a slash, and the leak's position.
    row[2].second = channels.join(QLatin1Char('/'));
    row[3].second = kinds.join(QLatin1Char('/'));
    // The entry has one position: a leak's.
    if (leak)
        row[4].second = positionText(wordAt(bytes, at + 8));
    return row;
}

// kProbeMs is the wait for each address tried during a search.
bool probe(ComPort &port, int address) { return readWords(port, probeRequest(address), 1, kProbeMs).good(); }

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    // The current address is checked first, then the new one. The first refusal is returned and
    // nothing is sent.
    for (long long a : {address, newAddress})
        if (const QString why = addressRefusal(a); !why.isEmpty())
            return OpResult::refused(why);
    return judgedWrite(port, setAddressRequest(address, int(newAddress)), kSettingTexts, Tr::tr("设置地址成功!!!"),
                       Tr::tr("设置地址失败!!!"));
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    // The address is checked before the rate, so a bad address is reported even when the rate is
    // also bad.
    if (!rates().contains(baud))
        return OpResult::refused(Tr::tr("波特率只能是2400、4800、9600、19200或38400"));
    return judgedWrite(port, setBaudRequest(address, baud), kSettingTexts,
                       Tr::tr("设置波特率成功，重新上电生效!!!"), Tr::tr("设置波特率失败!!!"));
}

OpResult readResistivity(ComPort &port, long long address, Channel ch)
{
    const Reply r = readWords(port, resistivityRequest(address, ch), 1);
    // Channel A's failures use their own text pair. B uses the general read texts.
    if (!r.good())
        return failure(r, ch == Channel::A ? kResistivityATexts : kReadTexts);
    // The data word of a one-word read starts at byte 3 and is shown as a plain decimal.
    return OpResult::good({}, {{QStringLiteral("resistivity"), QString::asprintf("%d", wordAt(r.bytes, 3))}});
}

OpResult setResistivity(ComPort &port, long long address, Channel ch, long long value)
{
    for (const QString &why : {addressRefusal(address), resistivityRefusal(value)})
        if (!why.isEmpty())
            return OpResult::refused(why);
    const bool a = ch == Channel::A;
    return judgedWrite(port, setResistivityRequest(address, ch, int(value)), kSetResistivityTexts,
                       a ? Tr::tr("设置A感应线电阻率成功!!!") : Tr::tr("设置B感应线电阻率成功!!!"),
                       a ? Tr::tr("设置A感应线电阻率失败!!!") : Tr::tr("设置B感应线电阻率失败!!!"));
}

OpResult readClock(ComPort &port, long long address)
{
    const Reply r = readWords(port, clockRequest(address), 4);
    if (!r.good())
        return failure(r, kReadTexts);
    // Each clock byte is BCD. at(3) * 100 + at(4) joins the two year bytes back together.
    const auto at = [&r](int i) { return fromBcd(quint8(r.bytes[i])); };
    // Byte 9 is always 0: the seconds follow it.
    return OpResult::good({}, {{QStringLiteral("year"), number(at(3) * 100 + at(4))},
                               {QStringLiteral("month"), number(at(5))},
                               {QStringLiteral("day"), number(at(6))},
                               {QStringLiteral("hour"), number(at(7))},
                               {QStringLiteral("minute"), number(at(8))},
                               {QStringLiteral("second"), number(at(10))}});
}

OpResult setClock(ComPort &port, long long address, const ClockFields &c)
{
    for (const QString &why : {addressRefusal(address), clockRefusal(c)})
        if (!why.isEmpty())
            return OpResult::refused(why);
    // A refused clock write is reported with the general read texts.
    return judgedWrite(port, setClockRequest(address, c), kReadTexts, Tr::tr("设置时间成功!!!"), Tr::tr("设置时间失败!!!"));
}

OpResult readStatus(ComPort &port, long long address)
{
    // The panel only counts a failed tick; a script is told why.
    const Reply states = readWords(port, statesRequest(address), 1);
    if (!states.good())
        return failure(states, kReadTexts);
    OpResult out = OpResult::good();
    // Channel B first, as the device orders them.
    for (const auto &[ch, at, key] : {std::tuple{Channel::B, 3, QStringLiteral("b")},
                                      std::tuple{Channel::A, 4, QStringLiteral("a")}}) {
        const int state = quint8(states.bytes[at]);
        out.values.append({QStringLiteral("state_") + key, number(state)});
        // Normal and line break get an empty position. A state value outside the three known ones
        // adds no position key at all.
        if (state == Normal || state == LineBreak) {
            out.values.append({QStringLiteral("position_") + key, QString()});
        } else if (state == Leak) {
            // Each channel in leak costs one more exchange to read its position.
            const Reply pos = readWords(port, positionRequest(address, ch), 1);
            if (pos.good()) {
                out.values.append({QStringLiteral("position_") + key, positionText(wordAt(pos.bytes, 3))});
            } else {
                // A failed position read marks the whole result as Failed but keeps looping, so
                // the other channel's state is still added. If both fail, the later message wins.
                out.status = Status::Failed;
                out.message = failure(pos, kReadTexts).message;
            }
        }
    }
    return out;
}

OpResult zeroCalibrate(ComPort &port, long long address, Channel ch)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const QByteArray request = zeroCalRequest(address, ch);
    // A one-word read reply is 5 + 2 bytes. The wait is kZeroCalMs rather than kReplyMs.
    const Reply r = exchange(port, {request, 7, kZeroCalMs, Check::Crc16, modbusReadReply(request, 1)});
    switch (r.outcome) {
    case Outcome::Good: break;
    case Outcome::ShortRead: return OpResult::failed(Tr::tr("无数据返回!"));
    case Outcome::WrongCheck: return OpResult::failed(Tr::tr("通信校验错误!"));
    default: return OpResult::failed(Tr::tr("读取数据失败!"));  // none, or not the answer
    }
    // The device reports success with the data word 0x0001. Any other word means the calibration
    // failed.
    if (r.bytes[3] == 0 && r.bytes[4] == 1)
        return OpResult::good(Tr::tr("校准成功!"));
    return OpResult::failed(Tr::tr("校准失败!"));
}

OpResult readLogCount(ComPort &port, long long address)
{
    const Reply r = readWords(port, logCountRequest(address), 1);
    if (!r.good())
        return failure(r, kReadTexts);
    return OpResult::good({}, {{QStringLiteral("count"), QString::asprintf("%d", wordAt(r.bytes, 3))}});
}

OpResult clearLog(ComPort &port, long long address)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    // Uses judgedWrite, so a reply whose bytes 3 and 4 are not both zero counts as a refusal.
    return judgedWrite(port, clearLogRequest(address), kReadTexts, Tr::tr("清除日志成功!!!"), Tr::tr("清除日志失败!!!"));
}

QList<int> logBlocks(int count)
{
    // A negative count reads no blocks, and readLog then returns only the count.
    if (count < 0)
        return {};
    // Entries beyond kMaxEntries are never requested. logBeyondReach reports them.
    count = std::min(count, kMaxEntries);
    if (count <= kFirstBlockEntries)
        return {count};  // none still asks for an empty block
    // For example, kFirstBlockEntries + 5 entries gives two blocks, kFirstBlockEntries and then 5.
    return {kFirstBlockEntries, count - kFirstBlockEntries};
}

QString logBeyondReach(int count)
{
    if (count <= kMaxEntries)
        return {};
    return Tr::tr("设备报告%1条日志，只能读取前%2条").arg(count).arg(kMaxEntries);
}

OpResult readLogBlock(ComPort &port, long long address, bool second, int entries, int firstNumber)
{
    // The wait grows with the block size and the port's current rate.
    const Reply r = readWords(port, logBlockRequest(address, second, entries), 5 * entries,
                              logBlockWaitMs(entries, port.baud()));
    if (!r.good())
        return failure(r, kReadTexts);
    OpResult out = OpResult::good();
    for (int i = 0; i < entries; ++i)
        out.rows.append(decodeLogEntry(firstNumber + i, r.bytes, 3 + kEntryBytes * i));
    return out;
}

OpResult readLog(ComPort &port, long long address)
{
    const OpResult head = readLogCount(port, address);
    if (!head.ok())
        return head;
    OpResult out = OpResult::good({}, head.values);
    // The count comes from head's values, and a missing or non-numeric count converts to 0.
    const QList<int> blocks = logBlocks(head.value(QStringLiteral("count")).toInt());
    for (int i = 0; i < blocks.size(); ++i) {
        // The pause comes only between blocks, before the second one.
        if (i > 0)
            QThread::msleep(kBlockPauseMs);
        // The second block is numbered on from the rows already kept, so its first entry takes the
        // count of the first block's rows.
        const OpResult block = readLogBlock(port, address, i > 0, blocks[i], int(out.rows.size()));
        if (!block.ok()) {
            // The rows of a good first block stay.
            out.status = block.status;
            out.message = block.message;
            break;
        }
        out.rows += block.rows;
    }
    // The report about unread entries replaces only a good result. A failed block keeps its own
    // message, and the rows read so far stay either way.
    if (out.ok()) {
        if (const QString beyond = logBeyondReach(head.value(QStringLiteral("count")).toInt()); !beyond.isEmpty()) {
            out.status = Status::Failed;
            out.message = beyond;
        }
    }
    return out;
}

// ---- the command line ----

namespace {
// Anything other than "B" selects channel A.
Channel channelOf(const VerbCall &c) { return c.text(QStringLiteral("A|B")) == QLatin1String("B") ? Channel::B : Channel::A; }

ArgSpec channelArg() { return choiceArg(QStringLiteral("A|B"), {QStringLiteral("A"), QStringLiteral("B")}); }

ClockFields clockOf(const VerbCall &c)
{
    // The fields go in ClockFields' order: year, month, day, hour, minute, second.
    return {c.integer(QStringLiteral("Y")), c.integer(QStringLiteral("M")), c.integer(QStringLiteral("D")),
            c.integer(QStringLiteral("h")), c.integer(QStringLiteral("m")), c.integer(QStringLiteral("s"))};
}

ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("fd300"), QStringLiteral("FD300"), rates(), 9600, 0, 500);

    VerbSpec status = makeVerb(QStringLiteral("status"),
                               QStringLiteral("Reads both channels' states (0 normal, 1 leak, 2 line break) and leak positions."),
                               [](ComPort &p, const VerbCall &c) { return readStatus(p, c.address); },
                               {"state_a", "state_b", "position_a", "position_b"});
    // Marks status as the verb that can be repeated to watch the states.
    status.watch = true;

    VerbSpec readRes = makeVerb(QStringLiteral("read-resistivity"), QStringLiteral("Reads a sensing line's resistivity."),
                                [](ComPort &p, const VerbCall &c) { return readResistivity(p, c.address, channelOf(c)); },
                                {"resistivity"});
    readRes.args = {channelArg()};

    VerbSpec setRes = makeVerb(QStringLiteral("set-resistivity"),
                               QStringLiteral("Writes a sensing line's resistivity, 0 to 255."),
                               [](ComPort &p, const VerbCall &c) {
                                   return setResistivity(p, c.address, channelOf(c), c.integer(QStringLiteral("N")));
                               });
    // The N range repeats resistivityRefusal's, which check also applies before the port is used.
    setRes.args = {channelArg(), integerArg(QStringLiteral("N"), 0, 255)};
    setRes.check = [](const VerbCall &c) { return resistivityRefusal(c.integer(QStringLiteral("N"))); };

    VerbSpec readClk = makeVerb(QStringLiteral("read-clock"), QStringLiteral("Reads the monitor's clock."),
                                [](ComPort &p, const VerbCall &c) { return readClock(p, c.address); },
                                {"year", "month", "day", "hour", "minute", "second"});

    VerbSpec setClk = makeVerb(QStringLiteral("set-clock"),
                               QStringLiteral("Sets the monitor's clock."),
                               [](ComPort &p, const VerbCall &c) { return setClock(p, c.address, clockOf(c)); });
    setClk.args = {integerArg(QStringLiteral("Y"), 2010, 9999), integerArg(QStringLiteral("M"), 0, 12),
                   integerArg(QStringLiteral("D"), 0, 31),      integerArg(QStringLiteral("h"), 0, 23),
                   integerArg(QStringLiteral("m"), 0, 59),      integerArg(QStringLiteral("s"), 0, 59)};
    // Runs clockRefusal on the same fields that setClock will later receive.
    setClk.check = [](const VerbCall &c) { return clockRefusal(clockOf(c)); };

    VerbSpec log = makeVerb(QStringLiteral("read-log"),
                            QStringLiteral("Reads the alarm log: the first 40 entries, and fails saying so when the monitor "
                                           "reports more."),
                            [](ComPort &p, const VerbCall &c) { return readLog(p, c.address); }, {"count"});
    // These keys must match the ones decodeLogEntry puts in each row.
    log.rowKeys = QStringList{"number", "time", "channel", "kind", "position"};

    VerbSpec zero = makeVerb(QStringLiteral("zero-cal"), QStringLiteral("Zero-calibrates a channel."),
                             [](ComPort &p, const VerbCall &c) { return zeroCalibrate(p, c.address, channelOf(c)); });
    zero.args = {channelArg()};

    // The order here is the order in which the command line lists the verbs. The search verb comes
    // last.
    m.verbs = {status,
               readRes,
               setRes,
               readClk,
               setClk,
               makeVerb(QStringLiteral("log-count"), QStringLiteral("Reads the number of log entries."),
                        [](ComPort &p, const VerbCall &c) { return readLogCount(p, c.address); }, {"count"}),
               makeVerb(QStringLiteral("clear-log"), QStringLiteral("Clears the alarm log."),
                        [](ComPort &p, const VerbCall &c) { return clearLog(p, c.address); }),
               log,
               zero,
               setAddressVerb(setAddress, addressRefusal),
               setBaudVerb(setBaud),
               searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus)};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on the first call, and then shared by every caller.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::fd300
