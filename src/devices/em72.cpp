#include "devices/em72.h"

#include "devices/modeltable.h"
#include "link/modbusframe.h"

namespace vlm::em72 {

namespace {
QString tr(const char *s) { return QCoreApplication::translate("Em72", s); }

constexpr int OneShotMs = 1000;
constexpr int ClearMs = 5000;
}  // namespace

const meter::MeasureTable &measures()
{
    using meter::total;
    using meter::word;
    const QString w = QStringLiteral("W");
    static const meter::MeasureTable t = meter::threePhases() + meter::MeasureTable{
            word(QStringLiteral("frequency"), tr("频率："), QStringLiteral("HZ"), 7, 0.1, "%0.1f"),
            word(QStringLiteral("temperature"), tr("温度："), QStringLiteral("℃"), 43, 0.01, "%0.2f",
                 meter::Sign::SignMagnitude),
            word(QStringLiteral("active_energy"), tr("总有功电能："), tr("度"), 39),
            word(QStringLiteral("reactive_energy"), tr("总无功电能："), tr("度"), 41),
            total(QStringLiteral("total_active_power"), tr("总有功功率："), w, {11, 23, 35}),
            total(QStringLiteral("total_reactive_power"), tr("总无功功率："), w, {13, 25, 37}),
        };
    return t;
}

QByteArray probeRequest(int address) { return modbusRequest(address, 0x03, Address, 1); }
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, Measurements, 21); }

bool probe(ComPort &port, int address) { return meter::readWords(port, address, 0x03, Address, 1, 500).good(); }

OpResult read(ComPort &port, long long address)
{
    const meter::WordsRead r = meter::readWords(port, address, 0x04, Measurements, 21, OneShotMs);
    if (!r.good())
        return r.failure();
    return OpResult::good({}, meter::decodeMeasures(measures(), r.reply.bytes));
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return meter::setAddress(port, address, Address, newAddress);
}

OpResult setBaud(ComPort &port, long long address, int baud) { return meter::setBaud(port, address, Baud, baud); }

OpResult setCt(ComPort &port, long long address, long long ct) { return meter::setCt(port, address, CtRatio, ct); }

OpResult readSettings(ComPort &port, long long address)
{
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
    return meter::write(port, address, ClearCycles, 0, tr("清零电度循环值成功!!!"), ClearMs);
}

OpResult clearEnergy(ComPort &port, long long address)
{
    return meter::write(port, address, ClearEnergy, 0, tr("清零电度成功!!!"), ClearMs);
}

OpResult lock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, true, tr("上锁成功!"), tr("上锁失败!"));
}

OpResult unlock(ComPort &port, long long address)
{
    return meter::lock(port, address, Lock, false, tr("解锁成功!"), tr("解锁失败!"));
}

OpResult calibrate(ComPort &port, long long address)
{
    return meter::calibrate(port, address, Calibrate, CalibrateTimeoutMs);
}

// ---- the command line ----

namespace {
ModelEntry makeModel()
{
    using namespace meter;
    ModelEntry m = modelEntry(QStringLiteral("em72"), QStringLiteral("EM72"), rates(), 9600, 1, 500);
    m.verbs = {readVerb(measures(), read),
               plainVerb("read-settings", "Reads the CT ratio, the two energy cycle values and the version.",
                         readSettings, {"ct_ratio", "active_cycle", "reactive_cycle", "version"}),
               setAddressVerb(setAddress),
               setBaudVerb(setBaud),
               setCtVerb(setCt),
               plainVerb("clear-energy", "Clears the energy counters.", clearEnergy),
               plainVerb("clear-cycles", "Clears the energy cycle values.", clearCycles),
               factoryVerb("lock", "Locks the meter (factory).", lock),
               factoryVerb("unlock", "Unlocks the meter (factory).", unlock),
               factoryVerb("calibrate", "Calibrates the meter (factory).", calibrate),
               searchVerb(probe, tr("正在搜索波特率%d地址%d"))};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::em72
