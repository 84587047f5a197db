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

QString readLinkTarget(const QString &path)
{
    char buf[4096];
    const QByteArray p = QFile::encodeName(path);
    const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}
}  // namespace

// The bus loop: the pseudo-terminal's bytes, frames found by their content, each handed
// to the devices it addresses; what the faults make of their replies is in faults.h, when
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
    ReplyPacer pacer{*this};
    QByteArray tx;
    std::mt19937 rng{std::random_device{}()};
    Clock::time_point masterQuietUntil;

    void run();
    void readMaster();
    void takeFrames();
    void logFrame(const QByteArray &bytes, int baud);
    void dispatch(const QByteArray &frame, int baud);
    qint64 msSinceBorn() const;
    void flushTx();
    std::vector<SimDevice *> snapshot() const;
    void closeFds();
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
        if (Clock::time_point due; pacer.nextDue(&due))
            consider(due);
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

void SimBus::Private::dispatch(const QByteArray &frame, int baud)
{
    const Clock::time_point now = Clock::now();
    const double charTime = byteUs(baud);
    // On the wire a reply starts once the request is through and the line has been
    // silent for 3.5 characters; at once otherwise.
    const double startUs = charTime > 0
        ? frame.size() * charTime + silenceUs(baud) + 1000.0 * std::max(0, turnaroundMs.load())
        : 0.0;
    std::vector<PacedReply> replies;
    for (SimDevice *dev : snapshot()) {
        if (!dev->isAddressedTo(frame, baud))
            continue;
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

void SimBus::Private::reset()
{
    rx.clear();
    tx.clear();
    pacer.clear();
    masterQuietUntil = {};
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

    d->reset();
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
