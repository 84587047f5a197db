#include "panels/linejob.h"

#include <chrono>
#include <thread>

namespace vlm {

namespace {
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's timer wakes this much before a step is due; the line waits out the rest,
// so that a pause is kept to the millisecond without holding the line for all of it.
constexpr qint64 kEarlyNs = 5'000'000;

struct StepResult
{
    OpResult result;
    qint64 endNs = 0;
};
}  // namespace

LineJob::LineJob(QObject *owner) : QObject(owner), m_client(this)
{
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &LineJob::post);
}

LineJob::~LineJob() { stop(); }

void LineJob::start(Setup setup)
{
    stop();
    m_setup = std::move(setup);
    m_running = true;
    m_index = 0;
    m_lastEndNs = nowNs();
    ++m_serial;
    m_claim = LineClient::claim(m_setup.portName);
    schedule(m_setup.first);
}

void LineJob::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_serial;
    m_pause.stop();
    m_claim.reset();
}

void LineJob::schedule(JobStep step)
{
    m_pending = std::move(step);
    // The pause counts from the end of the step before on the line, not from when its
    // result reached this thread.
    m_dueNs = m_lastEndNs + qint64(std::max(0, m_pending.pauseMs)) * 1'000'000;
    const qint64 wakeNs = m_dueNs - kEarlyNs - nowNs();
    if (wakeNs > 0)
        m_pause.start(int(wakeNs / 1'000'000));
    else
        post();
}

void LineJob::post()
{
    const int serial = m_serial;
    const int index = m_index;
    const int baud = m_setup.baud;
    const qint64 dueNs = m_dueNs;
    auto run = m_pending.run;
    m_client.run<StepResult>(
        m_setup.portName,
        [run, baud, dueNs](LineAccess &access) {
            const qint64 waitNs = dueNs - nowNs();
            if (waitNs > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
            StepResult s;
            if (ComPort *port = access.port(baud)) {
                s.result = run ? run(*port) : OpResult::failed();
                if (!s.result.ok() && !port->isUsable())
                    s.result = portGoneFailure();
            } else {
                s.result = access.gone() ? portGoneFailure() : portFailure();
            }
            s.endNs = nowNs();
            return s;
        },
        [this, serial, index](StepResult s) {
            if (serial != m_serial)
                return;
            m_lastEndNs = s.endNs;
            std::optional<JobStep> next = m_setup.next ? m_setup.next(index, s.result) : std::nullopt;
            if (serial != m_serial)  // the handler stopped the job
                return;
            if (!next) {
                finish();
                return;
            }
            ++m_index;
            schedule(std::move(*next));
        });
}

void LineJob::finish()
{
    m_running = false;
    ++m_serial;
    m_claim.reset();
    if (m_setup.finished)
        m_setup.finished();
}

}  // namespace vlm
