/*
 * Builds the NV27 panel: link and polling groups, channel and registration controls, a row of
 * eight two-character SN fields, the two switch lamps, and a 23-by-6 table of names and
 * temperatures. Each button handler copies the address and any typed value into a closure and
 * hands it to runOperation, and its result callback writes back into the widgets. Continuous
 * reading first reads the probe count once, keeps it in m_probeCount and rewrites the names. Every
 * later tick then reads that many temperatures and passes them to showTemperatures, which fills
 * the value columns.
 */
#include "panels/temperature/nv27dlg.h"

#include "devices/nv27.h"
#include "panels/switch/lamps.h"
#include "panels/temperature/pt100caldlg.h"
#include "widgets/prompt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vlm {

// Probes 1..19 go in column 0, rows 4..22, under the four PT100 rows 0..3. Probes 20..42 take
// column 2, rows 0..22, and probe 43 onward takes column 4 from row 0. QPoint x is the column and
// y the row. For example, probe 19 gives (0,22), probe 20 gives (2,0) and probe 64 gives (4,21),
// so all 64 fit in the 23 rows.
QPoint CNv27Dlg::probeCell(int probe)
{
    if (probe <= 19)
        return {0, probe + 3};
    if (probe <= 42)
        return {2, probe - 20};
    return {4, probe - 43};
}

CNv27Dlg::CNv27Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("NV27"))
{
    const QStringList rates{QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                            QStringLiteral("9600"), QStringLiteral("19200")};
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("0"));
    auto *readOnceButton = makeButton(ReadOnceId, tr("单采"));
    auto *pollButton = makeButton(PollId, tr("连采"));
    auto *poll = makePollGroup(QStringLiteral("500"), readOnceButton, pollButton);

    // Sized to six digits at most; the SN fields further down use their own fixed width instead.
    const auto edit = [this](int id, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(idText(id));
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
        return e;
    };

    // Channel count and automatic registration.
    auto *registration = new QGroupBox(this);
    auto *rg = new QGridLayout(registration);
    m_channels = edit(ChannelsId, registration);
    auto *setChannelsButton = makeButton(SetChannelsId, tr("设置"));
    auto *registerAllButton = makeButton(RegisterAllId, tr("全自动注册"));
    m_registerChannel = edit(RegisterOneChannelId, registration);
    auto *registerOneButton = makeButton(RegisterOneId, tr("单自动注册"));
    rg->addWidget(new QLabel(tr("通道数："), registration), 0, 0);
    rg->addWidget(m_channels, 0, 1);
    rg->addWidget(setChannelsButton, 0, 2);
    rg->addWidget(registerAllButton, 1, 0, 1, 3);
    rg->addWidget(new QLabel(tr("通道号："), registration), 2, 0);
    rg->addWidget(m_registerChannel, 2, 1);
    rg->addWidget(registerOneButton, 2, 2);

    // The SN of a channel, read or typed.
    auto *snBox = new QGroupBox(this);
    auto *sg = new QGridLayout(snBox);
    m_snChannel = edit(SnChannelId, snBox);
    auto *readSnButton = makeButton(ReadSnId, tr("SN号"));
    auto *registerSnButton = makeButton(RegisterSnId, tr("手动注册"));
    auto *snRow = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        auto *e = new QLineEdit(snBox);
        e->setObjectName(idText(FirstSnId + i));
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
        // Each field takes two characters; the fixed width leaves room for four digits plus 6
        // pixels.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 6);
        // Upper-case as typed: the device takes the digits 0-9 and A-F.
        connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            // setText moves the cursor to the end, so the position is saved and restored to let
            // typing in the middle of a field continue in place. textEdited fires only on user
            // edits and not on setText, so this handler does not call itself again.
            const int at = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(at);
        });
        m_sn.append(e);
        snRow->addWidget(e);
    }
    sg->addWidget(new QLabel(tr("通道号："), snBox), 0, 0);
    sg->addWidget(m_snChannel, 0, 1);
    sg->addWidget(readSnButton, 0, 2);
    sg->addLayout(snRow, 1, 0, 1, 3);
    sg->addWidget(registerSnButton, 2, 0, 1, 3);

    // Switch inputs and the PT100 calibration.
    m_switches = new LampGroup({tr("开关1："), tr("开关2：")}, FirstSwitchId, 151, false, {2}, this);
    auto *switchesButton = makeButton(SwitchesId, tr("开关状态"));
    auto *pt100Button = makeButton(Pt100Id, tr("PT100标定参数"));
    auto *switchColumn = new QVBoxLayout;
    switchColumn->addWidget(m_switches);
    switchColumn->addWidget(switchesButton);
    switchColumn->addStretch();
    switchColumn->addWidget(pt100Button);

    m_table = new QTableWidget(TableRows, TableColumns, this);
    m_table->setObjectName(idText(TableId));
    m_table->setHorizontalHeaderLabels(
        {tr("探头号"), tr("温度值(℃)"), tr("探头号"), tr("温度值(℃)"), tr("探头号"), tr("温度值(℃)")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(true);
    // The columns share the window's width, each at least 70 (names) or 85 (values) wide
    // and never narrower than its caption, "温度值(℃)" with its degree sign.
    int width = 2 * m_table->frameWidth();
    for (int c = 0; c < TableColumns; ++c) {
        // The caption's pixel width plus 16 for the header's padding; the larger of this and 70 or
        // 85 counts toward the minimum.
        const int caption = m_table->horizontalHeader()->fontMetrics().horizontalAdvance(
                                m_table->horizontalHeaderItem(c)->text())
            + 16;
        width += std::max(c % 2 ? 85 : 70, caption);
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The vertical scroll bar's width is added so the columns keep their minimum widths even if a
    // scroll bar appears.
    m_table->setMinimumWidth(width + m_table->verticalScrollBar()->sizeHint().width());
    // All 23 rows in sight at once.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // Header height, plus 23 rows at the default row height, plus the frame on both sides.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height()
                              + TableRows * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth());
    addValueField(m_table);
    // Fills the name columns at once, so the table shows every probe name before any read.
    writeNames();

    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(link);
    left->addWidget(poll);
    left->addStretch();
    top->addLayout(left);
    auto *middle = new QVBoxLayout;
    middle->addWidget(registration);
    middle->addWidget(snBox);
    middle->addStretch();
    top->addLayout(middle);
    top->addLayout(switchColumn);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_table, 1);

    // The poll button is not on this list; it goes to setupPolling through PollSetup instead.
    for (QPushButton *b : {setChannelsButton, registerAllButton, registerOneButton, readSnButton, registerSnButton,
                           switchesButton, pt100Button, readOnceButton})
        addOperationButton(b);
    connect(setChannelsButton, &QPushButton::clicked, this, &CNv27Dlg::setChannels);
    connect(registerAllButton, &QPushButton::clicked, this, &CNv27Dlg::registerAll);
    connect(registerOneButton, &QPushButton::clicked, this, &CNv27Dlg::registerOne);
    connect(readSnButton, &QPushButton::clicked, this, &CNv27Dlg::readSn);
    connect(registerSnButton, &QPushButton::clicked, this, &CNv27Dlg::registerSn);
    connect(switchesButton, &QPushButton::clicked, this, &CNv27Dlg::readSwitches);
    connect(pt100Button, &QPushButton::clicked, this, &CNv27Dlg::openPt100);
    connect(readOnceButton, &QPushButton::clicked, this, &CNv27Dlg::readOnce);

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("连采");
    p.runningCaption = tr("停止");
    p.portMessage = tr("没有发现此串口或此串口被占用!!!");
    // The probe count is read once at the start; the ticks size their replies from it.
    p.makeFirstRead = [this]() -> Operation {
        // The address is taken once, when polling starts, for the first read only.
        const long long address = addressValue();
        return [address](ComPort &port) { return nv27::readProbeCount(port, address); };
    };
    p.onFirstRead = [this](const OpResult &r) {
        // toInt gives 0 if the key is missing or not a number, and every tick then asks for that
        // count.
        m_probeCount = r.value(QStringLiteral("count")).toInt();
        // Clears the table, so values left over from an earlier read go before the first tick's
        // values arrive.
        writeNames();
    };
    p.makeTick = [this]() -> Operation {
        const long long address = addressValue();  // read anew at every tick
        // Copied into the closure when the tick is built; it stays 0 until onFirstRead has stored
        // a count.
        const int count = m_probeCount;
        return [address, count](ComPort &port) { return nv27::readTemperatures(port, address, count); };
    };
    p.onGood = [this](const OpResult &r) { showTemperatures(r); };
    setupPolling(p);
}

// ---- the table ----------------------------------------------------------------------------

void CNv27Dlg::setCell(QPoint cell, const QString &text)
{
    // A new item on every call; the table takes ownership of it.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(cell.y(), cell.x(), item);
}

void CNv27Dlg::writeNames()
{
    // Removes every item, values included, but keeps the header captions.
    m_table->clearContents();
    for (int i = 0; i < nv27::Pt100Inputs; ++i)
        setCell(pt100Cell(i), QString::asprintf("PT100-%d", i + 1));
    // Names are written for every channel the device can have, whatever count it last reported.
    for (int k = 1; k <= nv27::MaxChannels; ++k)
        setCell(probeCell(k), QString::asprintf(tr("探头%d").toUtf8().constData(), k));
}

void CNv27Dlg::showTemperatures(const OpResult &r)
{
    // Adding this to a name cell gives the value cell beside it; for example, name (2,5) gives
    // value (3,5).
    const QPoint right(1, 0);
    for (int i = 0; i < nv27::Pt100Inputs; ++i)
        setCell(pt100Cell(i) + right, r.value(QStringLiteral("pt100_%1").arg(i + 1)));
    // The result holds the probes the device reported, 64 at most.
    for (int k = 1; k <= nv27::MaxChannels; ++k) {
        const QString key = QStringLiteral("probe%1").arg(k);
        // Filling stops at the first missing key. Probes after a gap stay unfilled, and their
        // cells keep whatever they held before.
        if (std::none_of(r.values.begin(), r.values.end(), [&key](const auto &kv) { return kv.first == key; }))
            break;
        setCell(probeCell(k) + right, r.value(key));
    }
}

// ---- operations ---------------------------------------------------------------------------

void CNv27Dlg::setChannels()
{
    const long long address = addressValue();
    // Values are read from the widgets now, so the closure never touches the panel's widgets
    // itself.
    const long long count = decimalValue(m_channels->text());
    runOperation([address, count](ComPort &port) { return nv27::setChannels(port, address, count); });
}

void CNv27Dlg::registerAll()
{
    const long long address = addressValue();
    runOperation([address](ComPort &port) { return nv27::registerAll(port, address); });
}

void CNv27Dlg::registerOne()
{
    const long long address = addressValue();
    const long long channel = decimalValue(m_registerChannel->text());
    runOperation([address, channel](ComPort &port) { return nv27::registerOne(port, address, channel); },
                 [this](const OpResult &r) {
                     // A message is shown whenever one came back, success or not.
                     if (!r.message.isEmpty())
                         showMessage(this, r.message);
                     // Repeated clicks register the probes one by one.
                     if (r.ok())
                         m_registerChannel->setText(r.value(QStringLiteral("next")));
                 });
}

void CNv27Dlg::readSn()
{
    const long long address = addressValue();
    const long long channel = decimalValue(m_snChannel->text());
    runOperation([address, channel](ComPort &port) { return nv27::readSn(port, address, channel); },
                 [this](const OpResult &r) {
                     if (!r.ok()) {
                         showMessage(this, r.message);
                         return;
                     }
                     // The SN arrives as dash-separated parts. QStringList::value gives an empty
                     // string past the end, so fields without a part are cleared; for example, a
                     // three-part SN empties fields 4 to 8.
                     const QStringList bytes = r.value(QStringLiteral("sn")).split('-');
                     for (int i = 0; i < m_sn.size(); ++i)
                         m_sn[i]->setText(bytes.value(i));
                 });
}

void CNv27Dlg::registerSn()
{
    const long long address = addressValue();
    const long long channel = decimalValue(m_snChannel->text());
    QStringList fields;
    // Every field goes out as typed, empty ones included; checking them is left to
    // nv27::registerSn.
    for (QLineEdit *e : m_sn)
        fields << e->text();
    runOperation(
        [address, channel, fields](ComPort &port) { return nv27::registerSn(port, address, channel, fields); });
}

void CNv27Dlg::readSwitches()
{
    const long long address = addressValue();
    runOperation([address](ComPort &port) { return nv27::readSwitches(port, address); },
                 [this](const OpResult &r) {
                     // A switch counts as on only when its text is exactly "1"; any other text,
                     // empty included, shows it as off.
                     if (r.ok())
                         m_switches->setStates({r.value(QStringLiteral("switch1")) == QLatin1String("1"),
                                                r.value(QStringLiteral("switch2")) == QLatin1String("1")});
                     else if (!r.message.isEmpty())
                         showMessage(this, r.message);
                 });
}

void CNv27Dlg::openPt100()
{
    // The dialog gets the port, rate and address as they are now; later changes in this panel do
    // not reach it. open() shows it window-modal over this panel.
    auto *dialog = new CPt100CalDlg(this, portName(), baudRate(), addressValue());
    dialog->open();
}

void CNv27Dlg::readOnce()
{
    // Clears the old values first, so after a failed read no earlier numbers are left in the
    // table.
    writeNames();
    const long long address = addressValue();
    runOperation([address](ComPort &port) { return nv27::read(port, address); },
                 [this](const OpResult &r) {
                     // A Refused result leaves the stale mark as it was; any other result marks
                     // the values stale exactly when the read failed.
                     if (r.status != Status::Refused)
                         setValuesStale(!r.ok());
                     if (r.ok())
                         showTemperatures(r);
                     else
                         showMessage(this, r.message);
                 });
}

}  // namespace vlm
