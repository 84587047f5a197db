/*
 * Drives a battery unit over short checksum frames. Each read or setting builds a request and
 * exchanges it for a reply whose length is fixed per command. The reply bytes become the text
 * values the panel and the command line show. Settings refuse out-of-range input before sending,
 * then judge the unit's answer by the status byte at offset 5. multiPoll walks consecutive
 * addresses, pausing before each unit through JobControl, and gathers per-unit texts with good and
 * failed counts. makeModel turns these operations into command-line verbs, built once and cached
 * by model().
 */
#include "devices/px12.h"

#include "devices/modeltable.h"
#include "link/checksumframe.h"
#include "link/exchange.h"


#include <algorithm>

namespace vlm::px12 {

namespace {
// Gives the free functions here the translation context Px12, the same context the
// QT_TRANSLATE_NOOP texts are marked with, so setting's Tr::tr finds their translations.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Px12)
};

// Offset of the first data byte in a reply: settings read their status there, and the decoders
// read their words from there onward.
constexpr int StatusAt = 5;
constexpr long long WordMax = 0xFFFF;

// "检验错!" says the check was wrong and nothing else.
QString failureText(const Reply &r)
{
    // Every outcome other than a wrong check, a timeout included, shares the generic read-failure
    // text.
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

// Packs each value as two bytes, high byte first, so 300 becomes 0x01 0x2C. Bits above 16 are
// masked away, which is why callers range-check before packing.
QByteArray words(std::initializer_list<long long> values)
{
    QByteArray b;
    for (long long v : values)
        b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
    return b;
}

Reply send(ComPort &port, long long address, Command command, const QByteArray &data, int waitMs)
{
    // Judged by length and check alone: bytes 0-4 may be filled otherwise than ours, and
    // are only noted then.
    Request req{request(address, command, data), replyLength(command), waitMs, Check::SumCheck};
    req.remark = sumframe::shortHeaderRemark(address, command);
    return exchange(port, req);
}

// A read: its reply decoded into values, or the failure's text.
OpResult read(ComPort &port, long long address, Command command, const std::function<Values(const QByteArray &)> &decode,
              int waitMs = ReadWaitMs)
{
    const Reply r = send(port, address, command, {}, waitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // decode runs only on a reply that passed the length and check test, so it may index the fixed
    // offsets that replyLength guarantees without checking the size.
    return OpResult::good({}, decode(r.bytes));
}

// A setting: the status byte of its reply decides between the two texts.
OpResult setting(ComPort &port, long long address, Command command, const QByteArray &data, const char *done,
                 const char *refused)
{
    // The current address is checked here for every setting, after the caller has checked its own
    // value, so a bad value is reported ahead of a bad address.
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = send(port, address, command, data, command == SetAddress ? ReadWaitMs : SetWaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // The status goes back as a value in both outcomes, so a refusal by the unit still shows its
    // code; anything but Done counts as failed.
    const int status = quint8(r.bytes[StatusAt]);
    const Values v{{QStringLiteral("status"), QString::number(status)}};
    if (status != Done)
        return {Status::Failed, Tr::tr(refused), v, {}};
    return OpResult::good(Tr::tr(done), v);
}

// Plain decimal text of an int, used for every integer value and for the address suffix of the
// multi keys.
QString number(int v) { return QString::asprintf("%d", v); }
}  // namespace

const QList<int> &rates()
{
    // The only rates setBaud accepts, also handed to the model entry.
    static const QList<int> r{9600, 19200};
    return r;
}

QByteArray request(long long address, Command command, const QByteArray &data)
{
    return sumframe::shortRequest(address, command, data);
}

int replyLength(Command command)
{
    // Battery and thresholds replies carry two words (11 bytes), correction one word (9 bytes),
    // and every other command, settings included, a single byte at offset 5 (8 bytes).
    switch (command) {
    case ReadBattery:
    case ReadThresholds: return 11;
    case ReadCorrection: return 9;
    default: return 8;
    }
}

Battery decodeBattery(const QByteArray &reply)
{
    // Bytes 5-6 are an unsigned word scaled by 0.001 to volts. Bytes 7-8 are a sign-and-magnitude
    // temperature in tenths, so 0x8019 gives -2.5.
    return {wordAt(reply, 5) * 0.001, signMagnitude(wordAt(reply, 7), 0.1)};
}

Values format(const Battery &b)
{
    return {{QStringLiteral("voltage"), QString::asprintf("%0.3f", b.voltage)},
            {QStringLiteral("temperature"), QString::asprintf("%0.1f", b.temperature)}};
}

QString addressRefusal(long long address)
{
    // Only the range is judged; an empty text means the address is acceptable, which callers test
    // with isEmpty.
    return address < 0 || address > 255 ? Tr::tr("地址范围是0~255,请重新输入!!!") : QString();
}

QString correctionRefusal(long long value)
{
    return value < 0 || value > WordMax ? Tr::tr("校正值范围是0~65535,请重新输入!!!") : QString();
}

QString thresholdsRefusal(long long full, long long stop)
{
    return full < 0 || full > WordMax || stop < 0 || stop > WordMax ? Tr::tr("FULL,STOP电压范围是0~65535,请重新输入!!!")
                                                                    : QString();
}

// Used by the search verb: a unit counts as present at this address when a battery read there
// comes back good.
bool probe(ComPort &port, int address) { return send(port, address, ReadBattery, {}, ReadWaitMs).good(); }

OpResult readBattery(ComPort &port, long long address)
{
    return read(port, address, ReadBattery, [](const QByteArray &r) { return format(decodeBattery(r)); });
}

OpResult readCorrection(ComPort &port, long long address)
{
    // The correction is the unsigned word at bytes 5-6.
    return read(port, address, ReadCorrection,
                [](const QByteArray &r) { return Values{{QStringLiteral("correction"), number(wordAt(r, 5))}}; });
}

OpResult readCapacity(ComPort &port, long long address)
{
    // The capacity is the single byte at offset 5, shown as a plain integer.
    return read(port, address, ReadCapacity,
                [](const QByteArray &r) { return Values{{QStringLiteral("capacity"), number(quint8(r[5]))}}; });
}

OpResult readThresholds(ComPort &port, long long address)
{
    return read(port, address, ReadThresholds, [](const QByteArray &r) {
        return Values{{QStringLiteral("full"), number(wordAt(r, 5))}, {QStringLiteral("stop"), number(wordAt(r, 7))}};
    });
}

OpResult setCorrection(ComPort &port, long long address, long long value)
{
    if (const QString why = correctionRefusal(value); !why.isEmpty())
        return OpResult::refused(why);
    return setting(port, address, SetCorrection, words({value}), QT_TRANSLATE_NOOP("Px12", "设置校正值成功!!!"),
                   QT_TRANSLATE_NOOP("Px12", "设置校正值失败!!!"));
}

OpResult setThresholds(ComPort &port, long long address, long long full, long long stop)
{
    if (const QString why = thresholdsRefusal(full, stop); !why.isEmpty())
        return OpResult::refused(why);
    // FULL then STOP, in the order readThresholds decodes them from bytes 5 and 7.
    return setting(port, address, SetThresholds, words({full, stop}), QT_TRANSLATE_NOOP("Px12", "设置FULL,STOP电压成功!!!"),
                   QT_TRANSLATE_NOOP("Px12", "设置FULL,STOP电压失败!!!"));
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    if (const QString why = addressRefusal(newAddress); !why.isEmpty())
        return OpResult::refused(why);
    // The new address goes out as one byte, checked to 0..255 just above; setting then checks the
    // current address.
    return setting(port, address, SetAddress, QByteArray(1, char(newAddress)), QT_TRANSLATE_NOOP("Px12", "设置地址成功!!!"),
                   QT_TRANSLATE_NOOP("Px12", "设置地址失败!!!"));
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    // Anything but the two listed rates is refused before sending; the refusal names the argument
    // and lists the choices.
    if (!rates().contains(baud))
        return OpResult::refused(Tr::tr("%1 必须是以下之一：%2").arg(QStringLiteral("baud"), QStringLiteral("9600, 19200")));
    // The rate itself goes out: 9600 is 0x25 0x80.
    return setting(port, address, SetBaud, words({baud}), QT_TRANSLATE_NOOP("Px12", "设置波特率成功!!!"),
                   QT_TRANSLATE_NOOP("Px12", "设置波特率失败!!!"));
}

// ---- multi-unit acquisition ----

int unitAddress(long long start, int index) { return int(((start + index) % 256 + 256) % 256); }

OpResult pollUnit(ComPort &port, int address)
{
    const Reply battery = send(port, address, ReadBattery, {}, MultiWaitMs);
    // The capacity is asked for even when the battery read failed.
    const Reply capacity = send(port, address, ReadCapacity, {}, MultiWaitMs);
    // Starts failed with no message. The branches below take the message from whichever read
    // failed, the battery read first.
    OpResult out = OpResult::failed();
    // No voltage at all when the unit did not answer: applyUnit shows zero for it, and the
    // caller can tell that the unit itself never answered.
    if (battery.good())
        out.values = format(decodeBattery(battery.bytes));
    if (!battery.good()) {
        out.message = failureText(battery);
    } else if (!capacity.good()) {
        out.message = failureText(capacity);
    } else {
        out.status = Status::Ok;
        // %0.0f of a byte gives the same whole-number text that number() would.
        out.values.append({QStringLiteral("capacity"), QString::asprintf("%0.0f", double(quint8(capacity.bytes[5])))});
    }
    return out;
}

void applyUnit(UnitTexts &unit, const OpResult &result)
{
    // A default-constructed UnitTexts supplies the text shown for a field that has no value.
    const UnitTexts zero;
    const QString v = result.value(QStringLiteral("voltage"));
    const QString t = result.value(QStringLiteral("temperature"));
    unit.voltage = v.isEmpty() ? zero.voltage : v;
    unit.temperature = t.isEmpty() ? zero.temperature : t;
    // On a failed poll the capacity keeps the text from the unit's last good poll.
    if (result.ok())
        unit.capacity = result.value(QStringLiteral("capacity"));
}

OpResult multiPoll(ComPort &port, long long start, int count, int pauseMs, int passes, const JobControl &job)
{
    // Refused before any exchange; a count below 1 gets the same text as one above MaxUnits.
    if (count < 1 || count > MaxUnits)
        return OpResult::refused(Tr::tr("模块个数不能超过100!!!"));
    QList<UnitTexts> units(count);
    int good = 0, failed = 0;
    bool stopped = false;
    // With passes of zero or less nothing is polled, every unit keeps its default texts, and the
    // result is good with both counts zero.
    for (int pass = 0; pass < passes && !stopped; ++pass) {
        for (int i = 0; i < count && !stopped; ++i) {
            // The pause comes before every unit, the first included, and a negative period is
            // taken as zero. A stop during the pause ends both loops without polling that unit.
            if (!job.pause(std::max(0, pauseMs))) {
                stopped = true;
                break;
            }
            const OpResult r = pollUnit(port, unitAddress(start, i));
            applyUnit(units[i], r);
            // The counts are per poll, not per unit: 3 units over 2 passes make 6 polls.
            ++(r.ok() ? good : failed);
        }
    }
    // Any failed poll or a stop makes the whole result failed, yet the per-unit values below are
    // still returned. Only a stop sets a message.
    OpResult out = failed == 0 && !stopped ? OpResult::good() : OpResult::failed(stopped ? stoppedMessage() : QString());
    for (int i = 0; i < count; ++i) {
        // Keys carry the unit's address, not its index: start 254 with count 3 gives the suffixes
        // 254, 255 and 0.
        const QString a = number(unitAddress(start, i));
        out.values.append({QStringLiteral("voltage_") + a, units[i].voltage});
        out.values.append({QStringLiteral("temperature_") + a, units[i].temperature});
        out.values.append({QStringLiteral("capacity_") + a, units[i].capacity});
    }
    out.values.append({QStringLiteral("good"), number(good)});
    out.values.append({QStringLiteral("failed"), number(failed)});
    return out;
}

// ---- the command line ----

namespace {
// Lets the verb lambdas name an argument with a plain C string.
long long arg(const VerbCall &c, const char *name) { return c.integer(QString::fromLatin1(name)); }

// The panel's text for a value the command line refuses (see the verbs' check).
VerbSpec withCheck(VerbSpec v, std::function<QString(const VerbCall &)> check)
{
    v.check = std::move(check);
    return v;
}

VerbSpec verb(const char *name, const char *summary, QList<ArgSpec> args, VerbOp run, QStringList keys = {})
{
    VerbSpec v = makeVerb(QString::fromLatin1(name), QString::fromLatin1(summary), std::move(run), keys);
    v.args = std::move(args);
    return v;
}

OptionSpec option(const char *name, ArgSpec value, bool required)
{
    return OptionSpec{QString::fromLatin1(name), std::move(value), required};
}

ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("px12"), QStringLiteral("PX12"), rates(), 9600, 0, 500);
    VerbSpec readVerb = verb("read", "Reads the battery's voltage and temperature.", {},
                             [](ComPort &p, const VerbCall &c) { return readBattery(p, c.address); },
                             {"voltage", "temperature"});
    readVerb.watch = true;

    VerbSpec multi = verb("multi",
                          "Polls N units (1..100) from address A, K passes (default 1), each unit after a pause of "
                          "MS ms (default 100): its voltage and temperature, then its capacity.",
                          {},
                          [](ComPort &p, const VerbCall &c) {
                              // An option missing from the call falls back to the default given
                              // here: start 0, count 10, period 100 ms, one pass.
                              const auto option = [&c](const char *name, long long fallback) {
                                  const QString n = QString::fromLatin1(name);
                                  return c.has(n) ? c.integer(n) : fallback;
                              };
                              // c.job is passed through, so a stop request reaches multiPoll's
                              // pauses between units.
                              return multiPoll(p, option("--start", 0), int(option("--count", 10)),
                                               int(option("--period", 100)), int(option("--passes", 1)), c.job);
                          },
                          {"voltage_A", "temperature_A", "capacity_A", "good", "failed"});
    multi.stoppable = true;
    // The option ranges mirror multiPoll's own limits: start is a byte address and count runs from
    // 1 to MaxUnits.
    multi.options = {option("--start", integerArg(QStringLiteral("A"), 0, 255), true),
                     option("--count", integerArg(QStringLiteral("N"), 1, MaxUnits), true),
                     option("--period", integerArg(QStringLiteral("MS"), 0, 3600000), false),
                     option("--passes", integerArg(QStringLiteral("K"), 1, 1000000), false)};

    // The range-checked settings are wrapped by withCheck, so the refusal text the panel shows
    // comes from the same Refusal functions the operations themselves apply.
    m.verbs = {
        readVerb,
        verb("read-correction", "Reads the correction value.", {},
             [](ComPort &p, const VerbCall &c) { return readCorrection(p, c.address); }, {"correction"}),
        withCheck(verb("set-correction", "Writes the correction value, 0..65535.", {integerArg(QStringLiteral("V"), 0, WordMax)},
                       [](ComPort &p, const VerbCall &c) { return setCorrection(p, c.address, arg(c, "V")); }, {"status"}),
                  [](const VerbCall &c) { return correctionRefusal(arg(c, "V")); }),
        verb("read-capacity", "Reads the remaining capacity.", {},
             [](ComPort &p, const VerbCall &c) { return readCapacity(p, c.address); }, {"capacity"}),
        verb("read-thresholds", "Reads the FULL and STOP voltages.", {},
             [](ComPort &p, const VerbCall &c) { return readThresholds(p, c.address); }, {"full", "stop"}),
        withCheck(verb("set-thresholds", "Writes the FULL and STOP voltages, 0..65535 each.",
                       {integerArg(QStringLiteral("FULL"), 0, WordMax), integerArg(QStringLiteral("STOP"), 0, WordMax)},
                       [](ComPort &p, const VerbCall &c) { return setThresholds(p, c.address, arg(c, "FULL"), arg(c, "STOP")); },
                       {"status"}),
                  [](const VerbCall &c) { return thresholdsRefusal(arg(c, "FULL"), arg(c, "STOP")); }),
        setAddressVerb(setAddress, addressRefusal),
        setBaudVerb(setBaud),
        searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::ShortSum),
        multi,
    };
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on the first call and shared by every later caller.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::px12
