/*
 * Builds the FD300 leak-monitor panel and drives every exchange with the device through the
 * DevicePanel helpers. One-shot buttons go through run(), which fills fields only on success and
 * shows a port or device message. Monitoring ticks feed showStatus, which sets each channel's lamp
 * and leak position. Zero calibration runs beside the poll, and the alarm log is read as a LineJob
 * whose steps logStep chains one block after another. Handlers find widgets again by object names
 * built from the Id values, so they are connected only after every group exists.
 */
#include "panels/leak/fd300dlg.h"

#include "devices/modeltable.h"
#include "widgets/prompt.h"
#include "widgets/reporttable.h"
#include "widgets/resources.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

using fd300::Channel;

namespace {
// Linear search over the result's key/value pairs, so a key that is absent can be told apart from
// one that came with empty text.
bool hasValue(const OpResult &r, const QString &key)
{
    for (const auto &kv : r.values)
        if (kv.first == key)
            return true;
    return false;
}

// Indexed by channel state: iconFor reads this array by state, and the same numbers are the keys
// of m_icons.
const int kIcons[] = {182, 178, 181};  // normal, leak, line break
}  // namespace

// States 0 to 2 pick from kIcons and anything else gives 0, which no lamp icon uses and which
// showStatus takes as a state to ignore. For example, state 1 gives 178, while state 3 or -1 gives
// 0.
int CFd300Dlg::iconFor(int state) { return state >= 0 && state <= 2 ? kIcons[state] : 0; }

CFd300Dlg::CFd300Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("FD300"))
{
    vlm::initResources();
    // Each icon is stored under its own number, so showLamp can fetch it by the value iconFor
    // returns; initResources is called before anything reads the :/res paths.
    for (int icon : kIcons)
        m_icons[icon].load(QStringLiteral(":/res/icons/%1.png").arg(icon));

    const QStringList rates = baudTexts(fd300::rates());
    auto *link = makeLinkGroup(rates, 2, QStringLiteral("0"));
    auto *searchBox =
        makeSearchGroup(standardSearch(fd300::rates(), fd300::model().verb(QStringLiteral("search"))->search));
    auto *set = makeSetGroup(rates, QStringLiteral("0"), 0);

    // The two resistivities.
    auto *resistivity = new QGroupBox(this);
    auto *rg = new QGridLayout(resistivity);
    // One row per resistivity: edit, unit, read and set buttons; the edit's object name is what
    // the handler loop below looks up.
    const auto resistivityRow = [&](int row, const QString &caption, int edit, int read, int write) {
        rg->addWidget(new QLabel(caption, resistivity), row, 0);
        rg->addWidget(addEdit(edit, QString(), QStringLiteral("00000")), row, 1);
        rg->addWidget(new QLabel(tr("毫欧/厘米"), resistivity), row, 2);
        rg->addWidget(makeOperationButton(read, tr("读取")), row, 3);
        rg->addWidget(makeOperationButton(write, tr("设置")), row, 4);
    };
    resistivityRow(0, tr("A电阻率："), ResistivityA, ReadResistivityA, SetResistivityA);
    resistivityRow(1, tr("B电阻率："), ResistivityB, ReadResistivityB, SetResistivityB);

    // The device clock, filled with this computer's time.
    auto *clock = new QGroupBox(this);
    auto *cg = new QGridLayout(clock);
    const QDateTime now = QDateTime::currentDateTime();
    // Each tuple is edit id, starting value and unit; the order Year to Second is the same as
    // clockIds in the read and set handlers.
    const QList<std::tuple<int, int, QString>> clockFields{
        {Year, now.date().year(), tr("年")},    {Month, now.date().month(), tr("月")},
        {Day, now.date().day(), tr("日")},      {Hour, now.time().hour(), tr("时")},
        {Minute, now.time().minute(), tr("分")}, {Second, now.time().second(), tr("秒")}};
    cg->addWidget(new QLabel(tr("时间："), clock), 0, 0);
    for (int i = 0; i < clockFields.size(); ++i) {
        const auto &[id, value, unit] = clockFields[i];
        auto *row = new QHBoxLayout;
        // Year gets room for five digits, the other fields for three.
        row->addWidget(addEdit(id, QString::asprintf("%d", value), i == 0 ? QStringLiteral("00000") : QStringLiteral("000")));
        row->addWidget(new QLabel(unit, clock));
        // Three fields per row from column 1: i = 0 to 2 (year, month, day) fill row 0 and i = 3
        // to 5 fill row 1, so i = 4 (minute) lands at row 1, column 2.
        cg->addLayout(row, i / 3, 1 + i % 3);
    }
    auto *clockButtons = new QHBoxLayout;
    clockButtons->addWidget(makeOperationButton(ReadClock, tr("读取")));
    clockButtons->addWidget(makeOperationButton(SetClock, tr("设置")));
    cg->addLayout(clockButtons, 2, 1, 1, 3);

    // Zero calibration works on the line that monitoring holds: never part of the
    // buttons that monitoring or a search disables.
    auto *zero = new QGroupBox(tr("零校准"), this);
    auto *zg = new QVBoxLayout(zero);
    m_zeroA = makeButton(ZeroA, tr("A通道校准"));
    m_zeroB = makeButton(ZeroB, tr("B通道校准"));
    zg->addWidget(m_zeroA);
    zg->addWidget(m_zeroB);

    auto *monitorButton = makeButton(Monitor, tr("监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, monitorButton);

    // Both channels: lamp and leak position.
    auto *channels = new QGroupBox(this);
    auto *chg = new QGridLayout(channels);
    m_lampA = addLamp(LampA);
    m_lampB = addLamp(LampB);
    m_positionA = addEdit(PositionA, QString(), QStringLiteral("655.35"));
    m_positionB = addEdit(PositionB, QString(), QStringLiteral("655.35"));
    // Positions are written only by showStatus, so the user cannot edit them.
    for (QLineEdit *e : {m_positionA, m_positionB}) {
        e->setReadOnly(true);
        addValueField(e);
    }
    const auto channelRow = [&](int row, const QString &caption, QLabel *lamp, QLineEdit *position) {
        chg->addWidget(new QLabel(caption, channels), row, 0);
        chg->addWidget(lamp, row, 1);
        chg->addWidget(new QLabel(tr("浸水点："), channels), row, 2);
        chg->addWidget(position, row, 3);
        chg->addWidget(new QLabel(tr("米"), channels), row, 4);
    };
    channelRow(0, tr("通道A："), m_lampA, m_positionA);
    channelRow(1, tr("通道B："), m_lampB, m_positionB);

    // The alarm log.
    auto *logs = new QGroupBox(this);
    auto *lg = new QGridLayout(logs);
    m_count = addEdit(LogCount, QString(), QStringLiteral("65535"));
    lg->addWidget(new QLabel(tr("日志条数："), logs), 0, 0);
    lg->addWidget(m_count, 0, 1);
    lg->addWidget(new QLabel(tr("条"), logs), 0, 2);
    lg->addWidget(makeOperationButton(ReadCount, tr("读取条数")), 1, 0);
    lg->addWidget(makeOperationButton(ClearLog, tr("清除日志")), 1, 1);
    lg->addWidget(makeOperationButton(ReadLog, tr("读取日志")), 1, 2);

    m_list = new ReportTable({tr("日志编号"), tr("告警时间"), tr("通道"), tr("告警类型"), tr("浸水点(米)")},
                             {80, 120, 62, 109, 108}, this);
    m_list->setObjectName(idText(List));
    // Tall enough for eight rows at the default row height.
    m_list->setMinimumHeight(m_list->verticalHeader()->defaultSectionSize() * 8);
    // The time column holds "9999-12-31 23:59" whatever the font.
    m_list->horizontalHeader()->resizeSection(
        1, std::max(120, m_list->fontMetrics().horizontalAdvance(QStringLiteral("9999-12-31 23:590")) + 12));

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(searchBox, 0, 1, 1, 2);
    grid->addWidget(set, 0, 3);
    grid->addWidget(resistivity, 1, 0, 1, 2);
    grid->addWidget(clock, 1, 2, 1, 2);
    grid->addWidget(poll, 2, 0);
    grid->addWidget(channels, 2, 1, 1, 2);
    auto *side = new QVBoxLayout;
    side->addWidget(zero);
    side->addWidget(logs);
    grid->addLayout(side, 2, 3);
    grid->addWidget(m_list, 3, 0, 1, 4);
    // Only the log row stretches, so extra height goes to the list.
    grid->setRowStretch(3, 1);

    // ---- handlers ----

    const QString portText = portMessage();
    // The log, count and monitoring handlers show this text on a port error; the address, rate,
    // resistivity and clock handlers show portText.
    const QString portTextLog = tr("没有发现此串口或此串口被占用!!!");
    connect(m_setAddress, &QPushButton::clicked, this, [this, portText] {
        // Both addresses are read at click time; on success the new text is copied into the
        // current-address field.
        const long long a = addressValue();
        const QString newText = m_newAddress->text();
        const long long n = decimalValue(newText);
        run([a, n](ComPort &p) { return fd300::setAddress(p, a, n); },
            [this, newText](const OpResult &) { m_address->setText(newText); }, portText);
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this, portText] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        // m_newBaud was filled from the same rate list, so its index picks the matching entry of
        // fd300::rates().
        const int baud = fd300::rates().value(index);
        run([a, baud](ComPort &p) { return fd300::setBaud(p, a, baud); },
            [this, index](const OpResult &) { m_baud->setCurrentIndex(index); }, portText);
    });
    // One pass per channel wires its read and set buttons; the edit is looked up once here and
    // captured, so both handlers act on that channel's field.
    for (const auto &[ch, readId, setId, editId] :
         {std::tuple{Channel::A, int(ReadResistivityA), int(SetResistivityA), int(ResistivityA)},
          std::tuple{Channel::B, int(ReadResistivityB), int(SetResistivityB), int(ResistivityB)}}) {
        QLineEdit *edit = findChild<QLineEdit *>(idText(editId));
        connect(findChild<QPushButton *>(idText(readId)), &QPushButton::clicked, this, [this, ch, edit, portText] {
            const long long a = addressValue();
            run([a, ch](ComPort &p) { return fd300::readResistivity(p, a, ch); },
                [edit](const OpResult &r) { edit->setText(r.value(QStringLiteral("resistivity"))); }, portText);
        });
        connect(findChild<QPushButton *>(idText(setId)), &QPushButton::clicked, this, [this, ch, edit, portText] {
            const long long a = addressValue();
            // typedResistivity turns the typed text into the value sent for that channel; nothing
            // is written back on success.
            const long long value = fd300::typedResistivity(ch, edit->text());
            run([a, ch, value](ComPort &p) { return fd300::setResistivity(p, a, ch, value); }, {}, portText);
        });
    }
    const QList<int> clockIds{Year, Month, Day, Hour, Minute, Second};
    connect(findChild<QPushButton *>(idText(ReadClock)), &QPushButton::clicked, this, [this, clockIds, portText] {
        const long long a = addressValue();
        run([a](ComPort &p) { return fd300::readClock(p, a); },
            [this, clockIds](const OpResult &r) {
                // Fields are filled by position, not by key: the i-th reply value goes to
                // clockIds[i], and a reply with fewer values leaves the later fields empty, since
                // QList::value gives a default pair out of range.
                for (int i = 0; i < clockIds.size(); ++i)
                    findChild<QLineEdit *>(idText(clockIds[i]))->setText(r.values.value(i).second);
            },
            portText);
    });
    connect(findChild<QPushButton *>(idText(SetClock)), &QPushButton::clicked, this, [this, clockIds, portText] {
        const long long a = addressValue();
        QList<long long> v;
        for (int id : clockIds)
            v.append(decimalValue(findChild<QLineEdit *>(idText(id))->text()));
        // Six values in clockIds order, each parsed from its field at click time.
        const fd300::ClockFields c{v[0], v[1], v[2], v[3], v[4], v[5]};
        run([a, c](ComPort &p) { return fd300::setClock(p, a, c); }, {}, portText);
    });
    connect(findChild<QPushButton *>(idText(ReadCount)), &QPushButton::clicked, this, [this, portTextLog] {
        const long long a = addressValue();
        run([a](ComPort &p) { return fd300::readLogCount(p, a); },
            [this](const OpResult &r) { m_count->setText(r.value(QStringLiteral("count"))); }, portTextLog);
    });
    connect(findChild<QPushButton *>(idText(ClearLog)), &QPushButton::clicked, this, [this, portTextLog] {
        const long long a = addressValue();
        run([a](ComPort &p) { return fd300::clearLog(p, a); }, {}, portTextLog);
    });
    // Reading the log is a multi-step job, not a one-shot run.
    connect(findChild<QPushButton *>(idText(ReadLog)), &QPushButton::clicked, this, &CFd300Dlg::readLog);
    connect(m_zeroA, &QPushButton::clicked, this, [this] { zeroCalibrate(Channel::A); });
    connect(m_zeroB, &QPushButton::clicked, this, [this] { zeroCalibrate(Channel::B); });

    PollSetup p;
    p.button = monitorButton;
    p.idleCaption = tr("监测");
    p.runningCaption = tr("停止");
    p.portMessage = portTextLog;
    // The address is read when makeTick is called, not when polling is set up.
    p.makeTick = [this]() -> Operation {
        const long long a = addressValue();
        return [a](ComPort &port) { return fd300::readStatus(port, a); };
    };
    // A failed tick still shows what its good exchanges read.
    p.onGood = [this](const OpResult &r) { showStatus(r); };
    p.onFailed = [this](const OpResult &r) { showStatus(r); };
    setupPolling(p);
}

QLineEdit *CFd300Dlg::addEdit(int id, const QString &text, const QString &widest)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(idText(id));
    // The minimum width fits the widest expected text plus two more digits in the edit's own font;
    // the position edits, for example, fit "655.3500".
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(widest + QStringLiteral("00")));
    return e;
}

QLabel *CFd300Dlg::addLamp(int id)
{
    auto *lamp = new QLabel(this);
    lamp->setObjectName(idText(id));
    lamp->setFixedSize(36, 36);
    lamp->setAlignment(Qt::AlignCenter);
    // A new lamp starts at Normal, so its "icon" property is set before any poll.
    showLamp(lamp, fd300::Normal);
    return lamp;
}

// Reads back the property showLamp stores, not the pixmap.
int CFd300Dlg::lampIcon(Channel ch) const { return (ch == Channel::A ? m_lampA : m_lampB)->property("icon").toInt(); }

void CFd300Dlg::showLamp(QLabel *lamp, int state)
{
    const int icon = iconFor(state);
    lamp->setPixmap(m_icons.value(icon));
    // The icon number is kept beside the pixmap so lampIcon can report it.
    lamp->setProperty("icon", icon);
}

void CFd300Dlg::run(Operation op, std::function<void(const OpResult &)> onGood, const QString &portText)
{
    runOperation(std::move(op), [this, onGood = std::move(onGood), portText](const OpResult &r) {
        // onGood runs only on success and may be empty; the message step below runs on every
        // result.
        if (r.ok() && onGood)
            onGood(r);
        // A port error shows the caller's portText in place of the result's own message; any other
        // non-empty message, on success or failure, is shown as well.
        const QString text = r.status == Status::PortError ? portText : r.message;
        if (!text.isEmpty())
            showMessage(this, text);
    });
}

void CFd300Dlg::showStatus(const OpResult &r)
{
    // Channel B first, as the monitor reports them. A state that did not come, or one
    // outside 0..2, leaves lamp and position as they were.
    for (const auto &[key, lamp, position] : {std::tuple{QStringLiteral("b"), m_lampB, m_positionB},
                                              std::tuple{QStringLiteral("a"), m_lampA, m_positionA}}) {
        if (!hasValue(r, QStringLiteral("state_") + key))
            continue;
        // Example: state_a "1" gives icon 178 and the lamp shows a leak; state_b "7" gives 0, so
        // channel B's lamp and position are left untouched.
        const int state = r.value(QStringLiteral("state_") + key).toInt();
        if (iconFor(state) == 0)
            continue;
        showLamp(lamp, state);
        // The position changes only when the reply carries one; a state without a position keeps
        // the old text.
        if (hasValue(r, QStringLiteral("position_") + key))
            position->setText(r.value(QStringLiteral("position_") + key));
    }
}

void CFd300Dlg::zeroCalibrate(Channel ch)
{
    const long long a = addressValue();
    // runBesidePolling sends the calibration alongside the running poll; when it returns false,
    // nothing was sent and the user is asked to open the port first.
    const bool sent = runBesidePolling([a, ch](ComPort &p) { return fd300::zeroCalibrate(p, a, ch); },
                                       [this](const OpResult &r) {
                                           // Both buttons come back on any result, good or failed,
                                           // whichever channel was calibrated.
                                           m_zeroA->setEnabled(true);
                                           m_zeroB->setEnabled(true);
                                           if (!r.message.isEmpty())
                                               showMessage(this, r.message);
                                       });
    if (!sent) {
        showMessage(this, tr("请先打开串口"));
        return;
    }
    // One calibration at a time.
    m_zeroA->setEnabled(false);
    m_zeroB->setEnabled(false);
}

void CFd300Dlg::readLog()
{
    // The address is kept for the whole job, so every block goes to the device that gave the count
    // even if the field changes meanwhile.
    m_logAddress = addressValue();
    const long long a = m_logAddress;
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    // Step 0 reads the count with no pause; logStep works out every later step from it.
    s.first = {[a](ComPort &p) { return fd300::readLogCount(p, a); }, 0};
    s.next = [this](int index, const OpResult &r) { return logStep(index, r); };
    // LineJob calls this when logStep returns nothing and the job was not stopped inside it.
    s.finished = [this] { endJob(); };
    // Every button waits while the log comes: there is nothing to stop in a few blocks.
    startJob(nullptr, s);
}

std::optional<JobStep> CFd300Dlg::logStep(int index, const OpResult &r)
{
    // Any failure ends the job. A port error gets the fixed port text, and other failures get the
    // device's message. A failed count read leaves the list as it was, because the list is cleared
    // only after a good count.
    if (!r.ok()) {
        // Rows of a good first block stay.
        endLog(r.status == Status::PortError ? tr("没有发现此串口或此串口被占用!!!") : r.message);
        return std::nullopt;
    }
    // For the count reply, the list is cleared, the count shown and kept, and the block sizes
    // worked out from it.
    if (index == 0) {
        m_list->clearRows();
        m_count->setText(r.value(QStringLiteral("count")));
        m_logCount = r.value(QStringLiteral("count")).toInt();
        m_logBlocks = fd300::logBlocks(m_logCount);
    } else {
        // Each block reply appends its rows after those of earlier blocks.
        for (const Values &row : r.rows)
            m_list->addRow(row);
    }
    // Trace with logBlocks giving {e0, e1}. At index 0 (the count), it asks for block 0 with e0
    // entries from offset 0. At index 1, it adds rows and asks for e1 entries from
    // kFirstBlockEntries after kBlockPauseMs. At index 2, it adds rows and ends, since 2 >= 2. A
    // count that gives no blocks ends right after the count.
    if (index >= m_logBlocks.size()) {
        // All that can be read is shown; say that the device holds more.
        if (const QString beyond = fd300::logBeyondReach(m_logCount); !beyond.isEmpty())
            endLog(beyond);
        // With nothing to report, returning nothing lets LineJob finish the job and call endJob
        // through finished.
        return std::nullopt;
    }
    const long long a = m_logAddress;
    const bool second = index > 0;
    const int entries = m_logBlocks[index];
    // Only the first block starts at entry 0; every later step starts at kFirstBlockEntries and
    // waits kBlockPauseMs after the previous exchange.
    const int first = second ? fd300::kFirstBlockEntries : 0;
    return JobStep{[a, second, entries, first](ComPort &p) { return fd300::readLogBlock(p, a, second, entries, first); },
                   second ? fd300::kBlockPauseMs : 0};
}

void CFd300Dlg::endLog(const QString &message)
{
    // The job is ended before any message box opens.
    endJob();
    if (!message.isEmpty())
        showMessage(this, message);
}

}  // namespace vlm
