/*
 * A dialog that scans one serial port for devices of the chosen models, over the chosen rates and
 * an address range. toggle checks the settings, builds a busscan::Plan and an Order that yields
 * rate and address pairs, claims the port and calls next. next queues one probeStep job per
 * address through m_line, and the job's callback adds any hits and calls next again until the
 * order runs out or finish stops it. m_serial is incremented at each start, on stop and on close,
 * so results from a job still on the line are dropped. Found devices fill a sortable table, and
 * openRow opens the matching model's panel on the found port, rate and address.
 */
#include "panels/tools/busscandlg.h"

#include "link/comport.h"
#include "link/portlist.h"
#include "panels/devicepanel.h"
#include "panels/panelentries.h"
#include "widgets/prompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vlm {

namespace {
// portError is set when the port could not be opened at the probed rate; otherwise hits holds what
// answered.
struct ProbeResult
{
    bool portError = false;
    QList<busscan::Hit> hits;
};

// "3分20秒", "45秒".
QString durationText(qint64 ms)
{
    // Rounds up to whole seconds: 200001 ms gives 201 s, shown as 3 minutes 21 seconds; 999 ms
    // gives 1 second; 0 gives 0 seconds.
    const qint64 s = (ms + 999) / 1000;
    return s >= 60 ? CBusScanDlg::tr("%1分%2秒").arg(s / 60).arg(s % 60) : CBusScanDlg::tr("%1秒").arg(s);
}
}  // namespace

CBusScanDlg::CBusScanDlg(QWidget *owner) : QDialog(owner), m_line(this)
{
    setObjectName(QStringLiteral("busScan"));
    setWindowTitle(tr("总线扫描"));
    // The dialog is deleted once closed; closeEvent increments the serial first, so late results
    // are dropped.
    setAttribute(Qt::WA_DeleteOnClose);

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setEditable(true);
    // The combo box is editable so a port name not in the list can be typed, and NoInsert keeps
    // typed names out of the list. portName tells the two cases apart.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (const PortChoice &c : portChoices())
        m_port->addItem(c.label, c.path);
    m_port->setMinimumContentsLength(14);

    const QList<const ModelEntry *> all = busscan::scannableModels();
    for (const ModelEntry *m : all)
        for (int r : busscan::searchRates(*m))
            if (!m_rates.contains(r))
                m_rates << r;
    std::sort(m_rates.begin(), m_rates.end());
    auto *rateBox = new QGroupBox(tr("波特率"), this);
    auto *rateGrid = new QGridLayout(rateBox);
    for (int i = 0; i < m_rates.size(); ++i) {
        auto *box = new QCheckBox(QString::number(m_rates[i]), rateBox);
        box->setObjectName(QStringLiteral("rate%1").arg(m_rates[i]));
        box->setChecked(true);
        // Four boxes to a row; for example, five rates give one full row and a fifth box on row 2.
        // Index i of m_rateBoxes matches index i of m_rates, and toggle relies on that.
        rateGrid->addWidget(box, i / 4, i % 4);
        m_rateBoxes << box;
    }

    auto spin = [this](const char *name, int lo, int hi, int value) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };
    m_from = spin("from", 0, 255, 0);
    m_to = spin("to", 0, 255, 255);
    // The default margin comes from a default-built Plan.
    m_margin = spin("margin", 0, 5000, busscan::Plan().marginMs);
    m_margin->setSuffix(QStringLiteral(" ms"));
    m_margin->setToolTip(tr("设备收到请求后开始应答前的最长时间，加在应答的线路时间上"));

    m_models = new QListWidget(this);
    m_models->setObjectName(QStringLiteral("models"));
    for (const ModelEntry *m : all) {
        // Models of one panel share its title: the model's own name tells them apart.
        const bool shared = std::count_if(all.cbegin(), all.cend(), [m](const ModelEntry *o) { return o->title == m->title; }) > 1;
        auto *item = new QListWidgetItem(shared ? QStringLiteral("%1 (%2)").arg(m->title, m->word.toUpper()) : m->title,
                                         m_models);
        // The model word is kept on the item, and toggle looks the model up from it with
        // findModel.
        item->setData(Qt::UserRole, m->word);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Every model in sight: no scrolling to find the one left out.
    m_models->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row 0's height times the row count, so every row must be as tall as the first.
    m_models->setFixedHeight(m_models->sizeHintForRow(0) * m_models->count() + 2 * m_models->frameWidth());
    m_models->setMinimumWidth(m_models->sizeHintForColumn(0) + 2 * m_models->frameWidth() + 8);
    m_allModels = new QCheckBox(tr("全部型号"), this);
    m_allModels->setObjectName(QStringLiteral("allModels"));
    m_allModels->setChecked(true);
    // clicked fires only on user clicks, so the setCheckState call in the itemChanged handler does
    // not loop back here.
    connect(m_allModels, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_models->count(); ++i)
            m_models->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_models, &QListWidget::itemChanged, this, [this] {
        int ticked = 0;
        for (int i = 0; i < m_models->count(); ++i)
            ticked += m_models->item(i)->checkState() == Qt::Checked;
        // All ticked gives checked, none gives unchecked, and anything in between gives partly
        // checked.
        m_allModels->setCheckState(ticked == m_models->count() ? Qt::Checked
                                   : ticked == 0            ? Qt::Unchecked
                                                            : Qt::PartiallyChecked);
    });

    m_start = new QPushButton(tr("开始扫描"), this);
    m_start->setObjectName(QStringLiteral("start"));
    connect(m_start, &QPushButton::clicked, this, &CBusScanDlg::toggle);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A range of 0..1 at value 0 shows an empty bar until a scan sets the real total.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *slow = new QLabel(tr("每个地址先按帧类型各探测一次，有应答才逐个型号确认。"
                               "应答慢于余量的设备扫描不到，请用其型号面板的“搜索通讯参数”。"),
                            this);
    slow->setObjectName(QStringLiteral("slowNote"));
    slow->setWordWrap(true);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("found"));
    m_table->setHorizontalHeaderLabels({tr("型号"), tr("地址"), tr("波特率")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    // In the order found until a header is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_table->setMinimumSize(360, 200);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openTableRow(row); });
    auto *open = new QPushButton(tr("打开面板"), this);
    open->setObjectName(QStringLiteral("open"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0)
            openTableRow(m_table->currentRow());
    });

    auto *form = new QFormLayout;
    form->addRow(tr("端口:"), m_port);
    auto *range = new QHBoxLayout;
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("-"), this));
    range->addWidget(m_to);
    range->addStretch();
    form->addRow(tr("地址:"), range);
    form->addRow(tr("应答余量:"), m_margin);
    auto *modelBox = new QVBoxLayout;
    modelBox->addWidget(m_allModels);
    modelBox->addWidget(m_models);
    form->addRow(tr("型号:"), modelBox);

    // Settings on the left, the scan and what it found on the right.
    auto *settings = new QVBoxLayout;
    settings->addLayout(form);
    settings->addWidget(rateBox);
    settings->addStretch();
    auto *results = new QVBoxLayout;
    auto *run = new QHBoxLayout;
    run->addWidget(m_start);
    run->addWidget(m_progress, 1);
    results->addLayout(run);
    results->addWidget(m_status);
    results->addWidget(slow);
    results->addWidget(m_table, 1);
    results->addWidget(open, 0, Qt::AlignRight);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(results, 1);
}

CBusScanDlg::~CBusScanDlg() = default;

QString CBusScanDlg::portName() const
{
    // If the text still equals the current item's label, that item's stored path is used; anything
    // else is taken as typed. For example, a listed label gives its path, and a typed name gives
    // itself, trimmed.
    const int i = m_port->currentIndex();
    const QString text = m_port->currentText().trimmed();
    if (i >= 0 && text == m_port->itemText(i))
        return m_port->itemData(i).toString();
    return text;
}

void CBusScanDlg::toggle()
{
    if (m_scanning) {
        // The probe on the line finishes; its result is dropped.
        ++m_serial;
        finish(tr("已停止扫描，找到 %1 台设备").arg(m_hits.size()));
        return;
    }
    busscan::Plan plan;
    // Rates go into the plan in ascending order, because m_rates is sorted.
    for (int i = 0; i < m_rateBoxes.size(); ++i)
        if (m_rateBoxes[i]->isChecked())
            plan.rates << m_rates[i];
    for (int i = 0; i < m_models->count(); ++i)
        if (m_models->item(i)->checkState() == Qt::Checked)
            plan.models << findModel(m_models->item(i)->data(Qt::UserRole).toString());
    plan.from = m_from->value();
    plan.to = m_to->value();
    plan.marginMs = m_margin->value();
    QString why;
    // The checks run in this order, and only the first failing one is reported.
    if (portName().isEmpty())
        why = tr("请选择串口");
    else if (plan.rates.isEmpty())
        why = tr("请至少勾选一个波特率");
    else if (plan.models.isEmpty())
        why = tr("请至少选择一个型号");
    else if (plan.from > plan.to)
        why = tr("起始地址不能大于结束地址");
    else if (plan.rates.size() > 1 && isTcpPortName(portName()))
        why = tr("网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址");
    if (!why.isEmpty()) {
        showMessage(this, why);
        return;
    }
    m_plan = plan;
    m_order = std::make_unique<busscan::Order>(plan);
    // The port is fixed for the whole scan, so editing the combo box meanwhile does not change
    // where probes go.
    m_scanPort = portName();
    m_hits.clear();
    m_table->setRowCount(0);
    m_progress->setRange(0, int(m_order->probesTotal()));
    m_progress->setValue(0);
    // The clock feeds msLeft, which gives the time estimate shown in the status text.
    m_clock.start();
    m_scanning = true;
    m_start->setText(tr("停止扫描"));
    // Results of any job queued before this start are now ignored.
    ++m_serial;
    // The claim is held until finish or closeEvent resets it.
    m_claim = LineClient::claim(m_scanPort);
    next();
}

void CBusScanDlg::next()
{
    if (m_order->atEnd()) {
        finish(m_hits.isEmpty() ? tr("扫描完成，未找到设备") : tr("扫描完成，找到 %1 台设备").arg(m_hits.size()));
        return;
    }
    const auto [baud, address] = m_order->next();
    // Plan values and the serial are copied so the job and its callback depend on no member that a
    // stop or restart changes.
    const QList<const ModelEntry *> models = m_plan.models;
    const int margin = m_plan.marginMs;
    const int serial = m_serial;
    m_status->setText(tr("正在扫描：波特率%1 地址%2，已探测%3/%4次，剩余约%5")
                          .arg(baud)
                          .arg(address)
                          .arg(m_order->probesDone())
                          .arg(m_order->probesTotal())
                          .arg(durationText(m_order->msLeft(m_clock.elapsed()))));
    // One address (all families) a job, so that other windows' exchanges go out between them.
    m_line.run<ProbeResult>(
        m_scanPort,
        [models, baud, address, margin](LineAccess &access) {
            ComPort *port = access.port(baud);
            // No port at this rate ends the scan as a port error.
            if (!port)
                return ProbeResult{true, {}};
            return ProbeResult{false, busscan::probeStep(*port, models, address, margin)};
        },
        [this, serial](ProbeResult r) {
            // A stop, close or restart changed the serial, so this result is dropped and next is
            // not called again.
            if (serial != m_serial)
                return;
            if (r.portError) {
                finish(tr("打开串口失败!"));
                return;
            }
            for (const busscan::Hit &h : r.hits)
                addHit(h);
            // Only one job is on the line at a time: the next address is queued only after this
            // one's result is handled.
            m_progress->setValue(int(m_order->probesDone()));
            next();
        });
}

void CBusScanDlg::addHit(const busscan::Hit &hit)
{
    // The hit's index in m_hits is stored in column 0, so a row still finds its hit after the
    // table is sorted.
    const int index = int(m_hits.size());
    m_hits << hit;
    // Sorting moves rows while they are filled in: off until the row is whole.
    m_table->setSortingEnabled(false);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto *model = new QTableWidgetItem(hit.title());
    model->setData(Qt::UserRole, index);
    m_table->setItem(row, 0, model);
    // Numbers sort as numbers.
    for (const auto &[column, value] : {std::pair{1, hit.address}, std::pair{2, hit.baud}}) {
        auto *item = new QTableWidgetItem;
        // An integer in DisplayRole sorts by number, so address 10 comes after 9.
        item->setData(Qt::DisplayRole, value);
        m_table->setItem(row, column, item);
    }
    // Turning sorting back on sorts the table again by the current indicator, if one is set.
    m_table->setSortingEnabled(true);
}

void CBusScanDlg::openTableRow(int row)
{
    // The cell may be empty, for example while a row is being filled in.
    if (const QTableWidgetItem *item = m_table->item(row, 0))
        openRow(item->data(Qt::UserRole).toInt());
}

void CBusScanDlg::finish(const QString &status)
{
    m_scanning = false;
    // The port claim is released on every ending: completion, stop or port error.
    m_claim.reset();
    m_start->setText(tr("开始扫描"));
    m_status->setText(status);
    emit finished_();
}

QDialog *CBusScanDlg::openRow(int index)
{
    // Indexes that do not point into m_hits give nullptr without any message.
    if (index < 0 || index >= m_hits.size())
        return nullptr;
    const busscan::Hit hit = m_hits[index];
    if (hit.unknown()) {
        showMessage(this, tr("未识别的设备没有对应的面板"));
        return nullptr;
    }
    // The panel of the model's menu entry: its caption is the model's title in brackets.
    // Models not told apart: the first one's.
    const QString caption = entryCaption(hit.models.first()->title);
    for (const PanelEntry &e : panelEntries()) {
        if (e.caption != caption || !e.create)
            continue;
        // The panel's parent is this dialog's parent when it has one, so the panel is not deleted
        // with this dialog when it closes.
        QDialog *panel = e.create(parentWidget() ? parentWidget() : this);
        // Only a DevicePanel gets the found port, rate and address; other dialogs open with their
        // own settings.
        if (auto *dp = qobject_cast<DevicePanel *>(panel))
            dp->fillLink(m_scanPort, hit.baud, hit.address);
        panel->show();
        emit panelOpened(panel);
        return panel;
    }
    // No menu entry matched the caption, or the matching entries have no create function.
    showMessage(this, tr("%1 的面板尚未提供").arg(hit.models.first()->title));
    return nullptr;
}

void CBusScanDlg::closeEvent(QCloseEvent *event)
{
    // Increments the serial so a result still pending is dropped, then releases the port claim.
    ++m_serial;
    m_claim.reset();
    QDialog::closeEvent(event);
}

}  // namespace vlm
