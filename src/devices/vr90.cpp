/*
 * Carries out the VR90 controller's settings and log reading and builds the command line's "vr90"
 * model from them. Each setting goes through setting(), which refuses addresses outside 0..255,
 * sends a sum-checked request, and judges the result by the reply's status byte. readLog walks a
 * range of log numbers, pausing before each entry and passing every row to the job as it arrives.
 * The range checks inside the operations repeat the verbs' argument limits, so direct calls are
 * held to the same values as the command line.
 */
#include "devices/vr90.h"

#include "devices/modeltable.h"
#include "link/checksumframe.h"
#include "link/exchange.h"


namespace vlm::vr90 {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Vr90)
};

constexpr int WaitMs = 500;
constexpr int Devices = 3;
constexpr int Modes = 4;
constexpr int Temperatures = 14;  // 16..29 degC
constexpr int Methods = 4;

// A wrong check gives "检验错!" and every other failed outcome gives "读数据失败！".
QString failureText(const Reply &r) { return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！"); }

// One exchange: the length and the check decide; the header bytes are the controller's to
// fill (an unusual one is noted in the traffic monitor).
Reply send(ComPort &port, long long address, quint8 command, const QByteArray &data, int replyLength)
{
    return exchange(port, {request(address, command, data), replyLength, WaitMs, Check::SumCheck, {},
                           sumframe::headerRemark(FrameType, address, command)});
}

// Holds untranslated source texts marked for the "Vr90" context; Tr::tr translates them at use,
// which works because Tr declares that same context.
struct Texts
{
    const char *ok;
    const char *failed;
};
constexpr Texts SetTexts{QT_TRANSLATE_NOOP("Vr90", "设置成功!!!"), QT_TRANSLATE_NOOP("Vr90", "设置失败!!!")};
constexpr Texts ClearTexts{QT_TRANSLATE_NOOP("Vr90", "清0成功!!!"), QT_TRANSLATE_NOOP("Vr90", "清0失败!!!")};
constexpr Texts FanTexts{QT_TRANSLATE_NOOP("Vr90", "控制成功!!!"), QT_TRANSLATE_NOOP("Vr90", "控制失败!!!")};
constexpr Texts ResetTexts{QT_TRANSLATE_NOOP("Vr90", "复位成功!!!"), QT_TRANSLATE_NOOP("Vr90", "复位失败!!!")};

QString addressRefusal(long long address)
{
    // Only 0..255 is accepted, checked before any bytes are sent.
    return address < 0 || address > 255 ? Tr::tr("地址范围为0~255,请正确输入!!!") : QString();
}

// One setting: a 10-byte reply with a good check, its status byte decides.
OpResult setting(ComPort &port, long long address, quint8 command, const QByteArray &data, const Texts &texts)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = send(port, address, command, data, SettingReplyLength);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // Data byte 0 is the status: 0 means accepted. Any other value gives texts.failed, yet the
    // status still goes back in the values for the caller to see.
    const int status = sumframe::dataByte(r.bytes, 0);
    const Values v{{QStringLiteral("status"), QString::number(status)}};
    if (status != 0)
        return {Status::Failed, Tr::tr(texts.failed), v, {}};
    return OpResult::good(Tr::tr(texts.ok), v);
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    // Each value is cut to its low byte: bytes({9, 300}) gives 09 2C.
    for (int v : list)
        b.append(char(v & 0xFF));
    return b;
}

// Neither the panel's lists nor the command line's checks let another through.
OpResult choiceRefusal() { return OpResult::refused(Tr::tr("选项超出范围")); }

QString timeAt(const QByteArray &r, int at)
{
    // Each field is read unsigned, so a byte of 0xC8 counts as 200, not -56.
    const auto b = [&r, at](int i) { return int(quint8(r[at + i])); };
    // The year byte is an offset from 2000, and no field is zero-padded: a minute byte of 7 prints
    // as "7", not "07".
    return QString::asprintf("%d-%d-%d %d:%d:%d", b(0) + 2000, b(1), b(2), b(3), b(4), b(5));
}

Values numberOnly(int number)
{
    // A row for an entry that could not be read keeps the same four keys, with only the number
    // filled in.
    return {{QStringLiteral("number"), QString::asprintf("%d", number)},
            {QStringLiteral("on"), QString()},
            {QStringLiteral("device"), QString()},
            {QStringLiteral("off"), QString()}};
}
}  // namespace

QStringList channelNames()
{
    // The position in this list is the channel number sent in the limit commands (0..9).
    return {Tr::tr("双制冷温度"), Tr::tr("单制冷温度"), Tr::tr("室内湿度"), Tr::tr("室外湿度"),   Tr::tr("空调电流"),
            Tr::tr("直流电压"),   Tr::tr("单制热温度"), Tr::tr("双制热温度"), Tr::tr("风机开/关温度"), Tr::tr("风机开温差")};
}

QStringList deviceNames() { return {Tr::tr("空调1"), Tr::tr("空调2"), Tr::tr("风机")}; }
QStringList modeNames() { return {Tr::tr("制冷"), Tr::tr("制热"), Tr::tr("抽湿"), Tr::tr("自动")}; }
QStringList methodNames() { return {Tr::tr("开关"), Tr::tr("脉冲"), Tr::tr("遥控"), Tr::tr("串口")}; }
// Entries 0..4 switch one fan on through fanMask; the last entry, the off entry, maps to mask 0.
QStringList fanNames()
{
    return {Tr::tr("风扇1开"), Tr::tr("风扇2开"), Tr::tr("风扇3开"), Tr::tr("风扇4开"), Tr::tr("风扇5开"), Tr::tr("风扇关")};
}

QByteArray request(long long address, quint8 command, const QByteArray &data)
{
    return sumframe::request(FrameType, address, command, data);
}

std::optional<quint8> limitByte(int channel, long long value)
{
    // Checked before the scaling, so that a saturated typed value cannot overflow.
    if (value < 0 || value > 255)
        return std::nullopt;
    // The current channel goes out in tenths: 25 becomes 250 and fits, while 26 becomes 260 and is
    // refused below.
    const long long sent = channel == CurrentChannel ? value * 10 : value;
    if (sent > 255)
        return std::nullopt;
    return quint8(sent);
}

QString limitRefusal(int channel, long long value, bool upper)
{
    // The channel is checked first, then the upper-only rule, then the value, so only the first
    // problem is reported.
    if (channel < 0 || channel >= Channels)
        return Tr::tr("通道的范围是0..9");
    // The upper-only channel refuses a lower limit, but its upper limit passes this check.
    if (!upper && channel == UpperOnlyChannel)
        return Tr::tr("该项没有下限,只有上限!!!");
    if (!limitByte(channel, value))
        return channel == CurrentChannel ? Tr::tr("空调电流设置值范围为0~25，请重新输入!!!")
                                         : Tr::tr("设置值范围为0~255，请重新输入!!!");
    return {};
}

// A fan entry becomes one bit: entry 2 gives 0x04. The off entry, or any value out of range, gives
// 0.
quint8 fanMask(int entry) { return entry >= 0 && entry < FanOffEntry ? quint8(1 << entry) : 0; }

QString logRefusal(long long first, long long count)
{
    // The count is tested as count > LogNumbers - first instead of first + count > LogNumbers, so
    // a huge typed count cannot overflow the sum.
    if (first < 0 || first >= LogNumbers)
        return Tr::tr("日志编号范围为0~255，请重新输入!!!");
    // A number past 255 would go out as its low byte: entry 256 read again as entry 0.
    if (count > LogNumbers - first)
        return Tr::tr("日志编号加日志数量不能超过256，请重新输入!!!");
    return {};
}

Values decodeLogEntry(int number, const QByteArray &reply)
{
    // Byte 19 names the device; an index past the three devices gives an empty text instead of
    // reading past deviceNames.
    const int device = quint8(reply[19]);
    return {{QStringLiteral("number"), QString::asprintf("%d", number)},
            {QStringLiteral("on"), timeAt(reply, 7)},
            {QStringLiteral("device"), device < Devices ? deviceNames().at(device) : QString()},
            {QStringLiteral("off"), timeAt(reply, 13)}};
}

OpResult setLimit(ComPort &port, long long address, bool upper, int channel, long long value)
{
    if (const QString why = limitRefusal(channel, value, upper); !why.isEmpty())
        return OpResult::refused(why);
    // The dereference relies on limitRefusal having passed, which means limitByte gave a value;
    // the data is the channel followed by that byte.
    return setting(port, address, upper ? SetUpper : SetLower, bytes({channel, *limitByte(channel, value)}),
                   SetTexts);
}

OpResult clearRuntime(ComPort &port, long long address, int device)
{
    // The verb limits D to 0..2 already; this check holds direct callers to the same range.
    if (device < 0 || device >= Devices)
        return choiceRefusal();
    return setting(port, address, ClearRuntime, bytes({device}), ClearTexts);
}

OpResult setChangeover(ComPort &port, long long address, long long hours)
{
    if (hours < 1 || hours > 99)
        return OpResult::refused(Tr::tr("时间范围为1~99小时，请重新输入!!!"));
    // The hours travel as one byte.
    return setting(port, address, SetChangeover, bytes({int(hours)}), SetTexts);
}

OpResult setMode(ComPort &port, long long address, int ac, int mode, int tempIndex)
{
    if (ac < 1 || ac > 2 || mode < 0 || mode >= Modes || tempIndex < 0 || tempIndex >= Temperatures)
        return choiceRefusal();
    // The command is SetModeCool plus the mode index, so heat is SetModeCool + 1. The temperature
    // index goes in the high nibble: 23℃ is index 7, sent as 0x70.
    return setting(port, address, quint8(SetModeCool + mode), bytes({ac, tempIndex << 4}), SetTexts);
}

OpResult setControl(ComPort &port, long long address, int device, int method, int on)
{
    if (device < 0 || device >= Devices || method < 0 || method >= Methods || on < 0 || on > 1)
        return choiceRefusal();
    // Three data bytes in order: device, method, switch.
    return setting(port, address, SetControl, bytes({device, method, on}), SetTexts);
}

OpResult setLocation(ComPort &port, long long address, int local)
{
    if (local < 0 || local > 1)
        return choiceRefusal();
    return setting(port, address, SetLocation, bytes({local}), SetTexts);
}

OpResult setFan(ComPort &port, long long address, int entry)
{
    if (entry < 0 || entry > FanOffEntry)
        return choiceRefusal();
    // The entry is sent as its fan bit mask, not as the entry number.
    return setting(port, address, SetFan, bytes({fanMask(entry)}), FanTexts);
}

OpResult resetAlarms(ComPort &port, long long address)
{
    // One zero data byte is sent.
    return setting(port, address, ResetAlarms, bytes({0x00}), ResetTexts);
}

OpResult readLogEntry(ComPort &port, long long address, int number)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    if (number < 0 || number >= LogNumbers)
        return OpResult::refused(Tr::tr("日志编号范围为0~255，请重新输入!!!"));
    const Reply r = send(port, address, ReadLog, bytes({number}), LogReplyLength);
    // A failed entry still adds a row with its number, so a log run lists every number it tried.
    OpResult out = r.good() ? OpResult::good() : OpResult::failed(failureText(r));
    out.rows.append(r.good() ? decodeLogEntry(number, r.bytes) : numberOnly(number));
    return out;
}

OpResult readLog(ComPort &port, long long address, long long first, long long count, const JobControl &job)
{
    if (const QString why = logRefusal(first, count); !why.isEmpty())
        return OpResult::refused(why);
    OpResult out = OpResult::good();
    int good = 0, failed = 0;
    for (long long n = first; n < first + count; ++n) {
        // The pause comes before every entry, the first one too. When it returns false the run is
        // stopped: its status becomes Failed with the stopped message, and the rows already read
        // are kept.
        if (!job.pause(LogPauseMs)) {
            out.status = Status::Failed;
            out.message = stoppedMessage();
            break;
        }
        const OpResult e = readLogEntry(port, address, int(n));
        // After logRefusal the number is always in range, so only the address can be refused, and
        // that happens on the first entry; the gathered rows are dropped.
        if (e.status == Status::Refused)
            return e;
        out.rows += e.rows;
        for (const Values &row : e.rows)
            job.row(row);
        if (e.ok()) {
            ++good;
        } else {
            ++failed;
            out.status = Status::Failed;
            // The message is that of the latest failed entry; a later stop replaces it.
            out.message = e.message;
        }
    }
    // The good and failed counts cover only entries actually read, so a stopped run counts fewer
    // than COUNT.
    out.values = {{QStringLiteral("good"), QString::number(good)}, {QStringLiteral("failed"), QString::number(failed)}};
    return out;
}

// ---- the command line ----

namespace {
VerbSpec verb(const char *name, const char *summary, QList<ArgSpec> args, VerbOp run, QStringList keys = {})
{
    // Wraps makeVerb so each verb's argument specs can be given in the same call.
    VerbSpec v = makeVerb(QString::fromLatin1(name), QString::fromLatin1(summary), std::move(run), keys);
    v.args = std::move(args);
    return v;
}

// Typed values are narrowed to int; the argument ranges keep them small.
int arg(const VerbCall &c, const char *name) { return int(c.integer(QString::fromLatin1(name))); }

// The order matches modeNames and the SetModeCool + index commands, so indexOf gives the mode
// number setMode expects.
const QStringList kModeWords{"cool", "heat", "dry", "auto"};

VerbSpec limitVerb(bool upper)
{
    VerbSpec v = verb(upper ? "set-upper" : "set-lower",
                      upper ? "Sets the upper limit of channel CH (0..9; 4 the current, in A) to V."
                            : "Sets the lower limit of channel CH (0..8; 4 the current, in A; 9 has none) to V.",
                      {integerArg("CH", 0, 9), integerArg("V", 0, 255)},
                      [upper](ComPort &p, const VerbCall &c) {
                          return setLimit(p, c.address, upper, arg(c, "CH"), c.integer("V"));
                      },
                      {"status"});
    // Applies the same refusal as setLimit, so the verb can reject a channel and value pair from
    // its arguments alone.
    v.check = [upper](const VerbCall &c) { return limitRefusal(arg(c, "CH"), c.integer("V"), upper); };
    return v;
}

ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("vr90"), QStringLiteral("VR90"),
                              {1200, 2400, 4800, 9600, 19200, 38400, 57600}, 9600, 0, 500);
    VerbSpec log = verb("read-log", "Reads COUNT log entries from number FIRST (at most up to 255), one a second.",
                        {integerArg("FIRST", 0, LogNumbers - 1), integerArg("COUNT", 1, LogNumbers)},
                        [](ComPort &p, const VerbCall &c) {
                            return readLog(p, c.address, c.integer("FIRST"), c.integer("COUNT"), c.job);
                        },
                        {"good", "failed"});
    // The run can be stopped because readLog checks c.job's pause before each entry.
    log.stoppable = true;
    // These keys match the rows from decodeLogEntry and numberOnly.
    log.rowKeys = QStringList{"number", "on", "device", "off"};
    log.check = [](const VerbCall &c) { return logRefusal(c.integer("FIRST"), c.integer("COUNT")); };

    m.verbs = {
        limitVerb(true),
        limitVerb(false),
        verb("clear-runtime", "Clears the run time of device D: 0 air conditioner 1, 1 air conditioner 2, 2 fan.",
             {integerArg("D", 0, 2)}, [](ComPort &p, const VerbCall &c) { return clearRuntime(p, c.address, arg(c, "D")); },
             {"status"}),
        verb("set-changeover", "Sets the air-conditioner changeover time, 1..99 hours.", {integerArg("H", 1, 99)},
             [](ComPort &p, const VerbCall &c) { return setChangeover(p, c.address, c.integer("H")); }, {"status"}),
        verb("set-mode", "Sets air conditioner AC (1|2) to MODE (cool|heat|dry|auto) at TEMP (16..29 degC).",
             {integerArg("AC", 1, 2), choiceArg("MODE", kModeWords), integerArg("TEMP", 16, 29)},
             [](ComPort &p, const VerbCall &c) {
                 // TEMP 16..29 becomes index 0..13, the range setMode accepts.
                 return setMode(p, c.address, arg(c, "AC"), int(kModeWords.indexOf(c.text("MODE"))),
                                arg(c, "TEMP") - 16);
             },
             {"status"}),
        verb("set-control",
             "Sets device D (0..2) to control method M (0 switch, 1 pulse, 2 remote, 3 serial), switch S (0 off, 1 on).",
             {integerArg("D", 0, 2), integerArg("M", 0, 3), integerArg("S", 0, 1)},
             [](ComPort &p, const VerbCall &c) {
                 return setControl(p, c.address, arg(c, "D"), arg(c, "M"), arg(c, "S"));
             },
             {"status"}),
        verb("set-location", "Sets remote (manual) control, 0, or local (automatic), 1.", {integerArg("0|1", 0, 1)},
             [](ComPort &p, const VerbCall &c) { return setLocation(p, c.address, arg(c, "0|1")); }, {"status"}),
        verb("fan", "Switches fan 1..5 on, or the fans off.", {choiceArg("1..5|off", {"1", "2", "3", "4", "5", "off"})},
             [](ComPort &p, const VerbCall &c) {
                 const QString f = c.text("1..5|off");
                 // "off" maps to FanOffEntry, and "1".."5" to entries 0..4.
                 return setFan(p, c.address, f == QLatin1String("off") ? FanOffEntry : f.toInt() - 1);
             },
             {"status"}),
        verb("reset-alarms", "Resets the controller's alarms.", {},
             [](ComPort &p, const VerbCall &c) { return resetAlarms(p, c.address); }, {"status"}),
        log,
    };
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on the first call only; every later call returns the same entry.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::vr90
