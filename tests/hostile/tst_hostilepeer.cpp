// Every model's main read answered by a hostile peer, one kind of bad reply at a time, through
// the model's own operation on a real pseudo-terminal with the line's timing: the read fails
// with its model's failure text and shows no value (or, where the fault spoils only bytes
// the model does not examine, shows the true value), and once the peer behaves again the
// next read shows the device's true value.
#include "devices/modeltable.h"
#include "devices/vr90.h"
#include "link/comport.h"
#include "sim/simbus.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cmath>

using namespace vlm;
using namespace vlm::sim;

namespace {

enum class Family { Modbus, Ascii, SumFrame, Code, Live };

// The bad replies a protocol can carry. Every one has a check and a length; the ASCII reply
// to the inputs read names no address, and carries no command or count but hex text; 0x7E
// replies carry no length; the PX30's live reply may run on after its check, so bytes
// after it are no fault.
QList<FaultKind> kindsOf(Family family)
{
    QList<FaultKind> kinds{FaultKind::Silence, FaultKind::WrongCheck, FaultKind::ShortReply, FaultKind::Split,
                           FaultKind::Trickle, FaultKind::Late, FaultKind::Endless};
    switch (family) {
    case Family::Modbus:
    case Family::SumFrame:
        kinds += {FaultKind::ExtraBytes, FaultKind::OtherAddress, FaultKind::OtherFunction, FaultKind::BadCount};
        break;
    case Family::Live: kinds += {FaultKind::OtherAddress, FaultKind::OtherFunction, FaultKind::BadCount}; break;
    case Family::Code: kinds += {FaultKind::ExtraBytes, FaultKind::OtherAddress, FaultKind::OtherFunction}; break;
    case Family::Ascii: kinds += {FaultKind::ExtraBytes, FaultKind::NonHex}; break;
    }
    return kinds;
}

using Read = std::function<OpResult(ComPort &, long long address)>;
// Fixes the device's values to a set of its own for each step, so that a stale reply shows.
using Pin = std::function<void(SimDevice &, ComPort &, long long address, int step)>;

struct Peer
{
    QString model;
    Family family;
    Read read;
    Pin pin;
    QString failures;      // the texts the model's read fails with, as a pattern
    double drift = 0;      // values that move by themselves: the relative change allowed
    QString name;          // the row's, when the model appears twice
    bool staleShows = true;  // a late reply's values differ from those read after it
    QString checkFailure;    // set: the text of a wrong check alone, `failures` the others'
    QList<FaultKind> taken;  // replies taken all the same: bytes the protocol leaves unexamined
};

// A checksum frame whose header bytes (address, command, length) are not examined.
const QList<FaultKind> kAnyHeader{FaultKind::OtherAddress, FaultKind::OtherFunction, FaultKind::BadCount};

Read verb(const QString &model, const QString &name, const QMap<QString, QString> &values = {})
{
    return [model, name, values](ComPort &port, long long address) {
        const VerbSpec *v = findModel(model)->verb(name);
        VerbCall call;
        call.address = address;
        call.baud = port.baud();
        call.values = values;
        return v->run(port, call);
    };
}

template <class D>
Pin pinAs(std::function<void(D &, int)> set)
{
    return [set](SimDevice &dev, ComPort &, long long, int step) { set(dynamic_cast<D &>(dev), step); };
}

Pin meterPin()
{
    return pinAs<MeterSimDevice>([](MeterSimDevice &d, int step) {
        QList<quint16> words;
        for (int i = 0; i < 120; ++i)
            words.append(quint16(1000 + 37 * i + 211 * step));
        d.setMeasurements(words);
    });
}

// The failure texts: short or silent, then wrong check (also for a good check on a reply
// that is not the answer).
const QString kShortOrCheck = QStringLiteral("读数据失败！|检验错!");
// A reply that is not the answer reads as none: "检验错!" is for a wrong check alone.
const QString kNoAnswer = QStringLiteral("读数据失败！");
const QString kWrongCheck = QStringLiteral("检验错!");
// A checksum frame's header, where its device is judged by length and check alone.
const QList<FaultKind> kHeaderFaults{FaultKind::OtherAddress, FaultKind::OtherFunction, FaultKind::BadCount};

const QList<Peer> &peers()
{
    static const QList<Peer> all{
        // The polling read: the panel only counts a failure; the text is for a script.
        {"kx310", Family::Modbus, verb("kx310", "read"),
         pinAs<Kx310Device>([](Kx310Device &d, int s) { d.setFixed(quint16(0x0100 + 0x40 * s), quint16(0x0200 + 0x10 * s)); }),
         kShortOrCheck},
        {"kx310v63", Family::Modbus, verb("kx310v63", "read"),
         pinAs<Kx310V63Device>([](Kx310V63Device &d, int s) {
             d.setFixed(quint16(0x0100 + 0x40 * s), quint16(0x0200 + 0x10 * s), quint16(0x0050 + 0x20 * s));
         }),
         kShortOrCheck},
        {"kx360", Family::Modbus, verb("kx360", "read"),
         pinAs<Kx360Device>([](Kx360Device &d, int s) {
             d.setMeasurements(quint16(200 + s), quint16(210 + 5 * s), quint16(10 + 4 * s), quint16(500 + 30 * s));
         }),
         kNoAnswer, 0, {}, true, kWrongCheck},
        {"kx315", Family::Modbus, verb("kx315", "read"),
         pinAs<Kx315Device>([](Kx315Device &d, int s) {
             d.setValues(quint16(250 + 11 * s), quint16(600 + 13 * s), quint16(150 + 7 * s));
         }),
         kNoAnswer, 0, {}, true, "校验错误"},
        {"mz21", Family::Modbus, verb("mz21", "read"),
         pinAs<Mz21Device>([](Mz21Device &d, int s) { d.setInputs(quint8(0x05 << s), quint8(0x21 << s)); }),
         kNoAnswer, 0, {}, true, kWrongCheck},
        {"mz44", Family::Ascii, verb("mz44", "read"),
         pinAs<Mz44Device>([](Mz44Device &d, int s) { d.setInputWord(quint16(0x1234 << s)); }), "读数据错误|返回数据错误"},
        {"nv27", Family::SumFrame, verb("nv27", "read"),
         pinAs<Nv27Device>([](Nv27Device &d, int s) {
             d.setFixedTemperatures({quint16(100 + s), quint16(200 + s), quint16(300 + s), quint16(400 + s)},
                                    {quint16(500 + 3 * s), quint16(600 + 3 * s)});
         }),
         kNoAnswer, 0, {}, true, kWrongCheck, kHeaderFaults},
        {"vr90", Family::SumFrame,
         [](ComPort &port, long long address) { return vr90::readLogEntry(port, address, 0); },
         pinAs<Vr90Device>([](Vr90Device &d, int s) {
             Vr90Device::LogEntry e;
             e.on = {24, 3, quint8(1 + s), 8, 30, 0};
             e.off = {24, 3, quint8(1 + s), 9, 45, 0};
             e.device = quint8(s % 3);
             d.setLog({e});
         }),
         kShortOrCheck, 0, {}, true, {}, kAnyHeader},
        {"vr40", Family::SumFrame, verb("vr40", "read"),
         pinAs<Vr40FamilyDevice>([](Vr40FamilyDevice &d, int s) { d.holdTemperature(21.5 + s); }), kShortOrCheck, 0,
         {}, true, {}, kAnyHeader},
        // The remote-control code: the 0x7E frames, judged by their last byte alone.
        {"vr40", Family::Code, verb("vr40", "code", {{"send|learn", "send"}, {"off|MODE", "cool"}, {"TEMP", "25"}}),
         {}, "读数据错误！|[0-9A-F]+ [0-9A-F]+ [0-9A-F]+ 检验错!", 0, "vr40 code", true, {},
         {FaultKind::OtherAddress, FaultKind::OtherFunction}},
        // Its currents move by themselves.
        {"vr40nx", Family::SumFrame, verb("vr40nx", "read"),
         pinAs<Vr40FamilyDevice>([](Vr40FamilyDevice &d, int s) { d.holdTemperature(22.5 + s); }), kShortOrCheck, 0.01,
         {}, true, {}, kAnyHeader},
        // Byte 8 alone is judged: another address is a wrong check there, another code is not.
        {"vr40nx", Family::Code,
         verb("vr40nx", "code", {{"send|learn", "send"}, {"AC", "1"}, {"off|MODE", "cool"}, {"TEMP", "25"}}), {},
         kShortOrCheck, 0, "vr40nx code", true, {}, {FaultKind::OtherFunction}},
        {"vr40n", Family::SumFrame, verb("vr40n", "read"),
         pinAs<Vr40FamilyDevice>([](Vr40FamilyDevice &d, int s) { d.holdTemperature(23.5 + s); }), kShortOrCheck, 0,
         {}, true, {}, kAnyHeader},
        {"px12", Family::SumFrame, verb("px12", "read"),
         pinAs<Px12Device>([](Px12Device &d, int s) { d.setFixed(quint16(12000 + 150 * s), quint16(0x0190 + 0x10 * s)); }),
         kNoAnswer, 0, {}, true, kWrongCheck, kHeaderFaults},
        // Its live values move by themselves; the voltage coefficient of channel 1 sets them
        // apart. Not after the faulty read: a request of its own would meet the late reply.
        {"px30", Family::Live, verb("px30", "acquire"),
         [](SimDevice &, ComPort &port, long long address, int s) {
             if (s == 2)
                 return;
             VerbCall call;
             call.address = address;
             call.values = {{"CH", "0"}, {"V", QString::number(920 + 80 * s)}};
             QVERIFY(findModel("px30")->verb("set-ad")->run(port, call).ok());
         },
         "通讯失败!", 0.05, {}, false},
        {"em20", Family::Modbus, verb("em20", "read"), meterPin(), kNoAnswer, 0, {}, true, kWrongCheck},
        {"em45", Family::Modbus, verb("em45", "read"), meterPin(), kNoAnswer, 0, {}, true, kWrongCheck},
        {"em45b", Family::Modbus, verb("em45b", "read"), meterPin(), kNoAnswer, 0, {}, true, kWrongCheck},
        {"em60", Family::Modbus, verb("em60", "read"), meterPin(), kNoAnswer, 0, {}, true, kWrongCheck},
        {"em72", Family::Modbus, verb("em72", "read"), meterPin(), kNoAnswer, 0, {}, true, kWrongCheck},
        {"fd300", Family::Modbus, verb("fd300", "status"),
         pinAs<Fd300Device>([](Fd300Device &d, int s) { d.setStates(s % 2, (s + 1) % 3, quint16(120 + 7 * s), quint16(340 + 9 * s)); }),
         QStringLiteral("读数据错误|校验出错!!!")},  // its reading texts: the panel only counts
    };
    return all;
}

// What the user is shown: the values, and each row's but the number it was asked for; for
// an operation that yields none, its report of success.
Values shown(const OpResult &r)
{
    Values out = r.values;
    for (const Values &row : r.rows)
        for (const auto &kv : row)
            if (kv.first != QLatin1String("number") && !kv.second.isEmpty())
                out.append(kv);
    if (out.isEmpty() && r.ok())
        out.append({QStringLiteral("message"), r.message});
    return out;
}

bool sameReading(const Values &a, const Values &b, double drift)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first)
            return false;
        if (a[i].second == b[i].second)
            continue;
        bool okA = false, okB = false;
        const double x = a[i].second.toDouble(&okA), y = b[i].second.toDouble(&okB);
        if (!okA || !okB || std::fabs(x - y) > drift * std::max(std::fabs(x), std::fabs(y)))
            return false;
    }
    return true;
}

QString text(const Values &v)
{
    QStringList parts;
    for (const auto &kv : v)
        parts.append(kv.first + '=' + kv.second);
    return parts.join(' ');
}

// Waits until a peer's bytes stop coming: what a talker had on the line when it stopped
// still arrives.
void waitQuiet(ComPort &port)
{
    do {
        port.purge();
        QTest::qWait(20);
    } while (port.queued() > 0);
}

// One device of the model at its panel's default address, on a bus with the line's timing
// at 9600 baud where the model offers it (the line time of slower rates buys nothing here),
// and the program's port onto it.
class Bench
{
public:
    explicit Bench(const Peer &peer)
        : m_peer(peer), m_entry(*findModel(peer.model)), m_baud(m_entry.rates.contains(9600) ? 9600 : m_entry.baud)
    {
        bus.setTiming(Timing::Wire);
        device = bus.addDevice(peer.model, int(m_entry.address), m_baud);
        bus.setReplyObserver([this](const SentReply &r) {
            if (!r.bytes.isEmpty())
                ++replies;
        });
        if (device && bus.start())
            port = openPort(bus.portPath(), m_baud);
    }
    bool ok() const { return port != nullptr; }
    long long address() const { return m_entry.address; }
    OpResult read() { return m_peer.read(*port, m_entry.address); }
    void pin(int step)
    {
        if (m_peer.pin)
            m_peer.pin(*device, *port, m_entry.address, step);
    }
    void fault(const Fault &f) { bus.addFault(m_peer.model, int(m_entry.address), f); }
    // How long the read waits for a silent device.
    int timeOutMs()
    {
        fault(Fault{FaultKind::Silence});
        QElapsedTimer clock;
        clock.start();
        read();
        bus.clearFaults();
        return int(clock.elapsed());
    }

    SimBus bus;
    SimDevice *device = nullptr;
    std::atomic<int> replies{0};
    std::unique_ptr<ComPort> port;

private:
    const Peer &m_peer;
    const ModelEntry &m_entry;
    const int m_baud;
};

// A late reply lands this long after the read gave up: while the next read is on the line.
constexpr int kLateMs = 10;

}  // namespace

class TestHostilePeer : public QObject
{
    Q_OBJECT

private slots:
    void badReply_data()
    {
        QTest::addColumn<int>("peer");
        QTest::addColumn<int>("kind");
        // Silence and a late reply cost a read's whole time-out. They run once for each way of
        // reading a reply: the exchange, once for each frame family, and the readers of their
        // own (the VR40's codes, the PX30's live values). The other models share the exchange
        // and add nothing to these two but their failure text, which their short reply shows.
        const QStringList timedOnce{"kx310", "mz44", "vr90", "px12", "vr40", "vr40 code", "px30"};
        for (int p = 0; p < peers().size(); ++p) {
            const Peer &peer = peers().at(p);
            const QString name = peer.name.isEmpty() ? peer.model : peer.name;
            for (FaultKind k : kindsOf(peer.family)) {
                if ((k == FaultKind::Silence || k == FaultKind::Late) && !timedOnce.contains(name))
                    continue;
                QTest::newRow(qPrintable(name + ' ' + faultName(k))) << p << int(k);
            }
        }
    }

    void badReply()
    {
        QFETCH(int, peer);
        QFETCH(int, kind);
        const Peer &p = peers().at(peer);
        const FaultKind k = FaultKind(kind);
        Bench b(p);
        QVERIFY(b.ok());

        // The values the faulty reply carries (a late one comes after the next read began).
        b.pin(1);
        Fault fault{k};
        OpResult stale;
        if (k == FaultKind::Late) {
            stale = b.read();
            QVERIFY2(stale.ok() && !shown(stale).isEmpty(), qPrintable(stale.message));
            fault.delayMs = b.timeOutMs() + kLateMs;
        }
        b.fault(fault);
        const int sent = b.replies;
        const OpResult hit = b.read();
        const bool harmless = k == FaultKind::Trickle || p.taken.contains(k);
        if (!harmless) {
            QVERIFY2(hit.status == Status::Failed, qPrintable(hit.message + " | " + text(shown(hit))));
            QVERIFY2(shown(hit).isEmpty(), qPrintable(text(shown(hit))));
            const QString texts = k == FaultKind::WrongCheck && !p.checkFailure.isEmpty() ? p.checkFailure : p.failures;
            const QRegularExpression failure(QStringLiteral("^(%1)$").arg(texts));
            QVERIFY2(failure.match(hit.message).hasMatch(), qPrintable("failure text: " + hit.message));
        }

        // The peer behaves again: the next read, right after, shows the device's values.
        b.bus.clearFaults();
        if (k == FaultKind::Endless)
            waitQuiet(*b.port);
        if (!harmless)
            b.pin(2);
        const OpResult next = b.read();
        // A late reply may spoil the read it lands in (the line does not wait for a device
        // it has never seen answer late), but never shows as that read's values.
        const bool spoiled = k == FaultKind::Late && !next.ok();
        QVERIFY2(next.ok() || spoiled, qPrintable(next.message));
        if (k == FaultKind::Late)
            QTRY_VERIFY(b.replies >= sent + 2);  // the late reply and the next have come
        const OpResult truth = b.read();
        QVERIFY2(truth.ok(), qPrintable(truth.message));
        if (!spoiled)
            QVERIFY2(sameReading(shown(next), shown(truth), p.drift),
                     qPrintable(text(shown(next)) + " | true: " + text(shown(truth))));
        if (harmless)
            QVERIFY2(hit.ok() && sameReading(shown(hit), shown(truth), p.drift), qPrintable(hit.message));
        else if (k == FaultKind::Late && p.pin && p.staleShows)
            QVERIFY2(!sameReading(shown(truth), shown(stale), p.drift), "a late reply's values must show");
    }

    // A port kept open between jobs takes in whatever arrives: a peer that never stops
    // talking must not make it grow without end.
    void endlessTalkerFillsABoundedBuffer()
    {
        SimBus bus;
        QVERIFY(bus.addDevice("kx310", 1, 9600));
        QVERIFY(bus.start());
        const std::unique_ptr<ComPort> port = openPort(bus.portPath(), 9600);
        QVERIFY(port);
        QVERIFY(bus.addFault("kx310", 1, Fault{FaultKind::Endless}));
        const Read read = verb("kx310", "read");
        QCOMPARE(read(*port, 1).status, Status::Failed);
        QTest::qWait(400);  // the port reads as the event loop turns
        QVERIFY(port->queued() > 0);
        QVERIFY2(port->queued() <= ComPort::ReadBufferBytes, qPrintable(QString::number(port->queued())));
        bus.clearFaults();
        waitQuiet(*port);
        QVERIFY(read(*port, 1).ok());
    }
};

QTEST_GUILESS_MAIN(TestHostilePeer)
#include "tst_hostilepeer.moc"
