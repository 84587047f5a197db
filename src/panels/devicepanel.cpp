#include "panels/devicepanel.h"

#include "app/prompt.h"
#include "link/portlist.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

namespace vlm {

DevicePanel::DevicePanel(QWidget *owner, const QString &title)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint),
      m_worker(this)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DevicePanel::pollTick);
}

DevicePanel::~DevicePanel()
{
    abandonSearch();
}

// ---- fields ---------------------------------------------------------------------------

QString DevicePanel::portName() const
{
    if (!m_port)
        return {};
    const int i = m_port->currentIndex();
    const QString text = m_port->currentText().trimmed();
    if (i >= 0 && text == m_port->itemText(i))
        return m_port->itemData(i).toString();
    return text;
}

int DevicePanel::baudRate() const { return m_baud ? int(decimalValue(m_baud->currentText())) : 0; }

long long DevicePanel::addressValue() const { return m_address ? decimalValue(m_address->text()) : 0; }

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
    return b;
}

QGroupBox *DevicePanel::makeLinkGroup(const QStringList &rates, int baudIndex, const QString &address,
                                      bool withAddress)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_port = new QComboBox(box);
    m_port->setObjectName(idText(ids::Port));
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (const PortChoice &c : portChoices())
        m_port->addItem(c.label, c.path);
    m_port->setMinimumContentsLength(14);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (m_port->count() > 0)
        m_port->setCurrentIndex(0);
    m_baud = new QComboBox(box);
    m_baud->setObjectName(idText(ids::Baud));
    m_baud->addItems(rates);
    m_baud->setCurrentIndex(baudIndex);
    grid->addWidget(label(tr("串口号："), box), 0, 0);
    grid->addWidget(m_port, 0, 1);
    grid->addWidget(label(tr("波特率："), box), 1, 0);
    grid->addWidget(m_baud, 1, 1);
    if (withAddress) {
        m_address = new QLineEdit(address, box);
        m_address->setObjectName(idText(ids::Address));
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
    grid->addWidget(m_searchButton, row, 0, 1, 2);
    grid->addWidget(m_status, row + 1, 0, 1, 4);
    return box;
}

QGroupBox *DevicePanel::makeSetGroup(const QStringList &rates, const QString &newAddress, int newBaudIndex)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_newAddress = new QLineEdit(newAddress, box);
    m_newAddress->setObjectName(idText(ids::NewAddress));
    m_setAddress = makeButton(ids::SetAddress, tr("设置"));
    m_newBaud = new QComboBox(box);
    m_newBaud->setObjectName(idText(ids::NewBaud));
    m_newBaud->addItems(rates);
    m_newBaud->setCurrentIndex(newBaudIndex);
    m_setBaud = makeButton(ids::SetBaud, tr("设置"));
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
    m_period->setObjectName(idText(ids::Period));
    m_good = new QLabel(QStringLiteral("0"), box);
    m_good->setObjectName(idText(ids::Good));
    m_failed = new QLabel(QStringLiteral("0"), box);
    m_failed->setObjectName(idText(ids::Failed));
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
    int row = 3;
    for (QPushButton *b : {extraButton, pollButton}) {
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
        b->setEnabled(on);
    }
}

// ---- one-shot operations -------------------------------------------------------------------

void DevicePanel::runOperation(Operation op, std::function<void(const OpResult &)> done, int baudOverride)
{
    if (m_state != State::Idle)
        return;
    setState(State::Busy);
    const QString port = portName();
    const int baud = baudOverride > 0 ? baudOverride : baudRate();
    m_worker.run<OpResult>(
        [op = std::move(op), port, baud](LinkSession &session) {
            if (!session.open(port, baud))
                return portFailure();
            OpResult r = op(*session.port);
            session.close();
            return r;
        },
        [this, done = std::move(done)](OpResult r) {
            setState(State::Idle);
            if (done)
                done(r);
            else if (!r.message.isEmpty())
                showMessage(this, r.message);
        });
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
    const QString port = portName();
    const int baud = baudRate();
    const QString refusal = m_poll.refusal ? m_poll.refusal() : QString();
    m_worker.run<OpResult>(
        [port, baud, refusal](LinkSession &session) {
            session.close();
            if (!session.open(port, baud))
                return portFailure();
            if (!refusal.isEmpty()) {
                session.close();
                return OpResult::refused(refusal);
            }
            return OpResult::good();
        },
        [this](OpResult r) {
            if (!r.ok()) {
                setState(State::Idle);
                showMessage(this, r.message);
                return;
            }
            ++m_pollRun;
            m_pollInFlight = false;
            m_goodCount = m_failedCount = 0;
            m_good->setText(QStringLiteral("0"));
            m_failed->setText(QStringLiteral("0"));
            m_poll.button->setText(m_poll.runningCaption);
            setState(State::Polling);
            // An empty or non-numeric period reads as 0: the shortest interval.
            m_timer->start(int(std::clamp<long long>(decimalValue(m_period->text()), 0, 24LL * 3600 * 1000)));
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
    m_worker.closePort();
    setState(State::Idle);
}

void DevicePanel::pollTick()
{
    if (m_pollInFlight)
        return;  // the previous reading is still on the line
    m_pollInFlight = true;
    const int run = m_pollRun;
    auto tick = m_poll.makeTick();
    m_worker.run<OpResult>(
        [tick](LinkSession &session) {
            if (!session.isOpen())
                return OpResult::failed();
            return tick(*session.port);
        },
        [this, run](OpResult r) {
            if (run != m_pollRun)
                return;
            m_pollInFlight = false;
            if (r.ok()) {
                m_good->setText(QString::asprintf("%d", ++m_goodCount));
                if (m_poll.onGood)
                    m_poll.onGood(r);
            } else {
                m_failed->setText(QString::asprintf("%d", ++m_failedCount));
            }
        });
}

// ---- search -------------------------------------------------------------------------------

void DevicePanel::toggleSearch()
{
    if (m_searchButton->text() != m_search.idleCaption) {
        // Stop: the buttons come back at once; the search ends before its next probe.
        m_searchButton->setText(m_search.idleCaption);
        if (m_searchFlag)
            m_searchFlag->running = false;
        setState(State::Idle);
        return;
    }
    if (m_state != State::Idle)
        return;
    QList<int> rates;
    for (int i = 0; i < m_rateBoxes.size(); ++i)
        if (m_rateBoxes[i]->isChecked())
            rates.append(m_search.rates[i]);
    auto flag = std::make_shared<SearchFlag>();
    m_searchFlag = flag;
    const int serial = ++m_searchSerial;
    setState(State::Searching);
    m_searchButton->setText(tr("停止搜索"));
    auto gate = m_worker.gate();
    const QString port = portName();
    const SearchProbe probe = m_search.probe;
    m_worker.post([this, gate, flag, serial, port, rates, probe]() {
        runParamSearch(port, rates, probe, *flag, [this, gate, flag, serial](const SearchStep &step) {
            // Wait until the window has handled the step, unless it has gone away.
            auto handled = std::make_shared<QSemaphore>();
            if (!gate->deliver([this, serial, step, handled]() {
                    handleSearchStep(serial, step);
                    handled->release();
                }))
                return;
            while (!handled->tryAcquire(1, 20)) {
                if (flag->abandoned)
                    return;
            }
        });
    });
}

void DevicePanel::handleSearchStep(int search, const SearchStep &step)
{
    if (search != m_searchSerial)
        return;
    // A "%d ... %d" text with the step's rate and address.
    const auto withStep = [&step](const QString &format) {
        return QString::asprintf(format.toUtf8().constData(), step.baud, step.address);
    };
    // The last probe's line, or the stop when the user pressed the button meanwhile.
    const auto showProgress = [&]() {
        if (step.address >= 0)
            setStatus(withStep(m_search.progressFormat));
        if (m_searchButton->text() == m_search.idleCaption)
            setStatus(tr("已经停止搜索参数"));
    };
    switch (step.kind) {
    case SearchStep::Stopped:
        setStatus(tr("已经停止搜索参数"));
        break;
    case SearchStep::Progress:
        showProgress();
        break;
    case SearchStep::NotFound:
        showProgress();
        showMessage(this, tr("未搜索到参数,请检查接线!!!"));
        setStatus(m_search.notFoundStatus);
        finishSearch();
        break;
    case SearchStep::Found:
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
    m_searchButton->setText(m_search.idleCaption);
    if (m_state == State::Searching)
        setState(State::Idle);
}

// ---- closing --------------------------------------------------------------------------------

void DevicePanel::abandonSearch()
{
    if (m_searchFlag) {
        m_searchFlag->running = false;
        m_searchFlag->abandoned = true;
    }
}

void DevicePanel::shutDown()
{
    stopPolling();
    abandonSearch();
    m_worker.closePort();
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
