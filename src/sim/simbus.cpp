#include "sim/simbus.h"

#include "sim/linespeed.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vlm::sim {

namespace {
using Clock = std::chrono::steady_clock;

// Bytes that make no frame are given this long to grow into one before they are
// logged and dropped. Complete frames never wait for it.
constexpr auto kJunkGap = std::chrono::milliseconds(20);
// Sleeping up to a reply's due time: within this of it, in steps of at most the second.
constexpr long long kCoarseSleepNs = 3'000'000;
constexpr long long kFineSleepNs = 300'000;
// More unusable bytes than this are dropped at once.
constexpr int kMaxRx = 1024;
// Replies nobody reads are not kept for ever.
constexpr int kMaxTx = 64 * 1024;
// A long reply is handed over in pieces of about this much line time in wire timing, so
// that no gap inside it is longer than a reader waits between bytes.
constexpr double kStreamPieceUs = 10000.0;
// An endless talker repeats its reply in pieces of this many bytes a millisecond, or at
// line speed, a millisecond's worth at a time, in wire timing.
constexpr int kEndlessPiece = 256;
constexpr double kEndlessPeriodUs = 1000.0;

// Bytes of `us` line time, at least one.
int bytesIn(double us, double byteUs) { return std::max(1, int(std::ceil(us / byteUs))); }

// The next `n` bytes of an endless talker's cycle; `cycle` then starts where they end.
QByteArray nextOf(QByteArray &cycle, int n)
{
    QByteArray out;
    while (out.size() < n)
        out += cycle;
    out.truncate(n);
    const qsizetype at = n % cycle.size();
    cycle = cycle.mid(at) + cycle.left(at);
    return out;
}

// An endless talker's piece: a millisecond's worth at line speed, or kEndlessPiece bytes.
int endlessPiece(double byteUs) { return byteUs > 0 ? bytesIn(kEndlessPeriodUs, byteUs) : kEndlessPiece; }

bool hasFault(const SimDevice &device, FaultKind kind)
{
    for (const Fault &f : device.faults())
        if (f.kind == kind)
            return true;
    return false;
}

bool modelSupportsBaud(const QString &model, int baud)
{
    if (model == QLatin1String("mz21"))
        return Mz21Device::isSupportedBaud(baud);
    if (model == QLatin1String("mz44"))
        return Mz44Device::isSupportedBaud(baud);
    static const int rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates);
}

QString readLinkTarget(const QString &path)
{
    char buf[4096];
    const QByteArray p = QFile::encodeName(path);
    const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}
}  // namespace

struct SimBus::Private
{
    // One transmission on the line: a device's reply, or the collision of several.
    struct Transmission
    {
        QByteArray bytes;
        int baud = 0;
        QStringList faults;
        std::vector<std::function<void()>> afterSent;
        bool partial = false;  // a leading piece of a long reply: on the line, not yet logged
        QByteArray whole;      // the last piece's whole reply, for the log
        // A split or endless reply: its device drops the rest once it hears a frame of its own.
        SimDevice *talker = nullptr;
        quint64 stream = 0;  // which of its talker's replies
        QByteArray repeat;   // endless: what it repeats while it keeps the fault
    };
    struct Pending
    {
        Clock::time_point due;
        quint64 seq;
        Transmission tx;
    };

    // Devices, paths and the observers.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::function<void(const ReceivedFrame &)> observer;
    std::function<void(const SentReply &)> replyObserver;
    QString slavePath;
    QString linkPath;

    std::atomic<int> timing{int(Timing::Fast)};
    std::atomic<int> turnaroundMs{0};
    std::atomic<bool> oneFaultAFrame{false};

    mutable std::mutex logMutex;
    std::condition_variable logCv;
    QList<ReceivedFrame> log;
    qint64 logged = 0;  // since the last clear, the frames the limit dropped included
    int logLimit = kDefaultFrameLogLimit;
    SimCounts counts;  // under logMutex

    const Clock::time_point born = Clock::now();
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    int master = -1;
    int slaveKeep = -1;  // without an open slave the master reads EIO
    int wake[2] = {-1, -1};

    // Touched by the bus thread only (and by start/stop while it does not run).
    QByteArray rx;
    Clock::time_point lastRx;
    std::vector<Pending> pending;
    quint64 seq = 0;
    std::map<SimDevice *, quint64> streams;  // devices still sending a split or endless reply, and which
    // Replies sent byte by byte whose last byte has not gone out, by stream: what went out
    // so far and the faults that shaped them. One broken off is still a reply its faults
    // spoiled, and is logged and counted as such.
    std::map<quint64, SentReply> unfinished;
    void breakOff(SimDevice *dev);
    QByteArray tx;
    std::mt19937 rng{std::random_device{}()};
    Clock::time_point masterQuietUntil;

    void run();
    void readMaster();
    void takeFrames();
    void logFrame(const QByteArray &bytes, int baud);
    void dispatch(const QByteArray &frame, int baud);
    void send(const Transmission &t);
    void keepTalking(const Transmission &t);
    void announce(const SentReply &reply);
    qint64 msSinceBorn() const;
    void flushTx();
    void sendDue(Clock::time_point now);
    bool roll(double share);
    std::vector<SimDevice *> snapshot() const;
    void closeFds();
};

std::vector<SimDevice *> SimBus::Private::snapshot() const
{
    std::lock_guard lock(mutex);
    std::vector<SimDevice *> out;
    out.reserve(devices.size());
    for (const auto &dev : devices)
        out.push_back(dev.get());
    return out;
}

void SimBus::Private::run()
{
    while (!stopRequested.load()) {
        Clock::time_point now = Clock::now();
        sendDue(now);
        if (!rx.isEmpty() && now - lastRx >= kJunkGap) {
            logFrame(rx, lineSpeed(master));
            rx.clear();
        }

        // Sleep in poll until bytes come, a reply falls due or unusable bytes go stale.
        bool haveDeadline = false;
        Clock::time_point next{};
        auto consider = [&](Clock::time_point t) {
            if (!haveDeadline || t < next)
                next = t;
            haveDeadline = true;
        };
        for (const Pending &p : pending)
            consider(p.due);
        if (!rx.isEmpty())
            consider(lastRx + kJunkGap);
        const bool masterQuiet = now < masterQuietUntil;
        if (masterQuiet)
            consider(masterQuietUntil);

        pollfd fds[2] = {};
        fds[0].fd = masterQuiet ? -1 : master;
        fds[0].events = short(POLLIN | (tx.isEmpty() ? 0 : POLLOUT));
        fds[1].fd = wake[0];
        fds[1].events = POLLIN;
        timespec ts{};
        timespec *timeout = nullptr;
        if (haveDeadline) {
            long long ns = std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            // Long sleeps wake milliseconds late on a busy machine, short ones within a
            // fraction of one: come close with a long one, then step to the deadline.
            ns = ns > kCoarseSleepNs ? ns - kCoarseSleepNs : std::min(ns, kFineSleepNs);
            ts.tv_sec = time_t(ns / 1000000000LL);
            ts.tv_nsec = long(ns % 1000000000LL);
            timeout = &ts;
        }
        const int r = ::ppoll(fds, 2, timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLOUT)
            flushTx();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            readMaster();
    }
}

void SimBus::Private::readMaster()
{
    char buf[4096];
    bool got = false;
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            rx.append(buf, int(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // No slave side for the moment: do not spin on it.
            masterQuietUntil = Clock::now() + std::chrono::milliseconds(50);
        }
        break;
    }
    if (got) {
        lastRx = Clock::now();
        takeFrames();
    }
}

void SimBus::Private::takeFrames()
{
    const std::vector<SimDevice *> devs = snapshot();
    // One parser per model is enough.
    std::vector<SimDevice *> parsers;
    QStringList seen;
    for (SimDevice *dev : devs) {
        if (!seen.contains(dev->model())) {
            seen.append(dev->model());
            parsers.push_back(dev);
        }
    }

    bool progress = true;
    while (progress && !rx.isEmpty()) {
        progress = false;
        const uchar *data = reinterpret_cast<const uchar *>(rx.constData());
        const int size = int(rx.size());
        // The earliest complete frame wins; bytes before it are logged as unusable. Where
        // two protocols both see a frame, the longer one holds (a CR-ended ASCII command
        // whose first bytes happen to carry a good CRC is still the ASCII command).
        for (int at = 0; at < size && !progress; ++at) {
            int best = -1;
            for (SimDevice *p : parsers)
                best = std::max(best, p->frameLength(data + at, size - at));
            if (best <= 0)
                continue;
            const int baud = lineSpeed(master);
            if (at > 0)
                logFrame(rx.left(at), baud);
            const QByteArray frame = rx.mid(at, best);
            rx.remove(0, at + best);
            logFrame(frame, baud);
            dispatch(frame, baud);
            progress = true;
        }
    }
    if (rx.size() > kMaxRx) {
        logFrame(rx, lineSpeed(master));
        rx.clear();
    }
}

qint64 SimBus::Private::msSinceBorn() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - born).count();
}

void SimBus::Private::logFrame(const QByteArray &bytes, int baud)
{
    ReceivedFrame frame;
    frame.msSinceStart = msSinceBorn();
    frame.baud = baud;
    frame.bytes = bytes;
    {
        std::lock_guard lock(logMutex);
        log.append(frame);
        ++logged;
        ++counts.framesReceived;
        if (log.size() > logLimit)
            log.remove(0, log.size() - logLimit);
    }
    logCv.notify_all();
    std::function<void(const ReceivedFrame &)> obs;
    {
        std::lock_guard lock(mutex);
        obs = observer;
    }
    if (obs)
        obs(frame);
}

bool SimBus::Private::roll(double share)
{
    if (share >= 1.0)
        return true;
    if (share <= 0.0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < share;
}

void SimBus::Private::dispatch(const QByteArray &frame, int baud)
{
    const Clock::time_point now = Clock::now();
    const bool wire = Timing(timing.load()) == Timing::Wire;
    const double byteUs = wire ? charUs(baud) : 0.0;
    // On the wire a reply starts once the request is through and the line has been
    // silent for 3.5 characters; at once otherwise.
    const double startUs =
        wire ? frame.size() * byteUs + silenceUs(baud) + 1000.0 * std::max(0, turnaroundMs.load()) : 0.0;

    struct Answer
    {
        double startUs;
        Transmission tx;
        double gapUs = 0;  // between single bytes (split, trickle)
    };
    std::vector<Answer> answers;
    for (SimDevice *dev : snapshot()) {
        if (!dev->isAddressedTo(frame, baud))
            continue;
        // A device that hears a frame of its own stops what it was still sending.
        breakOff(dev);
        QList<FaultKind> fired;
        int delayMs = 0;
        // One draw for all of a device's faults when they exclude each other: their shares
        // lie side by side on 0..1.
        const bool oneAFrame = oneFaultAFrame.load();
        const double draw = oneAFrame ? std::uniform_real_distribution<double>(0.0, 1.0)(rng) : 0.0;
        double below = 0.0;
        for (const Fault &f : dev->faults()) {
            if (oneAFrame) {
                below += std::max(0.0, f.share);
                if (!fired.isEmpty() || draw >= below)
                    continue;
            } else if (!roll(f.share)) {
                continue;
            }
            if (!fired.contains(f.kind))
                fired.append(f.kind);
            if (f.kind == FaultKind::Delay || f.kind == FaultKind::Late)
                delayMs = std::max(delayMs, std::max(0, f.delayMs));
        }
        // A silent device has not heard the frame: nothing changes in it either.
        if (fired.contains(FaultKind::Silence)) {
            announce(SentReply{msSinceBorn(), baud, {}, {faultName(FaultKind::Silence)}});
            continue;
        }
        std::optional<SimReply> reply = dev->answer(frame, baud);
        if (!reply)
            continue;
        Answer a{startUs + 1000.0 * (delayMs + std::max(0, reply->workMs)), Transmission{reply->bytes, baud, {}, {}, false, {}, nullptr, 0, {}}};
        if (reply->afterSent)
            a.tx.afterSent.push_back(reply->afterSent);
        // What the reply says first, then its check, then its length.
        for (FaultKind kind : {FaultKind::OtherAddress, FaultKind::OtherFunction, FaultKind::BadCount,
                               FaultKind::NonHex, FaultKind::WrongCheck, FaultKind::ShortReply,
                               FaultKind::ExtraBytes}) {
            if (fired.contains(kind) && applyReplyFault(*dev, kind, a.tx.bytes))
                a.tx.faults.append(faultName(kind));
        }
        // When the bytes go out.
        // A delay of nothing changes nothing, so it has not fired.
        for (FaultKind kind : {FaultKind::Delay, FaultKind::Late, FaultKind::Split, FaultKind::Trickle, FaultKind::Endless}) {
            const bool timed = kind == FaultKind::Delay || kind == FaultKind::Late;
            if (fired.contains(kind) && (!timed || delayMs > 0))
                a.tx.faults.append(faultName(kind));
        }
        if (fired.contains(FaultKind::Split))
            a.gapUs = 1000.0 * kSplitGapMs;
        else if (fired.contains(FaultKind::Trickle))
            a.gapUs = kTrickleGapUs;
        if (a.gapUs > 0 || fired.contains(FaultKind::Endless)) {
            a.tx.talker = dev;
            a.tx.stream = ++seq;
            streams[dev] = seq;
            if (a.gapUs > 0)
                unfinished[seq] = SentReply{0, baud, {}, a.tx.faults};
        }
        if (fired.contains(FaultKind::Endless))
            a.tx.repeat = a.tx.bytes;
        answers.push_back(std::move(a));
    }

    // Devices that answer one frame together talk over each other: replies that overlap
    // on the line reach the master as one garbled transmission.
    std::stable_sort(answers.begin(), answers.end(),
                     [](const Answer &a, const Answer &b) { return a.startUs < b.startUs; });
    std::vector<Answer> line;
    double endUs = 0;
    for (Answer &a : answers) {
        if (!line.empty() && (a.startUs < endUs || a.startUs == line.back().startUs)) {
            Answer &g = line.back();
            const int offset = byteUs > 0 ? int(std::llround((a.startUs - g.startUs) / byteUs)) : 0;
            g.tx.bytes = collide(g.tx.bytes, a.tx.bytes, offset);
            g.tx.faults += a.tx.faults;
            g.tx.afterSent.insert(g.tx.afterSent.end(), a.tx.afterSent.begin(), a.tx.afterSent.end());
            if (!g.tx.faults.contains(QLatin1String("collision")))
                g.tx.faults.append(QStringLiteral("collision"));
        } else {
            line.push_back(std::move(a));
        }
        endUs = std::max(endUs, line.back().startUs + line.back().tx.bytes.size() * byteUs);
    }
    for (Answer &a : line) {
        double doneUs = a.startUs + a.tx.bytes.size() * byteUs;
        // A split or trickled reply goes byte by byte with a gap after each, and stops when
        // its device hears its next frame; a long reply streams at line speed, piece by
        // piece, so that its head can be read while its tail is still on the wire.
        const bool byteByByte = a.gapUs > 0;
        const int n = byteByByte ? 1 : byteUs > 0 ? bytesIn(kStreamPieceUs, byteUs) : 0;
        if (n > 0 && a.tx.bytes.size() > n) {
            const QByteArray whole = a.tx.bytes;
            for (qsizetype at = 0; at + n < whole.size(); at += n) {
                Transmission piece{whole.mid(at, n), a.tx.baud, {}, {}, true, {},
                                   byteByByte ? a.tx.talker : nullptr, byteByByte ? a.tx.stream : 0, {}};
                const double pieceUs = a.startUs + (at + n) * byteUs + (at / n) * a.gapUs;
                pending.push_back(Pending{now + std::chrono::nanoseconds(qint64(pieceUs * 1000.0)), seq++, std::move(piece)});
            }
            a.tx.bytes = whole.mid((whole.size() - 1) / n * n);
            a.tx.whole = whole;
            doneUs += (whole.size() - 1) / n * a.gapUs;
        }
        // An endless talker's next bytes follow the reply's last at once.
        if (!a.tx.repeat.isEmpty()) {
            if (a.tx.whole.isEmpty())
                a.tx.whole = a.tx.bytes;
            a.tx.bytes += nextOf(a.tx.repeat, endlessPiece(byteUs));
        }
        // The whole reply (or its last piece) is handed over when its last byte would have arrived.
        const Clock::time_point due = now + std::chrono::nanoseconds(qint64(doneUs * 1000.0));
        if (due <= now)
            send(a.tx);
        else
            pending.push_back(Pending{due, seq++, std::move(a.tx)});
    }
}

void SimBus::Private::sendDue(Clock::time_point now)
{
    for (;;) {
        auto it = std::min_element(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (it == pending.end() || it->due > now)
            return;
        Pending p = std::move(*it);
        pending.erase(it);
        send(p.tx);
    }
}

void SimBus::Private::send(const Transmission &t)
{
    if (t.talker) {
        auto it = streams.find(t.talker);
        if (it == streams.end() || it->second != t.stream)
            return;
        const bool again = t.partial && !t.repeat.isEmpty();
        if (again && !hasFault(*t.talker, FaultKind::Endless)) {
            streams.erase(it);
            return;
        }
        // An endless talker goes only as fast as the line takes its bytes.
        if (again && !tx.isEmpty()) {
            keepTalking(t);
            return;
        }
    }
    if (tx.size() + t.bytes.size() <= kMaxTx)
        tx.append(t.bytes);
    flushTx();
    if (!t.repeat.isEmpty())
        keepTalking(t);
    if (t.talker) {
        const auto u = unfinished.find(t.stream);
        if (u != unfinished.end()) {
            if (t.partial)
                u->second.bytes += t.bytes;
            else
                unfinished.erase(u);
        }
    }
    if (t.partial)
        return;
    QStringList faults = t.faults;
    faults.removeDuplicates();
    announce(SentReply{msSinceBorn(), t.baud, t.whole.isEmpty() ? t.bytes : t.whole, faults});
    // A device that collided does not know it: its change takes effect all the same.
    for (const auto &f : t.afterSent)
        f();
}

void SimBus::Private::breakOff(SimDevice *dev)
{
    const auto it = streams.find(dev);
    if (it == streams.end())
        return;
    const auto u = unfinished.find(it->second);
    streams.erase(it);
    if (u == unfinished.end())
        return;
    SentReply cut = std::move(u->second);
    unfinished.erase(u);
    cut.msSinceStart = msSinceBorn();
    announce(cut);
}

void SimBus::Private::keepTalking(const Transmission &t)
{
    const double byteUs = Timing(timing.load()) == Timing::Wire ? charUs(t.baud) : 0.0;
    const int n = endlessPiece(byteUs);
    Transmission more{{}, t.baud, {}, {}, true, {}, t.talker, t.stream, t.repeat};
    more.bytes = nextOf(more.repeat, n);
    const double us = byteUs > 0 ? n * byteUs : kEndlessPeriodUs;
    pending.push_back(Pending{Clock::now() + std::chrono::nanoseconds(qint64(us * 1000.0)), seq++, std::move(more)});
}

void SimBus::Private::announce(const SentReply &reply)
{
    {
        std::lock_guard lock(logMutex);
        if (!reply.bytes.isEmpty()) {
            ++counts.repliesSent;
            if (reply.faults.isEmpty())
                ++counts.cleanReplies;
        }
        for (const QString &name : reply.faults)
            ++counts.faults[name];
    }
    std::function<void(const SentReply &)> obs;
    {
        std::lock_guard lock(mutex);
        obs = replyObserver;
    }
    if (obs)
        obs(reply);
}

void SimBus::Private::flushTx()
{
    while (!tx.isEmpty()) {
        const ssize_t n = ::write(master, tx.constData(), size_t(tx.size()));
        if (n > 0) {
            tx.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            tx.clear();  // the line is gone; these bytes will never arrive
        break;
    }
}

void SimBus::Private::closeFds()
{
    for (int *fd : {&master, &slaveKeep, &wake[0], &wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

SimBus::SimBus() : d(std::make_unique<Private>()) {}

SimBus::~SimBus()
{
    stop();
    removeLink();
}

SimDevice *SimBus::addDevice(const QString &model, int address, int baud)
{
    const QString m = model.trimmed().toLower();
    if (address < 0 || address > 255 || !modelSupportsBaud(m, baud))
        return nullptr;
    if (findDevice(m, address))
        return nullptr;
    return addDevice(createDevice(m, address, baud));
}

SimDevice *SimBus::addDevice(std::unique_ptr<SimDevice> device)
{
    if (!device)
        return nullptr;
    std::lock_guard lock(d->mutex);
    for (const auto &dev : d->devices)
        if (dev->model() == device->model() && dev->address() == device->address())
            return nullptr;
    d->devices.push_back(std::move(device));
    return d->devices.back().get();
}

SimDevice *SimBus::findDevice(const QString &model, int address) const
{
    const QString m = model.trimmed().toLower();
    for (SimDevice *dev : d->snapshot())
        if (dev->model() == m && dev->address() == address)
            return dev;
    return nullptr;
}

QList<SimDevice *> SimBus::devices() const
{
    QList<SimDevice *> out;
    for (SimDevice *dev : d->snapshot())
        out.append(dev);
    return out;
}

void SimBus::setTiming(Timing timing) { d->timing.store(int(timing)); }

Timing SimBus::timing() const { return Timing(d->timing.load()); }

void SimBus::setTurnaroundMs(int ms) { d->turnaroundMs.store(std::max(0, ms)); }

void SimBus::setOneFaultAFrame(bool one) { d->oneFaultAFrame.store(one); }

bool SimBus::addFault(const QString &model, int address, Fault fault)
{
    SimDevice *dev = findDevice(model, address);
    if (!dev)
        return false;
    dev->addFault(fault);
    return true;
}

void SimBus::clearFaults()
{
    for (SimDevice *dev : d->snapshot())
        dev->clearFaults();
}

bool SimBus::start(const QString &linkPath)
{
    if (d->running.load())
        return false;
    QString link;
    {
        std::lock_guard lock(d->mutex);
        link = linkPath.isEmpty() ? d->linkPath : linkPath;
    }

    auto fail = [this] {
        d->closeFds();
        return false;
    };
    d->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0)
        return false;
    char name[256] = {};
    if (::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0
        || ::ptsname_r(d->master, name, sizeof name) != 0)
        return fail();
    const QString slave = QFile::decodeName(name);
    d->slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->slaveKeep < 0)
        return fail();
    // Raw 8N1 and no echo, or the slave would echo our own replies back to us.
    termios tio{};
    if (::tcgetattr(d->slaveKeep, &tio) != 0)
        return fail();
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(d->slaveKeep, TCSANOW, &tio) != 0)
        return fail();
    const int flags = ::fcntl(d->master, F_GETFL);
    if (flags < 0 || ::fcntl(d->master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail();
    if (::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail();

    if (!link.isEmpty()) {
        // Replace a link (ours from an earlier run, or a stale one), never a real file.
        const QByteArray linkName = QFile::encodeName(link);
        struct stat st {};
        if (::lstat(linkName.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
            return fail();
        const QByteArray tmp = linkName + ".new" + QByteArray::number(qint64(::getpid()));
        ::unlink(tmp.constData());
        if (::symlink(name, tmp.constData()) != 0)
            return fail();
        if (::rename(tmp.constData(), linkName.constData()) != 0) {
            ::unlink(tmp.constData());
            return fail();
        }
    }
    {
        std::lock_guard lock(d->mutex);
        d->slavePath = slave;
        d->linkPath = link;
    }

    d->rx.clear();
    d->tx.clear();
    d->pending.clear();
    d->streams.clear();
    d->unfinished.clear();
    d->masterQuietUntil = {};
    d->stopRequested.store(false);
    d->running.store(true);
    d->thread = std::thread([p = d.get()] { p->run(); });
    return true;
}

void SimBus::stop()
{
    if (!d->running.load())
        return;
    d->stopRequested.store(true);
    const char c = 'q';
    [[maybe_unused]] const ssize_t n = ::write(d->wake[1], &c, 1);
    if (d->thread.joinable())
        d->thread.join();
    d->closeFds();
    d->rx.clear();
    d->tx.clear();
    d->pending.clear();
    d->streams.clear();
    d->unfinished.clear();
    d->running.store(false);
    // An unplugged adapter's name goes with it; a dangling link would reach whatever
    // terminal takes the number next (another program's).
    removeLink();
}

bool SimBus::isRunning() const { return d->running.load(); }

QString SimBus::portPath() const
{
    std::lock_guard lock(d->mutex);
    return d->linkPath.isEmpty() ? d->slavePath : d->linkPath;
}

QString SimBus::slavePath() const
{
    std::lock_guard lock(d->mutex);
    return d->slavePath;
}

QString SimBus::linkPath() const
{
    std::lock_guard lock(d->mutex);
    return d->linkPath;
}

void SimBus::removeLink()
{
    QString link;
    QString slave;
    {
        std::lock_guard lock(d->mutex);
        link = d->linkPath;
        slave = d->slavePath;
    }
    // Another bus (or a later run of this program) may have taken the link over.
    if (!link.isEmpty() && !slave.isEmpty() && readLinkTarget(link) == slave)
        ::unlink(QFile::encodeName(link).constData());
}

QList<ReceivedFrame> SimBus::frameLog() const
{
    std::lock_guard lock(d->logMutex);
    return d->log;
}

void SimBus::setFrameLogLimit(int frames)
{
    std::lock_guard lock(d->logMutex);
    d->logLimit = std::max(0, frames);
    if (d->log.size() > d->logLimit)
        d->log.remove(0, d->log.size() - d->logLimit);
}

int SimBus::frameLogLimit() const
{
    std::lock_guard lock(d->logMutex);
    return d->logLimit;
}

qint64 SimBus::framesLogged() const
{
    std::lock_guard lock(d->logMutex);
    return d->logged;
}

void SimBus::clearLog()
{
    std::lock_guard lock(d->logMutex);
    d->log.clear();
    d->logged = 0;
}

int SimBus::waitForFrames(int n, int timeoutMs)
{
    std::unique_lock lock(d->logMutex);
    d->logCv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                      [&] { return d->logged >= n; });
    return int(std::min<qint64>(d->logged, std::numeric_limits<int>::max()));
}

SimCounts SimBus::counts() const
{
    std::lock_guard lock(d->logMutex);
    return d->counts;
}

void SimBus::resetCounts()
{
    std::lock_guard lock(d->logMutex);
    d->counts = SimCounts{};
}

qint64 SimCounts::faultsFired() const
{
    qint64 n = 0;
    for (qint64 c : faults)
        n += c;
    return n;
}

QStringList countsSummary(const SimCounts &counts)
{
    QStringList kinds = faultNames();
    for (const QString &name : counts.faults.keys())
        if (!kinds.contains(name))
            kinds.append(name);
    QStringList fired;
    for (const QString &name : kinds)
        if (counts.faults.value(name) > 0)
            fired.append(QStringLiteral("%1 %2").arg(name).arg(counts.faults.value(name)));
    return {QStringLiteral("frames received %1, replies sent %2").arg(counts.framesReceived).arg(counts.repliesSent),
            QStringLiteral("faults fired: %1").arg(fired.isEmpty() ? QStringLiteral("none") : fired.join(QStringLiteral(", ")))};
}

void SimBus::setFrameObserver(std::function<void(const ReceivedFrame &)> observer)
{
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

void SimBus::setReplyObserver(std::function<void(const SentReply &)> observer)
{
    std::lock_guard lock(d->mutex);
    d->replyObserver = std::move(observer);
}

QByteArray hexBytes(const QByteArray &bytes) { return bytes.toHex().toUpper(); }

QByteArray frameLogLine(const ReceivedFrame &frame)
{
    return QByteArray::number(frame.msSinceStart) + ' ' + QByteArray::number(frame.baud) + ' '
        + hexBytes(frame.bytes);
}

QByteArray replyLogLine(const SentReply &reply)
{
    QByteArray line = QByteArray::number(reply.msSinceStart) + ' ' + QByteArray::number(reply.baud) + " > "
        + (reply.bytes.isEmpty() ? QByteArray("-") : hexBytes(reply.bytes));
    for (const QString &f : reply.faults)
        line += ' ' + f.toLatin1();
    return line;
}

QByteArray collide(const QByteArray &first, const QByteArray &second, int offset)
{
    offset = std::max(0, offset);
    QByteArray out = first;
    if (out.size() < offset + second.size())
        out.append(QByteArray(offset + second.size() - out.size(), '\0'));
    for (int i = 0; i < second.size(); ++i)
        out[offset + i] = char(uchar(out.at(offset + i)) | uchar(second.at(i)));
    return out;
}

bool addDeviceSpec(SimBus &bus, const QString &text, QString *error)
{
    auto failWith = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return failWith(QStringLiteral("device \"%1\": expected MODEL:ADDRESS:BAUD[:OPTION]...").arg(text));
    const QString model = parts.at(0).trimmed().toLower();
    if (!knownModels().contains(model))
        return failWith(QStringLiteral("device \"%1\": unknown model \"%2\" (known: %3)")
                            .arg(text, parts.at(0), knownModels().join(QStringLiteral(", "))));
    bool okAddress = false;
    bool okBaud = false;
    const int address = parts.at(1).trimmed().toInt(&okAddress, 10);
    const int baud = parts.at(2).trimmed().toInt(&okBaud, 10);
    if (!okAddress || address < 0 || address > 255)
        return failWith(QStringLiteral("device \"%1\": address must be 0 to 255").arg(text));
    if (!okBaud || !modelSupportsBaud(model, baud))
        return failWith(QStringLiteral("device \"%1\": baud rate not supported by %2").arg(text, model));
    std::unique_ptr<SimDevice> dev = createDevice(model, address, baud);
    for (const QString &option : parts.mid(3)) {
        QString why;
        if (!dev->applyOption(option.trimmed(), &why))
            return failWith(QStringLiteral("device \"%1\": %2").arg(text, why));
    }
    if (!bus.addDevice(std::move(dev)))
        return failWith(QStringLiteral("device \"%1\": a %2 at address %3 is already on the bus")
                            .arg(text, model)
                            .arg(address));
    return true;
}

bool addFaultSpec(SimBus &bus, const QString &text, QString *error)
{
    auto failWith = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 5)
        return failWith(QStringLiteral("fault \"%1\": expected MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]]").arg(text));
    bool ok = false;
    const int address = parts.at(1).trimmed().toInt(&ok, 10);
    if (!ok)
        return failWith(QStringLiteral("fault \"%1\": bad address").arg(text));
    const std::optional<FaultKind> kind = faultKindFromName(parts.at(2).trimmed().toLower());
    if (!kind)
        return failWith(QStringLiteral("fault \"%1\": kind must be one of %2")
                            .arg(text, faultNames().join(QStringLiteral(", "))));
    Fault fault{*kind};
    if (parts.size() >= 4) {
        fault.share = parts.at(3).trimmed().toDouble(&ok);
        if (!ok || fault.share < 0.0 || fault.share > 1.0)
            return failWith(QStringLiteral("fault \"%1\": share must be 0 to 1").arg(text));
    }
    if (parts.size() == 5) {
        fault.delayMs = parts.at(4).trimmed().toInt(&ok, 10);
        if (!ok || fault.delayMs < 0)
            return failWith(QStringLiteral("fault \"%1\": bad delay").arg(text));
    }
    if (!bus.addFault(parts.at(0), address, fault))
        return failWith(QStringLiteral("fault \"%1\": no such device on the bus").arg(text));
    return true;
}

}  // namespace vlm::sim
