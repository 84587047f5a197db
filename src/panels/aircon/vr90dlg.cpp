/*
 * Builds the VR90 panel: a link group with rate and address locked, groups for limits, times,
 * modes and control, outputs and the log, and a report list. Each setting button is wired to a
 * vr90 operation passed through setting. Log reading runs as a job. toggleLog starts or stops it,
 * entryStep builds the read for one entry, and logStep counts each result, adds its row and asks
 * for the next entry until the requested count is reached. finishLog ends the job. The m_log*
 * fields carry the read's state between steps, and showLogProgress shows it in the bar and label.
 */
#include "panels/aircon/vr90dlg.h"

#include "devices/vr90.h"
#include "widgets/prompt.h"
#include "widgets/reporttable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace vlm {

CVr90Dlg::CVr90Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("VR90"))
{
    // Index 3 selects "9600"; the link group's address text is "0".
    auto *link = makeLinkGroup({"1200", "2400", "4800", "9600", "19200", "38400", "57600"}, 3, QStringLiteral("0"));
    // The controller is reached at its factory rate and address only.
    m_baud->setEnabled(false);
    m_address->setEnabled(false);

    // The lambda hands the new grid back through the pointer, and g is reused to fill each group
    // in turn.
    const auto group = [this](QGridLayout **grid) {
        auto *box = new QGroupBox(this);
        *grid = new QGridLayout(box);
        return box;
    };
    const auto lineEdit = [this](int id, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(idText(id));
        return e;
    };
    const auto label = [this](const QString &text) { return new QLabel(text, this); };

    QGridLayout *g = nullptr;
    auto *limits = group(&g);
    m_channel = addCombo(Channel, vr90::channelNames());
    m_value = lineEdit(Value, QStringLiteral("0"));
    auto *setUpper = addButton(SetUpper, tr("设置上限"));
    auto *setLower = addButton(SetLower, tr("设置下限"));
    g->addWidget(label(tr("通道：")), 0, 0);
    g->addWidget(m_channel, 0, 1);
    g->addWidget(setUpper, 0, 2);
    g->addWidget(label(tr("设置值：")), 1, 0);
    g->addWidget(m_value, 1, 1);
    g->addWidget(setLower, 1, 2);

    auto *times = group(&g);
    m_runtimeDevice = addCombo(RuntimeDevice, vr90::deviceNames());
    auto *clearRuntime = addButton(ClearRuntime, tr("运行时间清零"));
    m_changeover = lineEdit(Changeover, QStringLiteral("2"));
    auto *setChangeover = addButton(SetChangeover, tr("设置"));
    g->addWidget(label(tr("设备：")), 0, 0);
    g->addWidget(m_runtimeDevice, 0, 1);
    g->addWidget(clearRuntime, 0, 2);
    g->addWidget(label(tr("空调倒换时间：")), 1, 0);
    g->addWidget(m_changeover, 1, 1);
    g->addWidget(setChangeover, 1, 2);

    auto *modes = group(&g);
    m_ac = addCombo(AirConditioner, {tr("空调1"), tr("空调2")});
    m_mode = addCombo(Mode, vr90::modeNames());
    QStringList temperatures;
    // Fourteen entries from 16 to 29; setMode sends the index, so 0 means 16℃ and 2 means 18℃.
    for (int t = 16; t <= 29; ++t)
        temperatures << QString::asprintf("%d", t) + tr("℃");
    m_temperature = addCombo(Temperature, temperatures);
    auto *setMode = addButton(SetMode, tr("设置"));
    g->addWidget(label(tr("空调：")), 0, 0);
    g->addWidget(m_ac, 0, 1);
    g->addWidget(label(tr("模式：")), 0, 2);
    g->addWidget(m_mode, 0, 3);
    g->addWidget(label(tr("温度：")), 0, 4);
    g->addWidget(m_temperature, 0, 5);
    g->addWidget(setMode, 0, 6);
    m_controlDevice = addCombo(ControlDevice, vr90::deviceNames());
    m_method = addCombo(Method, vr90::methodNames());
    m_switch = addCombo(Switch, {tr("关"), tr("开")});
    auto *setControl = addButton(SetControl, tr("设置"));
    g->addWidget(label(tr("设备：")), 1, 0);
    g->addWidget(m_controlDevice, 1, 1);
    g->addWidget(label(tr("控制方式：")), 1, 2);
    g->addWidget(m_method, 1, 3);
    g->addWidget(label(tr("开关：")), 1, 4);
    g->addWidget(m_switch, 1, 5);
    g->addWidget(setControl, 1, 6);

    auto *outputs = group(&g);
    m_location = addCombo(Location, {tr("远端(手动)"), tr("底端(自动)")});
    auto *setLocation = addButton(SetLocation, tr("设置"));
    m_fan = addCombo(Fan, vr90::fanNames());
    auto *setFan = addButton(SetFan, tr("设置"));
    auto *resetAlarms = addButton(ResetAlarms, tr("告警复位"));
    g->addWidget(label(tr("底远端控制：")), 0, 0);
    g->addWidget(m_location, 0, 1);
    g->addWidget(setLocation, 0, 2);
    g->addWidget(label(tr("风扇控制：")), 1, 0);
    g->addWidget(m_fan, 1, 1);
    g->addWidget(setFan, 1, 2);
    g->addWidget(resetAlarms, 2, 0, 1, 3);

    auto *log = group(&g);
    m_logFirst = lineEdit(LogFirst, QStringLiteral("0"));
    m_logCount = lineEdit(LogCount, QStringLiteral("1"));
    m_readLog = addButton(ReadLog, tr("读取日志"));
    m_logProgress = new QProgressBar(this);
    m_logProgress->setObjectName(QStringLiteral("logProgress"));
    // A 0..1 range at value 0 makes the bar read "0/1" before any read; %v/%m shows value over
    // maximum.
    m_logProgress->setRange(0, 1);
    m_logProgress->setValue(0);
    m_logProgress->setFormat(QStringLiteral("%v/%m"));
    m_logState = new QLabel(this);
    m_logState->setObjectName(QStringLiteral("logState"));
    g->addWidget(label(tr("日志编号：")), 0, 0);
    g->addWidget(m_logFirst, 0, 1);
    g->addWidget(label(tr("日志数量：")), 0, 2);
    g->addWidget(m_logCount, 0, 3);
    g->addWidget(m_readLog, 0, 4);
    g->addWidget(m_logProgress, 1, 0, 1, 5);
    g->addWidget(m_logState, 1, 5);
    g->setColumnStretch(5, 1);
    // Both fields are capped at the width of ten digits.
    for (QLineEdit *e : {m_logFirst, m_logCount})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    // The label is sized for the widest count text, so its width does not change as the counts
    // grow.
    m_logState->setMinimumWidth(m_logState->fontMetrics().horizontalAdvance(tr("已读取256/256条，失败256条")));

    m_list = new ReportTable({tr("日志编号"), tr("开启时间"), tr("设备名称"), tr("关闭时间")}, {104, 130, 130, 130}, this);
    m_list->setObjectName(idText(List));
    // The list is at least eight default rows tall, and row stretch 3 gives it any extra height.
    m_list->setMinimumHeight(m_list->verticalHeader()->defaultSectionSize() * 8);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(limits, 0, 1);
    grid->addWidget(times, 0, 2);
    grid->addWidget(modes, 1, 0, 1, 2);
    grid->addWidget(outputs, 1, 2);
    grid->addWidget(log, 2, 0, 1, 3);
    grid->addWidget(m_list, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    // Both limit buttons share this lambda, and the flag picks upper or lower; channel and value
    // are read at click time.
    const auto limit = [this](bool upper) {
        const long long a = addressValue();
        const int channel = m_channel->currentIndex();
        const long long value = decimalValue(m_value->text());
        setting([=](ComPort &p) { return vr90::setLimit(p, a, upper, channel, value); });
    };
    connect(setUpper, &QPushButton::clicked, this, [limit] { limit(true); });
    connect(setLower, &QPushButton::clicked, this, [limit] { limit(false); });
    connect(clearRuntime, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int device = m_runtimeDevice->currentIndex();
        setting([=](ComPort &p) { return vr90::clearRuntime(p, a, device); });
    });
    connect(setChangeover, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long hours = decimalValue(m_changeover->text());
        setting([=](ComPort &p) { return vr90::setChangeover(p, a, hours); });
    });
    connect(setMode, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        // The air conditioner is sent 1-based (1 or 2), while mode and temperature go as list
        // indices.
        const int ac = m_ac->currentIndex() + 1, mode = m_mode->currentIndex(), t = m_temperature->currentIndex();
        setting([=](ComPort &p) { return vr90::setMode(p, a, ac, mode, t); });
    });
    connect(setControl, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int device = m_controlDevice->currentIndex(), method = m_method->currentIndex(),
                  on = m_switch->currentIndex();
        setting([=](ComPort &p) { return vr90::setControl(p, a, device, method, on); });
    });
    connect(setLocation, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int local = m_location->currentIndex();
        setting([=](ComPort &p) { return vr90::setLocation(p, a, local); });
    });
    connect(setFan, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int entry = m_fan->currentIndex();
        setting([=](ComPort &p) { return vr90::setFan(p, a, entry); });
    });
    connect(resetAlarms, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        setting([=](ComPort &p) { return vr90::resetAlarms(p, a); });
    });
    // One button both starts and stops the log read, with its caption switching between the two.
    connect(m_readLog, &QPushButton::clicked, this, &CVr90Dlg::toggleLog);
}

// Index 0 is selected, so a handler reads -1 only from an empty list.
QComboBox *CVr90Dlg::addCombo(int id, const QStringList &entries)
{
    auto *c = new QComboBox(this);
    c->setObjectName(idText(id));
    c->addItems(entries);
    c->setCurrentIndex(0);
    return c;
}

QPushButton *CVr90Dlg::addButton(int id, const QString &caption)
{
    auto *b = makeButton(id, caption);
    addOperationButton(b);
    return b;
}

void CVr90Dlg::setting(Operation op)
{
    // Every outcome has its text: accepted, refused by the controller, refused input, failed.
    runOperation(std::move(op));
}

void CVr90Dlg::toggleLog()
{
    // A click during a read stops it.
    if (inJob()) {
        // Stops between entries: the rows so far stay.
        endJob();
        m_readLog->setText(tr("读取日志"));
        m_logState->setText(tr("已停止读取"));
        return;
    }
    // The list and label are cleared before the input is checked, so a refused request also leaves
    // them empty.
    m_list->clearRows();
    m_logState->clear();
    // No bar of an earlier read stays beside an empty list.
    m_logProgress->reset();
    const long long first = decimalValue(m_logFirst->text());
    const long long count = decimalValue(m_logCount->text());
    if (count <= 0) {
        // Nothing to read; the port is still tried, so that a missing one is told.
        runOperation([](ComPort &) { return OpResult::good(); });
        return;
    }
    // A non-empty refusal text is shown, and no read starts.
    if (const QString why = vr90::logRefusal(first, count); !why.isEmpty()) {
        showMessage(this, why);
        return;
    }
    // The address is taken once, so every entry of this read goes to the same controller even if
    // the field is edited meanwhile.
    m_logAddress = addressValue();
    m_logNext = int(first);
    m_logTotal = int(count);
    m_logDone = m_logFailed = 0;
    m_logProgress->setRange(0, m_logTotal);
    showLogProgress();
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    // The first step uses entry first and advances m_logNext; e.g. first 5 and count 3 ask for 5,
    // 6 and 7.
    s.first = entryStep(m_logNext++);
    // The int passed to the next callback is not used; only the result drives the next step.
    s.next = [this](int, const OpResult &r) { return logStep(r); };
    s.finished = [this] { finishLog(); };
    startJob(m_readLog, s);
    m_readLog->setText(tr("停止读取"));
}

JobStep CVr90Dlg::entryStep(int number) const
{
    const long long a = m_logAddress;
    return {[a, number](ComPort &p) { return vr90::readLogEntry(p, a, number); }, vr90::LogPauseMs};
}

std::optional<JobStep> CVr90Dlg::logStep(const OpResult &r)
{
    // A port failure ends the whole read at once: the job is finished, its message shown, and no
    // further step is returned.
    if (r.status == Status::PortError || r.message == portGoneMessage()) {
        // No port: every further entry would fail the same way.
        finishLog();
        showMessage(this, messageFor(r));
        return std::nullopt;
    }
    // A failed entry still counts as done and still adds a row, taken from the first of the
    // result's rows.
    ++m_logDone;
    if (!r.ok())
        ++m_logFailed;
    m_list->addRow(r.rows.value(0));
    showLogProgress();
    // With count 3, the third result brings m_logDone to 3, and no further entry is asked for.
    if (m_logDone >= m_logTotal)
        return std::nullopt;
    return entryStep(m_logNext++);
}

// finishLog is reached both from the job's finished callback and from logStep on a port failure,
// and it restores the start caption each time.
void CVr90Dlg::finishLog()
{
    endJob();
    m_readLog->setText(tr("读取日志"));
}

void CVr90Dlg::showLogProgress()
{
    m_logProgress->setValue(m_logDone);
    // The failure count is appended only when nonzero, e.g. 3 of 5 read with 1 failure shows both
    // counts.
    QString text = QString::asprintf(tr("已读取%d/%d条").toUtf8().constData(), m_logDone, m_logTotal);
    if (m_logFailed > 0)
        text += QString::asprintf(tr("，失败%d条").toUtf8().constData(), m_logFailed);
    m_logState->setText(text);
}

}  // namespace vlm
