#pragma once
#include "panels/panelcore.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vlm {

class PanelValues;

// A continuous reading: its button, captions and what one tick does.
struct PollSetup
{
    QPushButton *button = nullptr;
    QString idleCaption;
    QString runningCaption;
    // Read on the user-interface thread when reading starts; a text refuses the start
    // (shown once the port has opened, then the port is closed again).
    std::function<QString()> refusal;
    // Built on the user-interface thread at each tick, run on the worker.
    std::function<Operation()> makeTick;
    std::function<void(const OpResult &)> onGood;
    std::function<void(const OpResult &)> onFailed;  // may be empty
    std::function<void()> onStart;                   // once reading has started; may be empty
    QString portMessage;  // shown when the port cannot be opened; empty: the panel's
    // Built on the user-interface thread at the start, run on the line once the port is open
    // and before any tick (a count the ticks depend on): a failure shows its message and the
    // reading does not start. May be empty.
    std::function<Operation()> makeFirstRead;
    std::function<void(const OpResult &)> onFirstRead;  // its good result, before the first tick
};

// The panel's polling: ticks at the period from the start of the last one (never while a
// read is on the line), the good and failed counts, stale values, and a port that has
// gone said in the panel and tried again until it is back.
class PanelPolling
{
public:
    struct Fields
    {
        QLineEdit *period = nullptr;
        QLabel *good = nullptr;
        QLabel *failed = nullptr;
        QLabel *lineState = nullptr;  // says when the port has gone while polling
    };

    PanelPolling(PanelCore &core, PanelValues &values);
    void attach(const Fields &fields) { m_fields = fields; }
    // Takes the setup and its button (which then toggles the reading).
    void setup(const PollSetup &setup);

    bool isPolling() const { return m_core.buttons.state() == PanelButtons::State::Polling; }
    void toggle();
    void stop();
    // An exchange on the line that polling holds, between two of its ticks, the port kept
    // open; `done` gets its result. False, with nothing sent, when polling does not run.
    bool runBeside(Operation op, std::function<void(const OpResult &)> done);

private:
    void start(const OpResult &first);
    void tick();
    void arm(int atLeastMs);
    void showLineState(bool gone);

    PanelCore &m_core;
    PanelValues &m_values;
    Fields m_fields;
    PollSetup m_poll;
    QTimer m_timer;
    QString m_port;
    std::shared_ptr<LineClaim> m_claim;
    int m_baud = 0;
    int m_periodMs = 0;
    qint64 m_startedNs = 0;  // when the running tick went out
    bool m_inFlight = false;
    int m_run = 0;  // results of an earlier run are ignored
    int m_goodCount = 0;
    int m_failedCount = 0;
};

// The steady clock in nanoseconds.
qint64 panelNowNs();

}  // namespace vlm
