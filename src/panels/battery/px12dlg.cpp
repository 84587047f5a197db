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
    auto *searchBox =
        makeSearchGroup(standardSearch(px12::rates(), px12::model().verb(QStringLiteral("search"))->search));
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

    readInto(readBattery, px12::readBattery, {{"voltage", m_voltage}, {"temperature", m_temperature}});
    readInto(readCorrection, px12::readCorrection, {{"correction", m_correction}});
    readInto(readCapacity, px12::readCapacity, {{"capacity", m_capacity}});
    readInto(readThresholds, px12::readThresholds, {{"full", m_full}, {"stop", m_stop}});
    connect(setCorrection, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long v = decimalValue(m_correction->text());
        runAndShow([a, v](ComPort &p) { return px12::setCorrection(p, a, v); }, {});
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

void CPx12Dlg::readInto(QPushButton *button, OpResult (*read)(ComPort &, long long),
                        const QList<std::pair<const char *, QLineEdit *>> &fields)
{
    connect(button, &QPushButton::clicked, this, [this, read, fields] {
        const long long a = addressValue();
        runAndShow([read, a](ComPort &p) { return read(p, a); },
                   [fields](const OpResult &r) {
                       for (const auto &[key, field] : fields)
                           field->setText(r.value(QString::fromLatin1(key)));
                   });
    });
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
