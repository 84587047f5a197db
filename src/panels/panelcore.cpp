/*
 * Keeps the enabling of a panel's operation buttons in step with its state, and runs device
 * operations on a port line. PanelButtons recomputes every registered button after each call to
 * set, add or allow. PanelCore::run hands the operation to the line client, opens the port at the
 * requested rate in the line's context, and turns a port that is missing or gone into a failure
 * result before or after the exchange.
 */
#include "panels/panelcore.h"

#include <QPushButton>
#include <QWidget>

namespace vlm {

void PanelButtons::set(State state, QPushButton *keeper)
{
    m_state = state;
    m_keeper = keeper;
    update();
}

void PanelButtons::add(QPushButton *button)
{
    m_buttons.append(button);
    update();
}

void PanelButtons::allow(QPushButton *button, bool allowed)
{
    // Removing first keeps the list free of duplicates, and allow(b, true) just takes b out.
    m_ruledOut.removeAll(button);
    if (!allowed)
        m_ruledOut.append(button);
    update();
}

void PanelButtons::update()
{
    for (QPushButton *b : m_buttons) {
        // For example, while polling with the poll button as keeper, only that button is on. In
        // Busy even the keeper is off. A ruled-out button stays off in every state, Idle included.
        const bool on = m_state == State::Idle || (m_state != State::Busy && b == m_keeper);
        b->setEnabled(on && !m_ruledOut.contains(b));
    }
}

PanelCore::PanelCore(QWidget *window) : window(window), line(window) {}

void PanelCore::run(const QString &port, int baud, Operation op, std::function<void(OpResult)> done, bool lostCheck)
{
    line.run<OpResult>(
        port,
        [op = std::move(op), baud, lostCheck](LineAccess &access) {
            ComPort *p = access.port(baud);
            // Never opened, or gone since.
            if (!p)
                return access.gone() ? portGoneFailure() : portFailure();
            OpResult r = op(*p);
            // Only with lostCheck does a failed exchange on a port that is no longer usable count
            // as the port being gone.
            if (lostCheck && !r.ok() && !p->isUsable())
                return portGoneFailure();
            return r;
        },
        std::move(done));
}

}  // namespace vlm
