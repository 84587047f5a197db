/*
 * A DevicePanel for a PX30 unit. Direct commands (the clock, the group count, clearing, AD
 * coefficients and single acquisition) capture the address and field values and go through
 * runOperation with a result handler. Continuous acquisition runs through setupPolling with a tick
 * built from the fields. Reading a recorded group is a LineJob driven by a three-stage machine in
 * groupStep: it queries the group count, pulls the group chunk by chunk through a shared
 * GroupTransfer, and then fetches the group's date. A group read from the unit or opened from a
 * .bin file is kept as raw bytes plus its converted CurveSet, which feeds the point view and the
 * CCurveDlg.
 */
#include "panels/battery/px30dlg.h"

#include "panels/battery/curvedlg.h"
#include "widgets/prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vlm {

using namespace px30;

namespace {
const QStringList kRates{"1200", "2400", "4800", "9600", "14400", "19200"};

// Builds a two-column name and value table with one row per label. Each column's width is the
// larger of the given minimum and the measured text. For example, nameWidth 60 with a widest label
// of 70 pixels gives 70 + 16 = 86.
QTableWidget *makeList(QWidget *parent, int id, const QStringList &labels, int nameWidth, int valueWidth)
{
    auto *t = new QTableWidget(int(labels.size()), 2, parent);
    t->setObjectName(QString::number(id));
    t->setHorizontalHeaderLabels({QObject::tr("内容"), QObject::tr("值")});
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Room for the widest name in the language shown.
    int room = t->fontMetrics().horizontalAdvance(QStringLiteral("电压00"));
    for (const QString &label : labels)
        room = std::max(room, t->fontMetrics().horizontalAdvance(label));
    t->setColumnWidth(0, std::max(nameWidth, room + 16));
    t->setColumnWidth(1, std::max(valueWidth, t->fontMetrics().horizontalAdvance(QStringLiteral("-000.000")) + 16));
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    for (int r = 0; r < labels.size(); ++r) {
        // Every row gets both items up front, so showLive and showPoint can write item(i, 1)
        // directly.
        t->setItem(r, 0, new QTableWidgetItem(labels[r]));
        t->setItem(r, 1, new QTableWidgetItem());
    }
    // The minimum width covers both columns plus the vertical scroll bar, so the two columns fit
    // side by side.
    t->setMinimumWidth(t->columnWidth(0) + t->columnWidth(1) + t->verticalScrollBar()->sizeHint().width() + 4);
    return t;
}
// Looks a child button up by its decimal id used as the object name. findChild returns null when
// no button has that name.
QPushButton *buttonOf(const QWidget *panel, int id) { return panel->findChild<QPushButton *>(QString::number(id)); }
}  // namespace

CPx30Dlg::CPx30Dlg(QWidget *owner) : DevicePanel(owner, tr("PX30"))
{
    setPortMessage(tr("通讯失败!"));
    QGroupBox *link = makeLinkGroup(kRates, 3, QStringLiteral("0"));

    // The unit's clock and its recorded groups.
    auto *device = new QGroupBox(this);
    auto *dg = new QGridLayout(device);
    dg->addWidget(addButton(SetClock, tr("设置时间")), 0, 0);
    dg->addWidget(addButton(QueryGroups, tr("查询曲线条数")), 1, 0);
    m_groupCount = new QLabel(tr("已记录N组曲线"), device);
    m_groupCount->setObjectName(QString::number(GroupCount));
    m_groupCount->setMinimumWidth(m_groupCount->fontMetrics().horizontalAdvance(tr("共255条曲线,255条在画")));
    dg->addWidget(m_groupCount, 1, 1);
    dg->addWidget(addButton(ClearGroups, tr("清除曲线")), 2, 0);

    auto *ad = new QGroupBox(tr("AD系数"), this);
    auto *ag = new QGridLayout(ad);
    m_channel = addEdit(Channel, QStringLiteral("0"));
    m_adValue = addEdit(AdValue, QStringLiteral("0"));
    m_step = new QCheckBox(tr("递增"), ad);
    m_step->setObjectName(QString::number(Step));
    ag->addWidget(new QLabel(tr("通道号："), ad), 0, 0);
    ag->addWidget(m_channel, 0, 1);
    ag->addWidget(addButton(ReadAd, tr("读取")), 0, 2);
    ag->addWidget(new QLabel(tr("值："), ad), 1, 0);
    ag->addWidget(m_adValue, 1, 1);
    ag->addWidget(addButton(SetAd, tr("设置")), 1, 2);
    ag->addWidget(m_step, 2, 1);

    auto *ranges = new QGroupBox(this);
    auto *rg = new QGridLayout(ranges);
    m_currentRange = addEdit(CurrentRange, QStringLiteral("200"));
    m_voltageRange = addEdit(VoltageRange, QStringLiteral("17"));
    rg->addWidget(new QLabel(tr("电流范围"), ranges), 0, 0);
    rg->addWidget(m_currentRange, 0, 1);
    rg->addWidget(new QLabel(tr("电压范围"), ranges), 1, 0);
    rg->addWidget(m_voltageRange, 1, 1);

    QPushButton *once = addButton(AcquireOnce, tr("单次采集"));
    QPushButton *poll = makeButton(Acquire, tr("连续采集"));
    QGroupBox *acquisition = makePollGroup(QStringLiteral("1000"), once, poll);
    PollSetup ps;
    ps.button = poll;
    ps.idleCaption = tr("连续采集");
    ps.runningCaption = tr("取消采集");
    ps.portMessage = tr("打开串口失败!");
    // Reads the address and both ranges when it is called and captures them in the returned tick
    // function.
    ps.makeTick = [this]() -> std::function<OpResult(ComPort &)> {
        const long long a = addressValue(), vr = vRange(), ir = iRange();
        return [a, vr, ir](ComPort &p) { return acquire(p, a, vr, ir); };
    };
    // Only good results reach the live list here.
    ps.onGood = [this](const OpResult &r) { showLive(r); };
    setupPolling(ps);

    // The group in memory.
    auto *groupBox = new QGroupBox(this);
    auto *gg = new QGridLayout(groupBox);
    m_groupNumber = addEdit(GroupNumber, QStringLiteral("0"));
    m_readGroup = addButton(ReadGroup, tr("读取"), false);
    m_progress = new QProgressBar(groupBox);
    m_progress->setObjectName(QString::number(Progress));
    // A range of 0..1 at value 0 shows an empty bar while no read runs. A read switches the bar to
    // 0..0 (busy) and then to the expected byte count.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_groupDate = new QLabel(QStringLiteral("0000-00-00"), groupBox);
    m_groupDate->setObjectName(QString::number(GroupDate));
    m_groupDate->setMinimumWidth(m_groupDate->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:000")));
    m_pointCount = new QLabel(QStringLiteral("000"), groupBox);
    m_pointCount->setObjectName(QString::number(PointCount));
    m_pointNumber = addEdit(PointNumber, QStringLiteral("1"));
    m_showPoint = addButton(ShowPoint, tr("查看"), false);
    // Point viewing needs a group in memory. It is enabled once a group is read from the unit or
    // opened from a file.
    m_showPoint->setEnabled(false);
    gg->addWidget(new QLabel(tr("读取第"), groupBox), 0, 0);
    gg->addWidget(m_groupNumber, 0, 1);
    gg->addWidget(new QLabel(tr("组曲线数据"), groupBox), 0, 2);
    gg->addWidget(m_readGroup, 0, 3);
    gg->addWidget(m_progress, 1, 0, 1, 4);
    gg->addWidget(new QLabel(tr("曲线组记录日期："), groupBox), 2, 0, 1, 2);
    gg->addWidget(m_groupDate, 2, 2, 1, 2);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("本组曲线共有记录点："), groupBox));
    countRow->addWidget(m_pointCount);
    countRow->addWidget(new QLabel(tr("个"), groupBox));
    countRow->addStretch(1);
    gg->addLayout(countRow, 3, 0, 1, 4);
    gg->addWidget(new QLabel(tr("查看第"), groupBox), 4, 0);
    gg->addWidget(m_pointNumber, 4, 1);
    gg->addWidget(new QLabel(tr("点电压数据"), groupBox), 4, 2);
    gg->addWidget(m_showPoint, 4, 3);

    auto *files = new QHBoxLayout;
    m_open = addButton(Open, tr("打开"), false);
    m_save = addButton(Save, tr("另存"), false);
    // Saving is enabled only by a completed read from the unit. Opening a file leaves this button
    // as it was.
    m_save->setEnabled(false);
    m_curves = addButton(Curves, tr("曲线"), false);
    files->addWidget(m_open);
    files->addWidget(m_save);
    files->addWidget(m_curves);

    m_live = makeList(this, LiveList, liveLabels(), 60, 70);
    addTrendField(m_live);
    m_point = makeList(this, PointList, pointLabels(), 90, 100);
    m_pointTime = new QLabel(this);
    m_pointTime->setObjectName(QString::number(PointTime));
    m_pointTime->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(tr("数据点记录时间"), this));
    timeRow->addWidget(m_pointTime, 1);
    auto *pointColumn = new QVBoxLayout;
    pointColumn->addLayout(timeRow);
    pointColumn->addWidget(m_point, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(link);
    left->addWidget(device);
    left->addWidget(ad);
    left->addWidget(ranges);
    left->addStretch(1);
    auto *middle = new QVBoxLayout;
    middle->addWidget(acquisition);
    middle->addWidget(groupBox);
    middle->addLayout(files);
    middle->addStretch(1);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(middle);
    all->addWidget(m_live, 1);
    all->addLayout(pointColumn, 1);

    // The curve dialog is made once and kept, so its per-cell visibilities persist from one
    // showing to the next.
    m_curveDlg = new CCurveDlg(this);

    connect(buttonOf(this, SetClock), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        // The computer's current time is taken at click time and sent as the unit's clock.
        const QDateTime now = QDateTime::currentDateTime();
        runOperation([a, now](ComPort &p) { return setClock(p, a, now); },
                     [this](const OpResult &r) {
                         // A port that cannot be opened says nothing here.
                         if (r.status != Status::PortError)
                             showMessage(this, r.message);
                     });
    });
    connect(buttonOf(this, QueryGroups), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runOperation([a](ComPort &p) { return queryGroups(p, a); },
                     [this](const OpResult &r) {
                         // On success, the result's message is the count text shown in the label.
                         if (r.ok())
                             m_groupCount->setText(r.message);
                         else
                             showMessage(this, r.status == Status::PortError ? tr(" 通讯失败!") : r.message);
                     });
    });
    connect(buttonOf(this, ClearGroups), &QPushButton::clicked, this, &CPx30Dlg::clearGroups);
    connect(buttonOf(this, ReadAd), &QPushButton::clicked, this, [this] { readAd(false); });
    connect(buttonOf(this, SetAd), &QPushButton::clicked, this, [this] { readAd(true); });
    connect(once, &QPushButton::clicked, this, [this] {
        const long long a = addressValue(), vr = vRange(), ir = iRange();
        runOperation([a, vr, ir](ComPort &p) { return acquire(p, a, vr, ir); },
                     [this](const OpResult &r) {
                         // A failed single acquisition shows the open-port text for a port error
                         // and the result's own message otherwise.
                         if (r.ok())
                             showLive(r);
                         else
                             showMessage(this, r.status == Status::PortError ? tr("打开串口失败!") : r.message);
                     });
    });
    connect(m_readGroup, &QPushButton::clicked, this, &CPx30Dlg::toggleGroupRead);
    connect(m_showPoint, &QPushButton::clicked, this, &CPx30Dlg::showPoint);
    connect(m_open, &QPushButton::clicked, this, &CPx30Dlg::openFile);
    connect(m_save, &QPushButton::clicked, this, &CPx30Dlg::saveFile);
    connect(m_curves, &QPushButton::clicked, this, &CPx30Dlg::showCurves);
}

QPushButton *CPx30Dlg::addButton(int id, const QString &caption, bool operation)
{
    QPushButton *b = makeButton(id, caption);
    if (operation)
        addOperationButton(b);
    return b;
}

QLineEdit *CPx30Dlg::addEdit(int id, const QString &text)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(QString::number(id));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    return e;
}

long long CPx30Dlg::vRange() const { return decimalValue(m_voltageRange->text()); }
long long CPx30Dlg::iRange() const { return decimalValue(m_currentRange->text()); }

void CPx30Dlg::showLive(const OpResult &r)
{
    const QStringList keys = liveKeys();
    for (int i = 0; i < keys.size(); ++i)
        m_live->item(i, 1)->setText(r.value(keys[i]));
}

void CPx30Dlg::clearGroups()
{
    if (!Prompt::instance().ask(this, tr("是否真的清除所有曲线数据?"), tr("提示!")))
        return;
    const long long a = addressValue();
    runOperation([a](ComPort &p) { return px30::clearGroups(p, a); },
                 [this](const OpResult &r) {
                     // A port error shows two messages in turn. Any other result, success
                     // included, shows the result's message.
                     if (r.status == Status::PortError) {
                         showMessage(this, tr(" 通讯失败!"));
                         showMessage(this, tr("清除失败!"));
                         return;
                     }
                     showMessage(this, r.message);
                 });
}

void CPx30Dlg::readAd(bool set)
{
    const long long a = addressValue(), channel = decimalValue(m_channel->text()),
                    value = decimalValue(m_adValue->text());
    // The checks run before any traffic: the channel is checked every time, and the value only
    // when setting. The first refusal text found is shown, and nothing is sent.
    QString why = channelRefusal(channel);
    if (why.isEmpty() && set)
        why = adRefusal(value);
    if (!why.isEmpty()) {
        showMessage(this, why);
        return;
    }
    runOperation(
        [a, channel, value, set](ComPort &p) { return set ? setAd(p, a, channel, value) : px30::readAd(p, a, channel); },
        [this, set](const OpResult &r) {
            if (r.ok()) {
                if (!set)
                    m_adValue->setText(r.value(QStringLiteral("value")));
                // With the step box checked, each successful read or set moves to the next
                // channel, so repeated clicks walk through the channels.
                if (m_step->isChecked())
                    advanceChannel();
            }
            // Any non-empty message is shown, after success as well as failure.
            if (!r.message.isEmpty())
                showMessage(this, r.message);
        });
}

void CPx30Dlg::advanceChannel()
{
    const long long next = decimalValue(m_channel->text()) + 1;
    // A channel of Channels - 1 or more wraps to 0.
    m_channel->setText(QString::asprintf("%d", next >= Channels ? 0 : int(next)));
}

// ---- the group read ----

void CPx30Dlg::toggleGroupRead()
{
    // A click during a running read stops it without messages and leaves the point, save and curve
    // buttons as they were.
    if (jobRunning()) {
        endGroupRead({}, false);
        return;
    }
    // A group read cannot start while acquisition is polling, and the user is told to stop it.
    if (isPolling()) {
        showMessage(this, stopAcquisitionText());
        return;
    }
    // Any job the panel is still in is ended before this one starts.
    if (inJob())
        endJob();
    // The address and the group number are read once here and used by every stage, so editing the
    // fields in the middle of a read changes nothing.
    m_readAddress = addressValue();
    m_readNumber = decimalValue(m_groupNumber->text());
    m_readStage = 0;
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    const long long a = m_readAddress;
    s.first = {[a](ComPort &p) { return queryGroups(p, a); }, 0};
    s.next = [this](int index, const OpResult &r) { return groupStep(index, r); };
    startJob(m_readGroup, s);
    // If startJob did not start the job, the caption, the open button and the bar stay as they
    // were.
    if (!inJob())
        return;
    m_readGroup->setText(tr("停止读取"));
    m_open->setEnabled(false);
    m_progress->setRange(0, 0);  // busy until the group's size is known
}

std::optional<JobStep> CPx30Dlg::groupStep(int, const OpResult &r)
{
    const long long a = m_readAddress, g = m_readNumber;
    // Each chunk step captures the shared_ptr, which keeps the transfer alive for that step even
    // after endGroupRead resets m_transfer.
    const auto chunk = [this, a, g]() {
        auto t = m_transfer;
        return JobStep{[t, a, g](ComPort &p) { return t->next(p, a, g); }, 0};
    };
    switch (m_readStage) {
    case 0: {
        if (!r.ok()) {
            // A port error gets the panel's communication text. A refusal shows only its own
            // message, and any other failure adds the read-error text.
            QStringList texts{r.status == Status::PortError ? tr(" 通讯失败!") : r.message};
            if (r.status != Status::Refused)
                texts << tr("读数据错误");
            endGroupRead(texts, false);
            return std::nullopt;
        }
        m_groupCount->setText(r.message);
        const int completed = r.value(QStringLiteral("completed")).toInt();
        if (completed <= 0) {
            endGroupRead({tr("无曲线数据")}, false);
            return std::nullopt;
        }
        // Group numbers count from 1. For example, with 5 completed groups, groups 1 to 5 are
        // read, and 0 or 6 give the missing-group message.
        if (g < 1 || g > completed) {
            endGroupRead({tr("无该条曲线数据")}, false);
            return std::nullopt;
        }
        // A fresh transfer for each read. Its state tells whether more chunks are needed.
        m_transfer = std::make_shared<GroupTransfer>();
        m_readStage = 1;
        return chunk();
    }
    case 1: {
        if (!r.ok()) {
            QStringList texts;
            const QString own = r.status == Status::PortError ? tr("打开通信端口失败") : r.message;
            if (!own.isEmpty())
                texts << own;
            // Ending with failed set disables point, save and curves, while the set in memory is
            // left as it was.
            endGroupRead(texts << groupErrorText(), true);
            return std::nullopt;
        }
        const int have = int(m_transfer->bytes().size()), want = m_transfer->expected();
        // The bar's maximum is the expected size, kept at least 1. For example, with 0 expected
        // and 100 bytes in, the bar shows 1 of 1.
        m_progress->setRange(0, std::max(want, 1));
        m_progress->setValue(std::min(have, std::max(want, 1)));
        if (m_transfer->state() == GroupTransfer::State::Reading)
            return chunk();
        // A group that does not convert is rejected here, before it replaces the one in memory.
        // useGroup then converts the same bytes again.
        if (!convertGroup(m_transfer->bytes())) {
            endGroupRead({groupErrorText()}, true);
            return std::nullopt;
        }
        useGroup(m_transfer->bytes());
        m_pointCount->setText(QString::asprintf("%d", m_set.points()));
        m_showPoint->setEnabled(true);
        m_save->setEnabled(true);
        m_curves->setEnabled(true);
        m_readStage = 2;
        // The date is fetched last. A failed date query still ends the read as complete, with the
        // date label unchanged.
        return JobStep{[a, g](ComPort &p) { return groupDate(p, a, g); }, 0};
    }
    default:
        if (r.ok())
            m_groupDate->setText(r.value(QStringLiteral("date")));
        // complete fills the bar. failed stays false, so the buttons enabled in stage 1 stay on.
        endGroupRead({}, false, true);
        return std::nullopt;
    }
}

void CPx30Dlg::endGroupRead(const QStringList &messages, bool failed, bool complete)
{
    // Every way out of a read passes through here: the job ends, the transfer is dropped, and the
    // caption, the open button and the bar return to idle.
    endJob();
    m_transfer.reset();
    m_readGroup->setText(tr("读取"));
    m_open->setEnabled(true);
    m_progress->setRange(0, 1);
    m_progress->setValue(complete ? 1 : 0);
    if (failed) {
        m_showPoint->setEnabled(false);
        m_save->setEnabled(false);
        m_curves->setEnabled(false);
    }
    for (const QString &m : messages)
        showMessage(this, m);
}

void CPx30Dlg::useGroup(const QByteArray &group)
{
    // The raw bytes are kept for saving and for the proposed file name.
    m_group = group;
    // Bytes that do not convert leave an empty CurveSet in memory and in the curve dialog.
    m_set = convertGroup(group).value_or(CurveSet{});
    m_curveDlg->setCurveSet(m_set);
    // The point shown was the last group's.
    m_pointTime->clear();
    for (int i = 0; i < m_point->rowCount(); ++i)
        if (QTableWidgetItem *item = m_point->item(i, 1))
            item->setText(QString());
}

// ---- the group in memory ----

void CPx30Dlg::showPoint()
{
    const long long p = decimalValue(m_pointNumber->text());
    // pointRefusal checks p against the set before any row is written.
    if (const QString why = pointRefusal(m_set, p); !why.isEmpty()) {
        showMessage(this, why);
        return;
    }
    const QStringList texts = pointTexts(m_set, p);
    for (int i = 0; i < texts.size(); ++i)
        m_point->item(i, 1)->setText(texts[i]);
    // p counts from 1, so point 1 is times[0]. The time shown comes from the first curve only.
    m_pointTime->setText(dateTimeText(m_set.curves.first().times[int(p - 1)]));
}

void CPx30Dlg::openFile()
{
    const QString path =
        Prompt::instance().openFileName(this, FileKind::Px30Data, tr("打开"), tr("Data Files (*.bin)"));
    if (path.isEmpty())
        return;
    const FileRead f = readBinFile(path);
    if (!f.ok()) {
        showMessage(this, f.error);
        return;
    }
    useGroup(f.group);
    // A file's date comes from its own bytes, because no date query is made.
    m_groupDate->setText(groupDateText(f.group));
    m_pointCount->setText(QString::asprintf("%d", m_set.points()));
    m_showPoint->setEnabled(true);
    m_curves->setEnabled(true);
}

void CPx30Dlg::saveFile()
{
    QString path = Prompt::instance().saveFileName(this, FileKind::Px30Data, tr("保存"), tr("Data Files (*.bin)"),
                                                   proposedName(m_group));
    if (path.isEmpty())
        return;
    // A chosen "x.bin" is written as it is, not as "x.bin.bin".
    if (!path.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
        path += QStringLiteral(".bin");
    if (const QString why = writeBinFile(path, m_group); !why.isEmpty())
        showMessage(this, why);
}

// The dialog's title is the date label with .bin appended. For example, the initial label
// 0000-00-00 gives 0000-00-00.bin.
void CPx30Dlg::showCurves() { m_curveDlg->showFor(m_groupDate->text() + QStringLiteral(".bin")); }

}  // namespace vlm
