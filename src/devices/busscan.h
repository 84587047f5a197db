#pragma once
#include "devices/modeltable.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace vlm::busscan {

// The models a scan can look for: those with a search, each through its own probe.
QList<const ModelEntry *> scannableModels();
// A model's search rates (its search's own list, or its offered rates).
QList<int> searchRates(const ModelEntry &model);

// The rates in the order a scan tries them: the common ones first (9600, 19200, 4800,
// 2400), then the rest from the lowest up.
QList<int> commonFirst(QList<int> rates);

struct Plan
{
    QList<int> rates;                   // the scan tries them common first (commonFirst)
    int from = 0, to = 255;             // addresses, both included
    QList<const ModelEntry *> models;   // empty: every scannable model
    int marginMs = 20;                  // turnaround allowed on top of the line time
};

// The frame families of `models` that search at `baud`, in the order they are probed.
QList<FrameFamily> familiesAt(const QList<const ModelEntry *> &models, int baud);
// The read-only request that probes `family` at `address`: one every device of the
// family answers (a Modbus device with data or an exception).
QByteArray familyProbe(FrameFamily family, int address);
// How long a family probe waits for the first byte of a reply: the request's line time,
// the 3.5-character silence, the turnaround margin and that byte's own line time. A device slower than that is
// not heard; its model's own search waits longer.
int familyWaitMs(FrameFamily family, int baud, int marginMs);

// One device: where it answered, and every model it may be. Models whose probes it
// answers alike and that no read tells apart are all named. No model at all: a Modbus
// device that answers the family probe but none of the models' probes.
struct Hit
{
    QList<const ModelEntry *> models;
    int baud = 0;
    int address = 0;
    bool unknown() const { return models.isEmpty(); }
    QString word() const;   // "em45b/em45"; "modbus" for an unknown one
    QString title() const;  // "EM45B/EM45"; "未识别的Modbus设备" for an unknown one
};

// Rate by rate, common rates first (the port's rate changes once per rate, not once per
// probe), then address. Counts the family probes and tells the time left from the wire
// time they still need.
class Order
{
public:
    explicit Order(const Plan &plan);
    int total() const { return int(m_rates.size()) * m_count; }
    int done() const { return m_next; }
    bool atEnd() const { return m_next >= total(); }
    std::pair<int, int> next();  // rate, address; advances
    const QList<int> &rates() const { return m_rates; }

    // Family probes of the whole scan, and of the steps handed out so far.
    qint64 probesTotal() const;
    qint64 probesDone() const;
    // The time the steps not yet handed out will take: their wire time, scaled by how
    // long the steps done took against theirs (`elapsedMs` since the first step).
    qint64 msLeft(qint64 elapsedMs) const;

private:
    double nominalMs(int steps) const;  // wire time of the first `steps` steps
    qint64 probes(int steps) const;
    QList<int> m_rates;
    QList<int> m_probesAt;      // family probes of one address at each rate
    QList<double> m_msAt;       // their wire time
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

// One address at the port's rate: one family probe for each family of `models` there,
// and only where a family answers, its models' own probes (probeAddress). A Modbus
// device that answers the family probe twice alike but no model's probe is an unknown
// one. At most one device a family.
QList<Hit> probeStep(ComPort &port, const QList<const ModelEntry *> &models, int address, int marginMs);

struct Step
{
    enum Kind { Progress, PortError, Done, Stopped };
    Kind kind = Progress;
    int baud = 0;
    int address = -1;
    QList<Hit> hits;  // found at this step
    qint64 probesDone = 0;
    qint64 probesTotal = 0;
    qint64 msLeft = 0;
};

// The whole scan on a port of its own (the command line); `report` gets every step.
// Returns the last step's kind.
Step::Kind run(const QString &portName, Plan plan, SearchFlag &flag, const std::function<void(const Step &)> &report);

}  // namespace vlm::busscan
