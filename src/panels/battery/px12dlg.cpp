#include "panels/battery/px12dlg.h"

#include "devices/modeltable.h"
#include "devices/px12.h"
#include "panels/battery/multiunitdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CPx12Dlg::CPx12Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("PX12"))
{
    QStringList rates;
    for (int r : px12::rates())
        rates.append(QString::number(r));
    auto *link = makeLinkGroup(rates, 0, QStringLiteral("0"));
    SearchSetup search;
    search.rates = px12::rates();
    search.hint = tr("请设置波特率搜索范围");
    search.idleCaption = tr("搜索通讯参数");
    search.progressFormat = px12::model().verb(QStringLiteral("search"))->search.progress;
    search.foundFormat = tr("搜索到的参数为:波特率%d地址%d");
    search.notFoundStatus = tr("未搜索到通讯参数");
    search.probe = px12::probe;
    auto *searchBox = makeSearchGroup(search);
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 0);

    const auto group = [this](QGridLayout **grid) {
        auto *box = new QGroupBox(this);
        *grid = new QGridLayout(box);
        return box;
    };
    const auto label = [this](const QString &text) { return new QLabel(text, this); };

    QGridLayout *g = nullptr;
    auto *calibration = group(&g);
    m_correction = field(Correction);
    auto *readCorrection = addButton(ReadCorrection, tr("读取"));
    auto *setCorrection = addButton(SetCorrection, tr("设置"));
    g->addWidget(label(tr("校正值：")), 0, 0);
    g->addWidget(m_correction, 0, 1);
    g->addWidget(readCorrection, 0, 2);
    g->addWidget(setCorrection, 0, 3);

    auto *capacity = group(&g);
    m_capacity = field(Capacity);
    m_capacity->setReadOnly(true);
    auto *readCapacity = addButton(ReadCapacity, tr("读取"));
    g->addWidget(label(tr("剩余容量：")), 0, 0);
    g->addWidget(m_capacity, 0, 1);
    g->addWidget(readCapacity, 0, 2);

    auto *thresholds = group(&g);
    m_full = field(Full);
    m_stop = field(Stop);
    auto *readThresholds = addButton(ReadThresholds, tr("读取"));
    auto *setThresholds = addButton(SetThresholds, tr("设置"));
    g->addWidget(label(tr("FULL电压：")), 0, 0);
    g->addWidget(m_full, 0, 1);
    g->addWidget(readThresholds, 0, 2);
    g->addWidget(label(tr("STOP电压：")), 1, 0);
    g->addWidget(m_stop, 1, 1);
    g->addWidget(setThresholds, 1, 2);

    auto *battery = group(&g);
    m_voltage = field(Voltage);
    m_temperature = field(Temperature);
    for (QLineEdit *e : {m_voltage, m_temperature})
        e->setReadOnly(true);
    auto *readBattery = addButton(ReadBattery, tr("读取"));
    auto *multi = addButton(Multi, tr("多体采集"));
    g->addWidget(label(tr("电池电压：")), 0, 0);
    g->addWidget(m_voltage, 0, 1);
    g->addWidget(readBattery, 0, 2);
    g->addWidget(label(tr("电池温度：")), 1, 0);
    g->addWidget(m_temperature, 1, 1);
    g->addWidget(multi, 1, 2);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(set, 1, 0);
    grid->addWidget(searchBox, 0, 1, 2, 1);
    grid->addWidget(calibration, 2, 0);
    grid->addWidget(capacity, 2, 1);
    grid->addWidget(thresholds, 3, 0);
    grid->addWidget(battery, 3, 1);

    connect(readBattery, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return px12::readBattery(p, a); },
                   [this](const OpResult &r) {
                       m_voltage->setText(r.value(QStringLiteral("voltage")));
                       m_temperature->setText(r.value(QStringLiteral("temperature")));
                   });
    });
    connect(readCorrection, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return px12::readCorrection(p, a); },
                   [this](const OpResult &r) { m_correction->setText(r.value(QStringLiteral("correction"))); });
    });
    connect(setCorrection, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long v = decimalValue(m_correction->text());
        runAndShow([a, v](ComPort &p) { return px12::setCorrection(p, a, v); }, {});
    });
    connect(readCapacity, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return px12::readCapacity(p, a); },
                   [this](const OpResult &r) { m_capacity->setText(r.value(QStringLiteral("capacity"))); });
    });
    connect(readThresholds, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return px12::readThresholds(p, a); },
                   [this](const OpResult &r) {
                       m_full->setText(r.value(QStringLiteral("full")));
                       m_stop->setText(r.value(QStringLiteral("stop")));
                   });
    });
    connect(setThresholds, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long full = decimalValue(m_full->text());
        const long long stop = decimalValue(m_stop->text());
        runAndShow([a, full, stop](ComPort &p) { return px12::setThresholds(p, a, full, stop); }, {});
    });
    connect(m_setAddress, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long n = decimalValue(m_newAddress->text());
        runAndShow([a, n](ComPort &p) { return px12::setAddress(p, a, n); },
                   [this, n](const OpResult &) { m_address->setText(QString::asprintf("%lld", n)); });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        const int rate = px12::rates().value(index);
        runAndShow([a, rate](ComPort &p) { return px12::setBaud(p, a, rate); },
                   [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
    });
    connect(multi, &QPushButton::clicked, this, &CPx12Dlg::openMulti);
}

QLineEdit *CPx12Dlg::field(int id)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(idText(id));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-3276.80")));
    return e;
}

QPushButton *CPx12Dlg::addButton(int id, const QString &caption)
{
    auto *b = makeButton(id, caption);
    addOperationButton(b);
    return b;
}

void CPx12Dlg::openMulti()
{
    // Modal over this panel only: the panel sends nothing while the acquisition runs.
    auto *dialog = new CMultiCollectDlg(this, portName(), baudRate());
    dialog->open();
}

}  // namespace vlm
