// Sockets differ between Winsock and POSIX in names only; those differences stay here.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "sim/tcpline.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vlm::sim {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
using PollFd = WSAPOLLFD;

bool startSockets()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
void closeSocket(Socket s) { ::closesocket(s); }
bool setNonBlocking(Socket s)
{
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
// Whether the last call failed only because it would have had to wait.
bool wouldBlock()
{
    const int e = ::WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
// WSAPoll counts in milliseconds: round up, so that a short wait does not spin.
int pollSockets(PollFd *fds, int n, qint64 timeoutNs)
{
    const int ms = timeoutNs < 0 ? -1 : int(std::min<qint64>((timeoutNs + 999999) / 1000000, INT_MAX));
    return ::WSAPoll(fds, ULONG(n), ms);
}
constexpr int kSendFlags = 0;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
using PollFd = pollfd;

bool startSockets() { return true; }
void closeSocket(Socket s) { ::close(s); }
// Not inherited by programs started from here either.
bool setNonBlocking(Socket s)
{
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(s, F_SETFD, FD_CLOEXEC) == 0;
}
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
int pollSockets(PollFd *fds, int n, qint64 timeoutNs)
{
    timespec ts{};
    ts.tv_sec = time_t(timeoutNs / 1000000000LL);
    ts.tv_nsec = long(timeoutNs % 1000000000LL);
    const int r = ::ppoll(fds, nfds_t(n), timeoutNs >= 0 ? &ts : nullptr, nullptr);
    return r < 0 && errno == EINTR ? 0 : r;
}
// A client gone while a reply goes out must not end the program.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
#endif

void closeAndClear(Socket &s)
{
    if (s != kNoSocket)
        closeSocket(s);
    s = kNoSocket;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A non-blocking socket listening on the loopback address; kNoSocket when it cannot.
Socket listenOn(quint16 port, quint16 *bound)
{
    Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket)
        return kNoSocket;
#ifndef _WIN32
    // A port just given up by an earlier run is free again at once (on Windows this
    // option would let another program take the port over, so it is left alone there).
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in a = loopback(port);
    socklen_t len = sizeof a;
    if (!setNonBlocking(s) || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 4) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    *bound = ntohs(a.sin_port);
    return s;
}

// Both ends of the wake-up, read end first: a connected pair of sockets, so that one
// poll watches it beside the line and the same send and recv serve it. Winsock has no
// socketpair(): there it is a connection on the loopback address.
bool makeWakePair(Socket pair[2])
{
#ifdef _WIN32
    quint16 port = 0;
    Socket listener = listenOn(0, &port);
    if (listener == kNoSocket)
        return false;
    Socket writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in a = loopback(port);
    Socket reader = kNoSocket;
    if (writer != kNoSocket && ::connect(writer, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
        // The connection is complete on our side; the listener has it queued.
        WSAPOLLFD p{listener, POLLRDNORM, 0};
        if (::WSAPoll(&p, 1, 2000) > 0)
            reader = ::accept(listener, nullptr, nullptr);
    }
    closeSocket(listener);
    if (reader == kNoSocket || !setNonBlocking(reader) || !setNonBlocking(writer)) {
        closeAndClear(reader);
        closeAndClear(writer);
        return false;
    }
    pair[0] = reader;
    pair[1] = writer;
    return true;
#else
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    pair[0] = fds[0];
    pair[1] = fds[1];
    if (!setNonBlocking(fds[0]) || !setNonBlocking(fds[1])) {
        closeAndClear(pair[0]);
        closeAndClear(pair[1]);
        return false;
    }
    return true;
#endif
}

}  // namespace

struct TcpLine::Private
{
    Socket listener = kNoSocket;
    Socket client = kNoSocket;
    Socket wake[2] = {kNoSocket, kNoSocket};
    quint16 port = 0;
    int baud = 0;

    // Takes every connection waiting: the newest is the client, as a device server
    // that serves one connection at a time does.
    void take()
    {
        for (;;) {
            Socket s = ::accept(listener, nullptr, nullptr);
            if (s == kNoSocket)
                return;
            if (!setNonBlocking(s)) {
                closeSocket(s);
                continue;
            }
            // Replies go out at once, not gathered into larger segments.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
#ifdef SO_NOSIGPIPE
            ::setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
            closeAndClear(client);
            client = s;
        }
    }
};

TcpLine::TcpLine() : d(std::make_unique<Private>()) {}

TcpLine::~TcpLine()
{
    for (Socket *s : {&d->client, &d->listener, &d->wake[0], &d->wake[1]})
        closeAndClear(*s);
}

std::unique_ptr<TcpLine> TcpLine::open(quint16 port, int baud)
{
    if (!startSockets())
        return nullptr;
    std::unique_ptr<TcpLine> line(new TcpLine);
    line->d->baud = std::max(0, baud);
    line->d->listener = listenOn(port, &line->d->port);
    if (line->d->listener == kNoSocket || !makeWakePair(line->d->wake))
        return nullptr;
    return line;
}

int TcpLine::wait(bool watchLine, bool wantWrite, qint64 timeoutNs)
{
    PollFd fds[3];
    std::memset(fds, 0, sizeof fds);
    int n = 0;
    fds[n].fd = d->wake[0];
    fds[n++].events = POLLIN;
    const int listenerAt = watchLine ? n++ : -1;
    if (listenerAt >= 0) {
        fds[listenerAt].fd = d->listener;
        fds[listenerAt].events = POLLIN;
    }
    const int clientAt = watchLine && d->client != kNoSocket ? n++ : -1;
    if (clientAt >= 0) {
        fds[clientAt].fd = d->client;
        fds[clientAt].events = short(POLLIN | (wantWrite ? POLLOUT : 0));
    }
    const int r = pollSockets(fds, n, timeoutNs);
    if (r < 0)
        return Failed;
    int events = 0;
    if (fds[0].revents) {
        char drain[64];
        while (::recv(d->wake[0], drain, int(sizeof drain), 0) > 0) {
        }
        events |= Woken;
    }
    if (listenerAt >= 0 && fds[listenerAt].revents) {
        d->take();
        events |= Readable;
    }
    if (clientAt >= 0) {
        const short got = fds[clientAt].revents;
        if (got & POLLOUT)
            events |= Writable;
        if (got & (POLLIN | POLLHUP | POLLERR))
            events |= Readable;
    }
    return events;
}

qint64 TcpLine::read(char *buf, qint64 size)
{
    if (d->client == kNoSocket)
        return 0;
    const auto n = ::recv(d->client, buf, int(std::min<qint64>(size, INT_MAX)), 0);
    if (n > 0)
        return qint64(n);
    if (n < 0 && wouldBlock())
        return 0;
    // Closed or broken: the next client is taken when it comes.
    closeAndClear(d->client);
    return 0;
}

qint64 TcpLine::write(const char *data, qint64 size)
{
    if (d->client == kNoSocket)
        return kGone;
    const auto n = ::send(d->client, data, int(std::min<qint64>(size, INT_MAX)), kSendFlags);
    if (n >= 0)
        return qint64(n);
    if (wouldBlock())
        return 0;
    closeAndClear(d->client);
    return kGone;
}

int TcpLine::baud() const { return d->baud; }

void TcpLine::wake()
{
    const char c = 'q';
    [[maybe_unused]] const auto n = ::send(d->wake[1], &c, 1, kSendFlags);
}

QString TcpLine::path() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(d->port); }

quint16 TcpLine::port() const { return d->port; }

}  // namespace vlm::sim
