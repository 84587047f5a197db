/*
 * Builds the EM20 meter panel from MeterPanel's shared parts and wires each control to an em20
 * operation. Setting groups send typed values, read-back buttons copy named reply values into
 * labels, and polling feeds the measurement grid. Widgets are created first and placed by arrange;
 * the version button is then found by its object name, so that step comes after arrange.
 */
#include "panels/meters/em20dlg.h"

#include "devices/em20.h"
#include "panels/meters/meterparts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CEm20Dlg::CEm20Dlg(QWidget *owner) : MeterPanel(owner, QStringLiteral("EM20"))
{
    const QStringList rates = rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("1"));
    auto *searchBox = makeMeterSearch(em20::probe, tr("请设置波特率搜索范围"));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 3);

    auto *settings = makeSettingsGroup({{tr("CT电流比："), NewCt, QStringLiteral("5"), SetCt, true}},
                                       {{ClearEnergy, tr("电度清零")}, {ClearCycles, tr("电度循环值清零")}});
    auto *counters = makeReadBackGroup(
        {{CtRatio, tr("CT电流比：")}, {ActiveCycle, tr("有功电度循环值：")}, {ReactiveCycle, tr("无功电度循环值：")}},
        ReadSettings);

    auto *version = new QGroupBox(this);
    auto *vg = new QHBoxLayout(version);
    vg->addWidget(new QLabel(tr("版本号："), version));
    vg->addWidget(label(Version, QStringLiteral("Ver255.255")));
    vg->addWidget(makeButton(ReadVersion, tr("读取")));

    auto *pollButton = makeButton(PollButton, tr("连续采集"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    // The list {6, 5} adds up to eleven, the number of measurements placed from FirstMeasure on.
    auto *grid = new MeasureGrid(em20::measures(), FirstMeasure, {6, 5}, this);

    QPushButton *modeButton = nullptr;
    auto *factory = makeFactory(ModeButton, FactoryGroup,
                                {{Lock, em20::lock}, {Unlock, em20::unlock}, {Calibrate, em20::calibrate}},
                                &modeButton);

    arrange(link, searchBox, poll, set, {settings, counters, version}, grid, modeButton, factory);

    // The version button is built with plain makeButton inside the version group, so it is passed
    // to addOperationButton separately.
    addOperationButton(findChild<QPushButton *>(idText(ReadVersion)));

    wireAddressAndBaud(em20::setAddress, em20::setBaud);
    wireValue(SetCt, NewCt, {}, em20::setCt);
    wireConfirmed(ClearEnergy, tr("确定清零电度???"), em20::clearEnergy);
    wireConfirmed(ClearCycles, tr("确定清零电度循环值???"), em20::clearCycles);
    // Each pair maps a label id to the reply key its text is taken from.
    wireReadBack(ReadSettings, em20::readSettings,
                 {{CtRatio, QStringLiteral("ct_ratio")},
                  {ActiveCycle, QStringLiteral("active_cycle")},
                  {ReactiveCycle, QStringLiteral("reactive_cycle")}});
    wireReadBack(ReadVersion, em20::readVersion, {{Version, QStringLiteral("version")}});
    setupMeterPolling(pollButton, tr("连续采集"), tr("停止采集"), em20::read, grid);
}

}  // namespace vlm
