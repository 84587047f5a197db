#include "devices/busscan.h"

#include "devices/em45.h"
#include "devices/meter.h"
#include "devices/mz44.h"
#include "devices/px12.h"
#include "devices/vr40.h"
#include "devices/vr40frames.h"
#include "link/checks.h"
#include "link/comport.h"
#include "link/exchange.h"
#include "link/modbusframe.h"
#include "link/trafficlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace vlm::busscan {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(BusScan)
};

constexpr FrameFamily kFamilies[] = {FrameFamily::Modbus, FrameFamily::Sum3E, FrameFamily::ShortSum, FrameFamily::Ascii};

// The Modbus family probe reads five input registers from 0: the KX360's measurement read
// is this very frame (its own command 0x04), a meter answers its first measurement words,
// and any other Modbus device its data or an exception.
constexpr int kModbusProbeWords = 5;
constexpr int kModbusException = 5;  // address, function | 0x80, code, CRC

// The longest reply a family probe draws.
int familyReplyBytes(FrameFamily family)
{
    switch (family) {
    case FrameFamily::Modbus: return 5 + 2 * kModbusProbeWords;
    case FrameFamily::Sum3E: return 15;  // the VR40NX's three measurements; 11 from the others
    case FrameFamily::ShortSum: return px12::replyLength(px12::ReadBattery);
    case FrameFamily::Ascii: return 8;
    }
    return 0;
}

// What a Modbus device says to the family probe: its data or an exception, from the
// address asked, with a good CRC.
bool modbusAnswer(const QByteArray &r, int address)
{
    if (r.size() < kModbusException || quint8(r[0]) != quint8(address) || !crc16Matches(r))
        return false;
    const int function = quint8(r[1]);
    if (function == (0x04 | 0x80))
        return r.size() == kModbusException;
    return function == 0x04 && r.size() == 5 + quint8(r[2]);
}

// How many scannable models of `family` search at `baud`.
qsizetype familyMembers(FrameFamily family, int baud)
{
    qsizetype n = 0;
    for (const ModelEntry *m : scannableModels())
        n += familiesAt({m}, baud) == QList<FrameFamily>{family};
    return n;
}

struct FamilyAnswer
{
    QByteArray bytes;  // empty: nobody answered in time
    bool modbusDevice = false;
};

// One family probe: the first byte must come within familyWaitMs; after it, the reply
// has its own line time and the margin again to come whole.
FamilyAnswer askFamily(ComPort &port, FrameFamily family, int address, int marginMs)
{
    FamilyAnswer a;
    const QByteArray frame = familyProbe(family, address);
    const int replyBytes = familyReplyBytes(family);
    const QString note = QStringLiteral("bus scan: family probe");
    if (!sendRequest(port, frame)) {
        trafficlog::record(port.displayName(), port.baud(), frame, {}, Verdict::Silent, note);
        return a;
    }
    const int firstMs = familyWaitMs(family, port.baud(), marginMs);
    if (port.waitRx(1, firstMs) == 0) {
        port.replyEnded(false, false, firstMs, replyBytes);
        trafficlog::record(port.displayName(), port.baud(), frame, {}, Verdict::Silent, note);
        return a;
    }
    const int restMs = lineWaitMs(port.baud(), 0, replyBytes, marginMs);
    // A Modbus exception is shorter than the data: its first bytes tell which one comes.
    const int first = family == FrameFamily::Modbus ? kModbusException : replyBytes;
    a.bytes = port.read(port.waitRx(first, restMs, port.replyGapMs()));
    if (family == FrameFamily::Modbus && a.bytes.size() >= 3 && !(quint8(a.bytes[1]) & 0x80)) {
        const int whole = 5 + quint8(a.bytes[2]);
        if (whole > a.bytes.size())
            a.bytes += port.read(port.waitRx(whole - int(a.bytes.size()), restMs, port.replyGapMs()));
    }
    a.modbusDevice = family == FrameFamily::Modbus && modbusAnswer(a.bytes, address);
    port.replyEnded(true, a.modbusDevice, firstMs, replyBytes);
    // For the monitor only: any answer at all sends the family's models' probes.
    Verdict verdict = Verdict::Good;
    if (family == FrameFamily::Modbus && !a.modbusDevice)
        verdict = crc16Matches(a.bytes) ? Verdict::WrongReply : Verdict::WrongCheck;
    else if ((family == FrameFamily::Sum3E || family == FrameFamily::ShortSum) && !sumCheckMatches(a.bytes))
        verdict = Verdict::WrongCheck;
    trafficlog::record(port.displayName(), port.baud(), frame, a.bytes, verdict, note + QStringLiteral(", answered"));
    return a;
}
}  // namespace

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

QList<int> commonFirst(QList<int> rates)
{
    static const QList<int> common{9600, 19200, 4800, 2400};
    const auto rank = [](int r) {
        const qsizetype i = common.indexOf(r);
        return i >= 0 ? std::pair<int, int>{0, int(i)} : std::pair<int, int>{1, r};
    };
    std::stable_sort(rates.begin(), rates.end(), [&](int a, int b) { return rank(a) < rank(b); });
    return rates;
}

QList<FrameFamily> familiesAt(const QList<const ModelEntry *> &models, int baud)
{
    QList<FrameFamily> out;
    for (FrameFamily f : kFamilies)
        for (const ModelEntry *m : models) {
            const VerbSpec *s = m->verb(QStringLiteral("search"));
            if (s && s->isSearch() && s->search.family == f && searchRates(*m).contains(baud)) {
                out << f;
                break;
            }
        }
    return out;
}

QByteArray familyProbe(FrameFamily family, int address)
{
    switch (family) {
    case FrameFamily::Modbus: return modbusRequest(address, 0x04, 0x0000, kModbusProbeWords);
    // Reads that every member answers and that change nothing: the VR40 family's
    // temperature, the PX12's battery values, the MZ44's inputs.
    case FrameFamily::Sum3E: return vr40family::request(address, 0x00);
    case FrameFamily::ShortSum: return px12::request(address, px12::ReadBattery);
    case FrameFamily::Ascii: return mz44::readRequest(address);
    }
    return {};
}

int familyWaitMs(FrameFamily family, int baud, int marginMs)
{
    // The first byte of a reply is seen once it has crossed the line whole: its own
    // character time on top of the request's.
    return lineWaitMs(baud, int(familyProbe(family, 0).size()), 1, marginMs);
}

Order::Order(const Plan &plan)
    : m_rates(commonFirst(plan.rates)), m_from(plan.from), m_count(std::max(0, plan.to - plan.from + 1))
{
    const QList<const ModelEntry *> models = plan.models.isEmpty() ? scannableModels() : plan.models;
    for (int r : m_rates) {
        const QList<FrameFamily> families = familiesAt(models, r);
        double ms = 0;
        for (FrameFamily f : families)
            ms += familyWaitMs(f, r, plan.marginMs);
        m_probesAt << int(families.size());
        m_msAt << ms;
    }
}

std::pair<int, int> Order::next()
{
    const int i = m_next++;
    return {m_rates[i / m_count], m_from + i % m_count};
}

qint64 Order::probes(int steps) const
{
    qint64 n = 0;
    for (int i = 0; i < m_rates.size() && steps > 0; ++i, steps -= m_count)
        n += qint64(m_probesAt[i]) * std::min(steps, m_count);
    return n;
}

double Order::nominalMs(int steps) const
{
    double ms = 0;
    for (int i = 0; i < m_rates.size() && steps > 0; ++i, steps -= m_count)
        ms += m_msAt[i] * std::min(steps, m_count);
    return ms;
}

qint64 Order::probesTotal() const { return probes(total()); }
qint64 Order::probesDone() const { return probes(m_next); }

qint64 Order::msLeft(qint64 elapsedMs) const
{
    const double done = nominalMs(m_next);
    const double left = nominalMs(total()) - done;
    // The wire time alone until enough has gone by to tell how this line and machine compare.
    const double scale = done >= 200 && elapsedMs > 0 ? std::clamp(double(elapsedMs) / done, 0.5, 20.0) : 1.0;
    return qint64(left * scale + 0.5);
}

namespace {
using Read = std::function<Reply(ComPort &, int address)>;

// Two models that answer one probe alike, a read that only the first answers whole, and
// (where silence to it does not tell) one that only the second answers whole.
struct Tiebreak
{
    const char *first;
    const char *second;
    Read firstOnly;
    Read secondOnly = {};
};

// A command of the VR40 family's frame answered by `replyLength` bytes.
Read vr40Command(quint8 command, int replyLength)
{
    return [command, replyLength](ComPort &p, int a) { return vr40family::send(p, a, command, {}, replyLength, 500); };
}

const QList<Tiebreak> &tiebreaks()
{
    static const QList<Tiebreak> t{
        // The EM45B has a version register, the EM45 none.
        {"em45b", "em45", [](ComPort &p, int a) { return meter::readWords(p, a, 0x03, em45::Version, 1, 500).reply; }},
        // The VR40 tells its model text, the VR40N has no such command.
        {"vr40", "vr40n", vr40Command(vr40::ReadModel, vr40::ModelReply)},
        // Both answer the VR40NX's state read; command 0x00 gives the VR40NX's three
        // measurements, the VR40N's temperature alone.
        {"vr40nx", "vr40n", vr40Command(0x00, 15), vr40Command(0x00, 11)},
    };
    return t;
}

// Keeps the one model of a pair that a read tells: the first's read answered names the
// first; the second's answered, or (without one) silence to the first's, names the second;
// anything else leaves both.
void tellApart(ComPort &port, QList<const ModelEntry *> &found, int address)
{
    for (const Tiebreak &t : tiebreaks()) {
        const ModelEntry *first = findModel(QString::fromLatin1(t.first));
        const ModelEntry *second = findModel(QString::fromLatin1(t.second));
        if (!found.contains(first) || !found.contains(second))
            continue;
        const Reply r = t.firstOnly(port, address);
        if (r.good())
            found.removeAll(second);
        else if (t.secondOnly ? t.secondOnly(port, address).good() : r.bytes.isEmpty())
            found.removeAll(first);
    }
}
}  // namespace

QString Hit::word() const
{
    if (unknown())
        return QStringLiteral("modbus");
    QStringList w;
    for (const ModelEntry *m : models)
        w << m->word;
    return w.join(QLatin1Char('/'));
}

QString Hit::title() const
{
    if (unknown())
        return Tr::tr("未识别的Modbus设备");
    // Models of one panel share its title ("EM45B/EM45"): once.
    QStringList w;
    for (const ModelEntry *m : models)
        for (const QString &part : m->title.split(QLatin1Char('/')))
            if (!w.contains(part))
                w << part;
    return w.join(QLatin1Char('/'));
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
    tellApart(port, found, address);
    return found;
}

QList<Hit> probeStep(ComPort &port, const QList<const ModelEntry *> &models, int address, int marginMs)
{
    QList<Hit> hits;
    const int baud = port.baud();
    for (FrameFamily f : familiesAt(models, baud)) {
        const FamilyAnswer a = askFamily(port, f, address, marginMs);
        if (a.bytes.isEmpty())
            continue;
        QList<const ModelEntry *> members;
        for (const ModelEntry *m : models)
            if (familiesAt({m}, baud) == QList<FrameFamily>{f})
                members << m;
        if (const QList<const ModelEntry *> found = probeAddress(port, members, address, marginMs); !found.isEmpty())
            hits.append({found, baud, address});
        // Unknown only when every model of the family was asked: else it may well be
        // one of those left out.
        else if (a.modbusDevice && members.size() == familyMembers(f, baud)
                 && askFamily(port, f, address, marginMs).modbusDevice)
            hits.append({{}, baud, address});
    }
    return hits;
}

Step::Kind run(const QString &portName, Plan plan, SearchFlag &flag, const std::function<void(const Step &)> &report)
{
    if (plan.models.isEmpty())
        plan.models = scannableModels();
    Order order(plan);
    std::unique_ptr<ComPort> port;
    Step last;
    last.probesTotal = order.probesTotal();
    last.msLeft = order.msLeft(0);
    QElapsedTimer clock;
    clock.start();
    const auto end = [&](Step::Kind kind) {
        last.kind = kind;
        last.hits.clear();
        report(last);
        return kind;
    };
    while (!order.atEnd()) {
        const auto [baud, address] = order.next();
        if (!flag.running)
            return end(Step::Stopped);
        if (!portAt(port, portName, baud)) {
            last.baud = baud;
            last.address = address;
            return end(Step::PortError);
        }
        last.kind = Step::Progress;
        last.baud = baud;
        last.address = address;
        last.hits = probeStep(*port, plan.models, address, plan.marginMs);
        last.probesDone = order.probesDone();
        last.msLeft = order.msLeft(clock.elapsed());
        report(last);
    }
    return end(Step::Done);
}

}  // namespace vlm::busscan
