/*
 * Searches for a device's rate and address by sending one probe per line job, in the order a
 * SearchOrder gives over the ticked rates. toggle checks the choice, claims the line and starts
 * the chain. Each job's result goes to handle, and a Progress step calls nextProbe again until a
 * hit, the end of the order, a port error or a stop. m_serial ties each result to the search that
 * sent it: finish bumps it, so a step still on the line afterwards is dropped. A hit goes into the
 * link fields and then to the `found` callback.
 */
#include "panels/panelsearch.h"

#include "link/comport.h"
#include "panels/devicepanel.h"
#include "panels/panelpolling.h"
#include "widgets/prompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace vlm {

PanelSearch::PanelSearch(PanelCore &core, std::function<void(int, int)> found)
    : m_core(core), m_found(std::move(found))
{
}

void PanelSearch::attach(const SearchSetup &setup, const Fields &fields)
{
    m_setup = setup;
    m_fields = fields;
}

// The button's caption serves as the running flag: any text other than the idle caption means a
// search is on.
bool PanelSearch::isRunning() const { return m_fields.button && m_fields.button->text() != m_setup.idleCaption; }

void PanelSearch::setStatus(const QString &text)
{
    if (m_fields.status)
        m_fields.status->setText(text);
}

void PanelSearch::toggle()
{
    if (isRunning()) {
        // Stop: the buttons come back at once; the probe on the line reports the stop.
        m_fields.button->setText(m_setup.idleCaption);
        // The probe in flight is not cancelled; its result is turned into Stopped when it returns.
        m_stopAsked = true;
        // m_serial is left unchanged, so that probe's result still arrives and runs finish.
        m_core.buttons.set(PanelButtons::State::Idle);
        return;
    }
    if (!m_core.buttons.idle())
        return;
    QList<int> rates;
    // Box i and setup rate i share an index.
    for (int i = 0; i < m_fields.rateBoxes.size(); ++i)
        if (m_fields.rateBoxes[i]->isChecked())
            rates.append(m_setup.rates[i]);
    const QString port = m_core.link.portName();
    if (rates.size() > 1 && isTcpPortName(port)) {
        // Behind a device server the rate is set on the server: only addresses can be searched.
        showMessage(m_core.window, DevicePanel::tr("网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址"));
        return;
    }
    m_order = std::make_unique<SearchOrder>(rates);
    m_port = port;
    m_stopAsked = false;
    m_startedNs = panelNowNs();
    // Steps of any earlier search are ignored from here on.
    ++m_serial;
    m_core.buttons.set(PanelButtons::State::Searching, m_fields.button);
    m_fields.button->setText(DevicePanel::tr("停止搜索"));
    // The port is held from the first probe until finish.
    m_claim = LineClient::claim(m_port);
    showProgress();
    nextProbe();
}

void PanelSearch::nextProbe()
{
    const int serial = m_serial;
    if (m_order->atEnd()) {
        // An address of -1 marks that no address was probed.
        handle(serial, {SearchStep::NotFound, 0, -1});
        return;
    }
    const auto [baud, address] = m_order->next();
    const SearchProbe probe = m_setup.probe;
    // One probe (and its confirmation) per job, so that other windows' exchanges on the
    // same line go out between them.
    m_core.line.run<SearchStep>(
        m_port,
        [probe, baud, address](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return SearchStep{SearchStep::PortError, baud, address};
            const bool hit = probeConfirmed(*port, probe, address);
            // A miss reports Progress, which makes the callback send the next probe.
            return SearchStep{hit ? SearchStep::Found : SearchStep::Progress, baud, address};
        },
        [this, serial](SearchStep step) {
            if (serial != m_serial)
                return;
            // A stop overrides the probe's own result, even a hit, so a stopped search never fills
            // the fields.
            if (m_stopAsked)
                step.kind = SearchStep::Stopped;
            handle(serial, step);
            if (step.kind == SearchStep::Progress)
                nextProbe();
        });
}

void PanelSearch::showProgress()
{
    if (!m_fields.progress || !m_order)
        return;
    // At least 1, so the bar has a range even for an empty order.
    const int total = std::max(1, m_order->total());
    const int done = m_order->done();
    m_fields.progress->setRange(0, total);
    m_fields.progress->setValue(done);
    QString left;
    // The time is estimated only while searching; otherwise the text is emptied.
    if (done > 0 && m_core.buttons.state() == PanelButtons::State::Searching) {
        // 20 probes done in 40 s is 2 s each; with 70 left that is 140 s, shown as 2 minutes and
        // 20 seconds.
        const qint64 perProbeNs = (panelNowNs() - m_startedNs) / done;
        const qint64 secs = perProbeNs * (total - done) / 1000000000;
        left = QString::asprintf(DevicePanel::tr("剩余约%d分%02d秒").toUtf8().constData(), int(secs / 60),
                                 int(secs % 60));
    }
    if (m_fields.timeLeft)
        m_fields.timeLeft->setText(left);
}

void PanelSearch::handle(int search, const SearchStep &step)
{
    if (search != m_serial)
        return;
    // A "%d ... %d" text with the step's rate and address.
    const auto withStep = [&step](const QString &format) {
        // The format takes the rate first, then the address.
        return QString::asprintf(format.toUtf8().constData(), step.baud, step.address);
    };
    switch (step.kind) {
    case SearchStep::Stopped:
        if (step.address >= 0)
            setStatus(withStep(m_setup.progressFormat));
        setStatus(DevicePanel::tr("已经停止搜索参数"));
        finish();
        break;
    case SearchStep::Progress:
        setStatus(withStep(m_setup.progressFormat));
        showProgress();
        break;
    case SearchStep::NotFound:
        showEnded();
        showMessage(m_core.window, DevicePanel::tr("未搜索到参数,请检查接线!!!"));
        setStatus(m_setup.notFoundStatus);
        finish();
        break;
    case SearchStep::Found:
        // Ended, though probes were left: the bar full and no time left, also while the
        // message is up.
        showEnded();
        setStatus(withStep(m_setup.foundFormat));
        showMessage(m_core.window, withStep(DevicePanel::tr("产品参数为：波特率%d地址%d")));
        // The hit goes into the link fields before finish and before m_found runs.
        m_core.link.showFound(step.baud, step.address);
        finish();
        // This runs after finish, so the search has already let go of the line.
        if (m_found)
            m_found(step.baud, step.address);
        break;
    case SearchStep::PortError:
        showMessage(m_core.window, portMessage());
        finish();
        break;
    }
}

void PanelSearch::showEnded()
{
    if (m_fields.progress) {
        m_fields.progress->setRange(0, 1);
        m_fields.progress->setValue(1);
    }
    if (m_fields.timeLeft)
        m_fields.timeLeft->clear();
}

void PanelSearch::finish()
{
    ++m_serial;  // nothing more of this search is handled
    // Releases the line for other users.
    m_claim.reset();
    if (m_fields.timeLeft)
        m_fields.timeLeft->clear();
    if (m_fields.button)
        m_fields.button->setText(m_setup.idleCaption);
    // Only a panel still in the Searching state is set back; after a stop from toggle it is
    // already Idle.
    if (m_core.buttons.state() == PanelButtons::State::Searching)
        m_core.buttons.set(PanelButtons::State::Idle);
}

void PanelSearch::shutDown()
{
    if (isRunning())
        finish();
    // A search stopped by toggle has its idle caption but may still hold the claim until its probe
    // returns, so the claim is released here too.
    m_claim.reset();
}

}  // namespace vlm
