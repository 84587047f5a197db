/*
 * Defines the device menu's entries for the main window. Each model's drop-down and caption are
 * paired with its command id and a factory for its panel. The list is built once, on the first
 * call, and that same list is returned on every later call. Its texts are translated at that
 * moment in the main window's context, so a language change after the first call does not reach
 * them. Each factory creates a new panel and passes the owner to its constructor.
 */
#include "panels/panelentries.h"

#include "panels/aircon/vr40dlg.h"
#include "panels/aircon/vr40ndlg.h"
#include "panels/aircon/vr40nxdlg.h"
#include "panels/aircon/vr90dlg.h"
#include "panels/battery/px12dlg.h"
#include "panels/battery/px30dlg.h"
#include "panels/leak/fd300dlg.h"
#include "panels/meters/em20dlg.h"
#include "panels/meters/em45dlg.h"
#include "panels/meters/em60dlg.h"
#include "panels/meters/em72dlg.h"
#include "panels/switch/switchpanel.h"
#include "panels/temperature/kx310dlg.h"
#include "panels/temperature/kx315dlg.h"
#include "panels/temperature/kx360dlg.h"
#include "panels/temperature/nv27dlg.h"

#include <QCoreApplication>
#include <QDialog>

namespace vlm {

namespace {
// The menu's texts belong to the main window's context.
struct Tr
{
    // Gives Tr a static tr() that looks texts up under the main window's context name, so these
    // strings share that window's translations.
    Q_DECLARE_TR_FUNCTIONS(CMainDlg)
};
}  // namespace

template <class Panel>
static std::function<QDialog *(QWidget *)> make()
{
    // A stateless lambda: each call builds a fresh panel and hands the raw pointer to the caller.
    return [](QWidget *owner) -> QDialog * { return new Panel(owner); };
}

// The bracket pair is itself a translatable text, so a language can replace it.
QString entryCaption(const QString &model) { return Tr::tr("【%1】").arg(model); }

const QList<PanelEntry> &panelEntries()
{
    // A function-local static: initialised once, on the first call, and thread-safe under C++11.
    static const QList<PanelEntry> entries = [] {
        const QString temp = Tr::tr("温湿度传感器"), sw = Tr::tr("开关量采集器"), ac = Tr::tr("空调控制器"),
                      bat = Tr::tr("电池监测"), meter = Tr::tr("电量监测仪"), leak = Tr::tr("水浸监测");
        // The order here is the menu order, with entries of the same drop-down kept together; the
        // numbers are the command ids as they stand.
        return QList<PanelEntry>{
            {temp, entryCaption(QStringLiteral("KX310")), 32771, make<CKx310Dlg>()},
            {temp, entryCaption(QStringLiteral("KX310(V63.1)")), 32772, make<CKx310V63Dlg>()},
            {temp, entryCaption(QStringLiteral("KX360")), 32773, make<CKx360Dlg>()},
            {temp, entryCaption(QStringLiteral("NV27")), 32775, make<CNv27Dlg>()},
            {temp, entryCaption(QStringLiteral("KX315")), 32794, make<CKx315Dlg>()},
            {sw, entryCaption(QStringLiteral("MZ21")), 32776, make<CMz21Dlg>()},
            {sw, entryCaption(QStringLiteral("MZ44")), 32777, make<CMz44Dlg>()},
            {ac, entryCaption(QStringLiteral("VR90")), 32778, make<CVr90Dlg>()},
            {ac, entryCaption(QStringLiteral("VR40")), 32796, make<CVr40Dlg>()},
            {ac, entryCaption(QStringLiteral("VR40NX")), 32781, make<CVr40nxDlg>()},
            {ac, entryCaption(QStringLiteral("VR40N")), 32780, make<CVr40nDlg>()},
            {bat, entryCaption(QStringLiteral("PX12")), 32782, make<CPx12Dlg>()},
            {bat, entryCaption(QStringLiteral("PX30")), 32795, make<CPx30Dlg>()},
            {meter, entryCaption(QStringLiteral("EM20")), 32783, make<CEm20Dlg>()},
            {meter, entryCaption(QStringLiteral("EM45/EM45B")), 32784, make<CEm45Dlg>()},
            {meter, entryCaption(QStringLiteral("EM60")), 32790, make<CEm60Dlg>()},
            {meter, entryCaption(QStringLiteral("EM72")), 32791, make<CEm72Dlg>()},
            {leak, entryCaption(QStringLiteral("FD300")), 32788, make<CFd300Dlg>()},
        };
    }();
    // The reference stays valid for the rest of the program.
    return entries;
}

}  // namespace vlm
