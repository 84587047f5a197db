#pragma once
#include "panels/linejob.h"
#include "panels/panelcore.h"

#include <functional>

class QPushButton;

namespace vlm {

// The panel's work on its line besides polling and the search: one-shot operations at
// the panel's rate, and long jobs (a log download) during which only their button stays
// usable.
class PanelJobs
{
public:
    explicit PanelJobs(PanelCore &core) : m_core(core) {}

    // `op` runs on the line at the panel's rate (or `baudOverride`); then `done` runs
    // here. Without `done`, a non-empty message is shown. Nothing happens unless idle.
    void run(Operation op, std::function<void(const OpResult &)> done = {}, int baudOverride = 0);
    // As run; `onGood` takes a good result before its message (if any) is shown, and a
    // failure shows its message.
    void runAndShow(Operation op, std::function<void(const OpResult &)> onGood, int baudOverride = 0);

    // When the job ends by itself the panel keeps its look until end().
    void start(QPushButton *button, LineJob::Setup setup);
    void end();  // stops the job if it still runs; the buttons come back
    bool inJob() const { return m_core.buttons.state() == PanelButtons::State::Job; }
    bool running() const { return m_job && m_job->isRunning(); }

private:
    PanelCore &m_core;
    LineJob *m_job = nullptr;
};

}  // namespace vlm
