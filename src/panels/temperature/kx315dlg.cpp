/*
 * Builds the panel for a sensor with live values, address and baud setting, a device clock, and
 * two on-device logs that can be downloaded into a table. It installs its own control ids through
 * setControlIds before any group is created. One-shot actions go through runAndShow with an
 * operation and a success callback, and continuous reading goes through a PollSetup. A log
 * download runs as a LineJob: its first step reads the record count, then downloadStep chains one
 * record read after another until the count is reached, a record fails, or the button is clicked
 * again.
 */
#include "panels/temperature/kx315dlg.h"

#include "widgets/prompt.h"
#include "widgets/reporttable.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

using kx315::Log;

CKx315Dlg::CKx315Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("KX315"))
{
    ControlIds ids;
    ids.port = Port;
    ids.baud = Baud;
    ids.address = Address;
    ids.period = Period;
    ids.good = Good;
    ids.failed = Failed;
    ids.newAddress = NewAddress;
    ids.setAddress = SetAddress;
    ids.newBaud = NewBaud;
    ids.setBaud = SetBaud;
    ids.portLabel = tr("串口：");
    // The port, baud, address, period, counter and set controls all take this panel's Id values.
    setControlIds(ids);
    setPortMessage(tr("打开串口失败!"));

    QStringList rates;
    for (int r : kx315::rates())
        rates.append(QString::number(r));
    auto *link = makeLinkGroup(rates, 2, QStringLiteral("1"));
    auto *sync = makeOperationButton(SyncTime, tr("同步时间"));
    // This cast requires the link group's layout to be a QGridLayout. The sync button spans both
    // columns of a fourth row.
    static_cast<QGridLayout *>(link->layout())->addWidget(sync, 3, 0, 1, 2);

    auto *values = new QGroupBox(this);
    auto *vg = new QGridLayout(values);
    // Each field starts with the text "0" and is registered with addValueField.
    const auto field = [&](int id, const QString &name, const QString &unit, int row) {
        auto *e = new QLineEdit(QStringLiteral("0"), values);
        e->setObjectName(idText(id));
        e->setReadOnly(true);
        addValueField(e, QStringLiteral("-3276.8"));
        vg->addWidget(new QLabel(name, values), row, 0);
        vg->addWidget(e, row, 1);
        vg->addWidget(new QLabel(unit, values), row, 2);
        return e;
    };
    m_temperature = field(Temperature, tr("温度："), tr("℃"), 0);
    m_humidity = field(Humidity, tr("湿度："), tr("%RH"), 1);
    m_dewPoint = field(DewPoint, tr("露点："), tr("℃"), 2);
    auto *readOnce = makeOperationButton(ReadOnce, tr("单次采集"));
    vg->addWidget(readOnce, 3, 0, 1, 3);

    auto *pollButton = makeButton(Poll, tr("连续采集"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    auto *set = makeSetGroup(rates, QStringLiteral("1"), 2);

    auto *logs = new QGroupBox(this);
    auto *lg = new QGridLayout(logs);
    const auto countLabel = [&](int id) {
        auto *l = new QLabel(QStringLiteral("0"), logs);
        l->setObjectName(idText(id));
        // The minimum width is that of five zeros, so the label never gets narrower than a
        // five-digit count.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
        return l;
    };
    m_readRecords = makeOperationButton(ReadRecords, tr("读取记录"));
    m_readAverages = makeOperationButton(ReadAverages, tr("读平均值"));
    auto *clearRecords = makeOperationButton(ClearRecords, tr("清除记录"));
    auto *clearAverages = makeOperationButton(ClearAverages, tr("清除平均值"));
    auto *readClock = makeOperationButton(ReadClock, tr("读取时钟"));
    m_recordCount = countLabel(RecordCount);
    m_averageCount = countLabel(AverageCount);
    m_clock = new QLineEdit(logs);
    m_clock->setObjectName(idText(Clock));
    m_clock->setReadOnly(true);
    m_clock->setMinimumWidth(m_clock->fontMetrics().horizontalAdvance(QStringLiteral("2000-00-00 00:00:0000")));
    lg->addWidget(m_readRecords, 0, 0);
    lg->addWidget(clearRecords, 0, 1);
    lg->addWidget(new QLabel(tr("记录条数："), logs), 0, 2);
    lg->addWidget(m_recordCount, 0, 3);
    lg->addWidget(readClock, 0, 4);
    lg->addWidget(m_readAverages, 1, 0);
    lg->addWidget(clearAverages, 1, 1);
    lg->addWidget(new QLabel(tr("记录条数："), logs), 1, 2);
    lg->addWidget(m_averageCount, 1, 3);
    lg->addWidget(m_clock, 1, 4);
    m_downloadState = new QLabel(logs);
    m_downloadState->setObjectName(idText(DownloadState));
    // The width comes from the longest expected status text, which has four-digit numbers.
    m_downloadState->setMinimumWidth(m_downloadState->fontMetrics().horizontalAdvance(tr("已读取1000/1000条，失败1000条")));
    lg->addWidget(m_downloadState, 2, 0, 1, 5);
    lg->setColumnStretch(4, 1);

    m_list = new ReportTable({tr(" 序号"), tr(" 时间"), tr(" 温度值"), tr(" 湿度值")}, {50, 179, 90, 90}, this);
    m_list->setObjectName(idText(List));
    // The table's minimum height is ten rows of the default height.
    m_list->setMinimumHeight(m_list->verticalHeader()->defaultSectionSize() * 10);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(values, 0, 1);
    grid->addWidget(poll, 0, 2);
    grid->addWidget(set, 1, 0);
    grid->addWidget(logs, 1, 1, 1, 2);
    grid->addWidget(m_list, 2, 0, 1, 3);
    grid->setRowStretch(2, 1);

    connect(readOnce, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        // Each handler reads the address when clicked and captures only copies into the operation.
        runAndShow([a](ComPort &p) { return kx315::read(p, a); }, [this](const OpResult &r) { showValues(r); });
    });
    connect(m_setAddress, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const QString newText = m_newAddress->text();
        const long long n = decimalValue(newText);
        runAndShow([a, n](ComPort &p) { return kx315::setAddress(p, a, n); },
                   [this, newText](const OpResult &) { m_address->setText(newText); });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        // setBaud is given the list index, not the rate; the switch panel, by contrast, parses the
        // rate text.
        runAndShow([a, index](ComPort &p) { return kx315::setBaud(p, a, index); },
                   [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
    });
    connect(readClock, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return kx315::readClock(p, a); },
                   [this](const OpResult &r) { m_clock->setText(r.value(QStringLiteral("time"))); });
    });
    connect(sync, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        // The time is taken at the click, before the operation runs on the port.
        const QDateTime now = QDateTime::currentDateTime();
        runAndShow([a, now](ComPort &p) { return kx315::syncTime(p, a, now); }, {});
    });
    // One loop wires both clear buttons. Writing `log = log` copies the structured binding,
    // because C++17 lambdas cannot capture structured bindings directly.
    for (auto [button, log] : {std::pair{clearRecords, Log::Records}, std::pair{clearAverages, Log::Averages}}) {
        connect(button, &QPushButton::clicked, this, [this, log = log] {
            const long long a = addressValue();
            runAndShow([a, log](ComPort &p) { return kx315::clearLog(p, a, log); }, {});
        });
    }
    connect(m_readRecords, &QPushButton::clicked, this, [this] { toggleDownload(Log::Records); });
    connect(m_readAverages, &QPushButton::clicked, this, [this] { toggleDownload(Log::Averages); });

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("连续采集");
    p.runningCaption = tr("停止采集");
    p.refusal = [this]() {
        // Refused before the timer starts: the panel stays idle and lets the port go.
        if (decimalValue(m_period->text()) < 200)
            return tr("采集周期应大于200ms");
        // Polling fixes the address when it starts, so every tick uses m_pollAddress and editing
        // the field has no effect until polling restarts.
        m_pollAddress = addressValue();
        return kx315::addressRefusal(m_pollAddress);
    };
    p.makeTick = [this]() -> Operation {
        const long long a = m_pollAddress;
        // Ticks pass kx315::kPollTimeoutMs, while the read-once call passes no timeout.
        return [a](ComPort &port) { return kx315::read(port, a, kx315::kPollTimeoutMs); };
    };
    p.onGood = [this](const OpResult &r) { showValues(r); };
    // On a failed tick all three fields show asterisks instead of keeping the last good values.
    p.onFailed = [this](const OpResult &) {
        for (QLineEdit *e : {m_temperature, m_humidity, m_dewPoint})
            e->setText(QStringLiteral("****"));
    };
    setupPolling(p);
}

void CKx315Dlg::showValues(const OpResult &r)
{
    // Both read-once and polling successes clear the stale mark.
    setValuesStale(false);
    m_temperature->setText(r.value(QStringLiteral("temperature")));
    m_humidity->setText(r.value(QStringLiteral("humidity")));
    m_dewPoint->setText(r.value(QStringLiteral("dewpoint")));
}

QPushButton *CKx315Dlg::downloadButton(Log log) const { return log == Log::Records ? m_readRecords : m_readAverages; }

QString CKx315Dlg::idleCaption(Log log) const { return log == Log::Records ? tr("读取记录") : tr("读平均值"); }

void CKx315Dlg::toggleDownload(Log log)
{
    // While a job runs, a click stops it instead of starting a second download.
    if (inJob()) {
        // Stops between records: the rows so far stay.
        finishDownload(log);
        return;
    }
    // The address is fixed for the whole download, so later record reads ignore edits to the
    // field.
    m_downloadAddress = addressValue();
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    const long long a = m_downloadAddress;
    // Step 0 reads the record count with no pause before it.
    s.first = {[a, log](ComPort &p) { return kx315::readLogCount(p, a, log); }, 0};
    s.next = [this, log](int index, const OpResult &r) { return downloadStep(log, index, r); };
    m_downloadState->clear();
    startJob(downloadButton(log), s);
}

// Called with each finished step: index 0 is the count read, and index k ≥ 1 is the result of
// record k−1. It returns the next step, or nullopt after ending the job. With a count of 3, record
// 0 waits the count pause plus the log pause. Indexes 1 and 2 then ask for records 1 and 2, and at
// index 3 n is 2, so n+1 reaches 3 and the download finishes.
std::optional<JobStep> CKx315Dlg::downloadStep(Log log, int index, const OpResult &r)
{
    const long long a = m_downloadAddress;
    const auto record = [a, log](int n, int pauseMs) {
        return JobStep{[a, log, n](ComPort &p) { return kx315::readLogRecord(p, a, log, n); }, pauseMs};
    };
    if (index == 0) {
        // A failed count read ends the job with only a message; the counters, the list and the
        // state label are left untouched.
        if (!r.ok()) {
            endJob();
            showMessage(this, messageFor(r));
            return std::nullopt;
        }
        m_downloadCount = r.value(QStringLiteral("count")).toInt();
        m_downloadGood = m_downloadFailed = 0;
        downloadButton(log)->setText(tr("停止读取"));
        (log == Log::Records ? m_recordCount : m_averageCount)->setText(QString::asprintf("%d", m_downloadCount));
        m_list->clearRows();
        // The panel's good and failed counters are reused to show download progress, starting from
        // zero.
        m_good->setText(QStringLiteral("0"));
        m_failed->setText(QStringLiteral("0"));
        // With no records the download finishes at once, and the state reports 0 of 0.
        if (m_downloadCount == 0) {
            finishDownload(log);
            return std::nullopt;
        }
        return record(0, kx315::kCountPauseMs + kx315::layout(log).pauseMs);
    }
    const int n = index - 1;
    if (r.ok()) {
        ++m_downloadGood;
        // Only the first row of each record result is added to the table.
        m_list->addRow(r.rows.value(0));
    } else {
        // A record that did not come ends the download, and the failed count says so.
        ++m_downloadFailed;
    }
    m_good->setText(QString::asprintf("%d", m_downloadGood));
    m_failed->setText(QString::asprintf("%d", m_downloadFailed));
    // The download ends on the first failed record, or once n+1 reaches the count read in step 0.
    if (!r.ok() || n + 1 >= m_downloadCount) {
        finishDownload(log);
        return std::nullopt;
    }
    return record(n + 1, kx315::layout(log).pauseMs);
}

void CKx315Dlg::finishDownload(Log log)
{
    endJob();
    downloadButton(log)->setText(idleCaption(log));
    // The translated format goes through asprintf, so any translation must keep two %d in the same
    // order: good records, then total.
    QString text = QString::asprintf(tr("已读取%d/%d条").toUtf8().constData(), m_downloadGood, m_downloadCount);
    if (m_downloadFailed > 0)
        text += QString::asprintf(tr("，失败%d条").toUtf8().constData(), m_downloadFailed);
    m_downloadState->setText(text);
}

}  // namespace vlm
