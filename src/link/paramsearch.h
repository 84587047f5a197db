#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

namespace vlm {

class ComPort;

// One step of a search as the window sees it.
struct SearchStep
{
    enum Kind { Progress, Found, NotFound, PortError, Stopped };
    Kind kind = Progress;
    int baud = 0;     // rate of the last probe
    int address = -1; // address of the last probe (or the found one); -1 before any probe
};

// Shared between the window and the search: the window clears `running` to stop at the
// next probe; `abandoned` says nobody will handle further steps (the window closed).
struct SearchFlag
{
    std::atomic<bool> running{true};
    std::atomic<bool> abandoned{false};
};

// Probes one address on a freshly opened port; true when the device answered well.
using SearchProbe = std::function<bool(ComPort &port, int address)>;

enum class SearchEnd { Found, NotFound, PortError, Stopped };

// Address-major scan: every ticked rate (in the given order) for address 0, then 1, ...
// up to 255. Opens and closes the port for each probe. `report` is called for each
// step and returns only once the step has been handled, so the window sees every
// probe's effect before the next probe goes out. A search stopped through the flag
// reports Stopped once, so the window can always say so.
SearchEnd runParamSearch(const QString &portName, const QList<int> &rates, const SearchProbe &probe,
                         SearchFlag &flag, const std::function<void(const SearchStep &)> &report);

}  // namespace vlm
