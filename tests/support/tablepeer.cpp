/*
 * Runs a table-driven peer on a pseudo-terminal and one operation against it. The constructor
 * opens the master, holds the slave open in raw mode and starts run() on a thread. run() cuts the
 * incoming bytes into requests by silence and answers each with the next queued reply. runOnPeer()
 * opens a port at 9600 onto the peer and collects the result, the requests and the traffic log.
 */
#include "support/tablepeer.h"

#include "link/comport.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kQuietMs = 5;  // a request has ended when nothing more came for this long
}

TablePeer::TablePeer(QList<QByteArray> replies) : m_replies(std::move(replies))
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[256] = {};
    // m_master is set only after every step succeeds, so ok() stays false on any failure and no
    // thread is started.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        if (master >= 0)
            ::close(master);
        return;
    }
    // Raw and without echo, or the terminal would hand our own replies back to us.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slaveKeep < 0 || ::tcgetattr(m_slaveKeep, &tio) != 0) {
        ::close(master);
        return;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(m_slaveKeep, TCSANOW, &tio);
    m_master = master;
    m_path = QFile::decodeName(name);
    m_thread = std::thread([this] { run(); });
}

TablePeer::~TablePeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
}

void TablePeer::setReplies(QList<QByteArray> replies)
{
    std::lock_guard lock(m_mutex);
    m_replies = std::move(replies);
}

QList<QByteArray> TablePeer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TablePeer::run()
{
    QByteArray heard;
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The poll waits 20 ms while idle but only kQuietMs once bytes are held, so a request ends
        // 5 ms after its last byte.
        const int n = ::poll(&p, 1, heard.isEmpty() ? 20 : kQuietMs);
        if (n > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = ::read(m_master, buf, sizeof buf);
            if (got > 0)
                heard.append(buf, got);
            continue;
        }
        if (heard.isEmpty())
            continue;
        QByteArray reply;
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(heard);
            // Each request uses up one table entry, even an empty one. A used-up table gives an
            // empty reply, and nothing is written.
            if (!m_replies.isEmpty())
                reply = m_replies.takeFirst();
        }
        heard.clear();
        // Writes may be partial, so the loop resumes at `sent`; a failed write drops the rest of
        // the reply.
        for (qsizetype sent = 0; sent < reply.size();) {
            const ssize_t w = ::write(m_master, reply.constData() + sent, size_t(reply.size() - sent));
            if (w <= 0)
                break;
            sent += w;
        }
    }
}

PeerRun runOnPeer(const QList<QByteArray> &replies, const std::function<vlm::OpResult(vlm::ComPort &)> &op)
{
    PeerRun run;
    // The port is declared after the peer, so it is destroyed first, before the peer's thread
    // stops and its master closes.
    TablePeer peer(replies);
    const auto port = peer.ok() ? vlm::openPort(peer.port(), 9600) : nullptr;
    if (!port)
        return run;
    run.opened = true;
    vlm::trafficlog::listen();
    const qint64 before = vlm::trafficlog::lastSerial();
    run.result = op(*port);
    run.log = vlm::trafficlog::since(before, 100);
    vlm::trafficlog::unlisten();
    run.requests = peer.requests();
    return run;
}
