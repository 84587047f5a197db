/*
 * Gives power-meter models a shared way to describe and decode readings. A MeasureTable lists
 * where each value sits in a function-0x04 reply and how it is scaled, signed and printed, and
 * decodeMeasures turns a reply into key/text pairs in the table's order. threePhases() and
 * threePhaseMeter() lay out a common three-phase register map. Writes go through write() or
 * writeJudged() after an address check, and reads go through readWords(); both use send(), which
 * requires the reply to repeat the request's address and function. The verb builders wrap
 * address-only operations for the command line, and factory verbs require a --code option that
 * must match accessCode().
 */
#include "devices/meter.h"

#include "devices/modeltable.h"
#include "link/exchange.h"
#include "link/modbusframe.h"

#include <cmath>

namespace vlm::meter {

namespace {
// Gives this file tr() under the Meter translation context.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Meter)
};
// A format ending in 'd' needs an int, because handing a double to %d is undefined in printf.
bool integral(const char *format) { return QByteArray(format).endsWith('d'); }
}  // namespace

// offset is a byte position in the reply, as wordAt takes it; data words start at byte 3, after
// address, function and byte count.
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
    // The offset of -1 is never read, because measureValue takes the sum branch whenever sumOf is
    // non-empty.
    Measure m = word(key, label, unit, -1);
    m.sumOf = offsets;
    return m;
}

MeasureTable threePhases()
{
    const QString v = QStringLiteral("V"), a = QStringLiteral("A"), w = QStringLiteral("W");
    MeasureTable out;
    // Each phase spans six words (12 bytes) starting at `first`: voltage, current, a spare word,
    // power factor, active power, reactive power. Phase B, for example, has voltage at 15, power
    // factor at 21 and active power at 23.
    const QList<std::pair<char, int>> phases{{'A', 3}, {'B', 15}, {'C', 27}};
    for (const auto &[p, first] : phases) {
        const QString c(QChar::fromLatin1(p)), k = c.toLower();
        // A word sits between current and power factor: the frequency in phase A, a word
        // of the model's own (or none) in B and C.
        const int pf = first + 6;
        // The two power words take word()'s default scale, format and sign.
        out += {word(k + "_voltage", c + Tr::tr("相有效电压："), v, first, 0.1, "%0.1f"),
                word(k + "_current", c + Tr::tr("相有效电流："), a, first + 2, 0.01, "%0.2f"),
                word(k + "_power_factor", c + Tr::tr("相功率因数："), QString(), pf, 0.001, "%0.3f"),
                word(k + "_active_power", c + Tr::tr("相有功功率："), w, pf + 2),
                word(k + "_reactive_power", c + Tr::tr("相无功功率："), w, pf + 4)};
    }
    return out;
}

MeasureTable threePhaseMeter(const Measure &own)
{
    const QString w = QStringLiteral("W");
    // Frequency is phase A's spare word at byte 7. The totals add each phase's power word: active
    // at 11, 23 and 35, reactive at 13, 25 and 37. Energies sit at 39 and 41, after phase C.
    return threePhases() + MeasureTable{
        word(QStringLiteral("frequency"), Tr::tr("频率："), QStringLiteral("HZ"), 7, 0.1, "%0.1f"),
        own,
        word(QStringLiteral("active_energy"), Tr::tr("总有功电能："), Tr::tr("度"), 39),
        word(QStringLiteral("reactive_energy"), Tr::tr("总无功电能："), Tr::tr("度"), 41),
        total(QStringLiteral("total_active_power"), Tr::tr("总有功功率："), w, {11, 23, 35}),
        total(QStringLiteral("total_reactive_power"), Tr::tr("总无功功率："), w, {13, 25, 37}),
    };
}

double measureValue(const Measure &m, const QByteArray &reply)
{
    // Sums the raw unsigned words and scales once, ignoring sign; 100 + 200 + 300 at scale 1 gives
    // 600.
    if (!m.sumOf.isEmpty()) {
        double total = 0;
        for (int offset : m.sumOf)
            total += wordAt(reply, offset);
        return total * m.scale;
    }
    const quint16 raw = wordAt(reply, m.offset);
    // Only single words honour the sign setting; otherwise the result is raw × scale, e.g. 2305 ×
    // 0.1 = 230.5.
    if (m.sign == Sign::SignMagnitude)
        return signMagnitude(raw, m.scale);
    return raw * m.scale;
}

QString formatMeasure(const Measure &m, double value)
{
    // Rounds to the nearest integer for %d formats, so 12.6 prints "13".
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
    // Prints the largest value a measure could reach, 65535 × scale for each summed word, with a
    // leading '-' for signed words, to size a column: voltage gives "6553.5", and a three-word
    // total at scale 1 gives 196605.
    const double largest = 65535.0 * m.scale * std::max<qsizetype>(1, m.sumOf.size());
    return (m.sign == Sign::SignMagnitude ? QStringLiteral("-") : QString()) + formatMeasure(m, largest);
}

QString accessCode() { return QStringLiteral("407215"); }

// Only an exact match passes; any other text, empty included, gives the wrong-password text.
QString accessRefusal(const QString &typed) { return typed == accessCode() ? QString() : Tr::tr("密码错误!"); }

// Required, so a factory verb cannot run without --code, and the value's check refuses any code
// but accessCode().
OptionSpec accessCodeOption()
{
    OptionSpec o;
    o.name = QStringLiteral("--code");
    o.value = textArg(QStringLiteral("CODE"));
    o.value.check = accessRefusal;
    o.required = true;
    return o;
}

// The lambda captures the function pointer and passes on only the address.
VerbSpec plainVerb(const char *name, const char *summary, AddressOnly op, const QStringList &keys)
{
    return makeVerb(QString::fromLatin1(name), QString::fromLatin1(summary),
                    [op](ComPort &p, const VerbCall &c) { return op(p, c.address); }, keys);
}

VerbSpec factoryVerb(const char *name, const char *summary, AddressOnly op)
{
    VerbSpec v = plainVerb(name, summary, op);
    v.options = {accessCodeOption()};
    return v;
}

QList<VerbSpec> factoryVerbs(AddressOnly lock, AddressOnly unlock, AddressOnly calibrate)
{
    return {factoryVerb("lock", "Locks the meter (factory).", lock),
            factoryVerb("unlock", "Unlocks the meter (factory).", unlock),
            factoryVerb("calibrate", "Calibrates the meter (factory).", calibrate)};
}

QList<VerbSpec> clearVerbs(AddressOnly clearEnergy, AddressOnly clearCycles)
{
    return {plainVerb("clear-energy", "Clears the energy counters.", clearEnergy),
            plainVerb("clear-cycles", "Clears the energy cycle values.", clearCycles)};
}

VerbSpec readVerb(const MeasureTable &table, AddressOnly op)
{
    QStringList keys;
    for (const Measure &x : table)
        keys.append(x.key);
    VerbSpec v = plainVerb("read", "Reads the measurements.", op, keys);
    v.watch = true;
    return v;
}

// integerArg bounds N to 5..300, and the check adds validCt's multiple-of-5 rule: 15 passes, 12 is
// refused.
VerbSpec setCtVerb(OpResult (*op)(ComPort &, long long, long long))
{
    VerbSpec v = makeVerb(
        QStringLiteral("set-ct"), QStringLiteral("Writes the CT primary current (N:5), 5 to 300 in steps of 5."),
        [op](ComPort &p, const VerbCall &c) { return op(p, c.address, c.integer(QStringLiteral("N"))); });
    ArgSpec n = integerArg(QStringLiteral("N"), 5, 300);
    n.check = [](const QString &v) { return validCt(v.toLongLong()) ? QString() : ctRefusal(); };
    v.args = {n};
    return v;
}

VerbSpec setPasswordVerb(OpResult (*op)(ComPort &, long long, long long))
{
    VerbSpec v = makeVerb(QStringLiteral("set-password"), QStringLiteral("Writes the meter password, 0 to 65535."),
                          [op](ComPort &p, const VerbCall &c) { return op(p, c.address, c.integer(QStringLiteral("N"))); });
    // 0 to 65535 is what one 16-bit register can hold.
    v.args = {integerArg(QStringLiteral("N"), 0, 65535)};
    return v;
}

// Unlike kx360, these meters take the baud itself, not its position in this list.
QList<int> rates() { return {1200, 2400, 4800, 9600, 19200}; }

QString decimal(int value) { return QString::asprintf("%d", value); }

bool validCt(long long value) { return value >= 5 && value <= 300 && value % 5 == 0; }

QString ctRefusal() { return Tr::tr("输入数据的范围是5~300之间的5的整数倍"); }

QString addressRefusal() { return Tr::tr("地址范围是0~255,请重新输入!!!"); }

// "检验错!" says the check was wrong; a reply from another address or for another function
// is as good as none.
QString failureText(const Reply &r)
{
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

QString newAddressRefusal(long long newAddress) { return newAddress < 0 || newAddress > 255 ? addressRefusal() : QString(); }

Reply send(ComPort &port, const QByteArray &frame, int replyLength, int timeoutMs, int byteCount)
{
    return exchange(port, {frame, replyLength, timeoutMs, Check::Crc16,
                           modbusReply(quint8(frame[0]), quint8(frame[1]), byteCount)});
}

bool validAddress(long long address) { return address >= 0 && address <= 255; }

// Success rests on a good exchange alone; the reply's content is not compared with the value
// written.
OpResult write(ComPort &port, long long address, int reg, int value, const QString &good, int timeoutMs)
{
    if (!validAddress(address))
        return OpResult::refused(addressRefusal());
    const Reply r = send(port, modbusRequest(address, 0x06, reg, value), 7, timeoutMs);
    return r.good() ? OpResult::good(good) : OpResult::failed(failureText(r));
}

// Any failed exchange gives the caller's `bad` text, so a wrong check is not told apart from no
// reply.
OpResult writeJudged(ComPort &port, long long address, int function, int reg, int value, const QString &good,
                     const QString &bad, int timeoutMs)
{
    if (!validAddress(address))
        return OpResult::refused(addressRefusal());
    return send(port, modbusRequest(address, function, reg, value), 7, timeoutMs).good() ? OpResult::good(good)
                                                                                         : OpResult::failed(bad);
}

// Only the new address is checked here; write() checks the current one.
OpResult setAddress(ComPort &port, long long address, int reg, long long newAddress)
{
    // The register takes one byte: 300 would land as 44.
    if (!validAddress(newAddress))
        return OpResult::refused(addressRefusal());
    return write(port, address, reg, int(newAddress), Tr::tr("设置地址成功！"));
}

OpResult setBaud(ComPort &port, long long address, int reg, int baud)
{
    // The baud is written as it stands, e.g. 9600, after checking that it is one of rates().
    if (!rates().contains(baud))
        return OpResult::refused(Tr::tr("波特率只能是1200、2400、4800、9600或19200"));
    return write(port, address, reg, baud, Tr::tr("设置波特率成功!!!"));
}

OpResult setCt(ComPort &port, long long address, int reg, long long ct)
{
    if (!validCt(ct))
        return OpResult::refused(ctRefusal());
    return write(port, address, reg, int(ct), Tr::tr("设置一次电流比成功!!!"));
}

OpResult setPassword(ComPort &port, long long address, int reg, long long password, const QString &refusal)
{
    if (password < 0 || password > 65535)
        return OpResult::refused(refusal);
    return write(port, address, reg, int(password), Tr::tr("设置密码成功!!!"));
}

QString versionText(int major, int minor) { return QString::asprintf("Ver%d.%d", major, minor); }

OpResult lock(ComPort &port, long long address, int reg, bool locked, const QString &good, const QString &bad)
{
    // Writes 0 to lock and 1 to unlock.
    return writeJudged(port, address, 0x06, reg, locked ? 0 : 1, good, bad);
}

OpResult calibrate(ComPort &port, long long address, int reg, int timeoutMs)
{
    return writeJudged(port, address, CalibrateFunction, reg, CalibrateWord, Tr::tr("校准成功!"), Tr::tr("校准失败!"),
                       timeoutMs);
}

// Offsets are byte positions in the whole reply, so the first data word is at 3.
quint16 WordsRead::word(int offset) const { return wordAt(reply.bytes, offset); }
int WordsRead::byte(int offset) const { return quint8(reply.bytes[offset]); }

bool probe(ComPort &port, int address, int reg, int timeoutMs)
{
    // Any good one-word reply to function 0x03 counts as found.
    return readWords(port, address, 0x03, reg, 1, timeoutMs).good();
}

OpResult readMeasures(ComPort &port, long long address, const MeasureTable &table, int count, int timeoutMs)
{
    // Reads `count` words from register 0. The table's offsets must fall inside them:
    // threePhaseMeter's last word at 41 to 42 needs count ≥ 20, since data spans bytes 3 to 2 + 2
    // × count.
    const WordsRead r = readWords(port, address, 0x04, 0x0000, count, timeoutMs);
    if (!r.good())
        return r.failure();
    return OpResult::good({}, decodeMeasures(table, r.reply.bytes));
}

WordsRead readWords(ComPort &port, long long address, int function, int reg, int count, int timeoutMs)
{
    // The reply is address, function, byte count, 2 × count data bytes and 2 CRC bytes; for count
    // 20 that is 45 bytes with byte count 40.
    return {send(port, modbusRequest(address, function, reg, count), 5 + 2 * count, timeoutMs, 2 * count)};
}

}  // namespace vlm::meter
