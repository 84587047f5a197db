/*
 * Builds the VR40NX panel on top of Vr40FamilyPanel: the shared head, then groups for one air
 * conditioner's state, a polled reading of temperature and both currents, code sending with pulse
 * and level outputs, and version and relay reads. Widgets are created first and placed with
 * layOut, then each button is wired to a vr40nx operation, either through a family helper or
 * directly through runAndShow. Every handler reads the address when clicked, so an edited address
 * field applies to the next click. shown makes fixed-width labels for texts that arrive later.
 */
#include "panels/aircon/vr40nxdlg.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"
#include "devices/vr40nx.h"
#include "widgets/prompt.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CVr40nxDlg::CVr40nxDlg(QWidget *owner) : Vr40FamilyPanel(owner, QStringLiteral("VR40NX"))
{
    // The link group starts at rate index 0, and the set group offers new address "0" with rate
    // index 3 preselected.
    const Head head = makeHead(vr40nx::model(), vr40nx::probe, 0, QStringLiteral("0"), 3);

    // The state of one air conditioner.
    auto *state = new QGroupBox(this);
    auto *sg = new QGridLayout(state);
    // The ids StateAc and StateAc + 1 form the pair, with the first checked; connectState later
    // subtracts StateAc, so the device sees 0 or 1.
    m_stateAc = makeRadios(state, {{StateAc, tr("空调1")}, {StateAc + 1, tr("空调2")}}, StateAc, sg, 0, 0);
    auto *readState = operationButton(ReadState, tr("空调状态"));
    // The sample text only sizes the label, which starts empty until a state is read.
    m_state = shown(State, tr("空调2状态：") + tr("自动30℃"));
    m_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 255);"));
    sg->addWidget(readState, 0, 2);
    sg->addWidget(m_state, 1, 0, 1, 3);

    // Continuous reading: temperature and the two currents.
    auto *pollButton = makeButton(Poll, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    // The cast assumes makePollGroup gives the group a QGridLayout; the reading rows are added to
    // that grid.
    auto *pg = static_cast<QGridLayout *>(poll->layout());
    const QList<std::tuple<int, QString, QString>> values{
        {Temperature, tr("温度："), tr("℃")}, {Current1, tr("空调1电流："), tr("A")}, {Current2, tr("空调2电流："), tr("A")}};
    // Each reading takes one row from 10 on (temperature 10, currents 11 and 12), with caption,
    // field and unit in columns 0 to 2.
    int row = 10;
    for (const auto &[id, caption, unit] : values) {
        // The fields are keyed by their ids so the poll callback can find each one by id.
        m_readings[id] = readingField(id, poll);
        pg->addWidget(new QLabel(caption, poll), row, 0);
        pg->addWidget(m_readings[id], row, 1);
        pg->addWidget(new QLabel(unit, poll), row++, 2);
    }

    // Codes, pulse and level.
    auto *code = new QGroupBox(this);
    auto *cg = new QGridLayout(code);
    // build fills rows 0 to 3 of cg, so Send sits in row 3 beside the temperature list and the
    // pulse controls start at row 4.
    m_code.build(code, cg, 0, {Learn, CodeAc, OnOff, Mode, TempChoice});
    auto *send = operationButton(Send, tr("发送"));
    cg->addWidget(send, 3, 3);
    m_pulse = new QLineEdit(QStringLiteral("255"), code);
    m_pulse->setObjectName(idText(PulseValue));
    // The hint in a line of its own: a placeholder would hide behind the value.
    auto *pulseHint = new QLabel(tr("填写整数值范围(0-255)"), code);
    pulseHint->setObjectName(QStringLiteral("pulseHint"));
    auto *pulse = operationButton(Pulse, tr("脉冲控制"));
    auto *level = operationButton(Level, tr("电平控制"));
    cg->addWidget(new QLabel(tr("脉冲方式："), code), 4, 0);
    cg->addWidget(m_pulse, 4, 1);
    cg->addWidget(pulse, 4, 2);
    cg->addWidget(level, 4, 3);
    cg->addWidget(pulseHint, 5, 1, 1, 3);

    // Version and relays.
    auto *about = new QGroupBox(this);
    auto *ag = new QGridLayout(about);
    m_version = shown(Version, QStringLiteral("V0.00"));
    m_relays = shown(Relays, tr("1闭合 2闭合"));
    auto *readVersion = operationButton(ReadVersion, tr("读取"));
    auto *readRelays = operationButton(ReadRelays, tr("读取"));
    ag->addWidget(new QLabel(tr("产品版本号："), about), 0, 0);
    ag->addWidget(m_version, 0, 1);
    ag->addWidget(readVersion, 0, 2);
    ag->addWidget(new QLabel(tr("继电器状态："), about), 1, 0);
    ag->addWidget(m_relays, 1, 1);
    ag->addWidget(readRelays, 1, 2);

    QGridLayout *grid = layOut(head, poll, state);
    grid->addWidget(code, 2, 0, 1, 2);
    grid->addWidget(about, 2, 2);

    // The next controller's address is offered after each one set.
    connectSetAddress(vr40nx::setAddress, [this](const OpResult &r) {
        m_newAddress->setText(r.value(QStringLiteral("next_address")));
    });
    // With follow set, the panel's rate list switches to the new rate on success, so later calls
    // use it.
    connectSetBaud(vr40nx::setBaud, true);
    connectState(readState, m_stateAc, StateAc, m_state, vr40nx::readState);
    connectCode(send, m_code, vr40nx::sendCode);
    // The pulse value is parsed from the field at click time, and acIndex gives 0 or 1 from the
    // code controls' air-conditioner pair.
    connect(pulse, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_code.acIndex();
        const long long value = decimalValue(m_pulse->text());
        runAndShow([=](ComPort &p) { return vr40nx::pulse(p, a, ac, value); }, {});
    });
    connect(level, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_code.acIndex();
        // The level output reuses the code controls' off/on pair: the second button means on.
        const bool on = m_code.on();
        runAndShow([=](ComPort &p) { return vr40nx::level(p, a, ac, on); }, {});
    });
    connectVersion(readVersion, [this](const QString &v) { m_version->setText(v); }, vr40nx::readVersion);
    connect(readRelays, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return vr40nx::readRelays(p, a); },
                   [this](const OpResult &r) { m_relays->setText(r.value(QStringLiteral("relays"))); });
    });
    // Each poll tick fills the three fields from the result's temperature, current1 and current2
    // values.
    setupReading(pollButton, vr40nx::read, [this](const OpResult &r) {
        m_readings[Temperature]->setText(r.value(QStringLiteral("temperature")));
        m_readings[Current1]->setText(r.value(QStringLiteral("current1")));
        m_readings[Current2]->setText(r.value(QStringLiteral("current2")));
    });
}

// The minimum width is the text advance of the sample plus "00", so a text as long as the sample
// fits with two digits to spare; the label is parented to the panel, and callers place it.
QLabel *CVr40nxDlg::shown(int id, const QString &longest)
{
    auto *l = new QLabel(this);
    l->setObjectName(idText(id));
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(longest + QStringLiteral("00")));
    return l;
}

}  // namespace vlm
