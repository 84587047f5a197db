/*
 * Binds the EM20 meter's register map to the shared meter helpers. Each operation hands a
 * register, a count and a wait time to a meter:: routine, and that routine does the exchange and
 * judges the reply. readSettings and readVersion instead pick their values out of a readWords
 * reply by byte position. measures() builds its eleven-entry table once, and read() asks for the
 * same eleven registers with function 04. makeModel collects the operations into command-line
 * verbs, and model() keeps that entry in a function-local static, so it is built on the first call
 * only.
 */
#include "devices/em20.h"

#include "devices/modeltable.h"
#include "link/modbusframe.h"

namespace vlm::em20 {

namespace {
// Gives this file's tr() calls the translation context Em20, which lupdate and the translators
// see.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Em20)
};

// The wait for single writes and reads. Reading the measurements and probing use the shorter
// PollMs instead.
constexpr int OneShotMs = 1000;
constexpr int PollMs = 500;
}  // namespace

// Copies meter::rates() once on the first call. Callers may keep the returned reference for the
// life of the program.
const QList<int> &rates()
{
    static const QList<int> r = meter::rates();
    return r;
}

// Unqualified: lupdate takes a qualified return type for the function's class.
using meter::MeasureTable;
const MeasureTable &measures()
{
    using meter::word;
    // Each word's fourth argument is the byte where its register starts in the reply. Data begins
    // at byte 3, after the address, function and count bytes, and each register takes two bytes,
    // so the eleven entries sit at 3, 5, … 23. Entries with no scale or format take word()'s
    // defaults.
    static const meter::MeasureTable t{
        word(QStringLiteral("voltage"), Tr::tr("电压："), QStringLiteral("V"), 3, 0.1, "%0.1f"),
        word(QStringLiteral("current"), Tr::tr("电流："), QStringLiteral("A"), 5, 0.01, "%0.2f"),
        word(QStringLiteral("frequency"), Tr::tr("频率："), QStringLiteral("HZ"), 7, 0.1, "%0.1f"),
        word(QStringLiteral("power_factor"), Tr::tr("功率因数："), QString(), 9, 0.001, "%0.3f"),
        word(QStringLiteral("active_power"), Tr::tr("有功功率："), QStringLiteral("W"), 11),
        word(QStringLiteral("reactive_power"), Tr::tr("无功功率："), QStringLiteral("var"), 13),
        word(QStringLiteral("fundamental_active_power"), Tr::tr("基波有功功率："), QStringLiteral("W"), 15),
        word(QStringLiteral("fundamental_reactive_power"), Tr::tr("基波无功功率："), QStringLiteral("var"), 17),
        word(QStringLiteral("harmonic_power"), Tr::tr("谐波功率："), QStringLiteral("W"), 19),
        word(QStringLiteral("active_energy"), Tr::tr("有功电能："), QStringLiteral("Kwh"), 21),
        word(QStringLiteral("reactive_energy"), Tr::tr("无功电能："), QStringLiteral("Kvarh"), 23),
    };
    return t;
}

QByteArray probeRequest(int address) { return modbusRequest(address, 0x03, Address, 1); }
// Must ask for the same count as read() and the table above. Eleven registers give a reply of 5 +
// 22 bytes.
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, Measurements, 11); }

// A device counts as found when it answers a one-register read of its address setting within
// PollMs.
bool probe(ComPort &port, int address) { return meter::probe(port, address, Address, PollMs); }

OpResult read(ComPort &port, long long address)
{
    // The 11 here, readRequest's 11 and the table's eleven entries go together. Changing one of
    // them needs the other two.
    return meter::readMeasures(port, address, measures(), 11, PollMs);
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return meter::setAddress(port, address, Address, newAddress);
}

OpResult setBaud(ComPort &port, long long address, int baud) { return meter::setBaud(port, address, Baud, baud); }

OpResult setCt(ComPort &port, long long address, long long ct) { return meter::setCt(port, address, CtRatio, ct); }

OpResult clearEnergy(ComPort &port, long long address)
{
    // Writes 0 to the clear register and waits OneShotMs for the acknowledgement. clearCycles
    // differs only in its register.
    return meter::write(port, address, ClearEnergy, 0, Tr::tr("清零成功!!!"), OneShotMs);
}

OpResult clearCycles(ComPort &port, long long address)
{
    return meter::write(port, address, ClearCycles, 0, Tr::tr("清零成功!!!"), OneShotMs);
}

OpResult readSettings(ComPort &port, long long address)
{
    // Two words from CtRatio. Reply bytes 3–4 are the CT ratio word, and bytes 5 and 6 are read as
    // one cycle value each.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, CtRatio, 2, OneShotMs);
    if (!r.good())
        return r.failure();
    // No message, only values, under the keys that the read-settings verb lists.
    return OpResult::good({}, {{QStringLiteral("ct_ratio"), meter::decimal(r.word(3))},
                               {QStringLiteral("active_cycle"), meter::decimal(r.byte(5))},
                               {QStringLiteral("reactive_cycle"), meter::decimal(r.byte(6))}});
}

OpResult readVersion(ComPort &port, long long address)
{
    // One word. Its high byte and low byte become the two numbers of the version text.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, Version, 1, OneShotMs);
    if (!r.good())
        return r.failure();
    return OpResult::good({}, {{QStringLiteral("version"), meter::versionText(r.byte(3), r.byte(4))}});
}

OpResult lock(ComPort &port, long long address)
{
    // lock and unlock share the register and the failure text. Only the flag and the success text
    // differ.
    return meter::lock(port, address, Lock, true, Tr::tr("上锁成功!"), Tr::tr("校验错误!"));
}

OpResult unlock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, false, Tr::tr("解锁成功!"), Tr::tr("校验错误!"));
}

OpResult calibrate(ComPort &port, long long address)
{
    // Calibration waits CalibrateTimeoutMs (5000 ms) rather than OneShotMs, to leave room for the
    // device to finish.
    return meter::calibrate(port, address, Calibrate, CalibrateTimeoutMs);
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    using namespace meter;
    ModelEntry m = modelEntry(QStringLiteral("em20"), QStringLiteral("EM20"), rates(), 9600, 1, 500);
    // The verbs appear in this order in the command line. Each one's key list must match what its
    // operation returns.
    m.verbs = {readVerb(measures(), read),
               plainVerb("read-settings", "Reads the CT ratio and the two energy cycle values.", readSettings,
                         {"ct_ratio", "active_cycle", "reactive_cycle"}),
               plainVerb("version", "Reads the firmware version.", readVersion, {"version"}),
               setAddressVerb(setAddress, newAddressRefusal),
               setBaudVerb(setBaud),
               setCtVerb(setCt)};
    m.verbs += clearVerbs(clearEnergy, clearCycles) + factoryVerbs(lock, unlock, calibrate);
    // The search verb goes last. Its progress text fills the first %d with the baud rate and the
    // second with the address.
    m.verbs.append(searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus));
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on the first call. Later calls return the same entry.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::em20
