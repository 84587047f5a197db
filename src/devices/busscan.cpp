#include "devices/busscan.h"

#include "devices/em45.h"
#include "devices/meter.h"
#include "devices/vr40.h"
#include "devices/vr40frames.h"
#include "link/comport.h"
#include "link/exchange.h"

namespace vlm::busscan {

QList<const ModelEntry *> scannableModels()
{
    QList<const ModelEntry *> out;
    for (const ModelEntry *m : models())
        if (const VerbSpec *s = m->verb(QStringLiteral("search")); s && s->isSearch())
            out.append(m);
    return out;
}

QList<int> searchRates(const ModelEntry &model)
{
    const VerbSpec *s = model.verb(QStringLiteral("search"));
    return s && !s->search.rates.isEmpty() ? s->search.rates : model.rates;
}

Order::Order(const Plan &plan)
    : m_rates(plan.rates), m_from(plan.from), m_count(std::max(0, plan.to - plan.from + 1))
{
}

std::pair<int, int> Order::next()
{
    const int i = m_next++;
    return {m_rates[i / m_count], m_from + i % m_count};
}

namespace {
using Read = std::function<Reply(ComPort &, int address)>;

// Two models that answer one probe alike, a read that only the first answers whole, and
// (where silence to it does not tell) one that only the second answers whole.
struct Tiebreak
{
    const char *first;
    const char *second;
    Read firstOnly;
    Read secondOnly = {};
};

// A command of the VR40 family's frame answered by `replyLength` bytes.
Read vr40Command(quint8 command, int replyLength)
{
    return [command, replyLength](ComPort &p, int a) { return vr40family::send(p, a, command, {}, replyLength, 500); };
}

const QList<Tiebreak> &tiebreaks()
{
    static const QList<Tiebreak> t{
        // The EM45B has a version register, the EM45 none.
        {"em45b", "em45", [](ComPort &p, int a) { return meter::readWords(p, a, 0x03, em45::Version, 1, 500).reply; }},
        // The VR40 tells its model text, the VR40N has no such command.
        {"vr40", "vr40n", vr40Command(vr40::ReadModel, vr40::ModelReply)},
        // Both answer the VR40NX's state read; command 0x00 gives the VR40NX's three
        // measurements, the VR40N's temperature alone.
        {"vr40nx", "vr40n", vr40Command(0x00, 15), vr40Command(0x00, 11)},
    };
    return t;
}

// Keeps the one model of a pair that a read tells: the first's read answered names the
// first; the second's answered, or (without one) silence to the first's, names the second;
// anything else leaves both.
void tellApart(ComPort &port, QList<const ModelEntry *> &found, int address)
{
    for (const Tiebreak &t : tiebreaks()) {
        const ModelEntry *first = findModel(QString::fromLatin1(t.first));
        const ModelEntry *second = findModel(QString::fromLatin1(t.second));
        if (!found.contains(first) || !found.contains(second))
            continue;
        const Reply r = t.firstOnly(port, address);
        if (r.good())
            found.removeAll(second);
        else if (t.secondOnly ? t.secondOnly(port, address).good() : r.bytes.isEmpty())
            found.removeAll(first);
    }
}
}  // namespace

QString Hit::word() const
{
    QStringList w;
    for (const ModelEntry *m : models)
        w << m->word;
    return w.join(QLatin1Char('/'));
}

QString Hit::title() const
{
    // Models of one panel share its title ("EM45B/EM45"): once.
    QStringList w;
    for (const ModelEntry *m : models)
        for (const QString &part : m->title.split(QLatin1Char('/')))
            if (!w.contains(part))
                w << part;
    return w.join(QLatin1Char('/'));
}

QList<const ModelEntry *> probeAddress(ComPort &port, const QList<const ModelEntry *> &models, int address,
                                       int marginMs)
{
    const ReplyWaitFromLine wait(marginMs);
    QList<const ModelEntry *> found;
    for (const ModelEntry *m : models) {
        const VerbSpec *s = m->verb(QStringLiteral("search"));
        if (!s || !s->isSearch() || !searchRates(*m).contains(port.baud()))
            continue;
        if (probeConfirmed(port, s->search.probe, address))
            found.append(m);
    }
    tellApart(port, found, address);
    return found;
}

Step::Kind run(const QString &portName, Plan plan, SearchFlag &flag, const std::function<void(const Step &)> &report)
{
    if (plan.models.isEmpty())
        plan.models = scannableModels();
    Order order(plan);
    std::unique_ptr<ComPort> port;
    Step last;
    while (!order.atEnd()) {
        const auto [baud, address] = order.next();
        if (!flag.running) {
            report({Step::Stopped, last.baud, last.address, {}});
            return Step::Stopped;
        }
        if (!portAt(port, portName, baud)) {
            report({Step::PortError, baud, address, {}});
            return Step::PortError;
        }
        last = {Step::Progress, baud, address, {}};
        if (const auto found = probeAddress(*port, plan.models, address, plan.marginMs); !found.isEmpty())
            last.hits.append({found, baud, address});
        report(last);
    }
    report({Step::Done, last.baud, last.address, {}});
    return Step::Done;
}

}  // namespace vlm::busscan
