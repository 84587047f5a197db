/*
 * Builds the command line's registry of models: helpers that fill a ModelEntry and make the
 * set-address, set-baud and search verbs most models share, the list of every model, and lookups
 * by verb name and model word. models() collects the address of each model's own entry, which each
 * model hands out as a reference, into a list built once on first call. findModel walks that list
 * in menu order and returns the first entry whose word matches in any case, and ModelEntry::verb
 * scans one entry's verbs by exact name.
 */
#include "devices/modeltable.h"

#include "devices/kx310.h"
#include "devices/kx315.h"
#include "devices/em20.h"
#include "devices/fd300.h"
#include "devices/em45.h"
#include "devices/em60.h"
#include "devices/em72.h"
#include "devices/kx360.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/nv27.h"
#include "devices/px12.h"
#include "devices/px30.h"
#include "devices/vr40.h"
#include "devices/vr40n.h"
#include "devices/vr40nx.h"
#include "devices/vr90.h"

namespace vlm {

// A linear scan in the order the verbs were added. The pointer returned points into `verbs`, so it
// stays valid only while that list is unchanged.
const VerbSpec *ModelEntry::verb(const QString &name) const
{
    for (const VerbSpec &v : verbs)
        if (v.name == name)
            return &v;
    return nullptr;
}

ModelEntry modelEntry(const QString &word, const QString &title, const QList<int> &rates, int baud,
                      long long address, int periodMs)
{
    ModelEntry m;
    m.word = word;
    m.title = title;
    m.rates = rates;
    m.baud = baud;
    m.address = address;
    m.periodMs = periodMs;
    return m;
}

VerbSpec setAddressVerb(AddressOp op, std::function<QString(long long newAddress)> refusal)
{
    // The lambda keeps its own copy of `op`. It reads "N" as an integer that the command line has
    // already checked against the argument's 0..255 range.
    VerbSpec v = makeVerb(QStringLiteral("set-address"), QStringLiteral("Gives the device a new address."),
                          [op](ComPort &port, const VerbCall &c) { return op(port, c.address, c.integer(QStringLiteral("N"))); });
    ArgSpec n = integerArg(QStringLiteral("N"), 0, 255);
    // With a refusal given, the argument's check converts the typed text and hands it over, and an
    // empty result accepts it. Without one, only the integer range below applies.
    if (refusal)
        n.check = [refusal](const QString &value) { return refusal(value.toLongLong()); };
    v.args = {n};
    return v;
}

VerbSpec setBaudVerb(BaudOp op, int lineBaud)
{
    VerbSpec v = makeVerb(QStringLiteral("set-baud"), QStringLiteral("Gives the device a new rate."),
                          [op](ComPort &port, const VerbCall &c) { return op(port, c.address, int(c.integer(QStringLiteral("B")))); });
    v.args = {baudArg()};
    // A nonzero `lineBaud` makes this verb always go out at that rate instead of --baud.
    v.lineBaud = lineBaud;
    return v;
}

VerbSpec searchVerb(SearchProbe probe, const QString &progress, FrameFamily family)
{
    VerbSpec v;
    v.name = QStringLiteral("search");
    v.summary = QStringLiteral("Finds the device's rate and address.");
    // The rates are left empty, so the search covers the model's offered rates. `run` stays unset
    // because isSearch() tests the probe.
    v.search = {std::move(probe), family, progress, {}};
    v.keys = QStringList{"baud", "address"};
    return v;
}

const QList<const ModelEntry *> &models()
{
    // Built once on first call, in the device menu's order. Two models contribute two entries
    // each, one per variant.
    static const QList<const ModelEntry *> all{
        &kx310::model(kx310::Variant::Plain),
        &kx310::model(kx310::Variant::V63),
        &kx360::model(),
        &nv27::model(),
        &kx315::model(),
        &mz21::model(),
        &mz44::model(),
        &vr90::model(),
        &vr40::model(),
        &vr40nx::model(),
        &vr40n::model(),
        &px12::model(),
        &px30::model(),
        &em20::model(),
        &em45::model(em45::Model::Em45),
        &em45::model(em45::Model::Em45B),
        &em60::model(),
        &em72::model(),
        &fd300::model(),
    };
    return all;
}

const ModelEntry *findModel(const QString &word)
{
    // The first match wins. Qt::CaseInsensitive lets "MZ21" find "mz21".
    for (const ModelEntry *m : models())
        if (m->word.compare(word, Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

}  // namespace vlm
