#include "link/paramsearch.h"

#include "link/comport.h"

namespace vlm {

SearchEnd runParamSearch(const QString &portName, const QList<int> &rates, const SearchProbe &probe,
                         SearchFlag &flag, const std::function<void(const SearchStep &)> &report)
{
    SearchStep last;
    // One open for the whole search: opening a port per probe costs milliseconds (lock
    // files, line set-up) and the search makes up to a thousand probes. Each probe starts
    // on a purged port at its rate, as on a fresh open.
    std::unique_ptr<ComPort> port;
    for (int address = 0; address <= 255; ++address) {
        for (int baud : rates) {
            if (!flag.running) {
                port.reset();
                report({SearchStep::Stopped, last.baud, last.address});
                return SearchEnd::Stopped;
            }
            last.baud = baud;
            bool ready = false;
            if (port && port->baud() != baud) {
                ready = port->setBaud(baud);
            } else if (port) {
                port->purge();
                ready = port->isUsable();
            }
            if (!ready) {
                port.reset();
                port = OpenComPort(portName, baud);
                ready = port != nullptr;
            }
            if (!ready) {
                report({SearchStep::PortError, baud, address});
                return SearchEnd::PortError;
            }
            const bool answered = probe(*port, address);
            if (answered) {
                port.reset();
                report({SearchStep::Found, baud, address});
                return SearchEnd::Found;
            }
            last.address = address;
            report({SearchStep::Progress, baud, address});
        }
    }
    port.reset();
    report({SearchStep::NotFound, last.baud, last.address});
    return SearchEnd::NotFound;
}

}  // namespace vlm
