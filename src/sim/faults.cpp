/*
 * Keeps one table that gives each fault kind its spec word, the stage at which it acts and a
 * function that reshapes a reply, and uses it for name lookups, random drawing, silence checks and
 * reply shaping. drawFaults picks the faults that hit a frame. keepsSilent then says whether the
 * device hears the frame at all. shapeReply runs the byte and timing functions of the rest, in
 * stage and then order, over a copy of the reply, and records the names of those that changed
 * something. applyReplyFault runs a single byte-stage function on its own.
 */
#include "sim/faults.h"

#include "sim/simdevice.h"

#include <algorithm>

namespace vlm::sim {

namespace {

// shapeReply sorts on stage before order; Hearing kinds have no function and only drive
// keepsSilent.
enum class Stage { Hearing, Bytes, Timing };

// One fault kind: its word, when it applies and what it does to a reply. A new kind is a
// row here and its function.
struct FaultRow
{
    FaultKind kind;
    const char *name;
    Stage stage;
    int order;  // among the kinds of its stage: what a reply says, then its check, then its length
    // nullptr for a kind that never touches the reply bytes; shapeReply and keepsSilent both test
    // for it.
    bool (*apply)(const SimDevice &, const Fault &, ReplyShape &);  // false: nothing changed
};

bool wrongCheck(const SimDevice &d, const Fault &, ReplyShape &s)
{
    d.breakCheck(s.bytes);
    return true;
}
bool shortReply(const SimDevice &, const Fault &, ReplyShape &s)
{
    // Drops the last two bytes, or the whole of a reply shorter than two, so it never chops past
    // empty.
    s.bytes.chop(std::min<qsizetype>(2, s.bytes.size()));
    return true;
}
bool extraBytes(const SimDevice &, const Fault &, ReplyShape &s)
{
    s.bytes.append("\xAA\x55\xFF", 3);
    return true;
}
bool otherAddress(const SimDevice &d, const Fault &, ReplyShape &s) { return d.replaceAddress(s.bytes); }
bool otherFunction(const SimDevice &d, const Fault &, ReplyShape &s) { return d.replaceFunction(s.bytes); }
bool badCount(const SimDevice &d, const Fault &, ReplyShape &s) { return d.spoilCount(s.bytes); }
bool nonHex(const SimDevice &d, const Fault &, ReplyShape &s) { return d.spoilHex(s.bytes); }
// A delay of nothing changes nothing, so it has not fired.
bool delay(const SimDevice &, const Fault &f, ReplyShape &s)
{
    // Several delays keep the longest; Late shares this function, so Delay and Late together keep
    // the longer of the two.
    s.delayMs = std::max(s.delayMs, f.delayMs);
    return f.delayMs > 0;
}
bool split(const SimDevice &, const Fault &, ReplyShape &s)
{
    s.gapUs = 1000.0 * kSplitGapMs;
    return true;
}
// A reply split as well goes at the split's pace.
bool trickle(const SimDevice &, const Fault &, ReplyShape &s)
{
    // Trickle runs after split (order 43 after 42), so a gap already set by split is kept.
    if (s.gapUs <= 0)
        s.gapUs = kTrickleGapUs;
    return true;
}
bool endless(const SimDevice &, const Fault &, ReplyShape &s)
{
    s.endless = true;
    return true;
}

// In the order of the enum, which is the order of faultNames().
const FaultRow kRows[] = {
    {FaultKind::Silence, "silence", Stage::Hearing, 0, nullptr},
    {FaultKind::WrongCheck, "wrongcheck", Stage::Bytes, 20, wrongCheck},
    {FaultKind::ShortReply, "short", Stage::Bytes, 30, shortReply},
    {FaultKind::ExtraBytes, "extra", Stage::Bytes, 31, extraBytes},
    {FaultKind::Delay, "delay", Stage::Timing, 40, delay},
    {FaultKind::OtherAddress, "otheraddress", Stage::Bytes, 10, otherAddress},
    {FaultKind::OtherFunction, "otherfunction", Stage::Bytes, 11, otherFunction},
    {FaultKind::BadCount, "badcount", Stage::Bytes, 12, badCount},
    {FaultKind::NonHex, "nonhex", Stage::Bytes, 13, nonHex},
    {FaultKind::Split, "split", Stage::Timing, 42, split},
    {FaultKind::Trickle, "trickle", Stage::Timing, 43, trickle},
    {FaultKind::Late, "late", Stage::Timing, 41, delay},
    {FaultKind::Endless, "endless", Stage::Timing, 44, endless},
};

// Linear search of the thirteen rows; null for a kind with no row, which callers treat as unknown.
const FaultRow *rowOf(FaultKind kind)
{
    for (const FaultRow &r : kRows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

}  // namespace

QString faultName(FaultKind kind)
{
    const FaultRow *r = rowOf(kind);
    return r ? QString::fromLatin1(r->name) : QString();
}

std::optional<FaultKind> faultKindFromName(const QString &name)
{
    for (const FaultRow &r : kRows)
        if (name == QLatin1String(r.name))
            return r.kind;
    return std::nullopt;
}

QStringList faultNames()
{
    QStringList out;
    for (const FaultRow &r : kRows)
        out.append(QString::fromLatin1(r.name));
    return out;
}

QList<Fault> drawFaults(const QList<Fault> &faults, bool oneAFrame, std::mt19937 &rng)
{
    QList<Fault> fired;
    // With oneAFrame one draw serves the whole frame against shares laid end to end: for shares
    // 0.2 and 0.3 a draw of 0.35 lies in [0.2, 0.5) and fires only the second, and a draw at or
    // past their sum fires nothing.
    const double draw = oneAFrame ? std::uniform_real_distribution<double>(0.0, 1.0)(rng) : 0.0;
    double below = 0.0;
    for (const Fault &f : faults) {
        if (oneAFrame) {
            // A negative share takes up no room; once one fault has fired the rest are skipped.
            below += std::max(0.0, f.share);
            if (!fired.isEmpty() || draw >= below)
                continue;
        } else if (f.share < 1.0
                   && (f.share <= 0.0 || std::uniform_real_distribution<double>(0.0, 1.0)(rng) >= f.share)) {
            // Off: a share of 1 or more always fires without a draw, 0 or less never fires, and a
            // share between fires when a fresh draw lands below it.
            continue;
        }
        // A repeated kind merges into the first one fired, keeping the longer delay, so each kind
        // reaches shapeReply once.
        const auto same = std::find_if(fired.begin(), fired.end(), [&f](const Fault &g) { return g.kind == f.kind; });
        if (same == fired.end())
            fired.append(f);
        else
            same->delayMs = std::max(same->delayMs, f.delayMs);
    }
    return fired;
}

bool keepsSilent(const QList<Fault> &fired)
{
    return std::any_of(fired.begin(), fired.end(), [](const Fault &f) {
        const FaultRow *r = rowOf(f.kind);
        return r && r->stage == Stage::Hearing;
    });
}

ReplyShape shapeReply(const SimDevice &device, const QList<Fault> &fired, const QByteArray &reply)
{
    QList<std::pair<const FaultRow *, Fault>> due;
    for (const Fault &f : fired)
        if (const FaultRow *r = rowOf(f.kind); r && r->apply)
            due.append({r, f});
    // Stable sort by stage, then order, whatever order the faults were fired in.
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) {
        return std::pair(int(a.first->stage), a.first->order) < std::pair(int(b.first->stage), b.first->order);
    });
    ReplyShape shape;
    shape.bytes = reply;
    // A name is recorded only when its function reports a change, as a delay of 0 does not.
    for (const auto &[row, fault] : due)
        if (row->apply(device, fault, shape))
            shape.faults.append(QString::fromLatin1(row->name));
    return shape;
}

bool applyReplyFault(const SimDevice &device, FaultKind kind, QByteArray &reply)
{
    const FaultRow *r = rowOf(kind);
    // Only Bytes-stage kinds apply here; the others return false with the reply untouched.
    if (!r || r->stage != Stage::Bytes)
        return false;
    ReplyShape shape;
    shape.bytes = reply;
    // Works on a copy, so a function that finds nothing leaves the caller's reply as it was.
    if (!r->apply(device, Fault{kind}, shape))
        return false;
    reply = shape.bytes;
    return true;
}

}  // namespace vlm::sim
