#include "devices/busscan.h"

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
        for (const ModelEntry *m : probeAddress(*port, plan.models, address, plan.marginMs))
            last.hits.append({m, baud, address});
        report(last);
    }
    report({Step::Done, last.baud, last.address, {}});
    return Step::Done;
}

}  // namespace vlm::busscan
