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
// Two models that answer one probe alike, and a read that the first answers and the second
// has no answer to.
struct Tiebreak
{
    const char *first;
    const char *second;
    std::function<Reply(ComPort &, int address)> firstOnly;
};

const QList<Tiebreak> &tiebreaks()
{
    static const QList<Tiebreak> t{
        // The EM45B has a version register, the EM45 none.
        {"em45b", "em45", [](ComPort &p, int a) { return meter::readWords(p, a, 0x03, em45::Version, 1, 500).reply; }},
        // The VR40 tells its model text, the VR40N has no such command.
        {"vr40", "vr40n",
         [](ComPort &p, int a) { return vr40family::send(p, a, vr40::ReadModel, {}, vr40::ModelReply, 500); }},
    };
    return t;
}

// Keeps the one model of a pair that a read tells: its answer names the first, silence the
// second; a reply that is neither leaves both.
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
        else if (r.bytes.isEmpty())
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
    QStringList w;
    for (const ModelEntry *m : models)
        w << m->title;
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
