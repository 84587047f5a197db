#pragma once
#include "devices/opresult.h"
#include "link/line.h"
#include "panels/panellink.h"

#include <QList>
#include <functional>

class QPushButton;
class QWidget;

namespace vlm {

// What a panel is doing, and so which of its frame-sending buttons are usable: all of
// them when idle, none while a one-shot operation runs, only the one that stops it while
// polling, a search or a job runs.
class PanelButtons
{
public:
    enum class State { Idle, Busy, Polling, Searching, Job };

    State state() const { return m_state; }
    bool idle() const { return m_state == State::Idle; }
    // `keeper`: the button left usable in that state.
    void set(State state, QPushButton *keeper = nullptr);
    void add(QPushButton *button);
    // A button the panel's own choice rules out stays disabled whenever the others come back.
    void allow(QPushButton *button, bool allowed);

private:
    void update();

    State m_state = State::Idle;
    QPushButton *m_keeper = nullptr;
    QList<QPushButton *> m_buttons;
    QList<QPushButton *> m_ruledOut;
};

using Operation = std::function<OpResult(ComPort &)>;

// What the parts of a panel share: its window (for messages), its way onto lines, its
// link fields and its state.
class PanelCore
{
public:
    explicit PanelCore(QWidget *window);

    QWidget *const window;
    LineClient line;
    PanelLink link;
    PanelButtons buttons;
    QString portMessage;  // shown when the port cannot be opened; empty: the usual text

    // What a result tells the user: its message, or the panel's text for a port that
    // cannot be opened.
    QString messageFor(const OpResult &r) const
    {
        return r.status == Status::PortError && !portMessage.isEmpty() ? portMessage : r.message;
    }

    // Runs `op` on the line of `port` at `baud`; `done` gets the result here. A port that
    // cannot be opened, or has gone, is a failure of its own; with `lostCheck`, so is a
    // failed exchange that found the port gone.
    void run(const QString &port, int baud, Operation op, std::function<void(OpResult)> done,
             bool lostCheck = false);
};

}  // namespace vlm
