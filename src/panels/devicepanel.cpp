#include "panels/devicepanel.h"

#include "app/prompt.h"
#include "link/portlist.h"
#include "panels/csvexport.h"
#include "panels/panelsettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QTimer>

#include <chrono>

namespace vlm {

SearchSetup standardSearch(const QList<int> &rates, const SearchSpec &search)
{
    SearchSetup setup;
    setup.rates = rates;
    setup.hint = DevicePanel::tr("请设置波特率搜索范围");
    setup.idleCaption = DevicePanel::tr("搜索通讯参数");
    setup.progressFormat = search.progress;
    setup.foundFormat = DevicePanel::tr("搜索到的参数为:波特率%d地址%d");
    setup.notFoundStatus = DevicePanel::tr("未搜索到通讯参数");
    setup.probe = search.probe;
    return setup;
}

DevicePanel::DevicePanel(QWidget *owner, const QString &title)
    // A dialog-type window stays above its owner (transient for it) yet has its own
    // minimise button and task-bar presence.
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint),
      m_line(this)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DevicePanel::pollTick);
}

DevicePanel::~DevicePanel() = default;

// ---- fields ---------------------------------------------------------------------------

QString DevicePanel::portName() const
{
    if (!m_port)
        return m_linkPort;
    const int i = m_port->currentIndex();
    const QString text = m_port->currentText().trimmed();
    if (i >= 0 && text == m_port->itemText(i))
        return m_port->itemData(i).toString();
    return text;
}

int DevicePanel::baudRate() const { return m_baud ? int(decimalValue(m_baud->currentText())) : m_linkBaud; }

long long DevicePanel::addressValue() const { return m_address ? decimalValue(m_address->text()) : m_linkAddress; }

void DevicePanel::useLink(const QString &port, int baud, long long address)
{
    m_linkPort = port;
    m_linkBaud = baud;
    m_linkAddress = address;
}

void DevicePanel::fillLink(const QString &port, int baud, long long address)
{
    if (!m_port) {
        useLink(port, baud, address);
        return;
    }
    const int i = m_port->findData(port);
    if (i >= 0)
        m_port->setCurrentIndex(i);
    else
        m_port->setEditText(port);
    if (m_baud)
        selectBaud(m_baud, baud);
    if (m_address)
        m_address->setText(QString::number(address));
}

void DevicePanel::selectBaud(QComboBox *combo, int baud)
{
    const int i = combo->findText(QString::number(baud));
    if (i >= 0)
        combo->setCurrentIndex(i);
}

void DevicePanel::setStatus(const QString &text)
{
    if (m_status)
        m_status->setText(text);
}

void DevicePanel::addValueField(QWidget *field, const QString &longest)
{
    m_valueFields.append(field);
    m_trendFields.append(field);
    if (!longest.isEmpty()) {
        // Room for the text plus the frame and margins of a line edit.
        const int text = field->fontMetrics().horizontalAdvance(longest + QStringLiteral("00"));
        field->setMinimumWidth(text);
    }
}

void DevicePanel::setValuesStale(bool stale)
{
    for (QWidget *w : m_valueFields) {
        w->setProperty("stale", stale);
        w->setEnabled(!stale);
    }
}

// ---- form builders ----------------------------------------------------------------------

static QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

QPushButton *DevicePanel::makeButton(int id, const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(idText(id));
    b->setAutoDefault(false);  // Enter in a field must not press a button or close the panel
    // A crowded row must not squeeze a caption until it is cut.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QPushButton *DevicePanel::makeOperationButton(int id, const QString &caption)
{
    QPushButton *b = makeButton(id, caption);
    addOperationButton(b);
    return b;
}

QStringList DevicePanel::baudTexts(const QList<int> &rates)
{
    QStringList out;
    for (int r : rates)
        out.append(QString::number(r));
    return out;
}

QGroupBox *DevicePanel::makeLinkGroup(const QStringList &rates, int baudIndex, const QString &address,
                                      bool withAddress)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_port = new QComboBox(box);
    m_port->setObjectName(idText(m_ids.port));
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (const PortChoice &c : portChoices())
        m_port->addItem(c.label, c.path);
    m_port->setMinimumContentsLength(14);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (m_port->count() > 0)
        m_port->setCurrentIndex(0);
    m_baud = new QComboBox(box);
    m_baud->setObjectName(idText(m_ids.baud));
    m_baud->addItems(rates);
    m_baud->setCurrentIndex(baudIndex);
    grid->addWidget(label(m_ids.portLabel.isEmpty() ? tr("串口号：") : m_ids.portLabel, box), 0, 0);
    grid->addWidget(m_port, 0, 1);
    grid->addWidget(label(tr("波特率："), box), 1, 0);
    grid->addWidget(m_baud, 1, 1);
    if (withAddress) {
        m_address = new QLineEdit(address, box);
        m_address->setObjectName(idText(m_ids.address));
        grid->addWidget(label(tr("地址："), box), 2, 0);
        grid->addWidget(m_address, 2, 1);
    }
    return box;
}

QGroupBox *DevicePanel::makeSearchGroup(const SearchSetup &setup)
{
    m_search = setup;
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(label(setup.hint, box), 0, 0, 1, 4);
    for (int i = 0; i < setup.rates.size(); ++i) {
        auto *c = new QCheckBox(QString::number(setup.rates[i]), box);
        c->setObjectName(idText(ids::FirstRateBox + i));
        c->setChecked(true);
        m_rateBoxes.append(c);
        grid->addWidget(c, 1 + i / 4, i % 4);
    }
    const int row = 2 + (int(setup.rates.size()) - 1) / 4;
    m_searchButton = makeButton(ids::Search, setup.idleCaption);
    connect(m_searchButton, &QPushButton::clicked, this, &DevicePanel::toggleSearch);
    m_status = new QLabel(tr("搜索结果"), box);
    m_status->setObjectName(idText(ids::Status));
    m_status->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(tr("搜索到的参数为:波特率115200地址255")));
    m_searchProgress = new QProgressBar(box);
    m_searchProgress->setObjectName(QStringLiteral("searchProgress"));
    m_searchProgress->setRange(0, 1);
    m_searchProgress->setValue(0);
    m_searchProgress->setTextVisible(false);
    m_searchProgress->setMaximumHeight(m_searchProgress->fontMetrics().height());
    m_searchTimeLeft = new QLabel(box);
    m_searchTimeLeft->setObjectName(QStringLiteral("searchTimeLeft"));
    grid->addWidget(m_searchButton, row, 0, 1, 2);
    grid->addWidget(m_searchTimeLeft, row, 2, 1, 2);
    grid->addWidget(m_status, row + 1, 0, 1, 4);
    grid->addWidget(m_searchProgress, row + 2, 0, 1, 4);
    return box;
}

QGroupBox *DevicePanel::makeSetGroup(const QStringList &rates, const QString &newAddress, int newBaudIndex)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_newAddress = new QLineEdit(newAddress, box);
    m_newAddress->setObjectName(idText(m_ids.newAddress));
    m_setAddress = makeButton(m_ids.setAddress, tr("设置"));
    m_newBaud = new QComboBox(box);
    m_newBaud->setObjectName(idText(m_ids.newBaud));
    m_newBaud->addItems(rates);
    m_newBaud->setCurrentIndex(newBaudIndex);
    m_setBaud = makeButton(m_ids.setBaud, tr("设置"));
    grid->addWidget(label(tr("地址："), box), 0, 0);
    grid->addWidget(m_newAddress, 0, 1);
    grid->addWidget(m_setAddress, 0, 2);
    grid->addWidget(label(tr("波特率："), box), 1, 0);
    grid->addWidget(m_newBaud, 1, 1);
    grid->addWidget(m_setBaud, 1, 2);
    addOperationButton(m_setAddress);
    addOperationButton(m_setBaud);
    return box;
}

QGroupBox *DevicePanel::makePollGroup(const QString &period, QPushButton *extraButton, QPushButton *pollButton)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_period = new QLineEdit(period, box);
    m_period->setObjectName(idText(m_ids.period));
    m_good = new QLabel(QStringLiteral("0"), box);
    m_good->setObjectName(idText(m_ids.good));
    m_failed = new QLabel(QStringLiteral("0"), box);
    m_failed->setObjectName(idText(m_ids.failed));
    for (QLabel *l : {m_good, m_failed}) {
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->addWidget(label(tr("采集周期："), box), 0, 0);
    grid->addWidget(m_period, 0, 1);
    grid->addWidget(label(tr("ms"), box), 0, 2);
    grid->addWidget(label(tr("成功："), box), 1, 0);
    grid->addWidget(m_good, 1, 1);
    grid->addWidget(label(tr("次"), box), 1, 2);
    grid->addWidget(label(tr("失败："), box), 2, 0);
    grid->addWidget(m_failed, 2, 1);
    grid->addWidget(label(tr("次"), box), 2, 2);
    m_lineState = new QLabel(box);
    m_lineState->setObjectName(QStringLiteral("lineState"));
    m_lineState->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    m_lineState->setVisible(false);
    grid->addWidget(m_lineState, 3, 0, 1, 3);
    int row = 4;
    m_trendButton = new QPushButton(tr("趋势"), box);
    m_trendButton->setObjectName(QStringLiteral("trend"));
    m_trendButton->setAutoDefault(false);
    connect(m_trendButton, &QPushButton::clicked, this, &DevicePanel::showTrend);
    for (QPushButton *b : {extraButton, m_trendButton, pollButton}) {
        if (b) {
            b->setParent(box);
            grid->addWidget(b, row++, 0, 1, 3);
        }
    }
    return box;
}

void DevicePanel::addOperationButton(QPushButton *button)
{
    m_operationButtons.append(button);
    updateButtons();
}

void DevicePanel::allowButton(QPushButton *button, bool allowed)
{
    m_ruledOut.removeAll(button);
    if (!allowed)
        m_ruledOut.append(button);
    updateButtons();
}

// ---- state ------------------------------------------------------------------------------

void DevicePanel::setState(State s)
{
    m_state = s;
    updateButtons();
}

void DevicePanel::updateButtons()
{
    QList<QPushButton *> all = m_operationButtons;
    if (m_searchButton)
        all.append(m_searchButton);
    for (QPushButton *b : all) {
        bool on = m_state == State::Idle;
        if (m_state == State::Polling)
            on = b == m_poll.button;
        if (m_state == State::Searching)
            on = b == m_searchButton;
        if (m_state == State::Job)
            on = b == m_jobButton;
        b->setEnabled(on && !m_ruledOut.contains(b));
    }
}

// ---- one-shot operations -------------------------------------------------------------------

namespace {
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The failure of a job that found no port: never opened, or gone since.
OpResult noPort(const LineAccess &access) { return access.gone() ? portGoneFailure() : portFailure(); }
}  // namespace

void DevicePanel::runOperation(Operation op, std::function<void(const OpResult &)> done, int baudOverride)
{
    if (m_state != State::Idle)
        return;
    setState(State::Busy);
    const int baud = baudOverride > 0 ? baudOverride : baudRate();
    m_line.run<OpResult>(
        portName(),
        [op = std::move(op), baud](LineAccess &access) {
            ComPort *port = access.port(baud);
            return port ? op(*port) : noPort(access);
        },
        [this, done = std::move(done)](OpResult r) {
            setState(State::Idle);
            r.message = messageFor(r);
            if (done)
                done(r);
            else if (!r.message.isEmpty())
                showMessage(this, r.message);
        });
}

void DevicePanel::runAndShow(Operation op, std::function<void(const OpResult &)> onGood, int baudOverride)
{
    runOperation(
        std::move(op),
        [this, onGood = std::move(onGood)](const OpResult &r) {
            if (r.ok() && onGood)
                onGood(r);
            if (!r.message.isEmpty())
                showMessage(this, r.message);
        },
        baudOverride);
}

// ---- continuous reading ------------------------------------------------------------------

void DevicePanel::setupPolling(const PollSetup &setup)
{
    m_poll = setup;
    connect(setup.button, &QPushButton::clicked, this, &DevicePanel::togglePolling);
    addOperationButton(setup.button);
}

void DevicePanel::togglePolling()
{
    if (m_state == State::Polling) {
        stopPolling();
        return;
    }
    if (m_state != State::Idle)
        return;
    setState(State::Busy);
    m_pollPort = portName();
    m_pollBaud = baudRate();
    const QString refusal = m_poll.refusal ? m_poll.refusal() : QString();
    // The hold keeps the port open from the start to the stop of the reading.
    m_pollClaim = LineClient::claim(m_pollPort);
    const int baud = m_pollBaud;
    const Operation first = m_poll.makeFirstRead ? m_poll.makeFirstRead() : Operation{};
    m_line.run<OpResult>(
        m_pollPort,
        [baud, refusal, first](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return portFailure();
            if (!refusal.isEmpty())
                return OpResult::refused(refusal);
            return first ? first(*port) : OpResult::good();
        },
        [this](OpResult r) {
            if (!r.ok()) {
                m_pollClaim.reset();
                setState(State::Idle);
                const bool ownText = r.status == Status::PortError && !m_poll.portMessage.isEmpty();
                showMessage(this, ownText ? m_poll.portMessage : messageFor(r));
                return;
            }
            ++m_pollRun;
            m_pollInFlight = false;
            m_goodCount = m_failedCount = 0;
            m_good->setText(QStringLiteral("0"));
            m_failed->setText(QStringLiteral("0"));
            m_poll.button->setText(m_poll.runningCaption);
            m_trend.addBreak();
            setState(State::Polling);
            // An empty or non-numeric period reads as 0: the shortest interval.
            m_pollPeriodMs = int(std::clamp<long long>(decimalValue(m_period->text()), 0, 24LL * 3600 * 1000));
            m_pollStartedNs = nowNs();
            m_timer->start(m_pollPeriodMs);
            if (m_poll.onFirstRead)
                m_poll.onFirstRead(r);
            if (m_poll.onStart)
                m_poll.onStart();
        });
}

void DevicePanel::stopPolling()
{
    if (m_state != State::Polling)
        return;
    m_timer->stop();
    ++m_pollRun;
    m_pollInFlight = false;
    m_poll.button->setText(m_poll.idleCaption);
    showLineState(false);
    m_pollClaim.reset();
    setState(State::Idle);
}

bool DevicePanel::runBesidePolling(Operation op, std::function<void(const OpResult &)> done)
{
    if (m_state != State::Polling)
        return false;
    const int baud = m_pollBaud;
    m_line.run<OpResult>(
        m_pollPort,
        [op = std::move(op), baud](LineAccess &access) {
            ComPort *port = access.port(baud);
            return port ? op(*port) : noPort(access);
        },
        [this, done = std::move(done)](OpResult r) {
            r.message = messageFor(r);
            if (done)
                done(r);
        });
    return true;
}

void DevicePanel::armPollTimer(int atLeastMs)
{
    // The next tick keeps the period from the start of the last one, but never fires
    // while a read is on the line: it is armed only once that read has returned.
    const qint64 waitMs = std::max<qint64>(atLeastMs, m_pollPeriodMs - (nowNs() - m_pollStartedNs) / 1000000);
    if (waitMs <= 0)
        pollTick();
    else
        m_timer->start(int(waitMs));
}

void DevicePanel::pollTick()
{
    if (m_pollInFlight || m_state != State::Polling)
        return;
    m_pollInFlight = true;
    m_pollStartedNs = nowNs();
    const int run = m_pollRun;
    const int baud = m_pollBaud;
    auto tick = m_poll.makeTick();
    m_line.run<OpResult>(
        m_pollPort,
        [tick, baud](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return noPort(access);
            OpResult r = tick(*port);
            if (!r.ok() && !port->isUsable())
                return portGoneFailure();
            return r;
        },
        [this, run](OpResult r) {
            if (run != m_pollRun)
                return;
            m_pollInFlight = false;
            const bool gone = r.status == Status::PortError || r.message == portGoneMessage();
            // The next read goes out before this one is shown, so the line does not wait
            // for the window. A gone port fails at once: no faster than a few a second.
            armPollTimer(gone ? 200 : 0);
            showLineState(gone);
            if (r.ok()) {
                m_good->setText(QString::asprintf("%d", ++m_goodCount));
                setValuesStale(false);
                if (m_poll.onGood)
                    m_poll.onGood(r);
                recordTrend();
            } else {
                m_failed->setText(QString::asprintf("%d", ++m_failedCount));
                setValuesStale(true);
                if (m_poll.onFailed)
                    m_poll.onFailed(r);
            }
        });
}

void DevicePanel::showLineState(bool gone)
{
    if (!m_lineState)
        return;
    m_lineState->setText(gone ? portGoneMessage() : QString());
    m_lineState->setVisible(gone);
}

// ---- trend ------------------------------------------------------------------------------------

void DevicePanel::recordTrend()
{
    QList<TrendData::Reading> readings;
    for (QWidget *f : m_trendFields)
        readings += fieldReadings(f);
    if (readings.isEmpty())
        return;
    m_trend.add(QDateTime::currentMSecsSinceEpoch(), readings);
    if (m_trendDlg)
        m_trendDlg->refresh();
}

TrendDlg *DevicePanel::showTrend()
{
    if (!m_trendDlg) {
        m_trendDlg = new TrendDlg(this, windowTitle(), &m_trend);
        m_trendDlg->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_trendDlg->show();
    m_trendDlg->raise();
    m_trendDlg->activateWindow();
    return m_trendDlg;
}

// ---- remembered settings ----------------------------------------------------------------------

QString DevicePanel::settingsKey() const
{
    // One class per model: its name without the namespace, the leading C and "Dlg".
    QString name = QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
    if (name.startsWith(u'C') && name.size() > 1 && name[1].isUpper())
        name.remove(0, 1);
    if (name.endsWith(QStringLiteral("Dlg")))
        name.chop(3);
    return QStringLiteral("panel.") + name;
}

void DevicePanel::saveSettings() const
{
    if (!m_port && !m_baud && !m_address && !m_period)
        return;
    SettingsGroup s(settingsKey());
    if (m_port)
        s->setValue(QStringLiteral("port"), portName());
    if (m_baud)
        s->setValue(QStringLiteral("rate"), m_baud->currentText());
    if (m_address)
        s->setValue(QStringLiteral("address"), m_address->text());
    if (m_period)
        s->setValue(QStringLiteral("period"), m_period->text());
}

void DevicePanel::restoreSettings()
{
    SettingsGroup s(settingsKey());
    const QString port = s->value(QStringLiteral("port")).toString();
    if (m_port && !port.isEmpty()) {
        // A port that has gone since (an adapter unplugged) leaves the first one chosen.
        const int i = m_port->findData(port);
        if (i >= 0)
            m_port->setCurrentIndex(i);
        else if (isTcpPortName(port) || QFileInfo::exists(port))
            m_port->setEditText(port);
    }
    if (m_baud && s->contains(QStringLiteral("rate")))
        selectBaud(m_baud, s->value(QStringLiteral("rate")).toInt());
    if (m_address && s->contains(QStringLiteral("address")))
        m_address->setText(s->value(QStringLiteral("address")).toString());
    if (m_period && s->contains(QStringLiteral("period")))
        m_period->setText(s->value(QStringLiteral("period")).toString());
}

void DevicePanel::showEvent(QShowEvent *event)
{
    if (!m_shownOnce) {
        // The form is complete by now: fill in what was used last, and give every list
        // and table its export.
        m_shownOnce = true;
        restoreSettings();
        installCsvExports(this);
    }
    QDialog::showEvent(event);
}

// ---- long jobs ------------------------------------------------------------------------------

void DevicePanel::startJob(QPushButton *button, LineJob::Setup setup)
{
    if (m_state != State::Idle)
        return;
    if (!m_job)
        m_job = new LineJob(this);
    m_jobButton = button;
    setState(State::Job);
    m_job->start(std::move(setup));
}

void DevicePanel::endJob()
{
    if (m_job)
        m_job->stop();
    if (m_state == State::Job)
        setState(State::Idle);
}

// ---- search -------------------------------------------------------------------------------

void DevicePanel::toggleSearch()
{
    if (m_searchButton->text() != m_search.idleCaption) {
        // Stop: the buttons come back at once; the probe on the line reports the stop.
        m_searchButton->setText(m_search.idleCaption);
        m_searchStopAsked = true;
        setState(State::Idle);
        return;
    }
    if (m_state != State::Idle)
        return;
    QList<int> rates;
    for (int i = 0; i < m_rateBoxes.size(); ++i)
        if (m_rateBoxes[i]->isChecked())
            rates.append(m_search.rates[i]);
    if (rates.size() > 1 && isTcpPortName(portName())) {
        // Behind a device server the rate is set on the server: only addresses can be searched.
        showMessage(this, tr("网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址"));
        return;
    }
    m_searchOrder = std::make_unique<SearchOrder>(rates);
    m_searchPort = portName();
    m_searchStopAsked = false;
    m_searchStartedNs = nowNs();
    ++m_searchSerial;
    setState(State::Searching);
    m_searchButton->setText(tr("停止搜索"));
    m_searchClaim = LineClient::claim(m_searchPort);
    showSearchProgress();
    nextProbe();
}

void DevicePanel::nextProbe()
{
    const int serial = m_searchSerial;
    if (m_searchOrder->atEnd()) {
        handleSearchStep(serial, {SearchStep::NotFound, 0, -1});
        return;
    }
    const auto [baud, address] = m_searchOrder->next();
    const SearchProbe probe = m_search.probe;
    // One probe (and its confirmation) per job, so that other windows' exchanges on the
    // same line go out between them.
    m_line.run<SearchStep>(
        m_searchPort,
        [probe, baud, address](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return SearchStep{SearchStep::PortError, baud, address};
            const bool hit = probeConfirmed(*port, probe, address);
            return SearchStep{hit ? SearchStep::Found : SearchStep::Progress, baud, address};
        },
        [this, serial](SearchStep step) {
            if (serial != m_searchSerial)
                return;
            if (m_searchStopAsked)
                step.kind = SearchStep::Stopped;
            handleSearchStep(serial, step);
            if (step.kind == SearchStep::Progress)
                nextProbe();
        });
}

void DevicePanel::showSearchProgress()
{
    if (!m_searchProgress || !m_searchOrder)
        return;
    const int total = std::max(1, m_searchOrder->total());
    const int done = m_searchOrder->done();
    m_searchProgress->setRange(0, total);
    m_searchProgress->setValue(done);
    QString left;
    if (done > 0 && m_state == State::Searching) {
        const qint64 perProbeNs = (nowNs() - m_searchStartedNs) / done;
        const qint64 secs = perProbeNs * (total - done) / 1000000000;
        left = QString::asprintf(tr("剩余约%d分%02d秒").toUtf8().constData(), int(secs / 60), int(secs % 60));
    }
    m_searchTimeLeft->setText(left);
}

void DevicePanel::handleSearchStep(int search, const SearchStep &step)
{
    if (search != m_searchSerial)
        return;
    // A "%d ... %d" text with the step's rate and address.
    const auto withStep = [&step](const QString &format) {
        return QString::asprintf(format.toUtf8().constData(), step.baud, step.address);
    };
    switch (step.kind) {
    case SearchStep::Stopped:
        if (step.address >= 0)
            setStatus(withStep(m_search.progressFormat));
        setStatus(tr("已经停止搜索参数"));
        finishSearch();
        break;
    case SearchStep::Progress:
        setStatus(withStep(m_search.progressFormat));
        showSearchProgress();
        break;
    case SearchStep::NotFound:
        showSearchProgress();
        showMessage(this, tr("未搜索到参数,请检查接线!!!"));
        setStatus(m_search.notFoundStatus);
        finishSearch();
        break;
    case SearchStep::Found:
        showSearchProgress();
        setStatus(withStep(m_search.foundFormat));
        showMessage(this, withStep(tr("产品参数为：波特率%d地址%d")));
        if (m_address)
            m_address->setText(QString::asprintf("%d", step.address));
        selectBaud(m_baud, step.baud);
        finishSearch();
        onSearchFound(step.baud, step.address);
        break;
    case SearchStep::PortError:
        showMessage(this, portMessage());
        finishSearch();
        break;
    }
}

void DevicePanel::finishSearch()
{
    ++m_searchSerial;  // nothing more of this search is handled
    m_searchClaim.reset();
    if (m_searchTimeLeft)
        m_searchTimeLeft->clear();
    m_searchButton->setText(m_search.idleCaption);
    if (m_state == State::Searching)
        setState(State::Idle);
}

// ---- closing --------------------------------------------------------------------------------

void DevicePanel::shutDown()
{
    if (m_shownOnce)
        saveSettings();
    if (m_trendDlg)
        m_trendDlg->close();
    stopPolling();
    endJob();
    if (m_searchButton && m_searchButton->text() != m_search.idleCaption)
        finishSearch();
    m_searchClaim.reset();
}

void DevicePanel::closeEvent(QCloseEvent *event)
{
    // Not QDialog's handling: it would call reject(), which comes back here.
    shutDown();
    event->accept();
}

void DevicePanel::reject()
{
    close();
}

void DevicePanel::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field neither closes the panel nor presses a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vlm
