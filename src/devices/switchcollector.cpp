/*
 * Builds each model's SwitchCollector record once, then turns a record into a model entry whose
 * verbs call its functions.
 */
#include "devices/switchcollector.h"

#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/modeltable.h"

namespace vlm {

const SwitchCollector &mz21::collector()
{
    // Fields in declaration order: mz21 sends set-baud at the chosen rate, refuses no read
    // address, reads its address anew each tick and probes with Modbus frames.
    static const SwitchCollector c{mz21::rates(), mz21::lampLabels(), mz21::readInputs, mz21::probe,
                                   mz21::setAddress, mz21::newAddressRefusal, mz21::setBaud, 0, {}, false, FrameFamily::Modbus};
    return c;
}

const SwitchCollector &mz44::collector()
{
    static const SwitchCollector c{mz44::rates(), mz44::lampLabels(), mz44::readInputs, mz44::probe,
                                   mz44::setAddress, mz44::newAddressRefusal, mz44::setBaud, mz44::ConfigBaud,
                                   mz44::addressRefusal, true, FrameFamily::Ascii};
    return c;
}

ModelEntry collectorModel(const SwitchCollector &collector, const QString &word, const QString &title,
                          long long address, int periodMs, const QString &progress)
{
    // The read verb keeps this pointer, so the record must outlive the model; both collector()
    // records are function statics that do.
    const SwitchCollector *c = &collector;
    ModelEntry model = modelEntry(word, title, c->rates, 9600, address, periodMs);

    VerbSpec read;
    read.name = QStringLiteral("read");
    read.summary = QStringLiteral("Reads the %1 inputs: \"1\" on, \"0\" off.").arg(c->lampLabels.size());
    read.run = [c](ComPort &port, const VerbCall &call) {
        // readRefusal may hold no function, so it is tested before being called.
        const QString why = c->readRefusal ? c->readRefusal(call.address) : QString();
        return why.isEmpty() ? c->readInputs(port, call.address) : OpResult::refused(why);
    };
    read.watch = true;
    read.keys = c->lampLabels;

    model.verbs = {read, setAddressVerb(c->setAddress, c->newAddressRefusal), setBaudVerb(c->setBaud, c->setBaudLineRate),
                   searchVerb(c->probe, progress, c->family)};
    return model;
}

}  // namespace vlm
