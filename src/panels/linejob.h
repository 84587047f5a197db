#pragma once
#include "devices/opresult.h"
#include "link/line.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vlm {

// One step of a long job: what it does on the line (one exchange, as a rule) and how long
// the line stays quiet before it, counted from the end of the step before.
struct JobStep
{
    std::function<OpResult(ComPort &)> run;
    int pauseMs = 0;
};

// A long piece of work on a line (a log download, a memory transfer, a run of group
// reads): a sequence of steps, each posted as a line job of its own so that other
// windows' exchanges go out between them. Each result comes back on the owner's thread,
// which then names the next step; stop() ends the job between steps. The port stays
// open from the start to the end, and nothing is reported once the owner has gone.
class LineJob : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        QString portName;
        int baud = 0;
        JobStep first;
        // The result of step `index` (0 for the first); returns the step after it, or
        // nothing to end the job. A port that cannot be opened arrives here as a result
        // with Status::PortError.
        std::function<std::optional<JobStep>(int index, const OpResult &result)> next;
        // Called when the job has ended by itself (not after stop()).
        std::function<void()> finished;
    };

    explicit LineJob(QObject *owner);
    ~LineJob() override;

    void start(Setup setup);
    // No further step goes out and nothing more is reported; a step already on the line
    // finishes there and its result is dropped.
    void stop();
    bool isRunning() const { return m_running; }

private:
    void schedule(JobStep step);
    void post();
    void finish();

    LineClient m_client;
    QTimer m_pause;
    Setup m_setup;
    JobStep m_pending;
    qint64 m_lastEndNs = 0;  // steady clock: when the last step left the line
    qint64 m_dueNs = 0;      // when the pending step may go out
    std::shared_ptr<LineClaim> m_claim;
    int m_index = 0;
    int m_serial = 0;  // results of an earlier run are dropped
    bool m_running = false;
};

}  // namespace vlm
