/*
 * Builds one panel for EM45B and EM45 meters, with a pair of radio buttons choosing the model.
 * Most controls are wired by MeterPanel helpers as on the other meter panels. Clearing energy
 * passes the chosen model to the device call, and the version read reports into its own label.
 * applyPairing enables the version read only for EM45B and the password setting only for EM45, and
 * runs again whenever the choice changes.
 */
#include "panels/meters/em45dlg.h"
#include "widgets/prompt.h"

#include "devices/em45.h"
#include "panels/meters/meterparts.h"


#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vlm {

CEm45Dlg::CEm45Dlg(QWidget *owner) : MeterPanel(owner, QStringLiteral("EM45B/EM45"))
{
    const QStringList rates = rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("1"));
    auto *searchBox = makeMeterSearch(em45::probe, tr("请设置波特率搜索范围"));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 0);

    auto *models = new QGroupBox(tr("选择型号"), this);
    auto *mg = new QHBoxLayout(models);
    m_em45b = new QRadioButton(QStringLiteral("EM45B"), models);
    m_em45b->setObjectName(idText(ModelEm45B));
    auto *em45 = new QRadioButton(QStringLiteral("EM45"), models);
    em45->setObjectName(idText(ModelEm45));
    // EM45B is the starting choice; the applyPairing call at the end sets the buttons to match it.
    m_em45b->setChecked(true);
    mg->addWidget(m_em45b);
    mg->addWidget(em45);

    auto *settings = makeSettingsGroup({{tr("密码："), NewPassword, QStringLiteral("0"), SetPassword},
                                        {tr("CT电流比："), NewCt, QStringLiteral("5"), SetCt, true}},
                                       {{ClearEnergy, tr("清零电度")}, {ClearCycles, tr("清零电度循环值")}});
    auto *counters = makeReadBackGroup(
        {{CtRatio, tr("CT电流比：")}, {ActiveCycle, tr("有功电度循环值：")}, {ReactiveCycle, tr("无功电度循环值：")}},
        ReadSettings);

    auto *version = new QGroupBox(this);
    auto *vg = new QHBoxLayout(version);
    // The label is created with its widest sample text, then shows only "Ver" until a read fills
    // it.
    QLabel *versionText = label(Version, QStringLiteral("Ver255.255"));
    versionText->setText(QStringLiteral("Ver"));
    vg->addWidget(versionText);
    vg->addWidget(makeButton(ReadVersion, tr("读取")));

    auto *pollButton = makeButton(PollButton, tr("连续采集"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    // The counts 5, 5, 5 and 6 add up to 21 fields placed from FirstMeasure on.
    auto *grid = new MeasureGrid(em45::measures(), FirstMeasure, {5, 5, 5, 6}, this);

    QPushButton *modeButton = nullptr;
    auto *factory = makeFactory(ModeButton, FactoryGroup,
                                {{Lock, em45::lock}, {Unlock, em45::unlock}, {Calibrate, em45::calibrate}},
                                &modeButton);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(models);
    sideLayout->addWidget(version);
    arrange(link, searchBox, poll, set, {settings, counters, side}, grid, modeButton, factory);

    addOperationButton(findChild<QPushButton *>(idText(ReadVersion)));

    wireAddressAndBaud(em45::setAddress, em45::setBaud);
    wireValue(SetPassword, NewPassword, {}, em45::setPassword);
    wireValue(SetCt, NewCt, {}, em45::setCt);
    // The register follows the model chosen when the button is pressed.
    connect(findChild<QPushButton *>(idText(ClearEnergy)), &QPushButton::clicked, this, [this] {
        // The model is read at click time, before the confirmation, and carried into the confirmed
        // action.
        const em45::Model model = m_em45b->isChecked() ? em45::Model::Em45B : em45::Model::Em45;
        confirmThen(this, tr("确定清零电度???"), [this, model] {
            const long long a = addressValue();
            runAndShow([a, model](ComPort &p) { return em45::clearEnergy(p, a, model); }, {});
        });
    });
    wireConfirmed(ClearCycles, tr("确定清零电度循环值???"), em45::clearCycles);
    wireReadBack(ReadSettings, em45::readSettings,
                 {{CtRatio, QStringLiteral("ct_ratio")},
                  {ActiveCycle, QStringLiteral("active_cycle")},
                  {ReactiveCycle, QStringLiteral("reactive_cycle")}});
    // A failed version read says so in the version field, not in a message box.
    connect(findChild<QPushButton *>(idText(ReadVersion)), &QPushButton::clicked, this, [this, versionText] {
        const long long a = addressValue();
        runOperation([a](ComPort &p) { return em45::readVersion(p, a); },
                     [this, versionText](const OpResult &r) {
                         // Port errors go to a message box through messageFor; any other result
                         // lands in the version label, with a failure showing its message text.
                         if (r.status == Status::PortError)
                             showMessage(this, messageFor(r));
                         else
                             versionText->setText(r.ok() ? r.value(QStringLiteral("version")) : r.message);
                     });
    });
    setupMeterPolling(pollButton, tr("连续采集"), tr("停止采集"), em45::read, grid);

    // toggled fires both when m_em45b is checked and when it is unchecked by choosing EM45, so one
    // connection covers both radios; the direct call sets the initial state.
    connect(m_em45b, &QRadioButton::toggled, this, &CEm45Dlg::applyPairing);
    applyPairing();
}

void CEm45Dlg::applyPairing()
{
    // For example, with EM45B checked, ReadVersion is allowed and SetPassword is not; with EM45
    // checked, it is the reverse.
    const bool b = m_em45b->isChecked();
    allowButton(findChild<QPushButton *>(idText(ReadVersion)), b);
    allowButton(findChild<QPushButton *>(idText(SetPassword)), !b);
}

}  // namespace vlm
