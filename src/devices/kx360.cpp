/*
 * Turns KX360 operations into CRC-checked request frames, sends each through send(), which accepts
 * only a reply from the same address and command, and decodes the reply bytes into text values.
 * Writes are judged by the value the device echoes back, not just by a good exchange. Input is
 * first passed through the *Refusal functions, and the command-line verbs reuse those same
 * functions as argument checks, so both paths refuse the same input. model() builds the "kx360"
 * entry with makeModel() on its first call and keeps it from then on.
 */
#include "devices/kx360.h"

#include "devices/modeltable.h"
#include "link/exchange.h"
#include "link/modbusframe.h"
#include "link/numbers.h"

namespace vlm::kx360 {

namespace {
// Gives this file tr() under the Kx360 translation context.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Kx360)
};

// "检验错!" says the check was wrong; a reply from another address or for another function
// is as good as none.
QString failureText(const Reply &r)
{
    // Only a wrong check gets its own text; every other outcome that is not good gets the
    // read-failure text.
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

// One exchange; the reply must come from the address asked, for the command asked, and,
// for reads, carry the byte count the command gives.
Reply send(ComPort &port, const QByteArray &frame, int replyLength, int byteCount = -1)
{
    // The timeout is fixed at 500 ms here. frame[0] is the address byte and frame[1] the command,
    // which the reply must repeat; writes and the probe leave byteCount at -1.
    return exchange(
        port, {frame, replyLength, 500, Check::Crc16, modbusReply(quint8(frame[0]), quint8(frame[1]), byteCount)});
}

// A write whose reply echoes the value sent in byte 5.
OpResult writeByte(ComPort &port, long long address, Command command, quint8 value, const QString &good,
                   const QString &bad)
{
    // The request is 8 bytes (address, command, three zeros, value, two CRC bytes) and so is the
    // reply; a good exchange whose byte 5 differs from the value still ends with the `bad` text.
    const Reply r = send(port, request(address, command, value), 8);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return quint8(r.bytes[5]) == value ? OpResult::good(good) : OpResult::failed(bad);
}

// A read of one byte at reply byte 4.
std::optional<quint8> readByte(ComPort &port, long long address, Command command, QString *failure)
{
    // A one-byte read asks with last = 1 and expects 7 bytes: address, command, count 2, two data
    // bytes, CRC; the value is the second data byte.
    const Reply r = send(port, request(address, command, 1), 7, 2);
    if (!r.good()) {
        *failure = failureText(r);
        return std::nullopt;
    }
    return quint8(r.bytes[4]);
}

bool validAddress(long long a) { return a >= 0 && a <= 255; }
}  // namespace

// Built once and shared; setBaud sends a rate's position in this list, e.g. 9600 goes out as 3.
const QList<int> &rates()
{
    static const QList<int> r{1200, 2400, 4800, 9600, 19200};
    return r;
}

QByteArray request(long long address, Command command, int last)
{
    // Only the address's low byte is sent, so 300 becomes 44; crcFrame appends the two check
    // bytes, making 8.
    return crcFrame({int(address & 0xFF), command, 0, 0, 0, last});
}

QByteArray probeRequest(int address) { return request(address, Probe, 1); }

// States 0 to 3 have texts; any other number gets the unknown-state text.
QString stateText(int state)
{
    switch (state) {
    case 0: return Tr::tr("正常");
    case 1: return Tr::tr("温升速率超限");
    case 2: return Tr::tr("温度超上限");
    case 3: return Tr::tr("火灾");
    }
    return Tr::tr("未知状态");
}

// Each known state has its own icon number; any other state falls back to 144, which none of the
// four use.
int stateIcon(int state)
{
    switch (state) {
    case 0: return 143;
    case 1: return 146;
    case 2: return 145;
    case 3: return 147;
    }
    return 144;
}

// Expects a good 15-byte read reply: address, command, count 10, five words at bytes 3 to 12, CRC.
// The state is the low byte of the first word, and the other four are whole words.
Measurements decodeMeasurements(const QByteArray &reply)
{
    Measurements m;
    m.state = quint8(reply[4]);
    m.initial = wordAt(reply, 5);
    m.current = wordAt(reply, 7);
    m.difference = wordAt(reply, 9);
    m.humidity = wordAt(reply, 11);
    return m;
}

Values format(const Measurements &m)
{
    // Unsigned tenths: raw 253 prints "25.3"; a raw 0xFFFF prints "6553.5", never a negative.
    const auto tenths = [](quint16 raw) { return QString::asprintf("%0.1f", raw * 0.1); };
    return {{QStringLiteral("state"), stateText(m.state)},
            {QStringLiteral("icon"), QString::number(stateIcon(m.state))},
            {QStringLiteral("initial"), tenths(m.initial)},
            {QStringLiteral("current"), tenths(m.current)},
            {QStringLiteral("difference"), tenths(m.difference)},
            {QStringLiteral("humidity"), tenths(m.humidity)}};
}

QString tempOffsetRefusal(const QString &typed)
{
    // The typed text is scaled to hundredths without going through a float: "1.2" gives 120 and
    // passes, "1.21" gives 121 and is refused.
    if (withinScaled(exactDecimal(typed, 2), -120, 120))
        return {};
    return Tr::tr("温度偏移量范围是-1.2~1.2之间，请重新输入!!!");
}

quint8 tempOffsetByte(const QString &typed)
{
    // Taken from the typed digits: through a float, 0.53 would go out as 52.
    const ExactDecimal d = exactDecimal(typed, 2);
    // Sign and magnitude in one byte, the magnitude capped at 127 so it never reaches the sign
    // bit: "-0.53" gives 0x80 | 53 = 181.
    const long long magnitude = std::min<long long>(d.scaled < 0 ? -d.scaled : d.scaled, 127);
    return quint8(d.negative ? 0x80 | magnitude : magnitude);
}

QString tempOffsetText(quint8 b)
{
    // Decodes sign and magnitude but prints only tenths: 181 is -0.53 and shows "-0.5".
    const double v = b < 128 ? b * 0.01 : -(b - 128) * 0.01;
    return QString::asprintf("%0.1f", v);
}

QString humOffsetRefusal(long long value)
{
    return value < -12 || value > 12 ? Tr::tr("湿度偏移量范围是-12~12之间，请重新输入!!!") : QString();
}

// Relies on humOffsetRefusal having passed: 5 gives 50, -3 gives 128 + 30 = 158, and 12 gives 120,
// which stays under the sign bit.
quint8 humOffsetByte(long long value) { return quint8(value >= 0 ? value * 10 : 128 + (-value) * 10); }

QString humOffsetText(quint8 b)
{
    // Whole %RH: the tenths are dropped, toward zero.
    const int v = b < 128 ? b / 10 : -((b - 128) / 10);
    return QString::asprintf("%d", v);
}

QString alarmRefusal(const AlarmInput &in)
{
    // Checks run in a fixed order and the first failure's text is returned: temperature, then
    // humidity upper, then humidity lower and order, then rate. Equal limits are refused, since
    // the lower must sit strictly below the upper.
    if (in.tempUpper < 0 || in.tempUpper > 120 || in.tempLower < 0 || in.tempLower > 120
        || in.tempLower >= in.tempUpper)
        return Tr::tr("温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!");
    const QString humidity = Tr::tr("湿度上下限范围是0~120，湿度上限必须大于温度下限，请重新输入!!!");
    if (in.humUpper < 0 || in.humUpper > 100)
        return humidity;
    if (in.humLower < 0 || in.humLower > 100 || in.humLower >= in.humUpper)
        return humidity;
    // The rate counts in tenths: "1.5" gives 15 and passes, "2.1" gives 21 and is refused.
    const long long rate = exactDecimal(in.rate, 1).scaled;
    if (rate < 0 || rate > 20)
        return Tr::tr("温升速率上下限的范围是0~20，请重新输入!!!");
    return {};
}

QByteArray alarmRequest(long long address, const AlarmInput &in)
{
    // Ten bytes with the CRC: address, command, 0x05, the four limits, the rate in tenths at byte
    // 7, so writeAlarm can compare the reply's bytes 3 to 7 against these.
    return crcFrame({int(address & 0xFF), WriteAlarm, 0x05, int(in.tempUpper), int(in.tempLower), int(in.humUpper),
                     int(in.humLower), int(exactDecimal(in.rate, 1).scaled)});
}

Values decodeAlarm(const QByteArray &reply)
{
    // The read reply is 11 bytes, with count 6 and data at bytes 3 to 8: a rate byte of 15 prints
    // "1.5".
    const auto byte = [&reply](int i) { return QString::asprintf("%d", quint8(reply[i])); };
    // Byte 7 is not used; the rate comes in byte 8 (and goes out in byte 7 of a write).
    return {{QStringLiteral("temp_upper"), byte(3)},
            {QStringLiteral("temp_lower"), byte(4)},
            {QStringLiteral("hum_upper"), byte(5)},
            {QStringLiteral("hum_lower"), byte(6)},
            {QStringLiteral("rate"), QString::asprintf("%0.1f", quint8(reply[8]) * 0.1)}};
}

// Any good 7-byte reply from that address for the probe command counts as found; its content is
// not looked at.
bool probe(ComPort &port, int address) { return send(port, probeRequest(address), 7).good(); }

OpResult read(ComPort &port, long long address)
{
    // last = 5 asks for the five words; the reply must be 15 bytes carrying count 10.
    const Reply r = send(port, request(address, ReadMeasurements, 5), 15, 10);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, format(decodeMeasurements(r.bytes)));
}

QString newAddressRefusal(long long newAddress)
{
    return validAddress(newAddress) ? QString() : Tr::tr("地址范围为0~255，请重新输入!!!");
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    // The new address goes out as one byte: a typed 300 would reach the device as 44.
    if (!validAddress(address) || !validAddress(newAddress))
        return OpResult::refused(Tr::tr("地址范围为0~255，请重新输入!!!"));
    return writeByte(port, address, SetAddress, quint8(newAddress), Tr::tr("设置地址成功！"), Tr::tr("设置地址失败！"));
}

OpResult setBaud(ComPort &port, long long address, int rateIndex)
{
    // rateIndex is sent as a byte, and the device's echo of it in byte 5 decides the result.
    return writeByte(port, address, SetBaud, quint8(rateIndex), Tr::tr("设置波特率成功!!!"), Tr::tr("设置波特率失败!!!"));
}

OpResult readTempOffset(ComPort &port, long long address)
{
    QString failure;
    const auto b = readByte(port, address, ReadTempOffset, &failure);
    if (!b)
        return OpResult::failed(failure);
    return OpResult::good({}, {{QStringLiteral("offset"), tempOffsetText(*b)}});
}

OpResult writeTempOffset(ComPort &port, long long address, const QString &typed)
{
    // A refused value returns before anything is sent.
    const QString why = tempOffsetRefusal(typed);
    if (!why.isEmpty())
        return OpResult::refused(why);
    return writeByte(port, address, WriteTempOffset, tempOffsetByte(typed), Tr::tr("设置温度偏移量成功！"),
                     Tr::tr("设置温度偏移量失败！"));
}

OpResult readHumOffset(ComPort &port, long long address)
{
    QString failure;
    const auto b = readByte(port, address, ReadHumOffset, &failure);
    if (!b)
        return OpResult::failed(failure);
    return OpResult::good({}, {{QStringLiteral("offset"), humOffsetText(*b)}});
}

OpResult writeHumOffset(ComPort &port, long long address, long long value)
{
    const QString why = humOffsetRefusal(value);
    if (!why.isEmpty())
        return OpResult::refused(why);
    return writeByte(port, address, WriteHumOffset, humOffsetByte(value), Tr::tr("设置湿度偏移量成功！"),
                     Tr::tr("设置湿度偏移量失败！"));
}

OpResult readAlarm(ComPort &port, long long address)
{
    const Reply r = send(port, request(address, ReadAlarm, 3), 11, 6);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, decodeAlarm(r.bytes));
}

OpResult writeAlarm(ComPort &port, long long address, const AlarmInput &in)
{
    const QString why = alarmRefusal(in);
    if (!why.isEmpty())
        return OpResult::refused(why);
    const QByteArray frame = alarmRequest(address, in);
    // The reply is 10 bytes, and its bytes 3 to 7 must match the four limits and the rate that
    // were sent.
    const Reply r = send(port, frame, 10);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return r.bytes.mid(3, 5) == frame.mid(3, 5) ? OpResult::good(Tr::tr("设置告警参数成功！"))
                                                : OpResult::failed(Tr::tr("设置告警参数失败！"));
}

// ---- the command line ----

namespace {
AlarmInput alarmInput(const VerbCall &c)
{
    // Fills AlarmInput in its field order: four integer arguments, then the rate as typed text, so
    // the rate keeps its exact decimal digits.
    return {c.integer(QStringLiteral("TU")), c.integer(QStringLiteral("TL")), c.integer(QStringLiteral("HU")),
            c.integer(QStringLiteral("HL")), c.text(QStringLiteral("RATE"))};
}

ModelEntry makeModel()
{
    // Each verb's lambda unpacks a VerbCall and calls the operations above; argument checks reuse
    // the same refusal functions, so the command line refuses exactly what the operations would
    // refuse.
    ModelEntry m = modelEntry(QStringLiteral("kx360"), QStringLiteral("KX360"), rates(), 9600, 0, 500);

    VerbSpec readVerb = makeVerb(QStringLiteral("read"), QStringLiteral("Reads the alarm state and the measurements."),
                                 [](ComPort &p, const VerbCall &c) { return read(p, c.address); },
                                 {"state", "icon", "initial", "current", "difference", "humidity"});
    readVerb.watch = true;

    VerbSpec setTemp = makeVerb(
        QStringLiteral("set-temp-offset"),
        QStringLiteral("Writes the temperature offset, -1.2 to 1.2 degC in hundredths."),
        [](ComPort &p, const VerbCall &c) { return writeTempOffset(p, c.address, c.text(QStringLiteral("V"))); });
    ArgSpec v = decimalArg(QStringLiteral("V"));
    // The range check on V is tempOffsetRefusal, the same function writeTempOffset applies before
    // sending.
    v.check = tempOffsetRefusal;
    setTemp.args = {v};

    VerbSpec setHum = makeVerb(
        QStringLiteral("set-hum-offset"), QStringLiteral("Writes the humidity offset, -12 to 12 %RH."),
        [](ComPort &p, const VerbCall &c) { return writeHumOffset(p, c.address, c.integer(QStringLiteral("V"))); });
    // Bounds match humOffsetRefusal, so the argument check and the operation agree.
    setHum.args = {integerArg(QStringLiteral("V"), -12, 12)};

    VerbSpec setAlarm = makeVerb(QStringLiteral("set-alarm"),
                                 QStringLiteral("Writes the temperature and humidity limits and the rise rate."),
                                 [](ComPort &p, const VerbCall &c) { return writeAlarm(p, c.address, alarmInput(c)); });
    // Each argument is bounded on its own; the checks between fields, lower below upper and the
    // rate's range, come from alarmRefusal through setAlarm.check.
    setAlarm.args = {integerArg(QStringLiteral("TU"), 0, 120), integerArg(QStringLiteral("TL"), 0, 120),
                     integerArg(QStringLiteral("HU"), 0, 100), integerArg(QStringLiteral("HL"), 0, 100),
                     decimalArg(QStringLiteral("RATE"))};
    setAlarm.check = [](const VerbCall &c) { return alarmRefusal(alarmInput(c)); };

    const VerbSpec setAddr = setAddressVerb(setAddress, newAddressRefusal);
    // The device takes the rate's place in the panel's list.
    const VerbSpec setRate =
        setBaudVerb([](ComPort &p, long long address, int baud) { return setBaud(p, address, int(rates().indexOf(baud))); });

    const VerbSpec search = searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus);

    m.verbs = {readVerb,
               makeVerb(QStringLiteral("read-temp-offset"), QStringLiteral("Reads the temperature offset."),
                        [](ComPort &p, const VerbCall &c) { return readTempOffset(p, c.address); }, {"offset"}),
               setTemp,
               makeVerb(QStringLiteral("read-hum-offset"), QStringLiteral("Reads the humidity offset."),
                        [](ComPort &p, const VerbCall &c) { return readHumOffset(p, c.address); }, {"offset"}),
               setHum,
               makeVerb(QStringLiteral("read-alarm"), QStringLiteral("Reads the alarm limits and the rise rate."),
                        [](ComPort &p, const VerbCall &c) { return readAlarm(p, c.address); },
                        {"temp_upper", "temp_lower", "hum_upper", "hum_lower", "rate"}),
               setAlarm,
               setAddr,
               setRate,
               search};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // A function-local static: built by makeModel() on the first call and returned by reference
    // afterwards.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::kx360
