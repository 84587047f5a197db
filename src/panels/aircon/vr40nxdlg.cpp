#include "panels/aircon/vr40nxdlg.h"

#include "app/prompt.h"
#include "devices/modeltable.h"
#include "devices/vr40frames.h"
#include "devices/vr40nx.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CVr40nxDlg::CVr40nxDlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("VR40NX"))
{
    const QStringList rates = vr40family::rateTexts();
    auto *link = makeLinkGroup(rates, 0, QStringLiteral("1"));
    SearchSetup search;
    search.rates = vr40family::rates();
    search.hint = tr("请设置波特率搜索范围");
    search.idleCaption = tr("搜索通讯参数");
    search.progressFormat = vr40nx::model().verb(QStringLiteral("search"))->search.progress;
    search.foundFormat = tr("搜索到的参数为:波特率%d地址%d");
    search.notFoundStatus = tr("未搜索到通讯参数");
    search.probe = vr40nx::probe;
    auto *searchBox = makeSearchGroup(search);
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 3);

    // The state of one air conditioner.
    auto *state = new QGroupBox(this);
    auto *sg = new QGridLayout(state);
    m_stateAc = makeRadios(state, {{StateAc, tr("空调1")}, {StateAc + 1, tr("空调2")}}, StateAc, sg, 0, 0);
    auto *readState = makeButton(ReadState, tr("空调状态"));
    addOperationButton(readState);
    m_state = shown(State, tr("空调2状态：") + tr("自动30℃"));
    m_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 255);"));
    sg->addWidget(readState, 0, 2);
    sg->addWidget(m_state, 1, 0, 1, 3);

    // Continuous reading: temperature and the two currents.
    auto *pollButton = makeButton(Poll, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    auto *pg = static_cast<QGridLayout *>(poll->layout());
    const QList<std::tuple<int, QString, QString>> values{
        {Temperature, tr("温度："), tr("℃")}, {Current1, tr("空调1电流："), tr("A")}, {Current2, tr("空调2电流："), tr("A")}};
    int row = 10;
    for (const auto &[id, caption, unit] : values) {
        pg->addWidget(new QLabel(caption, poll), row, 0);
        pg->addWidget(readOnly(id), row, 1);
        pg->addWidget(new QLabel(unit, poll), row++, 2);
    }

    // Codes, pulse and level.
    auto *code = new QGroupBox(this);
    auto *cg = new QGridLayout(code);
    m_code.build(code, cg, 0, {Learn, CodeAc, OnOff, Mode, TempChoice});
    auto *send = makeButton(Send, tr("发送"));
    addOperationButton(send);
    cg->addWidget(send, 3, 3);
    m_pulse = new QLineEdit(QStringLiteral("255"), code);
    m_pulse->setObjectName(idText(PulseValue));
    m_pulse->setPlaceholderText(tr("填写整数值范围(0-255)"));
    m_pulse->setToolTip(tr("填写整数值范围(0-255)"));
    auto *pulse = makeButton(Pulse, tr("脉冲控制"));
    auto *level = makeButton(Level, tr("电平控制"));
    addOperationButton(pulse);
    addOperationButton(level);
    cg->addWidget(new QLabel(tr("脉冲方式："), code), 4, 0);
    cg->addWidget(m_pulse, 4, 1);
    cg->addWidget(pulse, 4, 2);
    cg->addWidget(level, 4, 3);

    // Version and relays.
    auto *about = new QGroupBox(this);
    auto *ag = new QGridLayout(about);
    m_version = shown(Version, QStringLiteral("V0.00"));
    m_relays = shown(Relays, tr("1闭合 2闭合"));
    auto *readVersion = makeButton(ReadVersion, tr("读取"));
    auto *readRelays = makeButton(ReadRelays, tr("读取"));
    addOperationButton(readVersion);
    addOperationButton(readRelays);
    ag->addWidget(new QLabel(tr("产品版本号："), about), 0, 0);
    ag->addWidget(m_version, 0, 1);
    ag->addWidget(readVersion, 0, 2);
    ag->addWidget(new QLabel(tr("继电器状态："), about), 1, 0);
    ag->addWidget(m_relays, 1, 1);
    ag->addWidget(readRelays, 1, 2);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(searchBox, 0, 1);
    grid->addWidget(poll, 0, 2, 2, 1);
    grid->addWidget(set, 1, 0);
    grid->addWidget(state, 1, 1);
    grid->addWidget(code, 2, 0, 1, 2);
    grid->addWidget(about, 2, 2);

    connect(m_setAddress, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long n = decimalValue(m_newAddress->text());
        runAndShow([a, n](ComPort &p) { return vr40nx::setAddress(p, a, n); },
                   [this](const OpResult &r) {
                       m_address->setText(r.value(QStringLiteral("address")));
                       m_newAddress->setText(r.value(QStringLiteral("next_address")));
                   });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        const int baud = int(decimalValue(m_newBaud->currentText()));
        runAndShow([a, baud](ComPort &p) { return vr40nx::setBaud(p, a, baud); },
                   [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
    });
    connect(readState, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_stateAc->checkedId() - StateAc;
        runAndShow([a, ac](ComPort &p) { return vr40nx::readState(p, a, ac); },
                   [this](const OpResult &r) {
                       // A state without a text of its own leaves the last one standing.
                       const QString text = r.value(QStringLiteral("state"));
                       if (!text.isEmpty())
                           m_state->setText(text);
                   });
    });
    connect(send, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const bool learn = m_code.learning();
        const int ac = m_code.acIndex();
        const quint8 code = m_code.code();
        runAndShow([=](ComPort &p) { return vr40nx::sendCode(p, a, learn, ac, code); }, {});
    });
    connect(pulse, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_code.acIndex();
        const long long value = decimalValue(m_pulse->text());
        runAndShow([=](ComPort &p) { return vr40nx::pulse(p, a, ac, value); }, {});
    });
    connect(level, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int ac = m_code.acIndex();
        const bool on = m_code.on();
        runAndShow([=](ComPort &p) { return vr40nx::level(p, a, ac, on); }, {});
    });
    connect(readVersion, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return vr40nx::readVersion(p, a); },
                   [this](const OpResult &r) { m_version->setText(r.value(QStringLiteral("version"))); });
    });
    connect(readRelays, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return vr40nx::readRelays(p, a); },
                   [this](const OpResult &r) { m_relays->setText(r.value(QStringLiteral("relays"))); });
    });

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("开始监测");
    p.runningCaption = tr("停止监测");
    p.makeTick = [this]() -> Operation {
        const long long a = addressValue();
        return [a](ComPort &port) { return vr40nx::read(port, a); };
    };
    p.onGood = [this](const OpResult &r) {
        findChild<QLineEdit *>(idText(Temperature))->setText(r.value(QStringLiteral("temperature")));
        findChild<QLineEdit *>(idText(Current1))->setText(r.value(QStringLiteral("current1")));
        findChild<QLineEdit *>(idText(Current2))->setText(r.value(QStringLiteral("current2")));
    };
    setupPolling(p);
}

QLineEdit *CVr40nxDlg::readOnly(int id)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(idText(id));
    e->setReadOnly(true);
    addValueField(e, QStringLiteral("-2047.94"));
    return e;
}

QLabel *CVr40nxDlg::shown(int id, const QString &longest)
{
    auto *l = new QLabel(this);
    l->setObjectName(idText(id));
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(longest + QStringLiteral("00")));
    return l;
}

}  // namespace vlm
