/*
 * A DevicePanel for one PX12 unit. The link, set and search groups come from the base class,
 * followed by four framed groups of fields, each with read or set buttons. readInto ties each read
 * button to a px12 read function and to result keys whose values fill fields. The set buttons read
 * the address and the field values at click time and run a px12 write through runAndShow. The
 * Multi button opens a CMultiCollectDlg on the panel's current port and rate.
 */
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
    // The rate texts follow the order of px12::rates(), so a combo index maps back to a rate
    // through value(index) in the baud setter.
    for (int r : px12::rates())
        rates.append(QString::number(r));
    auto *link = makeLinkGroup(rates, 0, QStringLiteral("0"));
    auto *searchBox =
        makeSearchGroup(standardSearch(px12::rates(), px12::model().verb(QStringLiteral("search"))->search));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 0);

    // A framed group of rows: a label, a field and the field's buttons.
    struct Row
    {
        QString label;
        QLineEdit *field;
        QList<QPushButton *> buttons;
    };
    // Row r puts the label in column 0, the field in column 1 and its buttons from column 2 on.
    // Rows with fewer buttons leave the later cells empty.
    const auto group = [this](const QList<Row> &rows) {
        auto *box = new QGroupBox(this);
        auto *g = new QGridLayout(box);
        for (int r = 0; r < rows.size(); ++r) {
            g->addWidget(new QLabel(rows[r].label, box), r, 0);
            g->addWidget(rows[r].field, r, 1);
            for (int b = 0; b < rows[r].buttons.size(); ++b)
                g->addWidget(rows[r].buttons[b], r, 2 + b);
        }
        return box;
    };

    m_correction = field(Correction);
    m_capacity = field(Capacity);
    m_full = field(Full);
    m_stop = field(Stop);
    m_voltage = field(Voltage);
    m_temperature = field(Temperature);
    // These three only display read values. The other fields also feed set commands.
    for (QLineEdit *e : {m_capacity, m_voltage, m_temperature})
        e->setReadOnly(true);
    auto *readCorrection = addButton(ReadCorrection, tr("读取"));
    auto *setCorrection = addButton(SetCorrection, tr("设置"));
    auto *readCapacity = addButton(ReadCapacity, tr("读取"));
    auto *readThresholds = addButton(ReadThresholds, tr("读取"));
    auto *setThresholds = addButton(SetThresholds, tr("设置"));
    auto *readBattery = addButton(ReadBattery, tr("读取"));
    auto *multi = addButton(Multi, tr("多体采集"));
    auto *calibration = group({{tr("校正值："), m_correction, {readCorrection, setCorrection}}});
    auto *capacity = group({{tr("剩余容量："), m_capacity, {readCapacity}}});
    auto *thresholds =
        group({{tr("FULL电压："), m_full, {readThresholds}}, {tr("STOP电压："), m_stop, {setThresholds}}});
    auto *battery =
        group({{tr("电池电压："), m_voltage, {readBattery}}, {tr("电池温度："), m_temperature, {multi}}});

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(set, 1, 0);
    grid->addWidget(searchBox, 0, 1, 2, 1);
    grid->addWidget(calibration, 2, 0);
    grid->addWidget(capacity, 2, 1);
    grid->addWidget(thresholds, 3, 0);
    grid->addWidget(battery, 3, 1);

    // Each key names a value in the read's result. One readBattery call fills both the voltage and
    // the temperature.
    readInto(readBattery, px12::readBattery, {{"voltage", m_voltage}, {"temperature", m_temperature}});
    readInto(readCorrection, px12::readCorrection, {{"correction", m_correction}});
    readInto(readCapacity, px12::readCapacity, {{"capacity", m_capacity}});
    readInto(readThresholds, px12::readThresholds, {{"full", m_full}, {"stop", m_stop}});
    connect(setCorrection, &QPushButton::clicked, this, [this] {
        // The address and the value are read at click time and captured, so edits made while the
        // operation runs never reach it.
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
        // QList::value gives 0 for an index outside the list, such as -1 when nothing is selected.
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
    // Sized for a signed value with two decimals, such as -3276.80.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-3276.80")));
    return e;
}

void CPx12Dlg::readInto(QPushButton *button, OpResult (*read)(ComPort &, long long),
                        const QList<std::pair<const char *, QLineEdit *>> &fields)
{
    // The lambda captures the function pointer and a copy of fields, so the list passed in may be
    // a temporary.
    connect(button, &QPushButton::clicked, this, [this, read, fields] {
        const long long a = addressValue();
        runAndShow([read, a](ComPort &p) { return read(p, a); },
                   [fields](const OpResult &r) {
                       // Each Latin-1 key is turned into a QString for the lookup, and the found
                       // value replaces the field's text.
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
    // open() shows the window-modal dialog and returns at once. The dialog is parented to this
    // panel.
    dialog->open();
}

}  // namespace vlm
