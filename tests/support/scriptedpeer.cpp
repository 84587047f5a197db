/*
 * Plays a scripted device on a pseudo-terminal. start() opens the master, holds the slave open in
 * raw mode and starts a thread running run() on the master. run() gathers bytes until 20 ms pass
 * with nothing more, then replyTo() logs that frame and picks its reply. answer(), answerAll() and
 * heard() are called from the test thread and share one mutex with replyTo().
 */
#include "support/scriptedpeer.h"

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

struct ScriptedPeer::Private
{
    int master = -1;
    int slaveKeep = -1;  // keeps the slave side alive between the program's opens
    QString slavePath;
    std::thread thread;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    QList<QPair<QByteArray, QByteArray>> rules;
    QByteArray any;
    QList<QByteArray> heard;

    QByteArray replyTo(const QByteArray &request)
    {
        std::lock_guard lock(mutex);
        heard.append(request);
        // answer() keeps at most one rule per request, so the first match is the only one. With no
        // match the catch-all reply is used, and when that is empty, as it is by default, nothing
        // is written.
        for (const auto &r : rules)
            if (r.first == request)
                return r.second;
        return any;
    }

    void run()
    {
        QByteArray frame;
        while (!stop.load()) {
            pollfd p{master, POLLIN, 0};
            // A frame ends with a silence: 20 ms is far more than any gap within one.
            const int n = ::poll(&p, 1, 20);
            // Bytes arrived: they are appended and the loop polls again, so a frame ends only on a
            // poll that times out while data is held.
            if (n > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t got = ::read(master, buf, sizeof buf);
                if (got > 0)
                    frame.append(buf, int(got));
                continue;
            }
            if (frame.isEmpty())
                continue;
            const QByteArray reply = replyTo(frame);
            frame.clear();
            if (!reply.isEmpty() && ::write(master, reply.constData(), size_t(reply.size())) < 0)
                continue;
        }
    }
};

ScriptedPeer::ScriptedPeer() : d(std::make_unique<Private>()) {}

ScriptedPeer::~ScriptedPeer()
{
    // The thread is joined before any descriptor is closed, so run() never polls or writes a
    // closed master.
    d->stop.store(true);
    if (d->thread.joinable())
        d->thread.join();
    if (d->slaveKeep >= 0)
        ::close(d->slaveKeep);
    if (d->master >= 0)
        ::close(d->master);
}

bool ScriptedPeer::start()
{
    // On any failure below, start() returns false without starting the thread, and the destructor
    // closes whatever was opened.
    d->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[256] = {};
    if (d->master < 0 || ::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0
        || ::ptsname_r(d->master, name, sizeof name) != 0)
        return false;
    d->slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (d->slaveKeep < 0 || ::tcgetattr(d->slaveKeep, &tio) != 0)
        return false;
    // Raw, no echo: the slave would echo our replies back otherwise.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(d->slaveKeep, TCSANOW, &tio) != 0)
        return false;
    d->slavePath = QFile::decodeName(name);
    // The thread gets the raw Private pointer, which stays valid because the destructor joins the
    // thread before d is freed.
    d->thread = std::thread([p = d.get()] { p->run(); });
    return true;
}

QString ScriptedPeer::portPath() const { return d->slavePath; }

void ScriptedPeer::answer(const QByteArray &request, const QByteArray &reply)
{
    std::lock_guard lock(d->mutex);
    for (auto &r : d->rules)
        if (r.first == request) {
            r.second = reply;
            return;
        }
    d->rules.append({request, reply});
}

void ScriptedPeer::answerAll(const QByteArray &reply)
{
    std::lock_guard lock(d->mutex);
    d->any = reply;
}

QList<QByteArray> ScriptedPeer::heard() const
{
    std::lock_guard lock(d->mutex);
    return d->heard;
}
