/*
 * A panel that polls a run of PX12 units one after another, round and round, as a LineJob on the
 * line. toggle starts or stops the job. The job's first step only opens the port. At index 0,
 * step() reads the pause, the start address and the count from the fields, resets the counters,
 * the per-unit arrays and the table, and returns the first unit's poll. Each later result is
 * merged into that unit's texts, counted as good or failed, and redrawn, and the next unit's poll
 * follows after the pause. The table places units in columns of UnitsPerGroup rows, with four
 * columns per group.
 */
#include "panels/battery/multiunitdlg.h"

#include "widgets/prompt.h"
#include "widgets/reporttable.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vlm {

namespace {
// Columns per unit in a group: address, voltage, temperature, capacity.
constexpr int kColumns = 4;
// A port that has gone fails at once: the next unit waits at least this long.
constexpr int kGonePauseMs = 200;
}  // namespace

CMultiCollectDlg::CMultiCollectDlg(QWidget *owner, const QString &port, int baud)
    : DevicePanel(owner, tr("多体采集"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    useLink(port, baud, 0);

    m_start = makeButton(Start, tr("开始监测"));
    addOperationButton(m_start);
    auto *poll = makePollGroup(QStringLiteral("100"), nullptr, m_start);

    auto *units = new QGroupBox(this);
    auto *ug = new QGridLayout(units);
    const auto edit = [units](int id, const QString &text) {
        auto *e = new QLineEdit(text, units);
        e->setObjectName(idText(id));
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        return e;
    };
    m_startAddress = edit(StartAddress, QStringLiteral("0"));
    m_count = edit(Count, QStringLiteral("10"));
    ug->addWidget(new QLabel(tr("起始地址："), units), 0, 0);
    ug->addWidget(m_startAddress, 0, 1);
    ug->addWidget(new QLabel(tr("模块个数："), units), 1, 0);
    ug->addWidget(m_count, 1, 1);
    ug->setRowStretch(2, 1);

    m_table = new ReportTable({}, {}, this);
    m_table->setObjectName(idText(Table));
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionsMovable(true);  // header drag-and-drop
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Until a run starts, the table shows two empty groups with the lower-case voltage heading.
    buildTable(2, false);
    // The width fits the two groups' header, and the height fits the header plus 16 rows.
    m_table->setMinimumSize(
        m_table->horizontalHeader()->length() + 4,
        m_table->horizontalHeader()->sizeHint().height() + m_table->verticalHeader()->defaultSectionSize() * 16);

    auto *left = new QVBoxLayout;
    left->addWidget(poll);
    left->addWidget(units);
    left->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_table, 1);

    connect(m_start, &QPushButton::clicked, this, &CMultiCollectDlg::toggle);
}

QString CMultiCollectDlg::cell(int unit, int column) const
{
    // For example, unit 50 with column 2 lies at row 50 % 45 = 5 and column 50 / 45 * 4 + 2 = 6.
    const QTableWidgetItem *i = m_table->item(unit % UnitsPerGroup, unit / UnitsPerGroup * kColumns + column);
    return i ? i->text() : QString();
}

void CMultiCollectDlg::buildTable(int groups, bool voltageUpper)
{
    // Zeroing both counts first drops every item of the previous layout before the new columns are
    // made.
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_table->setColumnCount(groups * kColumns);
    const QStringList captions{tr("地址"), voltageUpper ? tr("电压(V)") : tr("电压(v)"), tr("温度(℃)"), tr("容量(%)")};
    const int widths[kColumns] = {44, 55, 62, 55};
    QStringList headers;
    for (int g = 0; g < groups; ++g)
        headers += captions;
    m_table->setHorizontalHeaderLabels(headers);
    const QFontMetrics fm = m_table->horizontalHeader()->fontMetrics();
    for (int c = 0; c < headers.size(); ++c) {
        // Never narrower than the heading: the narrow widths of the layout cut CJK headings.
        const int text = fm.horizontalAdvance(headers[c]) + 14;
        // For example, a 44-pixel address column whose heading measures 40 pixels becomes 40 + 14
        // = 54 pixels wide.
        m_table->setColumnWidth(c, std::max(widths[c % kColumns], text));
    }
}

void CMultiCollectDlg::toggle()
{
    // While a job is running, a click stops it and restores the caption. Otherwise the click
    // begins a new run.
    if (inJob()) {
        endJob();
        m_start->setText(tr("开始监测"));
        return;
    }
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    // Nothing goes out in the first step: it only opens the port.
    s.first = {[](ComPort &) { return OpResult::good(); }, 0};
    // Every later step goes through step(), which receives each result together with its index.
    s.next = [this](int index, const OpResult &r) { return step(index, r); };
    startJob(m_start, s);
}

JobStep CMultiCollectDlg::unitStep(int unit, bool portGone) const
{
    // The address is captured by value, so the step keeps it whatever happens to the run's fields
    // afterwards.
    const int address = px12::unitAddress(m_first, unit);
    // After a port failure the pause is raised to at least kGonePauseMs. For example, a 0 ms pause
    // becomes 200 ms, while a 500 ms pause stays 500 ms.
    return JobStep{[address](ComPort &p) { return px12::pollUnit(p, address); },
                   portGone ? std::max(m_pauseMs, kGonePauseMs) : m_pauseMs};
}

std::optional<JobStep> CMultiCollectDlg::step(int index, const OpResult &r)
{
    // Index 0 carries the result of the port-opening step. Every other index carries a unit's
    // poll.
    if (index == 0) {
        if (!r.ok()) {
            endJob();
            showMessage(this, messageFor(r));
            return std::nullopt;
        }
        m_goodCount = m_failedCount = 0;
        m_good->setText(QStringLiteral("0"));
        m_failed->setText(QStringLiteral("0"));
        // A negative pause is no pause.
        m_pauseMs = int(std::clamp<long long>(decimalValue(m_period->text()), 0, 24LL * 3600 * 1000));
        // Only the low byte of the start address is kept, so 300 becomes 44.
        m_first = decimalValue(m_startAddress->text()) & 0xFF;
        const long long n = decimalValue(m_count->text());
        // A count above px12::MaxUnits ends the run before any unit is polled. A negative count
        // becomes 0 below.
        if (n > px12::MaxUnits) {
            endJob();
            showMessage(this, tr("模块个数不能超过100!!!"));
            return std::nullopt;
        }
        m_units = int(std::max(0LL, n));
        m_unit = 0;
        // Another start or count puts other units in these places: the last run's values
        // must not show beside them.
        m_values.fill(px12::UnitTexts{});
        m_answered.fill(false);
        m_start->setText(tr("停止监测"));
        // Groups round up. For example, 46 units make (46 + 44) / 45 = 2 groups, and the table
        // gets min(46, 45) = 45 rows.
        buildTable((m_units + UnitsPerGroup - 1) / UnitsPerGroup, true);
        m_table->setRowCount(std::min(m_units, int(UnitsPerGroup)));
        // Each unit gets its address in its first column and empty items in the others, which
        // showUnits fills in later.
        for (int i = 0; i < m_units; ++i) {
            const int row = i % UnitsPerGroup, column = i / UnitsPerGroup * kColumns;
            m_table->setItem(row, column, new QTableWidgetItem(QString::asprintf("%d", px12::unitAddress(m_first, i))));
            for (int c = 1; c < kColumns; ++c)
                m_table->setItem(row, column + c, new QTableWidgetItem);
        }
        // No unit to poll: the run idles (sends nothing) until it is stopped.
        if (m_units == 0)
            return std::nullopt;
        return unitStep(0, false);
    }
    // m_unit is still the unit whose poll produced r, because it is advanced only after this
    // point.
    px12::applyUnit(m_values[m_unit], r);
    // Its own voltage reply came, even if its capacity did not follow.
    if (!r.value(QStringLiteral("voltage")).isEmpty())
        m_answered[m_unit] = true;
    // Counting goes by r.ok() alone. A unit whose voltage arrived but whose reply as a whole
    // failed is shown and also counted as failed.
    if (r.ok())
        m_good->setText(QString::asprintf("%d", ++m_goodCount));
    else
        m_failed->setText(QString::asprintf("%d", ++m_failedCount));
    showUnits();
    // Wraps to 0 after the last unit, so polling repeats pass after pass. m_units is at least 1
    // here, because a zero count returned no step at index 0.
    m_unit = (m_unit + 1) % m_units;
    // Either the port-gone message or a PortError status lengthens the next pause.
    return unitStep(m_unit, r.message == portGoneMessage() || r.status == Status::PortError);
}

void CMultiCollectDlg::showUnits()
{
    // Every unit's row is rewritten after each reply. Units that have not answered in this run
    // show blank value cells, whatever applyUnit has stored for them.
    for (int i = 0; i < m_units; ++i) {
        const px12::UnitTexts &u = m_values[i];
        const int row = i % UnitsPerGroup, column = i / UnitsPerGroup * kColumns;
        const bool shown = m_answered[i];
        const QString texts[] = {shown ? u.voltage : QString(), shown ? u.temperature : QString(),
                                 shown ? u.capacity : QString()};
        // Only the three value columns are written. The address column stays as it was built at
        // the start of the run.
        for (int c = 0; c < 3; ++c)
            if (QTableWidgetItem *item = m_table->item(row, column + 1 + c))
                item->setText(texts[c]);
    }
}

}  // namespace vlm
