/*
 * Builds the common switch-collector window from a SwitchCollector's operations and a
 * SwitchPanelLayout. The two dialogs at the end differ only in those two arguments. The
 * constructor creates the link, set, search, poll and lamp groups, wires the buttons and hands
 * polling to DevicePanel through a PollSetup. Single reads, polling ticks and set commands all run
 * as operations on a ComPort, and their results come back to callbacks that update the lamps, the
 * address field or the baud list. The panel keeps only a reference to the collector, so the
 * collector must outlive the panel.
 */
#include "panels/switch/switchpanel.h"

#include "devices/modeltable.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "panels/switch/lamps.h"
#include "widgets/prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

// The progress wording lives with the model's search, shared with the command line.
static QString searchProgress(const ModelEntry &model)
{
    // The result of verb is dereferenced without a check, so the model must have a "search" verb.
    return model.verb(QStringLiteral("search"))->search.progress;
}

SwitchPanel::SwitchPanel(QWidget *owner, const SwitchCollector &device, const SwitchPanelLayout &layout)
    : DevicePanel(owner, layout.title), m_device(device)
{
    const QStringList rates = baudTexts(device.rates);
    // The search texts are copied from the layout, and any rates or probe in the layout are
    // overwritten with the collector's own.
    SearchSetup search = layout.search;
    search.rates = device.rates;
    search.probe = device.probe;

    auto *linkGroup = makeLinkGroup(rates, layout.baudIndex, layout.address);
    auto *searchGroup = makeSearchGroup(search);
    auto *setGroup = makeSetGroup(rates, QStringLiteral("0"), layout.newBaudIndex);
    auto *readOnce = makeButton(layout.readOnceId, tr("单采"));
    auto *poll = makeButton(layout.pollId, tr("连采"));
    auto *pollGroup = makePollGroup(layout.period, readOnce, poll);
    // The lamps take the consecutive ids firstLampId, firstLampId+1, and so on, one per label.
    m_lamps = new LampGroup(device.lampLabels, layout.firstLampId, layout.litIcon, layout.lampsStartLit,
                            layout.lampRows, this);
    addValueField(m_lamps);

    auto *grid = new QGridLayout(this);
    grid->addWidget(linkGroup, 0, 0);
    grid->addWidget(setGroup, 1, 0);
    grid->addWidget(searchGroup, 0, 1, 2, 1);
    grid->addWidget(pollGroup, 0, 2, 2, 1);
    grid->addWidget(m_lamps, 2, 0, 1, 3);

    addOperationButton(readOnce);
    connect(readOnce, &QPushButton::clicked, this, &SwitchPanel::readOnce);
    connect(m_setAddress, &QPushButton::clicked, this, &SwitchPanel::setAddressClicked);
    connect(m_setBaud, &QPushButton::clicked, this, &SwitchPanel::setBaudClicked);

    PollSetup p;
    p.button = poll;
    p.idleCaption = tr("连采");
    p.runningCaption = tr("停止");
    // This runs once before polling starts and stores the address in m_pollAddress. Without a
    // readRefusal it returns an empty string.
    p.refusal = [this]() {
        m_pollAddress = addressValue();
        return m_device.readRefusal ? m_device.readRefusal(m_pollAddress) : QString();
    };
    p.makeTick = [this]() -> Operation {
        // When the address is not fixed, each tick reads the field again, so an edit made during
        // polling takes effect at the next tick.
        const long long address = m_device.pollAddressFixedAtStart ? m_pollAddress : addressValue();
        const auto read = m_device.readInputs;
        // The operation captures copies of the reader and the address, not the panel.
        return [read, address](ComPort &port) { return read(port, address); };
    };
    p.onGood = [this](const OpResult &r) { showInputs(r); };
    setupPolling(p);
}

void SwitchPanel::showInputs(const OpResult &r)
{
    QList<bool> lit;
    // The lamps follow the order of lampLabels, each label is also a key of the result, and only
    // the text "1" lights a lamp.
    for (const QString &label : m_device.lampLabels)
        lit.append(r.value(label) == QLatin1String("1"));
    m_lamps->setStates(lit);
}

void SwitchPanel::readOnce()
{
    const long long address = addressValue();
    const auto read = m_device.readInputs;
    const auto refusal = m_device.readRefusal;
    runOperation(
        [read, refusal, address](ComPort &port) {
            // The refusal check runs inside the operation, so a refused address produces a Refused
            // result and never reaches read.
            const QString why = refusal ? refusal(address) : QString();
            return why.isEmpty() ? read(port, address) : OpResult::refused(why);
        },
        [this](const OpResult &r) {
            // A refusal leaves the staleness of the values unchanged. Any other failure marks them
            // stale, and a success clears the mark.
            if (r.status != Status::Refused)
                setValuesStale(!r.ok());
            if (r.ok())
                showInputs(r);
            else
                showMessage(this, r.message);
        });
}

void SwitchPanel::setAddressClicked()
{
    const long long address = addressValue();
    const QString newText = m_newAddress->text();
    const long long newAddress = decimalValue(newText);
    const auto op = m_device.setAddress;
    // The typed text is captured so the address field shows exactly that text, and only once the
    // device reports success. The message is shown in both cases.
    runOperation([op, address, newAddress](ComPort &port) { return op(port, address, newAddress); },
                 [this, newText](const OpResult &r) {
                     if (r.ok())
                         m_address->setText(newText);
                     showMessage(this, r.message);
                 });
}

void SwitchPanel::setBaudClicked()
{
    const long long address = addressValue();
    // The rate is parsed from the combo's text, while the index is kept so the link's baud list
    // can select the same entry after success.
    const int baud = int(decimalValue(m_newBaud->currentText()));
    const int index = m_newBaud->currentIndex();
    const auto op = m_device.setBaud;
    runOperation([op, address, baud](ComPort &port) { return op(port, address, baud); },
                 [this, index](const OpResult &r) {
                     if (r.ok())
                         m_baud->setCurrentIndex(index);
                     showMessage(this, r.message);
                 },
                 m_device.setBaudLineRate);
}

// The braces fill SwitchPanelLayout in field order: title, baud index, address, new-baud index,
// period, the read-once, poll and first-lamp ids, lit icon, whether the lamps start lit, lamps per
// row, then the search texts.
CMz21Dlg::CMz21Dlg(QWidget *owner)
    : SwitchPanel(owner, mz21::collector(),
                  {QStringLiteral("MZ21"), 2, QStringLiteral("255"), 0, QStringLiteral("200"), 1111, 1112, 1113, 156,
                   false, {6, 8},
                   SearchSetup{{}, tr("请选择波特率(可多选)"), tr("搜索通讯参数"), searchProgress(mz21::model()),
                               tr("搜索到的参数为:波特率%d地址%d"), tr("未搜索到参数"), {}}})
{
}

// Unlike the dialog above, this one starts with its lamps lit and has two rows of eight.
CMz44Dlg::CMz44Dlg(QWidget *owner)
    : SwitchPanel(owner, mz44::collector(),
                  {QStringLiteral("MZ44"), 3, QStringLiteral("0"), 3, QStringLiteral("500"), 1136, 1135, 1137, 151,
                   true, {8, 8},
                   SearchSetup{{}, tr("请选择波特率范围"), tr("搜索参数"), searchProgress(mz44::model()), tr("参数为:波特率%d地址%d"),
                               tr("未搜索到参数"), {}}})
{
}

}  // namespace vlm
