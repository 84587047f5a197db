/*
 * A window-modal panel for the PT100 inputs of one NV27, bound at construction to the port, rate
 * and address its opener passes to useLink. A radio group picks input 0..3. Reading fills the
 * zero, offset, R1 and R2 fields for that input, the offset field can be edited and written back,
 * and a separate button reads all four temperatures. Each handler copies the address and the input
 * before calling runOperation, then fills widgets in the result callback or shows the message on
 * failure.
 */
#include "panels/temperature/pt100caldlg.h"

#include "devices/nv27.h"
#include "widgets/prompt.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vlm {

CPt100CalDlg::CPt100CalDlg(QWidget *owner, const QString &port, int baud, long long address)
    : DevicePanel(owner, tr("PT100标定参数"))
{
    // Modal over its panel only: other panels go on working meanwhile.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    useLink(port, baud, address);

    const auto field = [this](int id, QWidget *parent, bool readOnly) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(idText(id));
        e->setReadOnly(readOnly);
        // Wide enough for a signed value with two decimals, such as the sample text.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-3276.80")));
        return e;
    };

    auto *calibration = new QGroupBox(this);
    auto *grid = new QGridLayout(calibration);
    m_inputs = new QButtonGroup(this);
    auto *inputRow = new QHBoxLayout;
    for (int i = 0; i < nv27::Pt100Inputs; ++i) {
        auto *r = new QRadioButton(QString::number(i + 1), calibration);
        r->setObjectName(idText(FirstInputId + i));
        // The button's id is the input index 0..3; input() reads it back through checkedId.
        m_inputs->addButton(r, i);
        inputRow->addWidget(r);
    }
    // Input 1 starts out checked, so a read works before any choice is made.
    m_inputs->button(0)->setChecked(true);
    auto *readButton = makeButton(ReadId, tr("读取"));
    grid->addWidget(new QLabel(tr("通道号："), calibration), 0, 0);
    grid->addLayout(inputRow, 0, 1);
    grid->addWidget(readButton, 0, 2);

    m_r1 = field(R1Id, calibration, true);
    m_r2 = field(R2Id, calibration, true);
    m_zero = field(ZeroId, calibration, true);
    m_offset = field(OffsetId, calibration, false);
    auto *calibrateR1 = makeButton(CalibrateR1Id, tr("校正"));
    auto *calibrateR2 = makeButton(CalibrateR2Id, tr("校正"));
    auto *calibrateZero = makeButton(CalibrateZeroId, tr("校正"));
    auto *setOffsetButton = makeButton(SetOffsetId, tr("设置"));
    // The labels are marked with QT_TR_NOOP so the translation tools find them, and tr translates
    // them when each label is made below.
    const struct
    {
        const char *label;
        QLineEdit *edit;
        QPushButton *button;
    } rows[] = {{QT_TR_NOOP("电阻1标定AD值："), m_r1, calibrateR1},
                {QT_TR_NOOP("电阻2标定AD值："), m_r2, calibrateR2},
                {QT_TR_NOOP("电路零位AD值："), m_zero, calibrateZero},
                {QT_TR_NOOP("温度偏移量："), m_offset, setOffsetButton}};
    int row = 1;
    for (const auto &r : rows) {
        grid->addWidget(new QLabel(tr(r.label), calibration), row, 0);
        grid->addWidget(r.edit, row, 1);
        grid->addWidget(r.button, row, 2);
        ++row;
    }

    auto *temperatures = new QGroupBox(this);
    auto *tg = new QGridLayout(temperatures);
    for (int i = 0; i < nv27::Pt100Inputs; ++i) {
        QLineEdit *e = field(FirstTemperatureId + i, temperatures, true);
        m_temperatures.append(e);
        // The translated format is converted to UTF-8 for asprintf, giving labels numbered 1 to 4.
        tg->addWidget(new QLabel(QString::asprintf(tr("温度%d：").toUtf8().constData(), i + 1), temperatures), i, 0);
        tg->addWidget(e, i, 1);
    }
    auto *temperaturesButton = makeButton(TemperaturesId, tr("采集"));
    // The collect button sits below the four temperature rows and spans both columns.
    tg->addWidget(temperaturesButton, nv27::Pt100Inputs, 0, 1, 2);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(calibration);
    layout->addWidget(temperatures);

    for (QPushButton *b : {readButton, setOffsetButton, temperaturesButton})
        addOperationButton(b);
    // Calibration against the reference resistors belongs to the factory: its buttons are
    // shown disabled and never come back on, so they are not operation buttons.
    for (QPushButton *b : {calibrateR1, calibrateR2, calibrateZero})
        b->setEnabled(false);
    connect(readButton, &QPushButton::clicked, this, &CPt100CalDlg::readCalibration);
    // The step numbers do not follow the row order: zero is step 1, R1 is step 2 and R2 is step 3.
    connect(calibrateZero, &QPushButton::clicked, this, [this] { calibrate(1); });
    connect(calibrateR1, &QPushButton::clicked, this, [this] { calibrate(2); });
    connect(calibrateR2, &QPushButton::clicked, this, [this] { calibrate(3); });
    connect(setOffsetButton, &QPushButton::clicked, this, &CPt100CalDlg::setOffset);
    connect(temperaturesButton, &QPushButton::clicked, this, &CPt100CalDlg::readTemperatures);
}

// checkedId is -1 when no button is checked; this clamps it to input 0.
int CPt100CalDlg::input() const { return std::max(0, m_inputs->checkedId()); }

void CPt100CalDlg::readCalibration()
{
    const long long address = addressValue();
    const int in = input();
    runOperation([address, in](ComPort &port) { return nv27::pt100Read(port, address, in); },
                 [this](const OpResult &r) {
                     if (!r.ok()) {
                         showMessage(this, r.message);
                         return;
                     }
                     m_zero->setText(r.value(QStringLiteral("zero")));
                     m_offset->setText(r.value(QStringLiteral("offset")));
                     m_r1->setText(r.value(QStringLiteral("r1")));
                     m_r2->setText(r.value(QStringLiteral("r2")));
                 });
}

void CPt100CalDlg::calibrate(int step)
{
    const long long address = addressValue();
    const int in = input();
    // The step and input are copied into the closure, so changing the radio choice later has no
    // effect on a job already queued.
    runOperation([address, step, in](ComPort &port) { return nv27::pt100Calibrate(port, address, step, in); });
}

void CPt100CalDlg::setOffset()
{
    const long long address = addressValue();
    const int in = input();
    // The offset is sent as typed text; parsing it is left to nv27::pt100SetOffset.
    const QString typed = m_offset->text();
    runOperation([address, in, typed](ComPort &port) { return nv27::pt100SetOffset(port, address, in, typed); });
}

void CPt100CalDlg::readTemperatures()
{
    const long long address = addressValue();
    runOperation([address](ComPort &port) { return nv27::pt100Temperatures(port, address); },
                 [this](const OpResult &r) {
                     if (!r.ok()) {
                         showMessage(this, r.message);
                         return;
                     }
                     // Keys run from t1 to t4, one for each temperature field.
                     for (int i = 0; i < m_temperatures.size(); ++i)
                         m_temperatures[i]->setText(r.value(QStringLiteral("t%1").arg(i + 1)));
                 });
}

}  // namespace vlm
