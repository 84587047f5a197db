/*
 * Builds the EM60 panel and connects its buttons to the em60 device calls. The widgets come first,
 * from MeterPanel's makers and a hand-built group of eight cycle fields. Next, arrange places them
 * in the window. Last, the wire calls find buttons by object name with findChild, so each button
 * has to exist as a child of the panel before its wire call. A read of the cycles fills the eight
 * cycle fields by their result keys, and polling fills a grid of seventeen measurements.
 */
#include "panels/meters/em60dlg.h"

#include "devices/em60.h"
#include "panels/meters/meterparts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

const QList<int> &CEm60Dlg::currentIds()
{
    // A single static list shared by every caller, in channel order; it also forms the head of the
    // grid's id list below.
    static const QList<int> ids{1252, 1253, 1296, 1297, 1298, 1299, 1300, 1301};
    return ids;
}

CEm60Dlg::CEm60Dlg(QWidget *owner) : MeterPanel(owner, QStringLiteral("EM60"))
{
    // Only the set-address id differs from a default ControlIds here.
    ControlIds ids;
    ids.setAddress = SetAddress;
    setControlIds(ids);
    const QStringList rates = rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("0"));
    auto *searchBox = makeMeterSearch(em60::probe, tr("请设置波特率搜索范围"));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 0);

    // One row for the password, starting at "0". The single extra button is alone in its row, so
    // makeSettingsGroup gives it all four columns.
    auto *settings = makeSettingsGroup({{tr("密码："), NewPassword, QStringLiteral("0"), SetPassword}},
                                       {{ResetEnergy, tr("复位电度")}});

    auto *cycles = new QGroupBox(tr("八路电度循环值"), this);
    auto *cg = new QGridLayout(cycles);
    const QStringList ordinals{tr("第一路："), tr("第二路："), tr("第三路："), tr("第四路："),
                               tr("第五路："), tr("第六路："), tr("第七路："), tr("第八路：")};
    QList<std::pair<int, QString>> cycleKeys;
    for (int i = 0; i < 8; ++i) {
        // Channel i goes to row i % 4 and column pair 2 * (i / 4). For example, channel 6 (i = 5)
        // sits in row 1, columns 2 and 3, so channels 1–4 are on the left and 5–8 on the right.
        cg->addWidget(new QLabel(ordinals[i], cycles), i % 4, 2 * (i / 4));
        cg->addWidget(edit(FirstCycle + i, QString()), i % 4, 2 * (i / 4) + 1);
        // These keys (cycle1 … cycle8) are the result keys that the ReadCycles read-back copies
        // into the matching fields.
        cycleKeys.append({FirstCycle + i, QStringLiteral("cycle%1").arg(i + 1)});
    }
    cg->addWidget(makeButton(ReadCycles, tr("读八路电度循环值")), 4, 0, 1, 2);
    cg->addWidget(makeButton(ClearCycles, tr("清零八路电度循环值")), 4, 2, 1, 2);

    auto *pollButton = makeButton(PollButton, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    // Eight currents, then the voltage, then eight energies: 17 ids, matched by position to
    // em60::measures(). Column sizes {9, 8} put the currents and voltage in the first column and
    // the energies in the second.
    QList<int> fieldIds = currentIds();
    fieldIds.append(Voltage);
    for (int i = 0; i < 8; ++i)
        fieldIds.append(FirstEnergy + i);
    auto *grid = new MeasureGrid(em60::measures(), fieldIds, {9, 8}, this);

    arrange(link, searchBox, poll, set, {settings, cycles}, grid);

    // These two buttons were made outside makeSettingsGroup, so they are registered as operation
    // buttons here.
    for (int id : {int(ReadCycles), int(ClearCycles)})
        addOperationButton(findChild<QPushButton *>(idText(id)));

    // No questions are passed, so new address and rate are written without asking.
    wireAddressAndBaud(em60::setAddress, em60::setBaud);
    // The empty question makes the password write run without confirmation.
    wireValue(SetPassword, NewPassword, {}, em60::setPassword);
    wireConfirmed(ClearCycles, tr("确定清零八路电度循环值???"), em60::clearCycles);
    wireConfirmed(ResetEnergy, tr("确定清零电度???"), em60::resetEnergy);
    wireReadBack(ReadCycles, em60::readCycles, cycleKeys);
    setupMeterPolling(pollButton, tr("开始监测"), tr("停止监测"), em60::read, grid);
}

}  // namespace vlm
