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
struct ProbeResult
{
    bool portError = false;
    int baud = 0;
    int address = 0;
    QList<const ModelEntry *> found;
};
}  // namespace

CBusScanDlg::CBusScanDlg(QWidget *owner) : QDialog(owner), m_line(this)
{
    setObjectName(QStringLiteral("busScan"));
    setWindowTitle(tr("总线扫描"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setEditable(true);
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
    m_margin = spin("margin", 0, 5000, busscan::Plan().marginMs);
    m_margin->setSuffix(QStringLiteral(" ms"));
    m_margin->setToolTip(tr("设备收到请求后开始应答前的最长时间，加在应答的线路时间上"));

    m_models = new QListWidget(this);
    m_models->setObjectName(QStringLiteral("models"));
    for (const ModelEntry *m : all) {
        auto *item = new QListWidgetItem(m->title, m_models);
        item->setData(Qt::UserRole, m->word);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    m_models->setMaximumHeight(m_models->sizeHintForRow(0) * 6 + 4);

    m_start = new QPushButton(tr("开始扫描"), this);
    m_start->setObjectName(QStringLiteral("start"));
    connect(m_start, &QPushButton::clicked, this, &CBusScanDlg::toggle);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("found"));
    m_table->setHorizontalHeaderLabels({tr("型号"), tr("地址"), tr("波特率")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(160);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRow(row); });
    auto *open = new QPushButton(tr("打开面板"), this);
    open->setObjectName(QStringLiteral("open"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0)
            openRow(m_table->currentRow());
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
    form->addRow(tr("型号:"), m_models);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(rateBox);
    auto *run = new QHBoxLayout;
    run->addWidget(m_start);
    run->addWidget(m_progress, 1);
    layout->addLayout(run);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);
    layout->addWidget(open, 0, Qt::AlignRight);
}

CBusScanDlg::~CBusScanDlg() = default;

QString CBusScanDlg::portName() const
{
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
    m_scanPort = portName();
    m_hits.clear();
    m_table->setRowCount(0);
    m_progress->setRange(0, m_order->total());
    m_progress->setValue(0);
    m_scanning = true;
    m_start->setText(tr("停止扫描"));
    ++m_serial;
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
    const QList<const ModelEntry *> models = m_plan.models;
    const int margin = m_plan.marginMs;
    const int serial = m_serial;
    m_status->setText(tr("正在扫描：波特率%1 地址%2").arg(baud).arg(address));
    // One address (all models) a job, so that other windows' exchanges go out between them.
    m_line.run<ProbeResult>(
        m_scanPort,
        [models, baud, address, margin](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return ProbeResult{true, baud, address, {}};
            return ProbeResult{false, baud, address, busscan::probeAddress(*port, models, address, margin)};
        },
        [this, serial](ProbeResult r) {
            if (serial != m_serial)
                return;
            if (r.portError) {
                finish(tr("打开串口失败!"));
                return;
            }
            if (!r.found.isEmpty())
                addHit({r.found, r.baud, r.address});
            m_progress->setValue(m_order->done());
            next();
        });
}

void CBusScanDlg::addHit(const busscan::Hit &hit)
{
    m_hits << hit;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(hit.title()));
    m_table->setItem(row, 1, new QTableWidgetItem(QString::number(hit.address)));
    m_table->setItem(row, 2, new QTableWidgetItem(QString::number(hit.baud)));
}

void CBusScanDlg::finish(const QString &status)
{
    m_scanning = false;
    m_claim.reset();
    m_start->setText(tr("开始扫描"));
    m_status->setText(status);
    emit finished_();
}

QDialog *CBusScanDlg::openRow(int row)
{
    if (row < 0 || row >= m_hits.size())
        return nullptr;
    const busscan::Hit hit = m_hits[row];
    // The panel of the model's menu entry: its caption is the model's title in brackets.
    // Models not told apart: the first one's.
    const QString caption = entryCaption(hit.models.first()->title);
    for (const PanelEntry &e : panelEntries()) {
        if (e.caption != caption || !e.create)
            continue;
        QDialog *panel = e.create(parentWidget() ? parentWidget() : this);
        if (auto *dp = qobject_cast<DevicePanel *>(panel))
            dp->fillLink(m_scanPort, hit.baud, hit.address);
        panel->show();
        emit panelOpened(panel);
        return panel;
    }
    showMessage(this, tr("%1 的面板尚未提供").arg(hit.models.first()->title));
    return nullptr;
}

void CBusScanDlg::closeEvent(QCloseEvent *event)
{
    ++m_serial;
    m_claim.reset();
    QDialog::closeEvent(event);
}

}  // namespace vlm
