#include "sim/simbus.h"

#include "sim/simline.h"
#include "sim/tcpline.h"
#ifndef Q_OS_WIN
#include "sim/ptyline.h"
#endif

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
// A line whose far end is gone for the moment is not asked again before this.
constexpr auto kGoneQuiet = std::chrono::milliseconds(50);

// The rate at which a device takes a frame as its own, 0 when it does not. A line that
// carries no rate reaches each device at a rate it listens at: its own first, then any
// other (an MZ44 with its init switch on takes configuration commands at 9600 whatever its
// own rate). A search over rates on such a line finds a device at the first rate it tries.
int hearingBaud(const SimDevice &dev, const QByteArray &frame, int lineBaud)
{
    if (lineBaud > 0)
        return dev.isAddressedTo(frame, lineBaud) ? lineBaud : 0;
    const int own = dev.baud();
    if (dev.isAddressedTo(frame, own))
        return own;
    static const int rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    for (int rate : rates)
        if (rate != own && dev.isAddressedTo(frame, rate))
            return rate;
    return 0;
}
}  // namespace

// The bus loop: the line's bytes, frames found by their content, each handed to the
// devices it addresses; what the faults make of their replies is in faults.h, when
// the replies reach the line in replypacing.h.
struct SimBus::Private : PacedLine
{
    // Devices, paths and the observers.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::function<void(const ReceivedFrame &)> observer;
    std::function<void(const SentReply &)> replyObserver;
    QString slavePath;
    QString linkPath;
    QString portPath;
    quint16 tcpPort = 0;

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
    std::unique_ptr<SimLine> line;  // made by start, gone at stop

    // Touched by the bus thread only (and by start/stop while it does not run).
    QByteArray rx;
    Clock::time_point lastRx;
    ReplyPacer pacer{*this};
    QByteArray tx;
    std::mt19937 rng{std::random_device{}()};
    Clock::time_point lineQuietUntil;

    bool serve(std::unique_ptr<SimLine> line);
    void run();
    void readLine();
    void takeFrames();
    int frameBaud(const QByteArray &frame, int lineBaud) const;
    void logFrame(const QByteArray &bytes, int baud);
    void dispatch(const QByteArray &frame, int lineBaud);
    qint64 msSinceBorn() const;
    void flushTx();
    std::vector<SimDevice *> snapshot() const;
    void reset();

    // The line as the pacer sees it.
    void write(const QByteArray &bytes) override;
    bool busy() const override { return !tx.isEmpty(); }
    void announce(const SentReply &reply) override;
    double byteUs(int baud) const override { return Timing(timing.load()) == Timing::Wire ? charUs(baud) : 0.0; }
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
        pacer.sendDue(now);
        if (!rx.isEmpty() && now - lastRx >= kJunkGap) {
            logFrame(rx, line->baud());
            rx.clear();
        }

        // Sleep until bytes come, a reply falls due or unusable bytes go stale.
        bool haveDeadline = false;
        Clock::time_point next{};
        auto consider = [&](Clock::time_point t) {
            if (!haveDeadline || t < next)
                next = t;
            haveDeadline = true;
        };
        if (Clock::time_point due; pacer.nextDue(&due))
            consider(due);
        if (!rx.isEmpty())
            consider(lastRx + kJunkGap);
        const bool lineQuiet = now < lineQuietUntil;
        if (lineQuiet)
            consider(lineQuietUntil);

        qint64 timeoutNs = -1;
        if (haveDeadline) {
            long long ns = std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            // Long sleeps wake milliseconds late on a busy machine, short ones within a
            // fraction of one: come close with a long one, then step to the deadline.
            timeoutNs = ns > kCoarseSleepNs ? ns - kCoarseSleepNs : std::min(ns, kFineSleepNs);
        }
        const int events = line->wait(!lineQuiet, !tx.isEmpty(), timeoutNs);
        if (events & SimLine::Failed)
            break;
        if (events & SimLine::Writable)
            flushTx();
        if (events & SimLine::Readable)
            readLine();
    }
}

void SimBus::Private::readLine()
{
    char buf[4096];
    bool got = false;
    for (;;) {
        const qint64 n = line->read(buf, sizeof buf);
        if (n > 0) {
            rx.append(buf, qsizetype(n));
            got = true;
            continue;
        }
        // Nobody at the other end for the moment: do not spin on it.
        if (n == SimLine::kGone)
            lineQuietUntil = Clock::now() + kGoneQuiet;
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
            const int baud = line->baud();
            if (at > 0)
                logFrame(rx.left(at), baud);
            const QByteArray frame = rx.mid(at, best);
            rx.remove(0, at + best);
            logFrame(frame, frameBaud(frame, baud));
            dispatch(frame, baud);
            progress = true;
        }
    }
    if (rx.size() > kMaxRx) {
        logFrame(rx, line->baud());
        rx.clear();
    }
}

// The rate a frame is logged at: the line's, or on a line without one the rate its first
// listener hears it at (0 when nobody does).
int SimBus::Private::frameBaud(const QByteArray &frame, int lineBaud) const
{
    if (lineBaud > 0)
        return lineBaud;
    for (SimDevice *dev : snapshot())
        if (const int baud = hearingBaud(*dev, frame, 0))
            return baud;
    return 0;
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

void SimBus::Private::dispatch(const QByteArray &frame, int lineBaud)
{
    const Clock::time_point now = Clock::now();
    // Replies to one frame at different rates (a line without one) collide at the first
    // reply's character time.
    std::vector<PacedReply> replies;
    for (SimDevice *dev : snapshot()) {
        const int baud = hearingBaud(*dev, frame, lineBaud);
        if (baud == 0)
            continue;
        const double charTime = byteUs(baud);
        // On the wire a reply starts once the request is through and the line has been
        // silent for 3.5 characters; at once otherwise.
        const double startUs = charTime > 0
            ? frame.size() * charTime + silenceUs(baud) + 1000.0 * std::max(0, turnaroundMs.load())
            : 0.0;
        // A device that hears a frame of its own stops what it was still sending.
        pacer.breakOff(dev);
        const QList<Fault> fired = drawFaults(dev->faults(), oneFaultAFrame.load(), rng);
        // A silent device has not heard the frame: nothing changes in it either.
        if (keepsSilent(fired)) {
            announce(SentReply{0, baud, {}, {faultName(FaultKind::Silence)}});
            continue;
        }
        std::optional<SimReply> reply = dev->answer(frame, baud);
        if (!reply)
            continue;
        PacedReply r;
        r.device = dev;
        r.baud = baud;
        r.shape = shapeReply(*dev, fired, reply->bytes);
        r.startUs = startUs + 1000.0 * (r.shape.delayMs + std::max(0, reply->workMs));
        r.afterSent = reply->afterSent;
        replies.push_back(std::move(r));
    }
    pacer.schedule(std::move(replies), now);
}

void SimBus::Private::write(const QByteArray &bytes)
{
    if (tx.size() + bytes.size() <= kMaxTx)
        tx.append(bytes);
    flushTx();
}

void SimBus::Private::announce(const SentReply &sent)
{
    SentReply reply = sent;
    reply.msSinceStart = msSinceBorn();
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
        const qint64 n = line->write(tx.constData(), tx.size());
        if (n > 0) {
            tx.remove(0, qsizetype(n));
            continue;
        }
        if (n == SimLine::kGone)
            tx.clear();  // nobody at the other end; these bytes will never arrive
        break;
    }
}

bool SimBus::Private::serve(std::unique_ptr<SimLine> newLine)
{
    line = std::move(newLine);
    reset();
    stopRequested.store(false);
    running.store(true);
    thread = std::thread([this] { run(); });
    return true;
}

void SimBus::Private::reset()
{
    rx.clear();
    tx.clear();
    pacer.clear();
    lineQuietUntil = {};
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
#ifdef Q_OS_WIN
    Q_UNUSED(linkPath);
    return false;  // no pseudo-terminals there: startTcp()
#else
    if (d->running.load())
        return false;
    QString link;
    {
        std::lock_guard lock(d->mutex);
        link = linkPath.isEmpty() ? d->linkPath : linkPath;
    }
    std::unique_ptr<PtyLine> line = PtyLine::open(link);
    if (!line)
        return false;
    {
        std::lock_guard lock(d->mutex);
        d->slavePath = line->slavePath();
        d->linkPath = link;
        d->portPath = line->path();
        d->tcpPort = 0;
    }
    return d->serve(std::move(line));
#endif
}

bool SimBus::startTcp(quint16 port, int baud)
{
    if (d->running.load())
        return false;
    std::unique_ptr<TcpLine> line = TcpLine::open(port, baud);
    if (!line)
        return false;
    {
        std::lock_guard lock(d->mutex);
        d->slavePath.clear();  // a link made by an earlier start() is not this line's
        d->portPath = line->path();
        d->tcpPort = line->port();
    }
    return d->serve(std::move(line));
}

void SimBus::stop()
{
    if (!d->running.load())
        return;
    d->stopRequested.store(true);
    d->line->wake();
    if (d->thread.joinable())
        d->thread.join();
    d->line.reset();
    d->reset();
    d->running.store(false);
    // An unplugged adapter's name goes with it; a dangling link would reach whatever
    // terminal takes the number next (another program's).
    removeLink();
}

bool SimBus::isRunning() const { return d->running.load(); }

QString SimBus::portPath() const
{
    std::lock_guard lock(d->mutex);
    return d->portPath;
}

quint16 SimBus::tcpPort() const
{
    std::lock_guard lock(d->mutex);
    return d->tcpPort;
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
#ifndef Q_OS_WIN
    removeLinkTo(link, slave);
#endif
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

}  // namespace vlm::sim
