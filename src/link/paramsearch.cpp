#include "link/paramsearch.h"

#include "link/comport.h"

namespace vlm {

SearchEnd runParamSearch(const QString &portName, const QList<int> &rates, const SearchProbe &probe,
                         SearchFlag &flag, const std::function<void(const SearchStep &)> &report)
{
    SearchStep last;
    for (int address = 0; address <= 255; ++address) {
        for (int baud : rates) {
            if (!flag.running) {
                report({SearchStep::Stopped, last.baud, last.address});
                return SearchEnd::Stopped;
            }
            last.baud = baud;
            auto port = OpenComPort(portName, baud);
            if (!port) {
                report({SearchStep::PortError, baud, address});
                return SearchEnd::PortError;
            }
            const bool answered = probe(*port, address);
            port.reset();
            if (answered) {
                report({SearchStep::Found, baud, address});
                return SearchEnd::Found;
            }
            last.address = address;
            report({SearchStep::Progress, baud, address});
        }
    }
    report({SearchStep::NotFound, last.baud, last.address});
    return SearchEnd::NotFound;
}

}  // namespace vlm
