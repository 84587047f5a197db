#pragma once
#include "devices/opresult.h"
#include "link/paramsearch.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace vlm {

class ComPort;

// What the panels and the command line need of a switch-input collector model.
struct SwitchCollector
{
    QList<int> rates;                 // offered rates, ascending (also the search rates)
    QStringList lampLabels;           // the inputs, in reply order
    std::function<OpResult(ComPort &, long long address)> readInputs;
    std::function<bool(ComPort &, int address)> probe;
    std::function<OpResult(ComPort &, long long address, long long newAddress)> setAddress;
    std::function<QString(long long newAddress)> newAddressRefusal;  // the panel's text
    std::function<OpResult(ComPort &, long long address, int baud)> setBaud;
    int setBaudLineRate = 0;          // the baud-rate command goes out at this rate (0: the chosen one)
    // Refuses reading from an address (empty text: fine); may be empty.
    std::function<QString(long long address)> readRefusal;
    bool pollAddressFixedAtStart = false;  // else read anew at every tick
    FrameFamily family = FrameFamily::Modbus;  // of its probe
};

namespace mz21 {
const SwitchCollector &collector();
}
namespace mz44 {
const SwitchCollector &collector();
}

struct ModelEntry;

// A collector model's table entry: its word, caption and panel defaults, and the verbs
// read [--watch], set-address N, set-baud B and search (with the model's own progress
// wording).
ModelEntry collectorModel(const SwitchCollector &collector, const QString &word, const QString &title,
                          long long address, int periodMs, const QString &progress);

}  // namespace vlm
