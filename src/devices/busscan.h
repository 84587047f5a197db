#pragma once
#include "devices/modeltable.h"

#include <QList>
#include <functional>

namespace vlm::busscan {

// The models a scan can look for: those with a search, each through its own probe.
QList<const ModelEntry *> scannableModels();
// A model's search rates (its search's own list, or its offered rates).
QList<int> searchRates(const ModelEntry &model);

struct Plan
{
    QList<int> rates;                   // in the order they are tried
    int from = 0, to = 255;             // addresses, both included
    QList<const ModelEntry *> models;   // empty: every scannable model
    int marginMs = 20;                  // turnaround allowed on top of the line time
};

// One device: where it answered, and every model it may be. Models whose probes it
// answers alike and that no read tells apart are all named.
struct Hit
{
    QList<const ModelEntry *> models;
    int baud = 0;
    int address = 0;
    QString word() const;   // "em45b/em45"
    QString title() const;  // "EM45B/EM45"
};

// Rate by rate (the port's rate changes once per rate, not once per probe), then address.
class Order
{
public:
    explicit Order(const Plan &plan);
    int total() const { return int(m_rates.size()) * m_count; }
    int done() const { return m_next; }
    bool atEnd() const { return m_next >= total(); }
    std::pair<int, int> next();  // rate, address; advances

private:
    QList<int> m_rates;
    int m_from = 0;
    int m_count = 0;
    int m_next = 0;
};

// Every model of `models` that searches at the port's rate, probed at `address` with the
// wait cut to the line time plus `marginMs`; a hit is confirmed by a second probe. The
// models that answered and that the device may be: where two answered alike and a read
// that only one of them answers tells them apart, that one alone.
QList<const ModelEntry *> probeAddress(ComPort &port, const QList<const ModelEntry *> &models, int address,
                                       int marginMs);

struct Step
{
    enum Kind { Progress, PortError, Done, Stopped };
    Kind kind = Progress;
    int baud = 0;
    int address = -1;
    QList<Hit> hits;  // found at this step: at most one device
};

// The whole scan on a port of its own (the command line); `report` gets every step.
// Returns the last step's kind.
Step::Kind run(const QString &portName, Plan plan, SearchFlag &flag, const std::function<void(const Step &)> &report);

}  // namespace vlm::busscan
