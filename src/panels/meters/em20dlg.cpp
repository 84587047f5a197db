#include "panels/meters/em20dlg.h"

#include "devices/em20.h"
#include "devices/modeltable.h"
#include "panels/meters/meterparts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

namespace {
QStringList rateTexts()
{
    QStringList out;
    for (int r : em20::rates())
        out.append(QString::number(r));
    return out;
}
}  // namespace

CEm20Dlg::CEm20Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("EM20"))
{
    const QStringList rates = rateTexts();
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("1"));
    auto *searchBox =
        makeSearchGroup(standardSearch(em20::rates(), em20::model().verb(QStringLiteral("search"))->search));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 3);

    // CT ratio and the two clearings.
    auto *settings = new QGroupBox(this);
    auto *sg = new QGridLayout(settings);
    sg->addWidget(new QLabel(tr("CT电流比："), settings), 0, 0);
    sg->addWidget(edit(NewCt, QStringLiteral("5")), 0, 1);
    sg->addWidget(new QLabel(tr("：5"), settings), 0, 2);
    sg->addWidget(makeButton(SetCt, tr("设置")), 0, 3);
    sg->addWidget(makeButton(ClearEnergy, tr("电度清零")), 1, 0, 1, 2);
    sg->addWidget(makeButton(ClearCycles, tr("电度循环值清零")), 1, 2, 1, 2);

    // Read-back of the CT ratio and the cycle values.
    auto *counters = new QGroupBox(this);
    auto *cg = new QGridLayout(counters);
    const QList<std::pair<int, QString>> read{
        {CtRatio, tr("CT电流比：")}, {ActiveCycle, tr("有功电度循环值：")}, {ReactiveCycle, tr("无功电度循环值：")}};
    for (int i = 0; i < read.size(); ++i) {
        cg->addWidget(new QLabel(read[i].second, counters), i, 0);
        cg->addWidget(edit(read[i].first, QString()), i, 1);
    }
    cg->addWidget(makeButton(ReadSettings, tr("读取")), 3, 1);

    auto *version = new QGroupBox(this);
    auto *vg = new QHBoxLayout(version);
    vg->addWidget(new QLabel(tr("版本号："), version));
    auto *versionText = new QLabel(version);
    versionText->setObjectName(idText(Version));
    versionText->setMinimumWidth(versionText->fontMetrics().horizontalAdvance(QStringLiteral("Ver255.255")));
    vg->addWidget(versionText);
    vg->addWidget(makeButton(ReadVersion, tr("读取")));

    auto *pollButton = makeButton(PollButton, tr("连续采集"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);

    m_grid = new MeasureGrid(em20::measures(), FirstMeasure, 2, this);
    for (QLineEdit *f : m_grid->fields())
        addValueField(f);

    auto *modeButton = makeButton(ModeButton, tr("工厂模式"));
    auto *factory = new QGroupBox(tr("工厂模式"), this);
    factory->setObjectName(idText(FactoryGroup));
    auto *fg = new QHBoxLayout(factory);
    for (const auto &[id, caption] : {std::pair{int(Lock), tr("上锁")}, {int(Unlock), tr("解锁")},
                                       {int(Calibrate), tr("校准")}})
        fg->addWidget(makeButton(id, caption));

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(searchBox, 0, 1, 2, 1);
    grid->addWidget(poll, 0, 2, 2, 1);
    grid->addWidget(set, 1, 0);
    grid->addWidget(settings, 2, 0);
    grid->addWidget(counters, 2, 1);
    grid->addWidget(version, 2, 2);
    grid->addWidget(m_grid, 3, 0, 1, 3);
    grid->addWidget(modeButton, 4, 2);
    grid->addWidget(factory, 5, 0, 1, 3);

    for (int id : {int(SetCt), int(ClearEnergy), int(ClearCycles), int(ReadSettings), int(ReadVersion),
                   int(ModeButton), int(Lock), int(Unlock), int(Calibrate)})
        addOperationButton(findChild<QPushButton *>(idText(id)));
    m_gate = new FactoryGate(this, modeButton, factory);

    connect(m_setAddress, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const QString newText = m_newAddress->text();
        const long long n = decimalValue(newText);
        runAndShow([a, n](ComPort &p) { return em20::setAddress(p, a, n); },
                   [this, newText](const OpResult &) { m_address->setText(newText); });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        const int baud = em20::rates().value(index);
        runAndShow([a, baud](ComPort &p) { return em20::setBaud(p, a, baud); },
                   [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
    });
    connect(findChild<QPushButton *>(idText(SetCt)), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long ct = decimalValue(findChild<QLineEdit *>(idText(NewCt))->text());
        runAndShow([a, ct](ComPort &p) { return em20::setCt(p, a, ct); }, {});
    });
    const auto clearing = [this](int id, const QString &question, OpResult (*op)(ComPort &, long long)) {
        connect(findChild<QPushButton *>(idText(id)), &QPushButton::clicked, this, [this, question, op] {
            confirmThen(this, question, [this, op] {
                const long long a = addressValue();
                runAndShow([a, op](ComPort &p) { return op(p, a); }, {});
            });
        });
    };
    clearing(ClearEnergy, tr("确定清零电度???"), em20::clearEnergy);
    clearing(ClearCycles, tr("确定清零电度循环值???"), em20::clearCycles);
    connect(findChild<QPushButton *>(idText(ReadSettings)), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return em20::readSettings(p, a); },
                   [this](const OpResult &r) {
                       const QList<std::pair<int, const char *>> keys{
                           {CtRatio, "ct_ratio"}, {ActiveCycle, "active_cycle"}, {ReactiveCycle, "reactive_cycle"}};
                       for (const auto &[id, key] : keys)
                           findChild<QLineEdit *>(idText(id))->setText(r.value(QString::fromLatin1(key)));
                   });
    });
    connect(findChild<QPushButton *>(idText(ReadVersion)), &QPushButton::clicked, this, [this, versionText] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return em20::readVersion(p, a); },
                   [versionText](const OpResult &r) { versionText->setText(r.value(QStringLiteral("version"))); });
    });
    simpleOperation(Lock, em20::lock);
    simpleOperation(Unlock, em20::unlock);
    simpleOperation(Calibrate, em20::calibrate);

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("连续采集");
    p.runningCaption = tr("停止采集");
    p.portMessage = tr("没有发现此串口或此串口被占用!!!");
    p.makeTick = [this]() -> Operation {
        const long long a = addressValue();
        return [a](ComPort &port) { return em20::read(port, a); };
    };
    p.onGood = [this](const OpResult &r) { m_grid->show(r); };
    setupPolling(p);
}

bool CEm20Dlg::factoryMode() const { return m_gate->factoryMode(); }

QLineEdit *CEm20Dlg::edit(int id, const QString &text, bool readOnly)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(idText(id));
    e->setReadOnly(readOnly);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    return e;
}

void CEm20Dlg::simpleOperation(int id, OpResult (*op)(ComPort &, long long))
{
    connect(findChild<QPushButton *>(idText(id)), &QPushButton::clicked, this, [this, op] {
        const long long a = addressValue();
        runAndShow([a, op](ComPort &p) { return op(p, a); }, {});
    });
}

}  // namespace vlm
