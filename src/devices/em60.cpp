/*
 * Maps the EM60 eight-channel meter onto the meter helpers. measures() builds its seventeen
 * entries in a lambda that runs once: eight currents at reply bytes 3–17, the voltage at 19 and
 * eight energies at 21–35. Each entry gets a numbered key and a label filled in with a translated
 * ordinal. readCycles reads the cycle registers and splits them into eight one-byte values.
 * makeModel lists the verbs directly, with no CT, lock or calibration verbs, and model() keeps the
 * entry in a static.
 */
#include "devices/em60.h"

#include "devices/modeltable.h"
#include "link/modbusframe.h"

namespace vlm::em60 {

namespace {
// Translation context Em60. It matches the QT_TRANSLATE_NOOP context of kOrdinals, so Tr::tr finds
// their translations.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Em60)
};

constexpr int OneShotMs = 1000;
constexpr int PollMs = 500;
// QT_TRANSLATE_NOOP only marks these strings for lupdate; they are translated when used. Exactly
// eight entries, indexed 0–7 by the loops below.
const char *const kOrdinals[] = {QT_TRANSLATE_NOOP("Em60", "一"), QT_TRANSLATE_NOOP("Em60", "二"),
                                 QT_TRANSLATE_NOOP("Em60", "三"), QT_TRANSLATE_NOOP("Em60", "四"),
                                 QT_TRANSLATE_NOOP("Em60", "五"), QT_TRANSLATE_NOOP("Em60", "六"),
                                 QT_TRANSLATE_NOOP("Em60", "七"), QT_TRANSLATE_NOOP("Em60", "八")};
}  // namespace

// Unqualified: lupdate takes a qualified return type for the function's class.
using meter::MeasureTable;
const MeasureTable &measures()
{
    using meter::word;
    static const meter::MeasureTable t = [] {
        meter::MeasureTable out;
        // Current i sits at byte 3 + 2i: i = 0 gives 3, and i = 7 gives 17.
        for (int i = 0; i < 8; ++i)
            out.append(word(QStringLiteral("current%1").arg(i + 1),
                            Tr::tr("第%1路电流值：").arg(Tr::tr(kOrdinals[i])), QString(), 3 + 2 * i, 0.01,
                            "%0.2f"));
        // The voltage follows the last current, at byte 19.
        out.append(word(QStringLiteral("voltage"), Tr::tr("输入电压值："), QString(), 19, 0.01, "%0.2f"));
        // Energy i sits at byte 21 + 2i, so 21 to 35. That fills the 34 data bytes of seventeen
        // registers.
        for (int i = 0; i < 8; ++i)
            out.append(word(QStringLiteral("energy%1").arg(i + 1),
                            Tr::tr("第%1路电度值：").arg(Tr::tr(kOrdinals[i])), QString(), 21 + 2 * i, 0.1,
                            "%0.1f"));
        return out;
    }();
    return t;
}

QByteArray probeRequest(int address) { return modbusRequest(address, 0x03, Address, 1); }
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, Measurements, 17); }

// A 400 ms wait per address tried during a search.
bool probe(ComPort &port, int address) { return meter::probe(port, address, Address, 400); }

OpResult read(ComPort &port, long long address)
{
    // 17 must match readRequest and the table: a reply of 5 + 34 bytes.
    return meter::readMeasures(port, address, measures(), 17, PollMs);
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return meter::setAddress(port, address, Address, newAddress);
}

OpResult setBaud(ComPort &port, long long address, int baud) { return meter::setBaud(port, address, Baud, baud); }

OpResult setPassword(ComPort &port, long long address, long long password)
{
    return meter::setPassword(port, address, Password, password, Tr::tr("密码范围是0~65535,请重新输入!!!"));
}

OpResult readCycles(ComPort &port, long long address)
{
    // Four words give eight data bytes, at reply bytes 3–10. Each byte is one channel's cycle
    // value.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, Cycles, 4, OneShotMs);
    if (!r.good())
        return r.failure();
    Values v;
    for (int i = 0; i < 8; ++i)
        v.append({QStringLiteral("cycle%1").arg(i + 1), meter::decimal(r.byte(3 + i))});
    return OpResult::good({}, v);
}

OpResult clearCycles(ComPort &port, long long address)
{
    // Writes 0 to the first cycle register to clear all eight values.
    return meter::write(port, address, Cycles, 0, Tr::tr("清零八路电度循环值成功!!!"), OneShotMs);
}

OpResult resetEnergy(ComPort &port, long long address)
{
    return meter::write(port, address, ResetEnergy, 0, Tr::tr("清零电度成功!!!"), OneShotMs);
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    using namespace meter;
    ModelEntry m = modelEntry(QStringLiteral("em60"), QStringLiteral("EM60"), rates(), 9600, 0, 500);
    // These keys must match the ones readCycles produces.
    QStringList cycles;
    for (int i = 1; i <= 8; ++i)
        cycles.append(QStringLiteral("cycle%1").arg(i));
    m.verbs = {readVerb(measures(), read),
               plainVerb("read-cycles", "Reads the eight energy cycle values.", readCycles, cycles),
               setAddressVerb(setAddress, newAddressRefusal),
               setBaudVerb(setBaud),
               setPasswordVerb(setPassword),
               plainVerb("clear-cycles", "Clears the eight energy cycle values.", clearCycles),
               plainVerb("reset-energy", "Resets the eight energy counts.", resetEnergy),
               searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus)};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::em60
