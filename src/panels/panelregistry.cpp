#include "app/panelentries.h"

#include "panels/meters/em20dlg.h"
#include "panels/meters/em45dlg.h"
#include "panels/meters/em60dlg.h"
#include "panels/meters/em72dlg.h"
#include "panels/aircon/vr40dlg.h"
#include "panels/aircon/vr40ndlg.h"
#include "panels/aircon/vr40nxdlg.h"
#include "panels/aircon/vr90dlg.h"
#include "panels/battery/px12dlg.h"
#include "panels/battery/px30dlg.h"
#include "panels/leak/fd300dlg.h"
#include "panels/switch/switchpanel.h"
#include "panels/temperature/kx310dlg.h"
#include "panels/temperature/kx315dlg.h"
#include "panels/temperature/kx360dlg.h"
#include "panels/temperature/nv27dlg.h"

#include <QCoreApplication>
#include <QDialog>

namespace vlm {

template <class Panel>
static std::function<QDialog *(QWidget *)> make()
{
    return [](QWidget *owner) -> QDialog * { return new Panel(owner); };
}

const QList<PanelEntry> &panelEntries()
{
    static const QList<PanelEntry> entries = [] {
        auto tr = [](const char *s) { return QCoreApplication::translate("CMainDlg", s); };
        const QString temp = tr("温湿度传感器"), sw = tr("开关量采集器"), ac = tr("空调控制器"),
                      bat = tr("电池监测"), meter = tr("电量监测仪"), leak = tr("水浸监测");
        return QList<PanelEntry>{
            {temp, tr("【KX310】"), 32771, make<CKx310Dlg>()},
            {temp, tr("【KX310(V63.1)】"), 32772, make<CKx310V63Dlg>()},
            {temp, tr("【KX360】"), 32773, make<CKx360Dlg>()},
            {temp, tr("【NV27】"), 32775, make<CNv27Dlg>()},
            {temp, tr("【KX315】"), 32794, make<CKx315Dlg>()},
            {sw, tr("【MZ21】"), 32776, make<CMz21Dlg>()},
            {sw, tr("【MZ44】"), 32777, make<CMz44Dlg>()},
            {ac, tr("【VR90】"), 32778, make<CVr90Dlg>()},
            {ac, tr("【VR40】"), 32796, make<CVr40Dlg>()},
            {ac, tr("【VR40NX】"), 32781, make<CVr40nxDlg>()},
            {ac, tr("【VR40N】"), 32780, make<CVr40nDlg>()},
            {bat, tr("【PX12】"), 32782, make<CPx12Dlg>()},
            {bat, tr("【PX30】"), 32795, make<CPx30Dlg>()},
            {meter, tr("【EM20】"), 32783, make<CEm20Dlg>()},
            {meter, tr("【EM45/EM45B】"), 32784, make<CEm45Dlg>()},
            {meter, tr("【EM60】"), 32790, make<CEm60Dlg>()},
            {meter, tr("【EM72】"), 32791, make<CEm72Dlg>()},
            {leak, tr("【FD300】"), 32788, make<CFd300Dlg>()},
        };
    }();
    return entries;
}

}  // namespace vlm
