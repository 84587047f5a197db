/*
 * Runs a parameter search on one serial port: runParamSearch walks SearchOrder's rate and address
 * pairs, keeps a single port re-rated or reopened through portAt, and counts a hit only when
 * probeConfirmed gets two good answers in a row. Every step goes to report.
 */
#include "link/paramsearch.h"

#include "link/comport.h"

namespace vlm {

bool probeConfirmed(ComPort &port, const SearchProbe &probe, int address)
{
    return probe(port, address) && probe(port, address);
}

bool portAt(std::unique_ptr<ComPort> &port, const QString &portName, int baud)
{
    // Keeps the open port when it is usable and already at the rate or accepts it; otherwise the
    // old port is destroyed before a new one is opened.
    if (port && port->isUsable() && (port->baud() == baud || port->setBaud(baud)))
        return true;
    port.reset();
    port = OpenComPort(portName, baud);
    return port != nullptr;
}

SearchEnd runParamSearch(const QString &portName, const QList<int> &rates, const SearchProbe &probe,
                         SearchFlag &flag, const std::function<void(const SearchStep &)> &report)
{
    SearchStep last;
    SearchOrder order(rates);
    // One open for the whole search: opening a port per probe costs milliseconds (lock
    // files, line set-up) and the search makes up to a thousand probes.
    std::unique_ptr<ComPort> port;
    while (!order.atEnd()) {
        const auto [baud, address] = order.next();
        // The flag is checked after next() has advanced, so Stopped reports the last probed pair,
        // not the one just taken.
        if (!flag.running) {
            port.reset();
            report({SearchStep::Stopped, last.baud, last.address});
            return SearchEnd::Stopped;
        }
        last.baud = baud;
        if (!portAt(port, portName, baud)) {
            report({SearchStep::PortError, baud, address});
            return SearchEnd::PortError;
        }
        if (probeConfirmed(*port, probe, address)) {
            port.reset();
            report({SearchStep::Found, baud, address});
            return SearchEnd::Found;
        }
        // Updated only after a failed probe, so Stopped and NotFound name the last address
        // actually probed.
        last.address = address;
        report({SearchStep::Progress, baud, address});
    }
    port.reset();
    report({SearchStep::NotFound, last.baud, last.address});
    return SearchEnd::NotFound;
}

}  // namespace vlm
