/*
 * Runs the panel's one-shot line operations and its long line jobs, and gates both on the shared
 * button state in PanelCore. run marks the buttons Busy and sends the operation through m_core.run
 * on the link's port. When it returns, run sets the buttons to Idle, fills in the message, and
 * hands the result to a callback or shows it. start and end bracket a LineJob that is created on
 * first use, and while it runs the buttons stay in the Job state tied to one button.
 */
#include "panels/paneljobs.h"

#include "widgets/prompt.h"

#include <QWidget>

namespace vlm {

void PanelJobs::run(Operation op, std::function<void(const OpResult &)> done, int baudOverride)
{
    if (!m_core.buttons.idle())
        return;
    m_core.buttons.set(PanelButtons::State::Busy);
    // A baudOverride of 0 or less means the rate field's value; passing 9600 uses 9600 whatever
    // the field says.
    const int baud = baudOverride > 0 ? baudOverride : m_core.link.baudRate();
    m_core.run(m_core.link.portName(), baud, std::move(op), [this, done = std::move(done)](OpResult r) {
        m_core.buttons.set(PanelButtons::State::Idle);
        // The message is filled in before `done` runs, so the callback gets the final text.
        r.message = m_core.messageFor(r);
        if (done)
            done(r);
        else if (!r.message.isEmpty())
            showMessage(m_core.window, r.message);
    });
}

void PanelJobs::runAndShow(Operation op, std::function<void(const OpResult &)> onGood, int baudOverride)
{
    run(
        std::move(op),
        [this, onGood = std::move(onGood)](const OpResult &r) {
            // Here the message is shown whether the result was good or not, after onGood has run.
            if (r.ok() && onGood)
                onGood(r);
            if (!r.message.isEmpty())
                showMessage(m_core.window, r.message);
        },
        baudOverride);
}

void PanelJobs::start(QPushButton *button, LineJob::Setup setup)
{
    if (!m_core.buttons.idle())
        return;
    // Created once, with the window as owner, and reused by later jobs.
    if (!m_job)
        m_job = new LineJob(m_core.window);
    m_core.buttons.set(PanelButtons::State::Job, button);
    m_job->start(std::move(setup));
}

void PanelJobs::end()
{
    if (m_job)
        m_job->stop();
    // Only a panel still in the Job state is set back, so the buttons are left alone if their
    // state changed meanwhile.
    if (inJob())
        m_core.buttons.set(PanelButtons::State::Idle);
}

}  // namespace vlm
