/*
 * Gives the EM72 the shared three-phase measurement table, plus a temperature at reply byte 43
 * that is decoded in sign-and-magnitude form. read and readRequest ask for 21 function-04
 * registers. readSettings gets the CT ratio, both cycle values and the version from one three-word
 * read at CtRatio. The operations pass their registers and waits to the meter helpers, and model()
 * builds the command-line entry once.
 */
#include "devices/em72.h"

#include "devices/modeltable.h"
#include "link/modbusframe.h"

namespace vlm::em72 {

namespace {
// Translation context Em72 for this file's tr() calls.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Em72)
};

constexpr int OneShotMs = 1000;
// ClearMs gives both clears 5000 ms to acknowledge. Other exchanges use OneShotMs.
constexpr int ClearMs = 5000;
}  // namespace

// Unqualified: lupdate takes a qualified return type for the function's class.
using meter::MeasureTable;
const MeasureTable &measures()
{
    // Byte 43 is 3 + 2 × 20, the last of the 21 registers. SignMagnitude reads the top bit as the
    // sign and the rest as the size, not as two's complement.
    static const meter::MeasureTable t =
        meter::threePhaseMeter(meter::word(QStringLiteral("temperature"), Tr::tr("温度："), QStringLiteral("℃"), 43, 0.01,
                                           "%0.2f", meter::Sign::SignMagnitude));
    return t;
}

QByteArray probeRequest(int address) { return modbusRequest(address, 0x03, Address, 1); }
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, Measurements, 21); }

// A 500 ms wait per address tried during a search.
bool probe(ComPort &port, int address) { return meter::probe(port, address, Address, 500); }

OpResult read(ComPort &port, long long address)
{
    // 21 must match readRequest and the table's last offset.
    return meter::readMeasures(port, address, measures(), 21, OneShotMs);
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return meter::setAddress(port, address, Address, newAddress);
}

OpResult setBaud(ComPort &port, long long address, int baud) { return meter::setBaud(port, address, Baud, baud); }

OpResult setCt(ComPort &port, long long address, long long ct) { return meter::setCt(port, address, CtRatio, ct); }

OpResult readSettings(ComPort &port, long long address)
{
    // Three words: bytes 3–4 are the CT ratio, 5 and 6 the cycle values, and 7 and 8 the two
    // version numbers.
    const meter::WordsRead r = meter::readWords(port, address, 0x03, CtRatio, 3, OneShotMs);
    if (!r.good())
        return r.failure();
    return OpResult::good({}, {{QStringLiteral("ct_ratio"), meter::decimal(r.word(3))},
                               {QStringLiteral("active_cycle"), meter::decimal(r.byte(5))},
                               {QStringLiteral("reactive_cycle"), meter::decimal(r.byte(6))},
                               {QStringLiteral("version"), meter::versionText(r.byte(7), r.byte(8))}});
}

OpResult clearCycles(ComPort &port, long long address)
{
    return meter::write(port, address, ClearCycles, 0, Tr::tr("清零电度循环值成功!!!"), ClearMs);
}

OpResult clearEnergy(ComPort &port, long long address)
{
    return meter::write(port, address, ClearEnergy, 0, Tr::tr("清零电度成功!!!"), ClearMs);
}

OpResult lock(ComPort &port, long long address)
{
    // lock and unlock use the same register and differ in the flag and their texts.
    return meter::lock(port, address, Lock, true, Tr::tr("上锁成功!"), Tr::tr("上锁失败!"));
}

OpResult unlock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, false, Tr::tr("解锁成功!"), Tr::tr("解锁失败!"));
}

OpResult calibrate(ComPort &port, long long address)
{
    // Calibration waits CalibrateTimeoutMs, 15000 ms.
    return meter::calibrate(port, address, Calibrate, CalibrateTimeoutMs);
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    using namespace meter;
    ModelEntry m = modelEntry(QStringLiteral("em72"), QStringLiteral("EM72"), rates(), 9600, 1, 500);
    // The verb key list for read-settings must match readSettings' four keys.
    m.verbs = {readVerb(measures(), read),
               plainVerb("read-settings", "Reads the CT ratio, the two energy cycle values and the version.",
                         readSettings, {"ct_ratio", "active_cycle", "reactive_cycle", "version"}),
               setAddressVerb(setAddress, newAddressRefusal),
               setBaudVerb(setBaud),
               setCtVerb(setCt)};
    m.verbs += clearVerbs(clearEnergy, clearCycles) + factoryVerbs(lock, unlock, calibrate);
    m.verbs.append(searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Modbus));
    return m;
}
}  // namespace

const ModelEntry &model()
{
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::em72
