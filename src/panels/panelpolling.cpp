/*
 * Drives continuous reading on a line that stays claimed from start to stop. toggle opens the port
 * through a first line job that checks the refusal and runs the optional first read. Only a good
 * result leads to start, which resets the counts, switches the buttons to Polling and arms the
 * single-shot timer. Each tick sends one read and, when it returns, arms the next tick before it
 * updates the counts, the stale marks and the trend through PanelValues. m_run is bumped on start
 * and on stop, so results of an ended run are dropped, and m_inFlight keeps reads from
 * overlapping.
 */
#include "panels/panelpolling.h"

#include "panels/panelvalues.h"
#include "widgets/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>

namespace vlm {

qint64 panelNowNs()
{
    // The steady clock is used so that changes to the wall clock do not disturb the period
    // arithmetic.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PanelPolling::PanelPolling(PanelCore &core, PanelValues &values) : m_core(core), m_values(values)
{
    // Single-shot: arm() starts each tick only after the previous read has returned, so the timer
    // never repeats on its own.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void PanelPolling::setup(const PollSetup &setup)
{
    m_poll = setup;
    QObject::connect(setup.button, &QPushButton::clicked, m_core.window, [this] { toggle(); });
    m_core.buttons.add(setup.button);
}

void PanelPolling::toggle()
{
    if (isPolling()) {
        stop();
        return;
    }
    if (!m_core.buttons.idle())
        return;
    m_core.buttons.set(PanelButtons::State::Busy);
    m_port = m_core.link.portName();
    m_baud = m_core.link.baudRate();
    // Read now, but a refusal is reported only after the job below has opened the port.
    const QString refusal = m_poll.refusal ? m_poll.refusal() : QString();
    // The hold keeps the port open from the start to the stop of the reading.
    m_claim = LineClient::claim(m_port);
    // Copied into locals so the worker lambda captures values and not this.
    const int baud = m_baud;
    const Operation first = m_poll.makeFirstRead ? m_poll.makeFirstRead() : Operation{};
    m_core.line.run<OpResult>(
        m_port,
        [baud, refusal, first](LineAccess &access) {
            ComPort *port = access.port(baud);
            if (!port)
                return portFailure();
            if (!refusal.isEmpty())
                return OpResult::refused(refusal);
            // With no first read, the start is good at once.
            return first ? first(*port) : OpResult::good();
        },
        [this](OpResult r) {
            if (!r.ok()) {
                m_claim.reset();
                m_core.buttons.set(PanelButtons::State::Idle);
                // A port error shows the setup's own text if it has one; any other failure shows
                // the core's message.
                const bool ownText = r.status == Status::PortError && !m_poll.portMessage.isEmpty();
                showMessage(m_core.window, ownText ? m_poll.portMessage : m_core.messageFor(r));
                return;
            }
            start(r);
        });
}

void PanelPolling::start(const OpResult &first)
{
    // A new run number: a result from the previous run now fails the check in tick's callback.
    ++m_run;
    m_inFlight = false;
    m_goodCount = m_failedCount = 0;
    m_fields.good->setText(QStringLiteral("0"));
    m_fields.failed->setText(QStringLiteral("0"));
    m_poll.button->setText(m_poll.runningCaption);
    m_values.addBreak();
    m_core.buttons.set(PanelButtons::State::Polling, m_poll.button);
    // An empty or non-numeric period reads as 0: the shortest interval.
    m_periodMs = int(std::clamp<long long>(decimalValue(m_fields.period->text()), 0, 24LL * 3600 * 1000));
    m_startedNs = panelNowNs();
    // The first tick comes one period after the start.
    m_timer.start(m_periodMs);
    if (m_poll.onFirstRead)
        m_poll.onFirstRead(first);
    if (m_poll.onStart)
        m_poll.onStart();
}

void PanelPolling::stop()
{
    if (!isPolling())
        return;
    m_timer.stop();
    // Bumped so that a read still on the line when polling stops is ignored on its return.
    ++m_run;
    m_inFlight = false;
    m_poll.button->setText(m_poll.idleCaption);
    showLineState(false);
    m_claim.reset();
    m_core.buttons.set(PanelButtons::State::Idle);
}

bool PanelPolling::runBeside(Operation op, std::function<void(const OpResult &)> done)
{
    if (!isPolling())
        return false;
    // Uses the port and rate captured at the start, not the current fields, so the exchange goes
    // to the line that polling holds.
    m_core.run(m_port, m_baud, std::move(op), [this, done = std::move(done)](OpResult r) {
        r.message = m_core.messageFor(r);
        if (done)
            done(r);
    });
    return true;
}

void PanelPolling::arm(int atLeastMs)
{
    // The next tick keeps the period from the start of the last one, but never fires
    // while a read is on the line: it is armed only once that read has returned.
    const qint64 waitMs = std::max<qint64>(atLeastMs, m_periodMs - (panelNowNs() - m_startedNs) / 1000000);
    // A wait of 0 or less ticks directly, without a pass through the event loop.
    if (waitMs <= 0)
        tick();
    else
        m_timer.start(int(waitMs));
}

void PanelPolling::tick()
{
    // Guards against the timer firing while a read is out, or after a stop.
    if (m_inFlight || !isPolling())
        return;
    m_inFlight = true;
    // The period is measured from when this read goes out.
    m_startedNs = panelNowNs();
    const int run = m_run;
    m_core.run(
        m_port, m_baud, m_poll.makeTick(),
        [this, run](OpResult r) {
            // A result from a stopped or restarted run changes nothing, not even m_inFlight.
            if (run != m_run)
                return;
            m_inFlight = false;
            // The port counts as gone by either its status or its message text.
            const bool gone = r.status == Status::PortError || r.message == portGoneMessage();
            // The next read goes out before this one is shown, so the line does not wait
            // for the window. A gone port fails at once: no faster than a few a second.
            arm(gone ? 200 : 0);
            showLineState(gone);
            if (r.ok()) {
                m_fields.good->setText(QString::asprintf("%d", ++m_goodCount));
                m_values.setStale(false);
                if (m_poll.onGood)
                    m_poll.onGood(r);
                // The sample is taken after onGood, so it holds the values onGood has just
                // written.
                m_values.record();
            } else {
                m_fields.failed->setText(QString::asprintf("%d", ++m_failedCount));
                m_values.setStale(true);
                if (m_poll.onFailed)
                    m_poll.onFailed(r);
            }
        },
        true);
}

void PanelPolling::showLineState(bool gone)
{
    // The line-state label is optional.
    if (!m_fields.lineState)
        return;
    m_fields.lineState->setText(gone ? portGoneMessage() : QString());
    m_fields.lineState->setVisible(gone);
}

}  // namespace vlm
