/*
 * Serves both the EM45 and the EM45B with one set of operations. The model is passed only where
 * the two register maps differ: clearing energy, plus the version and password verbs. measures()
 * adds a total harmonic power at reply byte 31 to meter::threePhaseMeter's table, and it is read
 * against twenty function-04 registers. makeModel(Model) builds one command-line entry per model,
 * with the version verb only for EM45B and the set-password verb only for EM45, because each sits
 * where the other model clears energy. model() builds both entries together on its first call.
 */
#include "devices/em45.h"

#include "devices/modeltable.h"
#include "link/modbusframe.h"

namespace vlm::em45 {

namespace {
// Translation context Em45 for this file's tr() calls.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Em45)
};

// OneShotMs covers reads and the version-free settings exchanges. ClearMs gives both clears 5000
// ms.
constexpr int OneShotMs = 1000;
constexpr int ClearMs = 5000;
}  // namespace

// Unqualified: lupdate takes a qualified return type for the function's class.
using meter::MeasureTable;
const MeasureTable &measures()
{
    // Byte 31 is 3 + 2 × 14, so the harmonic power comes from the fifteenth of the twenty
    // registers in the reply.
    static const meter::MeasureTable t = meter::threePhaseMeter(
        meter::word(QStringLiteral("harmonic_power"), Tr::tr("总谐波功率："), QStringLiteral("W"), 31));
    return t;
}

// Any value other than Em45B takes the EM45 register, 0x30.
int clearEnergyRegister(Model model) { return model == Model::Em45B ? ClearEnergyEm45B : ClearEnergyEm45; }

QByteArray probeRequest(int address) { return modbusRequest(address, 0x03, Address, 1); }
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, Measurements, 20); }

// A 300 ms wait per address tried during a search.
bool probe(ComPort &port, int address) { return meter::probe(port, address, Address, 300); }

OpResult read(ComPort &port, long long address)
{
    // The 20 must match readRequest's count for a reply of 5 + 40 bytes.
    return meter::readMeasures(port, address, measures(), 20, OneShotMs);
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return meter::setAddress(port, address, Address, newAddress);
}

OpResult setBaud(ComPort &port, long long address, int baud) { return meter::setBaud(port, address, Baud, baud); }

OpResult setCt(ComPort &port, long long address, long long ct) { return meter::setCt(port, address, CtRatio, ct); }

OpResult setPassword(ComPort &port, long long address, long long password)
{
    // The text that setPassword reports when it refuses a password value.
    return meter::setPassword(port, address, Password, password, Tr::tr("密码为0~65535的整数!!!"));
}

OpResult clearEnergy(ComPort &port, long long address, Model model)
{
    // Same write as clearCycles, but the register depends on the model. Writing to the wrong one
    // would touch the other model's version or password register.
    return meter::write(port, address, clearEnergyRegister(model), 0, Tr::tr("清零成功!!!"), ClearMs);
}

OpResult clearCycles(ComPort &port, long long address)
{
    return meter::write(port, address, ClearCycles, 0, Tr::tr("清零成功!!!"), ClearMs);
}

OpResult readSettings(ComPort &port, long long address)
{
    // Reads four words from Address, not from CtRatio. So bytes 3–4 are the address, 5–6 the baud
    // word, 7–8 the CT ratio, and bytes 9 and 10 the two cycle values.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, Address, 4, OneShotMs);
    if (!r.good())
        return r.failure();
    return OpResult::good({}, {{QStringLiteral("ct_ratio"), meter::decimal(r.word(7))},
                               {QStringLiteral("active_cycle"), meter::decimal(r.byte(9))},
                               {QStringLiteral("reactive_cycle"), meter::decimal(r.byte(10))}});
}

OpResult readVersion(ComPort &port, long long address)
{
    // Waits 500 ms, not OneShotMs. Every failure gives the one fixed text rather than
    // r.failure()'s text.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, Version, 1, 500);
    if (!r.good())
        return OpResult::failed(Tr::tr("检验错!"));
    return OpResult::good({}, {{QStringLiteral("version"), meter::versionText(r.byte(3), r.byte(4))}});
}

OpResult lock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, true, Tr::tr("上锁成功!"), Tr::tr("上锁失败!"));
}

OpResult unlock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, false, Tr::tr("解锁成功!"), Tr::tr("解锁失败!"));
}

OpResult calibrate(ComPort &port, long long address)
{
    return meter::calibrate(port, address, Calibrate, CalibrateTimeoutMs);
}

// ---- the command line ----

namespace {
// These adapters fix the model so that clearVerbs gets operations with the common two-argument
// signature.
OpResult clearEnergyEm45(ComPort &p, long long a) { return clearEnergy(p, a, Model::Em45); }
OpResult clearEnergyEm45B(ComPort &p, long long a) { return clearEnergy(p, a, Model::Em45B); }

ModelEntry makeModel(Model model)
{
    using namespace meter;
    const bool b = model == Model::Em45B;
    ModelEntry m = modelEntry(b ? QStringLiteral("em45b") : QStringLiteral("em45"),
                              QStringLiteral("EM45B/EM45"), rates(), 9600, 1, 500);
    m.verbs = {readVerb(measures(), read),
               plainVerb("read-settings", "Reads the CT ratio and the two energy cycle values.", readSettings,
                         {"ct_ratio", "active_cycle", "reactive_cycle"})};
    // Only the EM45B has a version register at 0x30. On the EM45 that register clears energy.
    if (b)
        m.verbs.append(plainVerb("version", "Reads the firmware version.", readVersion, {"version"}));
    m.verbs += {setAddressVerb(setAddress, newAddressRefusal), setBaudVerb(setBaud), setCtVerb(setCt)};
    // The EM45's password sits at 0x32, where the EM45B clears energy, so this verb stays off the
    // EM45B entry.
    if (!b)
        m.verbs.append(setPasswordVerb(setPassword));
    m.verbs += clearVerbs(b ? clearEnergyEm45B : clearEnergyEm45, clearCycles) +
               factoryVerbs(lock, unlock, calibrate);
    m.verbs.append(searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus));
    return m;
}
}  // namespace

const ModelEntry &model(Model model)
{
    // Both entries are built on the first call for either model, and each later call returns one
    // of the two.
    static const ModelEntry b = makeModel(Model::Em45B), plain = makeModel(Model::Em45);
    return model == Model::Em45B ? b : plain;
}

}  // namespace vlm::em45
