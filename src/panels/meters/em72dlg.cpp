/*
 * Builds the EM72 panel and connects each button to its em72 device call. The widgets are built
 * first: connection, search, rate setting, a CT-ratio row, two clear buttons, a read-back group,
 * the polled grid and a factory group. arrange lays them out, and the wire calls then attach
 * handlers. The address, rate and CT writes and both clearings wait for an OK on their question.
 * The factory group's lock, unlock and calibrate stay hidden until its gate switches to factory
 * mode.
 */
#include "panels/meters/em72dlg.h"

#include "devices/em72.h"
#include "panels/meters/meterparts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

const QList<int> &CEm72Dlg::measureIds()
{
    // Per phase A, B, C: voltage, current, power factor, active and reactive power.
    static const QList<int> ids{1381, 1384, 1387, 1195, 1198, 1382, 1385, 1388, 1196, 1199,
                                1383, 1386, 1389, 1197, 1200, Frequency, Temperature, ActiveEnergy,
                                ReactiveEnergy, TotalActive, TotalReactive};
    return ids;
}

CEm72Dlg::CEm72Dlg(QWidget *owner) : MeterPanel(owner, QStringLiteral("EM72"))
{
    const QStringList rates = rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("1"));
    auto *searchBox = makeMeterSearch(em72::probe, tr("请在上面设置搜索波特率范围"));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 3);

    // ct = true adds the "：5" suffix after the edit; the edit starts empty.
    auto *settings = makeSettingsGroup({{tr("电流比："), NewCt, QString(), SetCt, true}},
                                       {{ClearCycles, tr("清零电度循环值")}, {ClearEnergy, tr("清零电度")}});
    auto *counters = makeReadBackGroup(
        {{ActiveCycle, tr("有功电度循环值：")}, {ReactiveCycle, tr("无功电度循环值：")}, {Version, tr("版本号：")}},
        ReadSettings);

    auto *pollButton = makeButton(Poll, tr("采集"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    auto *grid = new MeasureGrid(em72::measures(), measureIds(), {5, 5, 5, 6}, this);

    // makeFactory writes the mode button through this pointer, so it has to run before arrange,
    // which places that button.
    QPushButton *modeButton = nullptr;
    auto *factory = makeFactory(ModeButton, FactoryGroup,
                                {{Lock, em72::lock}, {Unlock, em72::unlock}, {Calibrate, em72::calibrate}},
                                &modeButton);

    arrange(link, searchBox, poll, set, {settings, counters}, grid, modeButton, factory);

    wireAddressAndBaud(em72::setAddress, em72::setBaud, tr("确定修改地址???"), tr("确定修改波特率???"));
    wireValue(SetCt, NewCt, tr("确定修改电流比???"), em72::setCt);
    wireConfirmed(ClearCycles, tr("确定清零电度循环值???"), em72::clearCycles);
    wireConfirmed(ClearEnergy, tr("确定清零电度???"), em72::clearEnergy);
    // The read also fills the CT-ratio edit, so after a read that edit holds the meter's current
    // ratio, ready to be changed.
    wireReadBack(ReadSettings, em72::readSettings,
                 {{NewCt, QStringLiteral("ct_ratio")},
                  {ActiveCycle, QStringLiteral("active_cycle")},
                  {ReactiveCycle, QStringLiteral("reactive_cycle")},
                  {Version, QStringLiteral("version")}});
    setupMeterPolling(pollButton, tr("采集"), tr("停止"), em72::read, grid);
}

}  // namespace vlm
