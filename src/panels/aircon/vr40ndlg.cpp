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

CVr40nDlg::CVr40nDlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("VR40N"))
{
    const QStringList rates = vr40family::rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("1"));
    SearchSetup search;
    search.rates = vr40family::rates();
    search.hint = tr("请设置波特率搜索范围");
    search.idleCaption = tr("搜索通讯参数");
    search.progressFormat = vr40n::model().verb(QStringLiteral("search"))->search.progress;
    search.foundFormat = tr("搜索到的参数为:波特率%d地址%d");
    search.notFoundStatus = tr("未搜索到通讯参数");
    search.probe = vr40n::probe;
    auto *searchBox = makeSearchGroup(search);
    // No new address and no new rate chosen as the panel opens.
    auto *set = makeSetGroup(rates, QString(), -1);

    // Version, temperature and continuous reading.
    auto *pollButton = makeButton(Poll, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("200"), nullptr, pollButton);
    auto *pg = static_cast<QGridLayout *>(poll->layout());
    m_temperature = new QLineEdit(poll);
    m_temperature->setObjectName(idText(Temperature));
    m_temperature->setReadOnly(true);
    addValueField(m_temperature, QStringLiteral("-2047.94"));
    pg->addWidget(new QLabel(tr("温度："), poll), 10, 0);
    pg->addWidget(m_temperature, 10, 1);
    pg->addWidget(new QLabel(tr("℃"), poll), 10, 2);
    m_version = new QLineEdit(poll);
    m_version->setObjectName(idText(Version));
    m_version->setReadOnly(true);
    auto *readVersion = makeButton(ReadVersion, tr("读取"));
    addOperationButton(readVersion);
    pg->addWidget(new QLabel(tr("版本号："), poll), 11, 0);
    pg->addWidget(m_version, 11, 1);
    pg->addWidget(readVersion, 11, 2);

    // Codes.
    auto *code = new QGroupBox(this);
    auto *cg = new QGridLayout(code);
    m_code.build(code, cg, 0, {Learn, CodeAc, OnOff, Mode, TempChoice});
    auto *send = makeButton(Send, tr("发送"));
    addOperationButton(send);
    cg->addWidget(send, 3, 3);

    // States and the auto-start.
    auto *state = new QGroupBox(this);
    auto *sg = new QGridLayout(state);
    m_stateAc = makeRadios(state, {{StateAc, tr("空调1")}, {StateAc + 1, tr("空调2")}}, StateAc, sg, 0, 0);
    auto *readState = makeButton(ReadState, tr("空调状态"));
    addOperationButton(readState);
    m_state = new QLabel(state);
    m_state->setObjectName(idText(State));
    m_state->setMinimumWidth(m_state->fontMetrics().horizontalAdvance(tr("空调2状态：自动30℃") + "00"));
    sg->addWidget(readState, 0, 2);
    sg->addWidget(m_state, 1, 0, 1, 3);
    m_autoStart1 = new QCheckBox(tr("空调1"), state);
    m_autoStart1->setObjectName(idText(AutoStart1));
    m_autoStart2 = new QCheckBox(tr("空调2"), state);
    m_autoStart2->setObjectName(idText(AutoStart2));
    auto *setAutoStart = makeButton(SetAutoStart, tr("来电自启"));
    addOperationButton(setAutoStart);
    sg->addWidget(m_autoStart1, 2, 0);
    sg->addWidget(m_autoStart2, 2, 1);
    sg->addWidget(setAutoStart, 2, 2);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(searchBox, 0, 1);
    grid->addWidget(poll, 0, 2, 2, 1);
    grid->addWidget(set, 1, 0);
    grid->addWidget(state, 1, 1);
    grid->addWidget(code, 2, 0, 1, 2);

    connect(m_setAddress, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long n = decimalValue(m_newAddress->text());  // empty reads as 0
        runAndShow([a, n](ComPort &p) { return vr40n::setAddress(p, a, n); },
                   [this](const OpResult &r) { m_address->setText(r.value(QStringLiteral("address"))); });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int baud = m_newBaud->currentIndex() < 0 ? 0 : int(decimalValue(m_newBaud->currentText()));
        runAndShow([a, baud](ComPort &p) { return vr40n::setBaud(p, a, baud); }, {});
    });
    connect(readVersion, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return vr40n::readVersion(p, a); },
                   [this](const OpResult &r) { m_version->setText(r.value(QStringLiteral("version"))); });
    });
    connect(send, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const bool learn = m_code.learning();
        const int ac = m_code.acIndex();
        const quint8 code = m_code.code();
        runAndShow([=](ComPort &p) { return vr40n::sendCode(p, a, learn, ac, code); }, {});
    });
    connect(readState, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_stateAc->checkedId() - StateAc;
        runAndShow([a, ac](ComPort &p) { return vr40n::readState(p, a, ac); },
                   [this](const OpResult &r) {
                       const QString text = r.value(QStringLiteral("state"));
                       if (!text.isEmpty())
                           m_state->setText(text);
                   });
    });
    connect(setAutoStart, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const bool ac1 = m_autoStart1->isChecked(), ac2 = m_autoStart2->isChecked();
        runAndShow([=](ComPort &p) { return vr40n::setAutoStart(p, a, ac1, ac2); }, {});
    });

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("开始监测");
    p.runningCaption = tr("停止监测");
    p.makeTick = [this]() -> Operation {
        const long long a = addressValue();
        return [a](ComPort &port) { return vr40n::read(port, a); };
    };
    p.onGood = [this](const OpResult &r) { m_temperature->setText(r.value(QStringLiteral("temperature"))); };
    setupPolling(p);
}

}  // namespace vlm
