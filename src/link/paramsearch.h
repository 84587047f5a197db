#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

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

// Probes one address on an open port at the probe's rate; true when the device answered well.
using SearchProbe = std::function<bool(ComPort &port, int address)>;

// The frames a model's search probe speaks: a bus scan sends one read of each family
// present among its models first, and the models' own probes only where it is answered.
enum class FrameFamily {
    Modbus,    // Modbus RTU framing, CRC-16 (also command codes of a model's own)
    Sum3E,     // the checksum frame of type 0x3E (the VR40 family)
    ShortSum,  // the short checksum frame 0x14 0x2F (the PX12)
    Ascii,     // "$AA..." text commands (the MZ44)
};

enum class SearchEnd { Found, NotFound, PortError, Stopped };

// The address-major order of a search: every ticked rate (in the given order) for
// address 0, then 1, ... up to 255.
class SearchOrder
{
public:
    explicit SearchOrder(QList<int> rates) : m_rates(std::move(rates)) {}
    int total() const { return 256 * int(m_rates.size()); }
    int done() const { return m_next; }
    bool atEnd() const { return m_next >= total(); }
    // The next probe's rate and address; advances.
    std::pair<int, int> next()
    {
        const int i = m_next++;
        return {m_rates[i % m_rates.size()], i / int(m_rates.size())};
    }

private:
    QList<int> m_rates;
    int m_next = 0;
};

// A hit is probed a second time at the same address and rate before it counts: a late
// reply to an earlier probe must not pass for the device.
bool probeConfirmed(ComPort &port, const SearchProbe &probe, int address);

// A search's own port at `baud`: the open one with its rate changed, or opened anew (the
// first time, or after it was lost). False when it cannot be opened.
bool portAt(std::unique_ptr<ComPort> &port, const QString &portName, int baud);

// The whole search on a port of its own (the command line): one open for the search, the
// rate changed between probes. `report` is called for each step and returns only once the
// step has been handled. A search stopped through the flag reports Stopped once.
SearchEnd runParamSearch(const QString &portName, const QList<int> &rates, const SearchProbe &probe,
                         SearchFlag &flag, const std::function<void(const SearchStep &)> &report);

}  // namespace vlm
