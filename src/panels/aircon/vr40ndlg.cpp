/*
 * Panel for a VR40N controller. The constructor lays out the reading, code and state groups and
 * hands most buttons to shared Vr40FamilyPanel helpers together with the matching vr40n operation.
 * Each button's operation reads the current address, so the head's address and rate settings apply
 * to every operation. Only the auto-start button has its own handler. It sends both
 * air-conditioner checkboxes in a single operation.
 */
#include "panels/aircon/vr40ndlg.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"
#include "devices/vr40n.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CVr40nDlg::CVr40nDlg(QWidget *owner) : Vr40FamilyPanel(owner, QStringLiteral("VR40N"))
{
    // No new address and no new rate chosen as the panel opens.
    const Head head = makeHead(vr40n::model(), vr40n::probe, 3, QString(), -1);

    // Version, temperature and continuous reading.
    auto *pollButton = makeButton(Poll, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("200"), nullptr, pollButton);
    auto *pg = static_cast<QGridLayout *>(poll->layout());
    m_temperature = readingField(Temperature, poll);
    pg->addWidget(new QLabel(tr("温度："), poll), 10, 0);
    pg->addWidget(m_temperature, 10, 1);
    pg->addWidget(new QLabel(tr("℃"), poll), 10, 2);
    m_version = new QLineEdit(poll);
    m_version->setObjectName(idText(Version));
    m_version->setReadOnly(true);
    auto *readVersion = operationButton(ReadVersion, tr("读取"));
    pg->addWidget(new QLabel(tr("版本号："), poll), 11, 0);
    pg->addWidget(m_version, 11, 1);
    pg->addWidget(readVersion, 11, 2);

    // Codes.
    auto *code = new QGroupBox(this);
    auto *cg = new QGridLayout(code);
    // The code group is built by m_code from these ids, and connectCode later sends whatever
    // m_code holds when the button is clicked.
    m_code.build(code, cg, 0, {Learn, CodeAc, OnOff, Mode, TempChoice});
    auto *send = operationButton(Send, tr("发送"));
    cg->addWidget(send, 3, 3);

    // States and the auto-start.
    auto *state = new QGroupBox(this);
    auto *sg = new QGridLayout(state);
    // The two radios take ids StateAc and StateAc + 1. connectState receives StateAc as the base
    // so it can tell which unit is chosen.
    m_stateAc = makeRadios(state, {{StateAc, tr("空调1")}, {StateAc + 1, tr("空调2")}}, StateAc, sg, 0, 0);
    auto *readState = operationButton(ReadState, tr("空调状态"));
    m_state = new QLabel(state);
    m_state->setObjectName(idText(State));
    // The label is sized for its longest state text plus two extra characters, so that longer
    // results do not resize the group.
    m_state->setMinimumWidth(m_state->fontMetrics().horizontalAdvance(tr("空调2状态：自动30℃") + "00"));
    sg->addWidget(readState, 0, 2);
    sg->addWidget(m_state, 1, 0, 1, 3);
    m_autoStart1 = new QCheckBox(tr("空调1"), state);
    m_autoStart1->setObjectName(idText(AutoStart1));
    m_autoStart2 = new QCheckBox(tr("空调2"), state);
    m_autoStart2->setObjectName(idText(AutoStart2));
    auto *setAutoStart = operationButton(SetAutoStart, tr("来电自启"));
    sg->addWidget(m_autoStart1, 2, 0);
    sg->addWidget(m_autoStart2, 2, 1);
    sg->addWidget(setAutoStart, 2, 2);

    QGridLayout *grid = layOut(head, poll, state);
    grid->addWidget(code, 2, 0, 1, 2);

    connectSetAddress(vr40n::setAddress);
    // The panel's own rate stays as it is.
    connectSetBaud(vr40n::setBaud, false);
    connectVersion(readVersion, [this](const QString &v) { m_version->setText(v); }, vr40n::readVersion);
    connectCode(send, m_code, vr40n::sendCode);
    connectState(readState, m_stateAc, StateAc, m_state, vr40n::readState);
    connect(setAutoStart, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const bool ac1 = m_autoStart1->isChecked(), ac2 = m_autoStart2->isChecked();
        // The address and both checkbox states are copied at click time, and one operation writes
        // the auto-start of both units together.
        runAndShow([=](ComPort &p) { return vr40n::setAutoStart(p, a, ac1, ac2); }, {});
    });
    setupReading(pollButton, vr40n::read,
                 [this](const OpResult &r) { m_temperature->setText(r.value(QStringLiteral("temperature"))); });
}

}  // namespace vlm
